#include "effects/EffectAdapter.h"

#include <cmath>
#include <cstring>
#include <new>

#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "platform/Text.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

constexpr int32_t kChainBlockFrames = kChunkBytesPerChannel / sizeof(float);
/// The most frames that a plug-in is told to expect; chains hand it fewer.
constexpr int32_t kVstBlockSizeFrames = 1024;

// The tremolo's parameter that is applied alone when it has no preset to look up.
constexpr uint32_t kTremoloFallbackParam = 13;

uint32_t Channels(const WAVEFORMATEXTENSIBLE& format) {
    return format.Format.nChannels;
}

bool IsScalarOrPreset(uint32_t type) {
    return ParamTypeWidth(type) != 0;
}

/// Whether two cells differ in the width of `type`; a NaN counts as different.
bool CellsDiffer(const DSPParamCell& a, const DSPParamCell& b, uint32_t type) {
    switch (ParamTypeWidth(type)) {
        case 1:
            return a.ucValue != b.ucValue;
        case 4:
            if (type == PARAM_DT_FLOAT)
                return !(a.fValue == b.fValue);
            return a.uValue != b.uValue;
        default:
            if (type == PARAM_DT_DOUBLE)
                return !(a.dValue == b.dValue);
            return a.ullValue != b.ullValue;
    }
}

/// The cell of `type` alone, the rest of its eight bytes zero.
DSPParamCell CleanCell(const DSPParamCell& cell, uint32_t type) {
    DSPParamCell clean;
    std::memcpy(&clean, &cell, ParamTypeWidth(type));
    return clean;
}

/// The log line of one parameter written to, or read from, an instance.
void LogParam(bool applied, uint32_t type, uint32_t index, const DSPParamCell& cell) {
    switch (type) {
        case PARAM_DT_UCHAR:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_UCHAR index= %d, value= %c", index, cell.ucValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_UCHAR index= %d, value= %c", index, cell.ucValue);
            break;
        case PARAM_DT_CHAR:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_CHAR index= %d, value= %c", index, cell.cValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_CHAR index= %d, value= %c", index, cell.cValue);
            break;
        case PARAM_DT_UINT:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_UINT index= %d, value= %d", index, cell.uValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_UINT index= %d, value= %d", index, cell.uValue);
            break;
        case PARAM_DT_INT:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_INT index= %d, value= %d", index, cell.nValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_INT index= %d, value= %d", index, cell.nValue);
            break;
        case PARAM_DT_FLOAT:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_FLOAT index= %d, value= %f", index, cell.fValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_FLOAT index= %d, value= %f", index, cell.fValue);
            break;
        case PARAM_DT_DOUBLE:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_DOUBLE index= %d, value= %f", index, cell.dValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_DOUBLE index= %d, value= %f", index, cell.dValue);
            break;
        case PARAM_DT_BOOL:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_BOOL index= %d, value= %d", index, cell.ucValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_BOOL index= %d, value= %d", index, cell.ucValue);
            break;
        case PARAM_DT_UINT64:
            if (applied)
                DebugLogA("ApplyDSPSetting PARAM_DT_UINT64 index= %d, value= %d", index, cell.ullValue);
            else
                DebugLogA("RetrieveDSPSetting PARAM_DT_UINT64 index= %d, value= %d", index, cell.ullValue);
            break;
        default:
            if (applied)
                DebugLogA("ApplyDSPSetting PRESET index= %d, value= %d", index, cell.nValue);
            else
                DebugLogA("RetrieveDSPSetting PRESET index= %d, value= %d", index, cell.nValue);
            break;
    }
}

}  // namespace

bool NeedsNormalisation(uint32_t dspId) {
    switch (dspId) {
        case DSP_ID_EQUALIZER:
        case DSP_ID_REVERB:
        case DSP_ID_ECHO:
        case DSP_ID_CHORUS:
        case DSP_ID_FLANGER:
        case DSP_ID_PHASER:
        case DSP_ID_TREMOLO:
        case DSP_ID_DYNAMICS:
        case DSP_ID_CROSSFEED:
            return true;
        default:
            return false;
    }
}

HRESULT CRuntimeEffectAdapter::SetUpDSPContext(DSPTrackContext& context, const WAVEFORMATEXTENSIBLE& format) {
    IDSPInstance& instance = *context.instance;
    if (HRESULT hr = instance.SetInputType(format.Format); FAILED(hr))
        return hr;
    context.format = format;
    WAVEFORMATEXTENSIBLE output{};
    HRESULT hr = instance.GetOutputType(output);
    if (FAILED(hr))
        return hr;
    if (output.Format.nChannels != format.Format.nChannels ||
        output.Format.nSamplesPerSec != format.Format.nSamplesPerSec)
        return hr == S_OK ? E_FAIL : hr;
    if (hr = instance.QueryCapability(context.blockInfo); FAILED(hr))
        return hr;
    const uint32_t channels = Channels(format);
    // An instance without a block size would make empty buffers and an endless chunk loop.
    if (channels == 0 || context.blockInfo.uInputBlockBytes < channels * sizeof(float) ||
        context.blockInfo.uOutputBlockBytes < channels * sizeof(float))
        return E_FAIL;
    try {
        const uint32_t outChannels = output.Format.nChannels;
        const uint64_t ringBytes = output.Format.nAvgBytesPerSec / std::max<uint32_t>(outChannels, 1);
        context.outputRing =
            std::make_unique<CPlanarRingBuffer>(std::max<uint64_t>(ringBytes, sizeof(float)), outChannels);
        context.outputBuffers.Resize(channels, 2 * context.blockInfo.uOutputBlockBytes / channels / sizeof(float));
        context.inputBuffers.Resize(channels, 2 * context.blockInfo.uInputBlockBytes / channels / sizeof(float));
        context.passBuffers.Resize(channels, kChunkBytesPerChannel / sizeof(float));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    uint32_t count = 0;
    context.paramTypes.clear();
    context.paramAttrIds.clear();
    context.paramCountResult = instance.GetParamNumber(count);
    if (SUCCEEDED(context.paramCountResult)) {
        for (uint32_t i = 0; i < count; ++i) {
            DSPParamInfo info;
            const bool described = SUCCEEDED(instance.GetParamInfo(i, info));
            context.paramTypes.push_back(described ? info.TYPE_DT : 0);
            context.paramAttrIds.push_back(described ? int64_t{info.ATTRID} : -1);
        }
    }
    return S_OK;
}

std::unique_ptr<DSPTrackContext> CRuntimeEffectAdapter::CreateDSPTrackContext(uint32_t dspId,
                                                                              const WAVEFORMATEXTENSIBLE& format,
                                                                              HRESULT* result) {
    if (result == nullptr || dspId == DSP_ID_NONE)
        return nullptr;
    auto context = std::make_unique<DSPTrackContext>();
    if (!m_effectManager) {
        m_effectManager = CreateComponent<IZVAudFxMgr>();
        if (!m_effectManager) {
            *result = E_UNEXPECTED;
            return nullptr;
        }
    }
    if (HRESULT hr = m_effectManager->CoCreateDSPInstance(dspId, context->instance); FAILED(hr) || !context->instance) {
        *result = FAILED(hr) ? hr : E_FAIL;
        return nullptr;
    }
    // A chain takes from each effect as many frames as it gives, in time.
    dsp::GiveFramesInPlace(*context->instance);
    context->dspId = dspId;
    if (HRESULT hr = SetUpDSPContext(*context, format); FAILED(hr) || hr == S_FALSE) {
        *result = FAILED(hr) ? hr : E_FAIL;
        return nullptr;
    }
    *result = S_OK;
    return context;
}

void CRuntimeEffectAdapter::AllocateVSTBuffers(VSTTrackContext& context, const WAVEFORMATEXTENSIBLE& format,
                                               uint32_t outputChannels) {
    const uint32_t inputChannels = std::max<uint32_t>(Channels(format), 1);
    context.format = format;
    context.outputRing = std::make_unique<CPlanarRingBuffer>(format.Format.nAvgBytesPerSec / inputChannels,
                                                             std::max<uint32_t>(outputChannels, 1));
    // The plug-in gets planes for as many channels as it has, whatever the format.
    const uint32_t pluginInputs = std::max(context.inputChannels, inputChannels);
    const uint32_t pluginOutputs = std::max({context.outputChannels, outputChannels, inputChannels});
    context.outputBuffers.Resize(pluginOutputs, kChainBlockFrames);
    context.inputBuffers.Resize(pluginInputs, kChainBlockFrames);
    context.passBuffers.Resize(std::max(inputChannels, outputChannels), kChainBlockFrames);
}

std::unique_ptr<VSTTrackContext> CRuntimeEffectAdapter::CreateVSTTrackContext(const std::wstring& path,
                                                                              const WAVEFORMATEXTENSIBLE& format,
                                                                              HRESULT* result) {
    if (result == nullptr)
        return nullptr;
    auto context = std::make_unique<VSTTrackContext>();
    context->host = std::make_unique<CVstPlugInHost>();
    CVstPlugInHost& host = *context->host;
    // The plug-in learns the chain's rate and the most frames it gets at once before it runs, and may ask for them
    // while it opens.
    const auto rate = static_cast<float>(format.Format.nSamplesPerSec);
    host.ExpectFormat(rate, kVstBlockSizeFrames);
    HRESULT hr = host.Open(path.c_str());
    if (hr >= 0) {
        hr |= host.SetSampleRate(rate);
        hr |= host.SetBlockSize(kVstBlockSizeFrames);
        hr |= host.Resume();
    }
    if (hr < 0) {
        *result = hr;
        return nullptr;
    }
    if (FAILED(host.GetIOCount(&context->inputChannels, &context->outputChannels)) || context->inputChannels == 0 ||
        context->outputChannels == 0) {
        *result = E_FAIL;
        return nullptr;
    }
    if (context->inputChannels != context->outputChannels) {
        *result = E_INVALIDARG;
        return nullptr;
    }
    context->isMakersPlugIn = host.IsZorvanePlugIn() != 0;
    char name[256] = {};
    context->isSurroundPanner =
        context->isMakersPlugIn && host.GetEffectName(name) && std::strcmp(name, kSurroundPannerName) == 0;
    wchar_t vendor[256] = {};
    host.GetPlugInNames(nullptr, vendor, nullptr);
    context->vendor = ToUtf8(vendor);
    uint32_t outputChannels = Channels(format);
    if (context->isSurroundPanner) {
        uint32_t master = 0;
        if (SUCCEEDED(GetEngineOutputChannels(&master)) && master != 0)
            outputChannels = master;
    }
    if (context->isMakersPlugIn)
        host.SetSpeakerArrangement(Channels(format), outputChannels);
    try {
        AllocateVSTBuffers(*context, format, outputChannels);
    } catch (const std::bad_alloc&) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = hr;
    return context;
}

HRESULT CRuntimeEffectAdapter::ReconfigDSPTrack(EffectTrackInfo& track, const WAVEFORMATEXTENSIBLE& format) {
    if (!track.mainContext)
        return E_POINTER;
    HRESULT result = S_OK;
    for (auto* slot : {&track.mainContext, &track.secondContext, &track.thirdContext}) {
        if (!*slot)
            continue;
        auto& context = static_cast<DSPTrackContext&>(**slot);
        HRESULT hr = context.instance ? context.instance->Reset() : E_POINTER;
        if (SUCCEEDED(hr)) {
            context.outputRing.reset();
            context.outputBuffers.Release();
            context.inputBuffers.Release();
            context.passBuffers.Release();
            hr = SetUpDSPContext(context, format);
        }
        if (FAILED(hr) || hr == S_FALSE) {
            DestroyDSPTrackContext(std::move(*slot));
            return FAILED(hr) ? hr : E_FAIL;
        }
        result |= hr;
    }
    return result;
}

HRESULT CRuntimeEffectAdapter::ReconfigVSTTrackContext(EffectTrackInfo& track, const WAVEFORMATEXTENSIBLE& format) {
    if (!track.mainContext)
        return E_POINTER;
    auto& main = static_cast<VSTTrackContext&>(*track.mainContext);
    uint32_t outputChannels = Channels(format);
    if (main.isSurroundPanner) {
        uint32_t master = 0;
        if (SUCCEEDED(GetEngineOutputChannels(&master)) && master >= 2) {
            track.channelConflict = 0;
            if (IsTrackActive(track))
                outputChannels = master;
        } else {
            track.channelConflict = 1;
        }
    } else if (!main.isMakersPlugIn) {
        track.channelConflict = main.inputChannels != Channels(format) ? 1 : 0;
    }
    HRESULT result = S_OK;
    for (auto* slot : {&track.mainContext, &track.secondContext, &track.thirdContext}) {
        if (!*slot)
            continue;
        auto& context = static_cast<VSTTrackContext&>(**slot);
        if (main.isMakersPlugIn && context.host)
            context.host->SetSpeakerArrangement(Channels(format), outputChannels);
        if (context.host) {
            context.host->SetSampleRate(static_cast<float>(format.Format.nSamplesPerSec));
            context.host->SetBlockSize(kVstBlockSizeFrames);
            context.host->Resume();
        }
        try {
            AllocateVSTBuffers(context, format, outputChannels);
        } catch (const std::bad_alloc&) {
            DestroyVSTTrackContext(std::move(*slot), false);
            return E_OUTOFMEMORY;
        }
    }
    return result;
}

HRESULT CRuntimeEffectAdapter::DestroyDSPTrackContext(std::unique_ptr<TrackContext> context) {
    if (!context)
        return S_FALSE;
    auto& dsp = static_cast<DSPTrackContext&>(*context);
    if (dsp.instance)
        dsp.instance->Reset();
    return S_OK;
}

HRESULT CRuntimeEffectAdapter::DestroyVSTTrackContext(std::unique_ptr<TrackContext> context, bool retire) {
    if (!context)
        return S_FALSE;
    auto& vst = static_cast<VSTTrackContext&>(*context);
    if (retire && vst.host)
        m_retiredHosts.push_back(std::move(vst.host));
    return S_OK;
}

void CRuntimeEffectAdapter::DestroyTrackContexts(EffectTrackInfo& track, bool retire) {
    for (auto* slot : {&track.mainContext, &track.secondContext, &track.thirdContext}) {
        if (track.uType == kEffectTypeVST)
            DestroyVSTTrackContext(std::move(*slot), retire);
        else
            DestroyDSPTrackContext(std::move(*slot));
    }
}

HRESULT CRuntimeEffectAdapter::ApplyParam(DSPTrackContext& context, const DSPUnitSetting& setting, uint32_t index,
                                          bool readFirst) {
    // A stored entry names its own type, so a project file could aim a small value at a parameter that reads or
    // writes a whole record: only parameters that the instance has, as plain values, are touched.
    if (index >= setting.nParamCount || index >= context.paramTypes.size())
        return S_OK;
    const uint32_t type = setting.params[index].uType;
    if (!IsScalarOrPreset(type) || !IsScalarOrPreset(context.paramTypes[index]))
        return S_OK;
    const DSPParamCell wanted = CleanCell(setting.params[index].value, type);
    if (readFirst) {
        DSPParamCell current;
        if (SUCCEEDED(context.instance->GetParamValue(index, &current)) && !CellsDiffer(current, wanted, type))
            return S_OK;
    }
    LogParam(true, type, index, wanted);
    return context.instance->SetParamValue(index, &wanted);
}

int32_t CRuntimeEffectAdapter::FindParamByAttrId(DSPTrackContext& context, uint32_t attrId, HRESULT* result) {
    // From what the instance stated when it was made: processing tasks look parameters up for every segment.
    *result = context.paramCountResult;
    if (FAILED(*result))
        return -1;
    for (size_t i = 0; i < context.paramAttrIds.size(); ++i) {
        if (context.paramAttrIds[i] < 0) {
            *result = E_FAIL;
            return -1;
        }
        if (context.paramAttrIds[i] == attrId)
            return static_cast<int32_t>(i);
    }
    return -1;
}

HRESULT CRuntimeEffectAdapter::ApplyDSPSetting(DSPTrackContext* context, const DSPUnitSetting& unitSetting) {
    if (context == nullptr || !context->instance)
        return E_POINTER;
    DSPUnitSetting setting = unitSetting;
    setting.nParamCount = std::min(setting.nParamCount, kMaxUnitParams);
    uint32_t& n = setting.nParamCount;
    HRESULT result = S_OK;
    const auto entryValue = [&](uint32_t index) { return setting.params[index].value.nValue; };
    const auto presetRule = [&](uint32_t attrId, auto isCustom) -> std::optional<HRESULT> {
        HRESULT hr = S_OK;
        const int32_t found = FindParamByAttrId(*context, attrId, &hr);
        if (FAILED(hr))
            return hr;
        if (n > 1 && found >= 0 && static_cast<uint32_t>(found) < n) {
            if (!isCustom(entryValue(static_cast<uint32_t>(found))))
                return ApplyParam(*context, setting, n - 1, false);
            --n;
        }
        return std::nullopt;
    };
    std::optional<HRESULT> done;
    switch (context->dspId) {
        case DSP_ID_EQUALIZER: {
            const uint32_t selector = dsp_param::kEqualizerSelector;
            if (n > 1 && setting.params[selector].uType == PARAM_DT_EQ_PRESET &&
                entryValue(selector) != static_cast<int32_t>(dsp_param::kEqualizerCustom))
                n = 1;
            break;
        }
        case DSP_ID_REVERB:
            done = presetRule(DSP_PARAM_REVERB_PRESET, [](int32_t v) { return v == 0; });
            break;
        case DSP_ID_ECHO:
            done = presetRule(DSP_PARAM_ECHO_PRESET, [](int32_t v) { return v == 0; });
            break;
        case DSP_ID_CROSSFEED:
            done = presetRule(DSP_PARAM_CROSSFEED_PRESET,
                              [](int32_t v) { return v == static_cast<int32_t>(dsp_param::kCrossfeedCustom); });
            break;
        case DSP_ID_CHORUS: {
            const uint32_t selector = dsp_param::kChorusSelector;
            if (n > 1 && n > selector && setting.params[selector].uType == PARAM_DT_CHORUS_PRESET) {
                result |= ApplyParam(*context, setting, selector, true);
                if (entryValue(selector) != 0)
                    done = result | ApplyParam(*context, setting, selector - 1, true);
            }
            break;
        }
        case DSP_ID_FLANGER:
        case DSP_ID_PHASER: {
            const bool flanger = context->dspId == DSP_ID_FLANGER;
            const uint32_t preset = flanger ? dsp_param::kFlangerSelector : dsp_param::kPhaserSelector;
            const uint32_t type = flanger ? PARAM_DT_FLANGER_PRESET : PARAM_DT_PHASER_PRESET;
            if (n > 1 && n > preset && setting.params[preset].uType == type) {
                result |= ApplyParam(*context, setting, preset, true);
                if (entryValue(preset) != 0)
                    done = result | ApplyParam(*context, setting, preset - 1, true);
                else
                    --n;
            }
            break;
        }
        case DSP_ID_TREMOLO: {
            HRESULT hr = S_OK;
            const int32_t found = FindParamByAttrId(*context, DSP_PARAM_TREMOLO_PRESET, &hr);
            if (FAILED(hr))
                done = ApplyParam(*context, setting, kTremoloFallbackParam, true);
            else if (n > 1 && found >= 0 && static_cast<uint32_t>(found) < n && entryValue(found) != 0)
                n = 1;
            break;
        }
        case DSP_ID_LIMITER: {
            HRESULT hr = S_OK;
            const int32_t found = FindParamByAttrId(*context, DSP_PARAM_LIMITER_LAST_BLOCK, &hr);
            if (FAILED(hr))
                return hr;
            if (n > 1 && found >= 0) {
                const uint32_t zero[2] = {};
                result |= context->instance->SetParamValue(static_cast<uint32_t>(found), zero);
                for (uint32_t k = 0; k < n; ++k)
                    if (k != static_cast<uint32_t>(found))
                        result |= ApplyParam(*context, setting, k, true);
                return result;
            }
            break;
        }
        case DSP_ID_DYNAMICS:
            if (setting.nSingleParam < n)
                return ApplyParam(*context, setting, setting.nSingleParam, false);
            break;
        default:
            break;
    }
    if (done)
        return *done;
    for (uint32_t k = 0; k < n; ++k)
        result |= ApplyParam(*context, setting, k, true);
    return result;
}

HRESULT CRuntimeEffectAdapter::RetrieveDSPSetting(DSPTrackContext* context, DSPUnitSetting& setting) {
    if (context == nullptr || !context->instance)
        return E_POINTER;
    HRESULT result = S_OK;
    const uint32_t n = std::min(setting.nParamCount, kMaxUnitParams);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t type = setting.params[k].uType;
        if (!IsScalarOrPreset(type) || k >= context->paramTypes.size() || !IsScalarOrPreset(context->paramTypes[k]))
            continue;
        // The instance writes the width of its own type into a whole cell.
        DSPParamCell cell;
        const HRESULT hr = context->instance->GetParamValue(k, &cell);
        result |= hr;
        if (SUCCEEDED(hr))
            setting.params[k].value = CleanCell(cell, type);
        LogParam(false, type, k, setting.params[k].value);
    }
    return result;
}

HRESULT CRuntimeEffectAdapter::ApplyAndRetrieve(DSPTrackContext* context, DSPUnitSetting& setting) {
    if (context == nullptr || !NeedsNormalisation(context->dspId))
        return S_OK;
    const HRESULT applied = ApplyDSPSetting(context, setting);
    const HRESULT retrieved = RetrieveDSPSetting(context, setting);
    // Once every value has been read back, the unit applies them all.
    if (context->dspId == DSP_ID_DYNAMICS)
        setting.nSingleParam = setting.nParamCount;
    return applied | retrieved;
}

HRESULT CRuntimeEffectAdapter::ApplyVSTSetting(VSTTrackContext* context, const VSTUnitSetting& setting) {
    if (context == nullptr || !context->host)
        return E_POINTER;
    HRESULT result = S_OK;
    for (uint32_t k = 0; k < setting.ParamCount(); ++k)
        result |= context->host->SetParameter(k, setting.params[k]);
    return result;
}

HRESULT CRuntimeEffectAdapter::GetEngineOutputChannels(uint32_t* channels) {
    IEngineServices* engine = g_pCurrentKernel.load();
    if (engine == nullptr || channels == nullptr)
        return E_FAIL;
    *channels = engine->MasterChannelCount();
    return S_OK;
}

bool CRuntimeEffectAdapter::IsTrackActive(const EffectTrackInfo& track) {
    if (!track.enabled)
        return false;
    if (!track.TrackEffectMode)
        return true;
    return !track.units.empty() && track.units.front().uValid != 0;
}

int32_t CRuntimeEffectAdapter::GetVSTDefaultParams(const std::wstring& path, std::vector<float>& values) {
    auto host = std::unique_ptr<CVstPlugInHost>(new (std::nothrow) CVstPlugInHost);
    if (!host)
        return E_OUTOFMEMORY;
    int32_t result = host->Open(path.c_str());
    if (result >= 0) {
        values.clear();
        const int32_t count = host->GetNumParams();
        for (int32_t i = 0; i < count; ++i) {
            float value = 0;
            const int32_t read = host->GetParameter(static_cast<uint32_t>(i), &value);
            result |= read;
            values.push_back(read >= 0 ? value : 0.0f);
        }
    }
    return result;
}

int32_t CRuntimeEffectAdapter::GetVSTChannelCounts(const std::wstring& path, uint32_t* inputs, uint32_t* outputs) {
    if (inputs == nullptr || outputs == nullptr)
        return E_POINTER;
    *inputs = *outputs = 0;
    auto host = std::unique_ptr<CVstPlugInHost>(new (std::nothrow) CVstPlugInHost);
    if (!host)
        return E_OUTOFMEMORY;
    int32_t result = host->Open(path.c_str());
    if (result >= 0)
        result |= host->GetIOCount(inputs, outputs);
    return result;
}

}  // namespace brevasco::RuntimeEffectProcessor
