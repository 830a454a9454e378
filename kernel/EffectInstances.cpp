// The host's road to the built-in effects: the manager, instances of its own and the engine's current effect.
#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "editing/repair/RepairState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "model/clip/WaveFormObj.h"
#include "platform/ComponentTable.h"

namespace brevasco {

namespace {

// SelectDSP sets m_bRenewDSPBuffer for these effects and leaves the flag as it is for the others.
bool RenewsDryRing(uint32_t id) {
    return id == DSP_ID_DEESSER || id == DSP_ID_AUTO_DENOISE;
}

// For these effects SelectDSP starts the three preview byte counts again from zero. For other
// effects the counts keep what they had.
bool CountsPreviewBytes(uint32_t id) {
    return id == DSP_ID_DENOISE || id == DSP_ID_AUTO_DENOISE || id == DSP_ID_PITCH_CORRECTION || id == DSP_ID_DEHUM ||
           id == DSP_ID_EFFECT_PROFILE;
}

}  // namespace

// Must succeed in making a manager before effects can be listed, created or selected. Once there
// is a manager, a further call changes nothing and returns S_OK.
HRESULT CBrevasco::InitEffectManager() try {
    if (m_dsp->m_pAudFxMgr)
        return S_OK;
    std::unique_ptr<IZVAudFxMgr> manager = CreateComponent<IZVAudFxMgr>();
    if (!manager) {
        DebugLogW(L"[Brevasco] CoCreate CLSID_ZVAudFxMgr failed= %.8x", E_NOINTERFACE);
        return E_NOINTERFACE;
    }
    std::unique_ptr<IDSPInstance> speed;
    HRESULT hr = manager->CoCreateDSPInstance(DSP_ID_TIMESTRETCH, speed);
    // A success code with no instance counts as a failure too: S_OK with a null speed becomes
    // E_FAIL.
    if (FAILED(hr) || !speed) {
        DebugLogW(L"[Brevasco] m_pAudFxMgr->CoCreateDSPInstance failed= %.8x", hr);
        if (SUCCEEDED(hr))
            hr = E_FAIL;
    }
    // Both objects were made before this lock, so playback waits only for two pointer moves. The
    // manager is installed even when the time-stretch instance could not be made. The other
    // effects can then be used, and hr tells the caller that the speed instance is missing.
    const AutoLock guard(m_play->m_csPlayback);
    m_dsp->m_pAudFxMgr = std::move(manager);
    m_dsp->m_pDSPInst_Speed = std::move(speed);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// E_UNEXPECTED means that InitEffectManager has not yet installed a manager. Other failure codes
// are the manager's own.
HRESULT CBrevasco::GetDSPGroupList(std::vector<DSPGroupEntry>& groups) try {
    if (!m_dsp->m_pAudFxMgr)
        return E_UNEXPECTED;
    const HRESULT hr = m_dsp->m_pAudFxMgr->GetDSPGroupList(groups);
    if (FAILED(hr))
        DebugLogW(L"[Brevasco] m_pAudFxMgr->GetDSPGroupList failed= %.8x", hr);
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) try {
    if (!m_dsp->m_pAudFxMgr)
        return E_UNEXPECTED;
    const HRESULT hr = m_dsp->m_pAudFxMgr->GetDSPTable(groupId, effects);
    if (FAILED(hr))
        DebugLogW(L"[Brevasco] m_pAudFxMgr->GetDSPTable failed= %.8x", hr);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// The instance belongs to the caller, who gives it back through ReleaseDSPInstance. It does not
// become the current effect; SelectDSP makes one of its own for that. Null stands for a missing
// manager, a failed creation and an exception alike.
IDSPInstance* CBrevasco::CreateDSPInstance(uint32_t dspId) try {
    if (!m_dsp->m_pAudFxMgr)
        return nullptr;
    std::unique_ptr<IDSPInstance> instance;
    if (FAILED(m_dsp->m_pAudFxMgr->CoCreateDSPInstance(dspId, instance)))
        return nullptr;
    return instance.release();
} catch (...) {
    return AfterException<IDSPInstance*>(nullptr);
}

// Takes the address of the caller's pointer so that it can clear it: a second call with the same
// variable finds null and does nothing. Only for instances from CreateDSPInstance, since the
// engine owns its current effect itself.
void CBrevasco::ReleaseDSPInstance(IDSPInstance** instance) {
    if (!instance || !*instance)
        return;
    (*instance)->Reset();
    delete *instance;
    *instance = nullptr;
}

// A null instance means the engine's current effect, here and in the next four methods. SelectDSP
// and ReleaseCurrentDSP swap that effect under m_csParam, so holding the lock for the whole call
// keeps the target from being destroyed in the middle of it.
HRESULT CBrevasco::GetParamNumber(IDSPInstance* instance, uint32_t* count) try {
    const AutoLock guard(m_dsp->m_csParam);
    IDSPInstance* target = instance ? instance : m_dsp->m_pDSPInst.get();
    if (!target || !count)
        return E_UNEXPECTED;
    const HRESULT hr = target->GetParamNumber(*count);
    if (FAILED(hr))
        DebugLogW(L"pDspInst->GetParamNumber failed= %.8x", hr);
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetParamInfo(IDSPInstance* instance, uint32_t index, DSPParamInfo* info) try {
    const AutoLock guard(m_dsp->m_csParam);
    IDSPInstance* target = instance ? instance : m_dsp->m_pDSPInst.get();
    if (!target || !info)
        return E_UNEXPECTED;
    const HRESULT hr = target->GetParamInfo(index, *info);
    if (FAILED(hr)) {
        DebugLogW(L"pDspInst->GetEffectParamInfo failed= %.8x", hr);
        return hr;
    }
    DebugLogW(L"pDspInst->GetParamInfo index= %d", index);
    DebugLogW(L">>>pDspInst->GetParamInfo ATTRID= %d", info->ATTRID);
    DebugLogW(L">>>pDspInst->GetParamInfo TYPE_DT= %d", info->TYPE_DT);
    DebugLogW(L">>>pDspInst->GetParamInfo TYPE_UI= %d", info->TYPE_UI);
    DebugLogW(L">>>pDspInst->GetParamInfo TYPE_UNIT= %d", info->TYPE_UNIT);
    // The four limits are stored as raw cells whose meaning depends on TYPE_DT, so each is
    // converted to a double before it is printed with %f.
    DebugLogW(L">>>pDspInst->GetParamInfo Min value= %f", ParamCellToDouble(info->minValue, info->TYPE_DT));
    DebugLogW(L">>>pDspInst->GetParamInfo Max value= %f", ParamCellToDouble(info->maxValue, info->TYPE_DT));
    DebugLogW(L">>>pDspInst->GetParamInfo Default value= %f", ParamCellToDouble(info->defaultValue, info->TYPE_DT));
    DebugLogW(L">>>pDspInst->GetParamInfo Step value= %f", ParamCellToDouble(info->stepValue, info->TYPE_DT));
    return hr;
} catch (...) {
    return ExceptionResult();
}

// The parameter decides what value must point to, and no size is checked here. The stretch ratio,
// for instance, is read into a float, a curve size into a uint32_t, and the denoise levels through
// an array of float pointers, one for each channel.
HRESULT CBrevasco::GetParamValue(IDSPInstance* instance, uint32_t index, void* value) try {
    const AutoLock guard(m_dsp->m_csParam);
    IDSPInstance* target = instance ? instance : m_dsp->m_pDSPInst.get();
    if (!target || !value)
        return E_UNEXPECTED;
    const HRESULT hr = target->GetParamValue(index, value);
    if (FAILED(hr))
        DebugLogW(L"pDspInst->GetParamValue failed= %.8x", hr);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Takes m_csParam alone. ProcessCurrentDSP holds only m_csSelectDSP, so a parameter can be set
// while that method is at work.
HRESULT CBrevasco::SetParamValue(IDSPInstance* instance, uint32_t index, const void* value) try {
    const AutoLock guard(m_dsp->m_csParam);
    if (!value)
        return E_UNEXPECTED;
    IDSPInstance* target = instance ? instance : m_dsp->m_pDSPInst.get();
    if (!target)
        return E_UNEXPECTED;
    const HRESULT hr = target->SetParamValue(index, value);
    if (FAILED(hr))
        DebugLogW(L"pDspInst->SetParamValue failed= %.8x", hr);
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::SetInputType(IDSPInstance* instance, const WAVEFORMATEX* format) try {
    // The current effect may be inside a block of the preview; its format changes only between blocks.
    const AutoLock select(m_dsp->m_csSelectDSP);
    // m_csSelectDSP comes first and m_csParam second, as in SelectDSP and ReleaseCurrentDSP.
    // Taking them the other way round in one place could deadlock two threads.
    const AutoLock guard(m_dsp->m_csParam);
    IDSPInstance* target = instance ? instance : m_dsp->m_pDSPInst.get();
    if (!target || !format)
        return E_UNEXPECTED;
    const HRESULT hr = target->SetInputType(*format);
    if (FAILED(hr)) {
        DebugLogW(L"[Brevasco] pDspInst->SetInputType failed= %.8x", hr);
        return hr;
    }
    DebugLogW(L"pDspInst->SetInputType Format= %d", format->wFormatTag);
    DebugLogW(L"pDspInst->SetInputType AvgBytesPerSec= %d", format->nAvgBytesPerSec);
    DebugLogW(L"pDspInst->SetInputType BlockAlign= %d", format->nBlockAlign);
    DebugLogW(L"pDspInst->SetInputType Channels= %d", format->nChannels);
    DebugLogW(L"pDspInst->SetInputType SamplesPerSec= %d", format->nSamplesPerSec);
    DebugLogW(L"pDspInst->SetInputType BitsPerSample= %d", format->wBitsPerSample);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Replaces the engine's current effect; DSP_ID_NONE leaves none. When the new effect cannot be
// created, the old one still goes, the current id becomes DSP_ID_NONE and the error is returned.
HRESULT CBrevasco::SelectDSP(uint32_t dspId) try {
    if (!m_dsp->m_pAudFxMgr)
        return E_UNEXPECTED;
    // Made before the locks, so that a block of the preview never waits for the manager.
    std::unique_ptr<IDSPInstance> instance;
    HRESULT hr = S_OK;
    if (dspId != DSP_ID_NONE) {
        hr = m_dsp->m_pAudFxMgr->CoCreateDSPInstance(dspId, instance);
        if (FAILED(hr) || !instance) {
            DebugLogW(L"[Brevasco] m_pAudFxMgr->CoCreateDSPInstance failed= %.8x", hr);
            instance.reset();
            if (SUCCEEDED(hr))
                hr = E_FAIL;
        }
    }
    // Declared outside the block so that the old effect outlives the locks. Its Reset and its
    // destructor then run without holding up the preview or a parameter call.
    std::unique_ptr<IDSPInstance> previous;
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        const AutoLock param(m_dsp->m_csParam);
        previous = std::move(m_dsp->m_pDSPInst);
        m_dsp->m_pDSPInst = std::move(instance);
        // Goes up with each swap, here and in ReleaseCurrentDSP, even when the same id is selected
        // again, which m_nCurDSPId alone would not show.
        ++m_dsp->m_nSelection;
        // Follows the instance and not the request, so an id other than DSP_ID_NONE means that an
        // instance exists. A request for DSP_ID_DENOISE whose creation failed is recorded as
        // DSP_ID_NONE.
        m_dsp->m_nCurDSPId = m_dsp->m_pDSPInst ? dspId : DSP_ID_NONE;
        if (RenewsDryRing(dspId))
            m_dsp->m_bRenewDSPBuffer = true;
        if (CountsPreviewBytes(dspId)) {
            m_dsp->m_llPreviewBytesIn = 0;
            m_dsp->m_llPreviewBytesOut = 0;
            m_dsp->m_llPreviewSilenceBytes = 0;
        }
        m_dsp->m_bEndOfRangeSet = false;
    }
    if (previous)
        previous->Reset();
    return hr;
} catch (...) {
    return ExceptionResult();
}

void CBrevasco::GetCurrentDSPId(uint32_t* dspId) {
    if (dspId)
        *dspId = m_dsp->m_nCurDSPId;
}

// Does the same swap as SelectDSP with DSP_ID_NONE, but needs no manager and leaves
// m_bEndOfRangeSet as it was.
void CBrevasco::ReleaseCurrentDSP() {
    std::unique_ptr<IDSPInstance> previous;
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        const AutoLock param(m_dsp->m_csParam);
        previous = std::move(m_dsp->m_pDSPInst);
        ++m_dsp->m_nSelection;
        m_dsp->m_nCurDSPId = DSP_ID_NONE;
    }
    if (previous)
        previous->Reset();
}

// The lock keeps the effect in place until ProcessCustom returns. The three numbers are passed on
// unchanged, and their meaning is the effect's own. A result of 0 can also mean no buffer, no
// current effect or an exception.
int32_t CBrevasco::ProcessCurrentDSP(void* buffer, uint32_t first, uint32_t second, uint32_t third) try {
    const AutoLock select(m_dsp->m_csSelectDSP);
    if (!buffer || !m_dsp->m_pDSPInst)
        return 0;
    return m_dsp->m_pDSPInst->ProcessCustom(buffer, first, second, third);
} catch (...) {
    return AfterException<int32_t>(0);
}

// Stores a copy under the id and replaces an earlier one; no effect instance is told of it here.
// Valid ids run from 0 up to, but not including, DSP_ID_NONE.
bool CBrevasco::SetEffectCustomSetting(int32_t dspId, const std::vector<uint32_t>* values) try {
    if (dspId < 0 || dspId >= static_cast<int32_t>(DSP_ID_NONE) || !values)
        return false;
    m_dsp->m_mapEffectCustomSetting[dspId] = *values;
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::GetEffectCustomSetting(int32_t dspId, std::vector<uint32_t>* values) try {
    if (dspId < 0 || dspId >= static_cast<int32_t>(DSP_ID_NONE) || !values) {
        DebugLogW(L"CBrevasco::GetEffectCustomSetting, Error. Wrong DSP_ID =%d or NULL ptr pVecCustomSetting", dspId);
        return false;
    }
    const auto found = m_dsp->m_mapEffectCustomSetting.find(dspId);
    // An id that was never set is an error and not an empty list, and the caller's vector stays as
    // it was.
    if (found == m_dsp->m_mapEffectCustomSetting.end()) {
        DebugLogW(L"CBrevasco::GetEffectCustomSetting, Error. Not found the CustomSetting by DSP_ID =%d ", dspId);
        return false;
    }
    *values = found->second;
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ClearEffectCustomSettings() {
    m_dsp->m_mapEffectCustomSetting.clear();
    // The align counter starts again together with the settings. ResetAlignCounter does this part
    // alone.
    m_repair->m_nAlignCounter = 0;
    return true;
}

// Tells how much GetDeNoiseLevelCurve will deliver, so the host asks this first. The current
// effect must stay the same between the two calls, because each takes the lock for itself. Gives 0
// when the current effect has no such curve.
uint32_t CBrevasco::GetDeNoiseLevelCurveSize() try {
    const AutoLock select(m_dsp->m_csSelectDSP);
    const uint32_t id = m_dsp->m_nCurDSPId;
    IDSPInstance* instance = m_dsp->m_pDSPInst.get();
    if (!instance || (id != DSP_ID_AUTO_DENOISE && id != DSP_ID_EFFECT_PROFILE))
        return 0;
    // The two effects number their size and data parameters the other way round.
    const uint32_t sizeParam =
        id == DSP_ID_AUTO_DENOISE ? dsp_param::kAutoDenoiseCurveSize : dsp_param::kProfileDenoiseCurveSize;
    WAVEFORMATEXTENSIBLE format{};
    uint32_t size = 0;
    // The format itself is not used. An effect that cannot name its output type counts as having
    // no curve.
    if (FAILED(instance->GetOutputType(format)) || FAILED(instance->GetParamValue(sizeParam, &size)))
        return 0;
    return size;
} catch (...) {
    return AfterException<uint32_t>(0);
}

// No length is passed, so the buffer must already have room for what GetDeNoiseLevelCurveSize
// reported.
bool CBrevasco::GetDeNoiseLevelCurve(void* curve) try {
    const AutoLock select(m_dsp->m_csSelectDSP);
    const uint32_t id = m_dsp->m_nCurDSPId;
    IDSPInstance* instance = m_dsp->m_pDSPInst.get();
    if (!curve || !instance || (id != DSP_ID_AUTO_DENOISE && id != DSP_ID_EFFECT_PROFILE))
        return false;
    const uint32_t dataParam =
        id == DSP_ID_AUTO_DENOISE ? dsp_param::kAutoDenoiseCurve : dsp_param::kProfileDenoiseCurve;
    if (FAILED(instance->GetParamValue(dataParam, curve))) {
        DebugLogA("[CBrevasco][GetDeNoiseLevelCurve] Get Profile Fail\n");
        return false;
    }
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::GetDeNoiseProfile(std::vector<std::vector<float>>* profile) try {
    const AutoLock select(m_dsp->m_csSelectDSP);
    IDSPInstance* instance = m_dsp->m_pDSPInst.get();
    if (!profile || !instance || m_dsp->m_nCurDSPId != DSP_ID_DENOISE)
        return false;
    WAVEFORMATEXTENSIBLE format{};
    uint32_t length = 0;
    if (FAILED(instance->GetOutputType(format)) ||
        FAILED(instance->GetParamValue(dsp_param::kDenoiseLevelCount, &length)))
        return false;
    const size_t channels = format.Format.nChannels;
    // One spectrum for each output channel, all of the same length. With 2 channels and a length
    // of 100, the effect gets an array of two pointers, each to 100 floats to fill. The vectors
    // must not be resized after their pointers are taken.
    std::vector<std::vector<float>> spectra(channels, std::vector<float>(length));
    std::vector<float*> planes;
    for (std::vector<float>& spectrum : spectra)
        planes.push_back(spectrum.data());
    // Without channels there are no planes to pass, so the effect is not asked. The caller's
    // profile is replaced only after the effect has filled everything.
    if (channels == 0 || FAILED(instance->GetParamValue(dsp_param::kDenoiseLevels, planes.data())))
        return false;
    *profile = std::move(spectra);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::IsClipDSPApplied(IWaveFormObj* clip) try { return clip && clip->GetApplyDSP(); } catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
