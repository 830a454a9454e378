/*
 * Keeps one chain of audio effects: it adds and removes tracks, stores timed units with their
 * settings, holds a preview entry and readies the chain for a run. Methods check their arguments
 * here, then leave track and unit storage to the timeline and the life of contexts to the adapter.
 * A track must exist before units can be put on it, and BeginProcess clears what an earlier run
 * left behind. Chain state is read and changed under m_mainLock; where m_contextLock is needed
 * too, it is taken second, and new code must keep that order. The conversions at the end work on
 * their arguments alone.
 */
#include "effects/EffectProcessor.h"

#include <algorithm>
#include <new>
#include <thread>

#include "components/dsp/Effect.h"
#include "core/EngineServices.h"
#include "core/Log.h"
#include "platform/Text.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

/// The vendor string of plug-ins made with a kit whose plug-ins keep stale parameters across a reset.
constexpr char kSynthEditVendor[] = "SynthEdit http://www.synthedit.com";

// Cuts the hash of the thread id to 32 bits so that it fits the %08x of the log line. The word
// tells threads apart in a log but need not equal the id that the system shows.
uint32_t ThreadIdWord() {
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// The cast is unchecked, so the caller must first know from uType that the context belongs to a
// DSP track. A null pointer stays null.
DSPTrackContext* AsDSP(TrackContext* context) {
    return static_cast<DSPTrackContext*>(context);
}

/// Reads unit `position` of track `index`, or of the preview entry, when both are of `type`; E_FAIL otherwise. Fills
/// `start` and `end` where given. `setting` stays null for a unit without settings; `unit` keeps them alive.
template <class Setting>
HRESULT ReadUnit(const CRuntimeEffectTimeLine* timeline, int32_t index, int32_t position, uint8_t fromPreview,
                 uint32_t type, int64_t* start, int64_t* end, EffectUnit& unit, const Setting*& setting) {
    // The track's type is checked for a preview read as well, so `index` must name a track of the
    // wanted type even when the unit comes from the preview entry.
    const EffectTrackInfo* track = timeline != nullptr ? timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != type)
        return E_FAIL;
    const HRESULT hr =
        fromPreview ? timeline->GetPreviewUnit(position, &unit) : timeline->GetUnit(index, position, &unit);
    // The unit carries a type of its own, and the preview entry may hold another kind of effect
    // than track `index`.
    if (FAILED(hr) || unit.uType != type)
        return E_FAIL;
    // The times are written before the settings are looked at, so a unit without settings still
    // reports its range together with S_OK.
    if (start != nullptr)
        *start = unit.llStart;
    if (end != nullptr)
        *end = unit.llEnd;
    // get_if also gives null when the settings hold the other kind, so callers must test `setting`
    // even after S_OK.
    setting = unit.settings ? std::get_if<Setting>(unit.settings.get()) : nullptr;
    return S_OK;
}

// As with AsDSP, uType must have been checked before this cast.
VSTTrackContext* AsVST(TrackContext* context) {
    return static_cast<VSTTrackContext*>(context);
}

}  // namespace

// After construction either all three helper objects exist or none does. A null format gives
// E_POINTER and too many channels E_INVALIDARG, in both cases before anything is made. The null
// test must come first because the channel test reads the format. A caller that passes no `result`
// gets no word of a failure.
CRuntimeEffectProcessor::CRuntimeEffectProcessor(const WAVEFORMATEXTENSIBLE* format, HRESULT* result) {
    HRESULT hr = S_OK;
    if (format == nullptr)
        hr = E_POINTER;
    else if (format->Format.nChannels > kMaxChannels)
        hr = E_INVALIDARG;
    else {
        m_format = *format;
        try {
            m_timeline = std::make_unique<CRuntimeEffectTimeLine>();
            m_adapter = std::make_unique<CRuntimeEffectAdapter>(m_format);
            m_executor = std::make_unique<CRuntimeEffectTaskExecutor>(this);
        } catch (const std::bad_alloc&) {
            // The allocation may have failed at any of the three steps, so all are dropped, not
            // just the last; methods then find no half-built processor.
            m_timeline.reset();
            m_adapter.reset();
            m_executor.reset();
            hr = E_OUTOFMEMORY;
        }
    }
    if (result != nullptr)
        *result = hr;
}

CRuntimeEffectProcessor::~CRuntimeEffectProcessor() {
    const uint32_t count = GetTrackCount();
    // Index 0 is removed `count` times, as the tracks behind it move up: with three tracks the
    // calls take the first, the former second and the former third. Counting the index up would
    // skip tracks. Nothing is retired, since the adapter that holds retired plug-ins goes too.
    for (uint32_t i = 0; i < count; ++i)
        RemoveTrack(0, 0);
    if (m_timeline) {
        const AutoLock contexts(m_contextLock);
        // The preview entry is not one of the counted tracks, so the loop above does not reach its
        // contexts.
        EffectTrackInfo& preview = m_timeline->PreviewEntry();
        if (m_adapter)
            m_adapter->DestroyTrackContexts(preview, false);
    }
    // The executor was given a pointer to this processor, so it goes first, while the adapter and
    // the timeline are still there.
    m_executor.reset();
    m_adapter.reset();
    m_timeline.reset();
}

// Picks the format that a track inserted at `index` will receive, and must run before the
// insertion, as it counts the old tracks. The result points either to m_format or to `storage`, so
// callers copy it at once. `storage` is chosen only when the track before has an output format
// whose channel count differs from the chain's; otherwise the chain's own format stands.
const WAVEFORMATEXTENSIBLE* CRuntimeEffectProcessor::InputFormatForNewTrack(int32_t index, bool special,
                                                                            bool stopAtNonSpecial,
                                                                            WAVEFORMATEXTENSIBLE* storage) {
    const auto count = static_cast<int32_t>(m_timeline->GetTrackCount());
    // An index outside 0 to `count` means the end. With three tracks, index 1 looks at track 0,
    // while index 3 and index -1 both look at track 2. Index 0 has no predecessor, gives -1 and so
    // takes the chain's format.
    int32_t previous = index < 0 || index > count ? count - 1 : index - 1;
    // Tracks with special handling are passed over as a source of the format, unless the new track
    // is special itself and the caller has not set `stopAtNonSpecial`. A limiter thus takes the
    // format of the track right before it, special or not.
    if (!special || stopAtNonSpecial) {
        while (previous >= 0 && m_timeline->GetTrack(previous)->specialHandling)
            --previous;
    }
    if (previous < 0)
        return &m_format;
    if (GetTrackOutputFormat(m_timeline->GetTrack(previous), storage) >= 0 &&
        storage->Format.nChannels != m_format.Format.nChannels)
        return storage;
    return &m_format;
}

// Gives a newly added track its second and third contexts, which preview runs use in place of the
// main one, so that previewing leaves the state of the main instance alone. Call it under the main
// lock, after the timeline has taken the track, with the same `index` and input format. It is all
// or nothing: if either context cannot be made, the whole track is taken out again.
HRESULT CRuntimeEffectProcessor::AddPreviewContexts(int32_t index, uint32_t type, const std::wstring& path,
                                                    uint32_t dspId, const WAVEFORMATEXTENSIBLE& input) {
    const auto count = static_cast<int32_t>(m_timeline->GetTrackCount());
    // Finds where the new track landed; `count` already includes it. With four tracks after the
    // insertion, index 1 gives 1, while 3, 9 and -1 all give 3, the last place.
    const int32_t position = index >= 0 && index < count - 1 ? index : count - 1;
    EffectTrackInfo* track = m_timeline->GetTrack(position);
    for (auto* slot : {&track->secondContext, &track->thirdContext}) {
        HRESULT hr = E_FAIL;
        if (type == kEffectTypeDSP) {
            DebugLogA(slot == &track->secondContext ? "[RuntimeEffectProcessor][AddDSPTrack] Create 2nd DSP instance"
                                                    : "[RuntimeEffectProcessor][AddDSPTrack] Create 3rd DSP instance "
                                                      "for preview cache");
            *slot = m_adapter->CreateDSPTrackContext(dspId, input, &hr);
        } else {
            DebugLogA(slot == &track->secondContext ? "[RuntimeEffectProcessor][AddVSTTrack] Create 2nd VST instance"
                                                    : "[RuntimeEffectProcessor][AddVSTTrack] Create 3rd VST instance "
                                                      "for preview cache");
            auto context = m_adapter->CreateVSTTrackContext(path, input, &hr);
            // The path is kept in the context because BeginProcess needs it to probe the plug-in
            // for its default parameters.
            if (context)
                context->path = path;
            *slot = std::move(context);
        }
        if (!*slot) {
            // Callers take a failure as "not added", so the track must not stay behind.
            const AutoLock contexts(m_contextLock);
            // Whatever contexts the track has by now are destroyed while `track` still points to
            // its entry; only then is the entry removed.
            m_adapter->DestroyTrackContexts(*track, false);
            m_timeline->RemoveTrack(position);
            return E_FAIL;
        }
    }
    return S_OK;
}

// Makes the main context first, so a DSP that cannot be created leaves the timeline untouched. The
// limiter is the one id marked for special handling. That mark decides here which track's format
// it takes, and later whether InputFormatForNewTrack passes over it for others.
HRESULT CRuntimeEffectProcessor::AddDSPTrack(uint32_t dspId, uint8_t effectMode, int32_t index, uint8_t master) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return E_FAIL;
    const bool special = dspId == DSP_ID_LIMITER;
    WAVEFORMATEXTENSIBLE storage{};
    // A copy, not a reference: the format is used again after the timeline has changed, when the
    // preview contexts are made.
    const WAVEFORMATEXTENSIBLE input = *InputFormatForNewTrack(index, special, false, &storage);
    HRESULT hr = E_FAIL;
    std::unique_ptr<TrackContext> context = m_adapter->CreateDSPTrackContext(dspId, input, &hr);
    if (!context)
        return E_FAIL;
    if (hr = m_timeline->AddTrack(kEffectTypeDSP, std::move(context), effectMode, index, master, special ? 1 : 0);
        FAILED(hr))
        return hr;
    // Effect-mode and master tracks get the main context only. BeginProcess therefore finds no
    // second context on them in a preview run.
    if (effectMode || master)
        return S_OK;
    return AddPreviewContexts(index, kEffectTypeDSP, {}, dspId, input);
}

// Follows the same steps as AddDSPTrack, but a plug-in is never special and takes its format from
// the nearest earlier track without special handling. Once the track is in place, the conflict
// flag is set from the channels that the plug-in opened with.
HRESULT CRuntimeEffectProcessor::AddVSTTrack(const std::wstring& path, uint8_t effectMode, int32_t index,
                                             uint8_t master) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return E_FAIL;
    WAVEFORMATEXTENSIBLE storage{};
    const WAVEFORMATEXTENSIBLE input = *InputFormatForNewTrack(index, false, true, &storage);
    HRESULT hr = E_FAIL;
    std::unique_ptr<VSTTrackContext> context = m_adapter->CreateVSTTrackContext(path, input, &hr);
    // These two codes reach the caller unchanged so that it can tell the reasons apart; all other
    // failures become E_FAIL.
    if (!context)
        return hr == E_INVALIDARG || hr == E_UNEXPECTED ? hr : E_FAIL;
    // Set before the timeline takes the context over. GetTrackPlugInPath, the preview entry and
    // FindTrackOfPreviewEffect all rely on this path.
    context->path = path;
    if (hr = m_timeline->AddTrack(kEffectTypeVST, std::move(context), effectMode, index, master, 0); FAILED(hr))
        return hr;
    const auto count = static_cast<int32_t>(m_timeline->GetTrackCount());
    // The same rule as in AddPreviewContexts: the two must agree, or the flag and the preview
    // contexts would land on different tracks.
    const int32_t position = index >= 0 && index < count - 1 ? index : count - 1;
    // The plug-in's channels are compared with the chain's now, so that a mismatch is passed over from the start.
    // Our own plug-ins follow the chain through their speaker arrangement.
    EffectTrackInfo& added = *m_timeline->GetTrack(position);
    const auto& opened = static_cast<const VSTTrackContext&>(*added.mainContext);
    // The comparison is with the format that this track receives, which may differ from the
    // chain's. A plug-in with 2 inputs behind a track that puts out 6 channels gets the flag 1;
    // behind a stereo track it gets 0.
    if (!opened.isMakersPlugIn)
        added.channelConflict = opened.inputChannels != input.Format.nChannels ? 1 : 0;
    if (effectMode || master)
        return S_OK;
    return AddPreviewContexts(index, kEffectTypeVST, path, 0, input);
}

// The type test must come before the cast, since a DSP context has no panner flag. A track whose
// main context is gone counts as no panner.
bool CRuntimeEffectProcessor::IsSurroundPannerTrack(const EffectTrackInfo& track) const {
    return track.uType == kEffectTypeVST && track.mainContext && AsVST(track.mainContext.get())->isSurroundPanner;
}

// Called after a surround panner track was removed or the validity of one of its units was set.
// The flag is raised in any case and can be read through NeedReconfig. The mixer update needs the
// engine's channel count, so it is left out when there is no engine.
void CRuntimeEffectProcessor::UpdateAfterPannerChange() {
    m_needReconfig = 1;
    uint32_t channels = 0;
    if (SUCCEEDED(CRuntimeEffectAdapter::GetEngineOutputChannels(&channels)))
        UpdateEffects4Mixer(static_cast<int32_t>(channels));
}

// Contexts are destroyed through the adapter before the timeline drops the entry, because only the
// adapter can honour `retire` and keep a plug-in loaded for later release. An index that names no
// track skips that step, and the timeline's own answer is returned.
HRESULT CRuntimeEffectProcessor::RemoveTrack(int32_t index, uint8_t retire) {
    const AutoLock guard(m_mainLock);
    if (!m_adapter || !m_timeline)
        return E_POINTER;
    EffectTrackInfo* track = m_timeline->GetTrack(index);
    bool wasPanner = false;
    if (track != nullptr) {
        const AutoLock contexts(m_contextLock);
        // Asked before the contexts go, because the answer is read from the main context.
        wasPanner = IsSurroundPannerTrack(*track);
        m_adapter->DestroyTrackContexts(*track, retire != 0);
    }
    const HRESULT hr = m_timeline->RemoveTrack(index);
    // Runs after the entry is gone, so that the update works on the chain without the panner, and
    // outside m_contextLock, which ended with the block above.
    if (wasPanner)
        UpdateAfterPannerChange();
    return hr;
}

HRESULT CRuntimeEffectProcessor::ClearTrackUnits(int32_t index) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->ClearTrackUnits(index) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::SetTrackEnabled(int32_t index, uint32_t enabled) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->SetTrackEnabled(index, enabled) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::GetTrackEnabled(int32_t index, uint32_t* enabled) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetTrackEnabled(index, enabled) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::GetTrackType(int32_t index, uint32_t* type) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetTrackType(index, type) : S_OK;
}

HRESULT CRuntimeEffectProcessor::GetTrackEffectMode(int32_t index, uint8_t* effectMode) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetTrackEffectMode(index, effectMode) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::GetTrackChannelConflict(int32_t index, uint32_t* conflict) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetTrackChannelConflict(index, conflict) : E_FAIL;
}

uint32_t CRuntimeEffectProcessor::GetUnitCount(int32_t index) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetUnitCount(index) : 0;
}

uint32_t CRuntimeEffectProcessor::GetTrackCount() {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetTrackCount() : 0;
}

int32_t CRuntimeEffectProcessor::GetFirstEffectModeTrack() {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetFirstEffectModeTrack() : 0;
}

// The results differ on purpose of use: E_FAIL means that there is no DSP track at `index`,
// E_POINTER that `dspId` is null or the track has no main context. In all these cases `*dspId`
// keeps its value.
HRESULT CRuntimeEffectProcessor::GetTrackDSPID(int32_t index, uint32_t* dspId) {
    const AutoLock guard(m_mainLock);
    if (dspId == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeDSP)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    *dspId = AsDSP(track->mainContext.get())->dspId;
    return S_OK;
}

HRESULT CRuntimeEffectProcessor::GetTrackPlugInPath(int32_t index, std::wstring* path) {
    const AutoLock guard(m_mainLock);
    if (path == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeVST)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    *path = AsVST(track->mainContext.get())->path;
    return S_OK;
}

// Returns the first match, so if the same DSP was added twice, the lower index wins. The answer is
// -1 when nothing matches; the index holds until tracks are added or removed.
int32_t CRuntimeEffectProcessor::GetTrackIndexByDSPID(int32_t dspId) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return -1;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        if (track->uType == kEffectTypeDSP && track->mainContext &&
            AsDSP(track->mainContext.get())->dspId == static_cast<uint32_t>(dspId))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// A DSP states its own input block, counted over all channels. Other tracks work in chunks of 1024
// bytes per channel, so a chain with 6 channels reports 6144. That count comes from the chain's
// format, not from the track's.
HRESULT CRuntimeEffectProcessor::GetTrackBlockSize(int32_t index, uint32_t* bytes) {
    const AutoLock guard(m_mainLock);
    if (bytes == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || !track->mainContext)
        return E_FAIL;
    if (track->uType == kEffectTypeDSP)
        *bytes = AsDSP(track->mainContext.get())->blockInfo.uInputBlockBytes;
    else
        *bytes = kChunkBytesPerChannel * m_format.Format.nChannels;
    return S_OK;
}

// Finds the way back from the preview entry, which merely names an effect, to a track of the
// chain. It takes no lock itself, so the caller must hold m_mainLock.
int32_t CRuntimeEffectProcessor::FindTrackOfPreviewEffect() {
    if (!Usable())
        return -1;
    const TrackContext* preview = m_timeline->GetPreviewContext();
    if (preview == nullptr)
        return -1;
    const uint32_t type = m_timeline->GetPreviewType();
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        // Effect-mode tracks are left out. The type test also protects the casts below, which
        // trust that both contexts are of the preview's type.
        if (track->TrackEffectMode || track->uType != type || !track->mainContext)
            continue;
        // Effects are matched by id or path, not by track, so of two tracks with the same effect
        // the first is returned.
        if (type == kEffectTypeDSP &&
            AsDSP(track->mainContext.get())->dspId == static_cast<const DSPTrackContext*>(preview)->dspId)
            return static_cast<int32_t>(i);
        if (type == kEffectTypeVST &&
            AsVST(track->mainContext.get())->path == static_cast<const VSTTrackContext*>(preview)->path)
            return static_cast<int32_t>(i);
    }
    return -1;
}

uint8_t CRuntimeEffectProcessor::NeedReconfig() {
    const AutoLock guard(m_mainLock);
    return m_needReconfig;
}

double CRuntimeEffectProcessor::GetAdjustLengthRatio() {
    const AutoLock guard(m_mainLock);
    return m_adjustLengthRatio;
}

// A ratio that is turned down leaves the earlier one in force, and the caller is not told. NaN
// fails the comparison with 0, and positive infinity fails the isfinite test.
void CRuntimeEffectProcessor::SetAdjustLengthRatio(double ratio) {
    const AutoLock guard(m_mainLock);
    // A ratio that is not positive would scale every unit time to nothing or to infinity.
    if (ratio > 0 && std::isfinite(ratio))
        m_adjustLengthRatio = ratio;
}

// Goes by the limiter's id and not by the specialHandling mark. AddDSPTrack sets the mark for the
// same id, so a further special DSP would have to be entered in both places.
bool CRuntimeEffectProcessor::HasSpecialHandlingTrack() {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return false;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        if (track->uType == kEffectTypeDSP && track->mainContext &&
            AsDSP(track->mainContext.get())->dspId == DSP_ID_LIMITER)
            return true;
    }
    return false;
}

// ---- Units ----

std::shared_ptr<UnitSetting> CRuntimeEffectProcessor::BuildDSPSetting(EffectTrackInfo& track,
                                                                      const DSPEffectParam& param,
                                                                      uint32_t channelMask) {
    // Turns the caller's parameters into a stored setting. Counts are cut to what the fixed arrays
    // hold, and the main instance then has a say through ApplyAndRetrieve, so the track needs a
    // main context. The result is a new object each time: changing a unit replaces its setting and
    // does not write into the old one.
    DSPUnitSetting setting;
    setting.dwChannelMask = channelMask;
    setting.nParamCount = std::min(param.nParamCount, kMaxUnitParams);
    setting.params = param.params;
    setting.fWetProportion = param.fWetProportion;
    // Bounded by the count already cut, not by the caller's: with a stored count of 5, a value of
    // 9 becomes 5.
    setting.nSingleParam = std::min(param.nSingleParam, setting.nParamCount);
    // The stored count must match what is copied, since GetDSPUnit reads back exactly that many:
    // 40 values are kept as 32.
    setting.nCustomCount = static_cast<uint32_t>(std::min<size_t>(param.customValues.size(), kMaxUnitCustomValues));
    std::copy_n(param.customValues.begin(), setting.nCustomCount, setting.customValues.begin());
    CopyText(setting.szName, TextOf(param.szName));
    auto* context = AsDSP(track.mainContext.get());
    // Works on `setting` in place, so it has to come after all fields are filled and before the
    // setting is shared. The HRESULT is not passed on; the unit is stored with whatever `setting`
    // holds after the call.
    m_adapter->ApplyAndRetrieve(context, setting);
    return std::make_shared<UnitSetting>(std::move(setting));
}

std::shared_ptr<UnitSetting> CRuntimeEffectProcessor::BuildVSTSetting(const VSTEffectParam& param,
                                                                      uint32_t channelMask) {
    // Unlike a DSP setting, this one is stored without touching the plug-in, so no track is
    // needed. The parameter values are kept in full, while custom values past the 32 cells are
    // dropped.
    VSTUnitSetting setting;
    setting.dwChannelMask = channelMask;
    std::copy_n(param.customValues.begin(), std::min<size_t>(param.customValues.size(), kMaxUnitCustomValues),
                setting.customValues.begin());
    setting.params = param.params;
    return std::make_shared<UnitSetting>(std::move(setting));
}

HRESULT CRuntimeEffectProcessor::AddDSPUnit(int32_t index, int32_t position, int64_t start, int64_t end,
                                            const DSPEffectParam& param, uint32_t channelMask) {
    const AutoLock guard(m_mainLock);
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeDSP)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    // The 1 marks the unit as valid from the start; SetUnitValid changes it later. Preview units
    // take this value from their record instead.
    const EffectUnit unit{start, end, kEffectTypeDSP, 1, BuildDSPSetting(*track, param, channelMask)};
    return m_timeline->AddUnit(index, position, unit);
}

HRESULT CRuntimeEffectProcessor::AddVSTUnit(int32_t index, int32_t position, int64_t start, int64_t end,
                                            const VSTEffectParam& param, uint32_t channelMask) {
    const AutoLock guard(m_mainLock);
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeVST)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    const EffectUnit unit{start, end, kEffectTypeVST, 1, BuildVSTSetting(param, channelMask)};
    return m_timeline->AddUnit(index, position, unit);
}

HRESULT CRuntimeEffectProcessor::SetDSPUnitSetting(int32_t index, int32_t position, const DSPEffectParam& param,
                                                   uint32_t channelMask) {
    const AutoLock guard(m_mainLock);
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeDSP)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    // Replaces the settings alone; the unit's range and validity are not passed on here.
    return m_timeline->SetUnitSetting(index, position, BuildDSPSetting(*track, param, channelMask));
}

HRESULT CRuntimeEffectProcessor::SetVSTUnitSetting(int32_t index, int32_t position, const VSTEffectParam& param,
                                                   uint32_t channelMask) {
    const AutoLock guard(m_mainLock);
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeVST)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    return m_timeline->SetUnitSetting(index, position, BuildVSTSetting(param, channelMask));
}

// Any of the output pointers may be null. A unit without settings returns S_OK with its times
// filled but `param` and `channelMask` untouched.
HRESULT CRuntimeEffectProcessor::GetDSPUnit(int32_t index, int32_t position, int64_t* start, int64_t* end,
                                            DSPEffectParam* param, uint32_t* channelMask, uint8_t fromPreview) {
    const AutoLock guard(m_mainLock);
    // Must live as long as `setting` is used, because `setting` points into what the unit holds.
    EffectUnit unit;
    const DSPUnitSetting* setting = nullptr;
    if (const HRESULT hr =
            ReadUnit(m_timeline.get(), index, position, fromPreview, kEffectTypeDSP, start, end, unit, setting);
        FAILED(hr) || setting == nullptr)
        return hr;
    if (param != nullptr) {
        param->nParamCount = setting->nParamCount;
        param->fWetProportion = setting->fWetProportion;
        param->params = setting->params;
        CopyText(param->szName, TextOf(setting->szName));
        // Custom values are appended, whereas the parameters are overwritten. Pass a fresh
        // `param`, or values from an earlier call stay in front.
        param->customValues.insert(param->customValues.end(), setting->customValues.begin(),
                                   setting->customValues.begin() + setting->nCustomCount);
    }
    if (channelMask != nullptr)
        *channelMask = setting->dwChannelMask;
    return S_OK;
}

HRESULT CRuntimeEffectProcessor::GetVSTUnit(int32_t index, int32_t position, int64_t* start, int64_t* end,
                                            VSTEffectParam* param, uint32_t* channelMask, uint8_t fromPreview) {
    const AutoLock guard(m_mainLock);
    EffectUnit unit;
    const VSTUnitSetting* setting = nullptr;
    if (const HRESULT hr =
            ReadUnit(m_timeline.get(), index, position, fromPreview, kEffectTypeVST, start, end, unit, setting);
        FAILED(hr) || setting == nullptr)
        return hr;
    if (param != nullptr) {
        // Both lists are appended to, so `param` should start empty. With a ParamCount() of 40,
        // entries 0 to 31 come from the custom cells and entries 32 to 39 are the bits of
        // params[0] to params[7]. Storing the result again is harmless to the cells, as
        // BuildVSTSetting takes the first 32 entries.
        param->params.insert(param->params.end(), setting->params.begin(), setting->params.end());
        // One custom value per parameter, as stored units and project files have always held them: past the 32
        // custom cells come the bits of the parameter values.
        for (uint32_t k = 0; k < setting->ParamCount(); ++k)
            param->customValues.push_back(k < kMaxUnitCustomValues
                                              ? setting->customValues[k]
                                              : std::bit_cast<uint32_t>(setting->params[k - kMaxUnitCustomValues]));
    }
    if (channelMask != nullptr)
        *channelMask = setting->dwChannelMask;
    return S_OK;
}

HRESULT CRuntimeEffectProcessor::GetUnitChannelMask(int32_t index, int32_t position, uint32_t* channelMask) {
    const AutoLock guard(m_mainLock);
    if (channelMask == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || (track->uType != kEffectTypeDSP && track->uType != kEffectTypeVST))
        return S_OK;
    // A unit that has no settings restricts no channel, so it reports a mask with all 32 bits set.
    EffectUnit unit;
    if (HRESULT hr = m_timeline->GetUnit(index, position, &unit); FAILED(hr))
        return hr;
    *channelMask = unit.settings ? ChannelMaskOf(*unit.settings) : 0xFFFFFFFF;
    return S_OK;
}

HRESULT CRuntimeEffectProcessor::RemoveUnit(int32_t index, int32_t position) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->RemoveUnit(index, position) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::SetUnitRange(int32_t index, int32_t position, int64_t start, int64_t end) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->SetUnitRange(index, position, start, end) : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::SetUnitValid(int32_t index, int32_t position, uint32_t valid) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return E_FAIL;
    // The validity is changed first, so that the update for a panner track works with the new
    // value. That update runs whatever `hr` says.
    const HRESULT hr = m_timeline->SetUnitValid(index, position, valid);
    if (const EffectTrackInfo* track = m_timeline->GetTrack(index); track != nullptr && IsSurroundPannerTrack(*track))
        UpdateAfterPannerChange();
    return hr;
}

HRESULT CRuntimeEffectProcessor::GetUnitValid(int32_t index, int32_t position, uint32_t* valid) {
    const AutoLock guard(m_mainLock);
    return Usable() ? m_timeline->GetUnitValid(index, position, valid) : E_FAIL;
}

// ---- Preview ----

HRESULT CRuntimeEffectProcessor::SetPreviewEffect(int32_t index) {
    const AutoLock guard(m_mainLock);
    const EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    // The preview entry gets a bare context that names the effect by id or path, with no instance
    // or plug-in loaded. It is built before the old entry is cleared, so a track of another type
    // returns E_FAIL and leaves the present preview as it was.
    std::unique_ptr<TrackContext> descriptor;
    if (track->uType == kEffectTypeDSP) {
        auto dsp = std::make_unique<DSPTrackContext>();
        dsp->dspId = AsDSP(track->mainContext.get())->dspId;
        descriptor = std::move(dsp);
    } else if (track->uType == kEffectTypeVST) {
        auto vst = std::make_unique<VSTTrackContext>();
        vst->path = AsVST(track->mainContext.get())->path;
        descriptor = std::move(vst);
    } else {
        return E_FAIL;
    }
    // Clearing and setting happen under one hold of the lock, so that code which takes
    // m_contextLock does not meet the empty entry in between.
    const AutoLock contexts(m_contextLock);
    m_timeline->ClearPreviewEntry();
    m_timeline->SetPreviewEntry(std::move(descriptor), track->uType, track->enabled, track->channelConflict);
    return S_OK;
}

// The record's track supplies the main instance on which the settings are normalised; the unit
// itself goes to the preview entry at nUnitIndex, and the track's own units stay as they are.
HRESULT CRuntimeEffectProcessor::AddPreviewDSPUnit(const PreviewUnitRecord* record, const DSPEffectParam& param) {
    const AutoLock guard(m_mainLock);
    if (record == nullptr)
        return E_POINTER;
    const auto index = static_cast<int32_t>(record->nTrackIndex);
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(index) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeDSP)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    const EffectUnit unit{record->llStart, record->llEnd, kEffectTypeDSP, record->nValid,
                          BuildDSPSetting(*track, param, record->dwChannelMask)};
    return m_timeline->AddPreviewUnit(static_cast<int32_t>(record->nUnitIndex), unit);
}

// The record's track serves here as a check of type and context; no value is written to its
// plug-in.
HRESULT CRuntimeEffectProcessor::AddPreviewVSTUnit(const PreviewUnitRecord* record, const VSTEffectParam& param) {
    const AutoLock guard(m_mainLock);
    if (record == nullptr)
        return E_POINTER;
    EffectTrackInfo* track = Usable() ? m_timeline->GetTrack(static_cast<int32_t>(record->nTrackIndex)) : nullptr;
    if (track == nullptr || track->uType != kEffectTypeVST)
        return E_FAIL;
    if (!track->mainContext)
        return E_POINTER;
    const EffectUnit unit{record->llStart, record->llEnd, kEffectTypeVST, record->nValid,
                          BuildVSTSetting(param, record->dwChannelMask)};
    return m_timeline->AddPreviewUnit(static_cast<int32_t>(record->nUnitIndex), unit);
}

HRESULT CRuntimeEffectProcessor::ClearPreviewEffect() {
    const AutoLock guard(m_mainLock);
    if (!m_adapter || !m_timeline)
        return E_FAIL;
    const AutoLock contexts(m_contextLock);
    EffectTrackInfo& preview = m_timeline->PreviewEntry();
    // The type decides which destroy call fits the context, so it must be read before
    // ClearPreviewEntry. The plug-in is not retired but released straight away.
    if (preview.uType == kEffectTypeVST)
        m_adapter->DestroyVSTTrackContext(std::move(preview.mainContext), false);
    else
        m_adapter->DestroyDSPTrackContext(std::move(preview.mainContext));
    m_timeline->ClearPreviewEntry();
    return S_OK;
}

// ---- Runs ----

HRESULT CRuntimeEffectProcessor::BeginProcess(const uint32_t* channelTypes, uint8_t preview) {
    // Puts the chain into a clean state for a new run. A normal run uses the main contexts, a
    // preview run the second and third ones. Tracks are handled one by one, so when a context is
    // missing, the E_FAIL leaves earlier tracks reset but the history and the totals as they were.
    const AutoLock guard(m_mainLock);
    if (channelTypes == nullptr)
        return E_POINTER;
    if (!Usable())
        return E_FAIL;
    DebugLogA("[RuntimeEffectProcessor][BeginProcess] called from thread id %08x", ThreadIdWord());
    // Reads kMaxChannels entries however many channels the chain has, so the caller's array must
    // be that long.
    std::copy_n(channelTypes, kMaxChannels, m_channelTypes);
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        TrackContext* used = preview ? track->secondContext.get() : track->mainContext.get();
        if (used == nullptr)
            return E_FAIL;
        TrackContext* third = preview ? track->thirdContext.get() : nullptr;
        if (track->uType == kEffectTypeDSP) {
            if (auto* dsp = AsDSP(used); dsp->instance)
                dsp->instance->Reset();
            if (third != nullptr && AsDSP(third)->instance)
                AsDSP(third)->instance->Reset();
        } else if (track->uType == kEffectTypeVST) {
            VSTTrackContext* vst = AsVST(used);
            if (vst->host) {
                // Turning the plug-in off and on again is how a VST is told to drop its running
                // state, such as the tails of delays.
                vst->host->Suspend();
                vst->host->Resume();
                // These plug-ins keep old parameter values through the restart, so the defaults
                // are written back by hand. They come from a probe that loads the plug-in into a
                // separate host, which makes this step slow. If the probe fails, the parameters
                // stay as they are.
                if (vst->vendor == kSynthEditVendor) {
                    std::vector<float> defaults;
                    if (CRuntimeEffectAdapter::GetVSTDefaultParams(vst->path, defaults) >= 0)
                        for (uint32_t k = 0; k < defaults.size(); ++k)
                            vst->host->SetParameter(k, defaults[k]);
                }
            }
            if (third != nullptr && AsVST(third)->host) {
                AsVST(third)->host->Suspend();
                AsVST(third)->host->Resume();
            }
        }
        // Samples still queued from the last run would otherwise come out at the start of this
        // one.
        if (used->outputRing)
            used->outputRing->Reset();
        if (third != nullptr && third->outputRing)
            third->outputRing->Reset();
    }
    m_specialHistory.reset();
    m_totalIn = m_totalOut = 0;
    return S_OK;
}

// Lets the DSP instances of the main contexts give up their running state while tracks, units and
// settings remain. Plug-ins and the preview contexts are not touched. Samples waiting in the
// queues are lost, so this belongs between runs and not within one.
void CRuntimeEffectProcessor::ReleaseRunningState() {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        if (track->uType != kEffectTypeDSP || !track->mainContext)
            continue;
        if (auto* dsp = AsDSP(track->mainContext.get()); dsp->instance)
            dsp::ReleaseRunningState(*dsp->instance);
    }
    // Each block makes these again as it needs them.
    m_inputRing.reset();
    m_finalQueue.reset();
    m_specialResult.reset();
    m_specialHistory.reset();
}

// Completes RemoveTrack calls made with `retire`: until this call the plug-ins of those tracks
// stay loaded. With no adapter there is nothing to release, and the answer is still S_OK.
HRESULT CRuntimeEffectProcessor::ReleaseRetiredVSTInstances() {
    const AutoLock guard(m_mainLock);
    if (m_adapter)
        m_adapter->ReleaseRetiredVSTInstances();
    return S_OK;
}

// ---- The plug-in cache ----

HRESULT CRuntimeEffectProcessor::LoadVSTInstance(const std::wstring& path, CVstPlugInHost** host, float rate) {
    // The cache functions and the probes below go straight to the factory or the adapter's static
    // functions and do not take m_mainLock. Failure codes of the factory are folded into E_FAIL
    // here, while FindVSTInstance and ReleaseVSTInstance pass theirs through.
    return GetVSTInstFactory().GetInstance(path, host, rate) >= 0 ? S_OK : E_FAIL;
}

HRESULT CRuntimeEffectProcessor::FindVSTInstance(const std::wstring& path) {
    return GetVSTInstFactory().FindInstance(path);
}

HRESULT CRuntimeEffectProcessor::ReleaseVSTInstance(const std::wstring& path) {
    return GetVSTInstFactory().ReleaseInstance(path);
}

void CRuntimeEffectProcessor::ReleaseAllVSTInstances() {
    GetVSTInstFactory().ReleaseAll();
}

HRESULT CRuntimeEffectProcessor::GetVSTDefaultParams(const std::wstring& path, std::vector<float>* values) {
    return values != nullptr ? CRuntimeEffectAdapter::GetVSTDefaultParams(path, *values) : E_POINTER;
}

HRESULT CRuntimeEffectProcessor::GetVSTChannelCounts(const std::wstring& path, uint32_t* inputs, uint32_t* outputs) {
    return CRuntimeEffectAdapter::GetVSTChannelCounts(path, inputs, outputs);
}

// ---- Conversions ----

void CRuntimeEffectProcessor::MakeDSPEffectSetting(DSPEffectParam* param, const std::vector<EffectParamItem>& items,
                                                   const EffectCustomSetting& custom, uint32_t paramCount) {
    if (param == nullptr)
        return;
    param->fWetProportion = custom.fWetProportion;
    // Appended, so `param` should be fresh, or earlier custom values stay in front.
    param->customValues.insert(param->customValues.end(), custom.customValues.begin(), custom.customValues.end());
    CopyText(param->szName, TextOf(custom.szName));
    // The count and the index come from a host or a project file: they are held to the items there are.
    const auto taken = static_cast<uint32_t>(std::min<size_t>(items.size(), kMaxUnitParams));
    for (uint32_t k = 0; k < taken; ++k) {
        const EffectParamItem& item = items[k];
        DSPParamEntry& entry = param->params[k];
        entry.uType = item.uType;
        // Starts from a fresh cell, so that an item of unknown type does not keep the value of an
        // earlier use of `param`.
        entry.value = DSPParamCell{};
        switch (item.uType) {
            case PARAM_DT_BOOL:
                // A bool travels in the unsigned char member as 0 or 1; ExportDSPEffectSetting
                // reads the same member, and the two switches must stay in step.
                entry.value.ucValue = item.bValue ? 1 : 0;
                break;
            case PARAM_DT_FLOAT:
                entry.value.fValue = item.fValue;
                break;
            case PARAM_DT_INT:
                entry.value.nValue = item.nValue;
                break;
            case PARAM_DT_UINT:
                entry.value.uValue = item.uValue;
                break;
            case PARAM_DT_UINT64:
                entry.value.ullValue = item.ullValue;
                break;
            case PARAM_DT_DOUBLE:
                entry.value.dValue = item.dValue;
                break;
            case PARAM_DT_CHAR:
                entry.value.cValue = item.cValue;
                break;
            case PARAM_DT_UCHAR:
                entry.value.ucValue = item.ucValue;
                break;
            default:
                // Preset types are not single constants that a case could name, so they are tested
                // here and carried as an int. Other types keep their type number but get no value.
                if (IsPresetType(item.uType))
                    entry.value.nValue = item.nValue;
                break;
        }
    }
    // If 3 items were taken, a paramCount of 5 gives 3 and a paramCount of 2 gives 2, although the
    // third entry has been filled. The single index is then held to that final count.
    param->nParamCount = std::min(paramCount, taken);
    param->nSingleParam = std::min(custom.nSingleParam, param->nParamCount);
}

void CRuntimeEffectProcessor::ExportDSPEffectSetting(const DSPEffectParam& param, std::vector<EffectParamItem>* items,
                                                     EffectCustomSetting* custom) {
    if (custom != nullptr) {
        custom->fWetProportion = param.fWetProportion;
        custom->nSingleParam = param.nParamCount;
        custom->customValues.insert(custom->customValues.end(), param.customValues.begin(), param.customValues.end());
        CopyText(custom->szName, TextOf(param.szName));
    }
    if (items == nullptr)
        return;
    // The count is bounded again because a caller may have filled `param` itself, and the array
    // behind it has a fixed size.
    for (uint32_t k = 0; k < std::min(param.nParamCount, kMaxUnitParams); ++k) {
        const DSPParamEntry& entry = param.params[k];
        EffectParamItem item;
        item.uType = entry.uType;
        switch (entry.uType) {
            case PARAM_DT_BOOL:
                item.bValue = entry.value.ucValue != 0;
                break;
            case PARAM_DT_FLOAT:
                item.fValue = entry.value.fValue;
                break;
            case PARAM_DT_INT:
                item.nValue = entry.value.nValue;
                break;
            case PARAM_DT_UINT:
                item.uValue = entry.value.uValue;
                break;
            case PARAM_DT_UINT64:
                item.ullValue = entry.value.ullValue;
                break;
            case PARAM_DT_DOUBLE:
                item.dValue = entry.value.dValue;
                break;
            case PARAM_DT_CHAR:
                item.cValue = entry.value.cValue;
                break;
            case PARAM_DT_UCHAR:
                item.ucValue = entry.value.ucValue;
                break;
            default:
                if (IsPresetType(entry.uType))
                    item.nValue = entry.value.nValue;
                break;
        }
        // An entry of unknown type is added as well, so that item k still stands for parameter k
        // when `items` began empty.
        items->push_back(item);
    }
}

void CRuntimeEffectProcessor::MakeVSTEffectSetting(VSTEffectParam* param, const std::vector<float>& values,
                                                   const std::vector<uint32_t>& customValues) {
    if (param == nullptr)
        return;
    // Adds to what `param` holds and cuts nothing; the limit of 32 custom values is applied later,
    // when BuildVSTSetting stores the unit.
    param->params.insert(param->params.end(), values.begin(), values.end());
    param->customValues.insert(param->customValues.end(), customValues.begin(), customValues.end());
}

void CRuntimeEffectProcessor::ExportVSTEffectSetting(const VSTEffectParam& param, std::vector<float>* values,
                                                     std::vector<uint32_t>* customValues) {
    // Either list may be left out by passing null. What is already in a list stays, and the new
    // values go behind it.
    if (values != nullptr)
        values->insert(values->end(), param.params.begin(), param.params.end());
    if (customValues != nullptr)
        customValues->insert(customValues->end(), param.customValues.begin(), param.customValues.end());
}

}  // namespace brevasco::RuntimeEffectProcessor
