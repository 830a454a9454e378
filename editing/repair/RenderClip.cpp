// Rendering a clip's stretched or remixed time line into new cache files of its own waveform, as one step of the
// mix history that also closes the clip's remix cycle.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>
#include <brevasco/commands/ClipCommands.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/Numeric.h"
#include "core/PlanarBuffer.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/history/OperationHelper.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/Envelope.h"
#include "model/master/MasterTrack.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Four tenths of a second; the last block takes a remainder of up to just under two blocks.
constexpr double kBlockSeconds = 0.4;

// The sample bytes and 1/250 of them for the peak files.
uint64_t RequiredBytes(int32_t channels, uint32_t bits, int64_t frames) {
    const float bytes = static_cast<float>(static_cast<int64_t>(channels) * (bits / 8) * frames);
    return SaturatingCast<uint64_t>(static_cast<double>(bytes * (1.0f + 1.0f / 250.0f)));
}

/// A clip is inside a remix cycle from its training until its remix effect is replaced. Only then do its stored
/// envelopes, effect list and trims, and the master track's saved state, describe where the cycle began.
bool InRemixCycle(const CWaveFormObj& clip) {
    return clip.GetCurrentDSPID() == DSP_ID_REMIX && clip.GetWorkMode() != REMIX_WORK_MODE_NONE;
}

/// What one undo of the render brings back: for a clip in a remix cycle the state where the cycle began, for any
/// other clip the state it has now.
struct BeforeState {
    VolumeKeyFrames volume;
    BalanceFrames balance;
    EffectList effects;
    ClipTrimState trims;
};

/// Outside a cycle the clip's present state. In a cycle the copies stored when it began and the trims it saved,
/// with their twin at normal speed where the cycle noted it, so that a stretched clip keeps its stretch. A clip that
/// was only trained has changed nothing since: its copies were stored just now, and its own four trims stand.
BeforeState TakeBeforeState(CWaveFormObj& clip, CWaveForm& wave, bool cycle, bool trained) {
    BeforeState state;
    const int64_t total = wave.GetTotalSample();
    const ClipTrimState present{clip.GetObjTrimInRaw(), clip.GetObjTrimOutRaw(), clip.GetTrimInTime1X(),
                                clip.GetTrimOutTime1X(), total};
    if (!cycle) {
        state.volume = wave.GetEnvelopes().volume.Copy();
        state.balance = wave.GetEnvelopes().balance.Copy();
        clip.GetCurrentEffectListHistory(&state.effects);
        state.trims = present;
        return state;
    }
    state.volume = *clip.GetObjTempKeyFrames(kSnapshotCopy);
    state.balance = *clip.GetObjTempBalanceFrames(kSnapshotCopy);
    state.effects = wave.GetStoredEffectList();
    const ClipTrims saved = clip.GetRestoreTrims();
    const bool twin = saved.in1X >= 0 && saved.out1X >= 0;
    state.trims = trained ? present
                          : ClipTrimState{saved.in, saved.out, twin ? saved.in1X : saved.in,
                                          twin ? saved.out1X : saved.out, total};
    return state;
}

/// The key-frame record of the node: the clip's envelopes before and after, on its own track.
void RecordEnvelopes(MixEditNode& node, CWaveFormObj& clip, CWaveForm& wave, BeforeState& before) {
    const auto track = static_cast<int32_t>(clip.GetTrackID());
    auto volume = std::make_unique<std::vector<KeyFrameUpdateInfo>>(1);
    KeyFrameUpdateInfo& volumeState = volume->front();
    volumeState.before.nTrackId = volumeState.after.nTrackId = track;
    volumeState.before.pKeyFrames = std::make_unique<VolumeKeyFrames>(std::move(before.volume));
    volumeState.after.pKeyFrames = std::make_unique<VolumeKeyFrames>(wave.GetEnvelopes().volume.Copy());
    auto balance = std::make_unique<std::vector<KeyFrameUpdateInfo>>(1);
    KeyFrameUpdateInfo& balanceState = balance->front();
    balanceState.before.nTrackId = balanceState.after.nTrackId = track;
    balanceState.before.pBalanceFrames = std::make_unique<BalanceFrames>(std::move(before.balance));
    balanceState.after.pBalanceFrames = std::make_unique<BalanceFrames>(wave.GetEnvelopes().balance.Copy());
    node.pVolumeStates = volume.release();
    node.pBalanceStates = balance.release();
}

/// The effect units on the new time line: at the old ratio a unit covered `ratio` times the frames it now does.
EffectList RetimedEffects(const CWaveFormObj& clip, bool stretched, double ratio) {
    EffectList effects;
    clip.GetCurrentEffectListHistory(&effects);
    if (stretched) {
        for (MasterEffectListEntry& entry : effects) {
            for (EffectListHistoryItem& unit : entry.units) {
                unit.llStart = SaturatingCast<int64_t>(static_cast<double>(unit.llStart) / ratio);
                unit.llEnd = SaturatingCast<int64_t>(static_cast<double>(unit.llEnd) / ratio);
            }
        }
    }
    return effects;
}

/// The step until the history holds it: on an early way out, what it owns is freed.
class PendingStep {
public:
    explicit PendingStep(CBrevasco& kernel) : m_kernel(kernel) {}
    PendingStep(const PendingStep&) = delete;
    PendingStep& operator=(const PendingStep&) = delete;
    ~PendingStep() {
        if (m_recorded)
            return;
        // Freeing releases the clips that the history would have counted.
        m_kernel.RetainMixEditNode(&node);
        m_kernel.FreeMixEditNode(&node);
    }
    void Record() {
        m_kernel.AddMixEditNode(std::move(node));
        m_recorded = true;
    }

    MixEditNode node;

private:
    CBrevasco& m_kernel;
    bool m_recorded = false;
};

/// Restores the clip's apply flag on every way out. A failed render also gives back what switching it on changed;
/// after a render the clip keeps playing the rendered audio, which switching the remix off would exchange for the
/// unrendered source and so leave the clip apart from the step that the history holds.
class ApplyFlagGuard {
public:
    explicit ApplyFlagGuard(CWaveFormObj& clip) : m_clip(clip), m_was(clip.GetApplyDSP()) {
        if (!m_was)
            m_clip.SetApplyDSP(true);
    }
    ApplyFlagGuard(const ApplyFlagGuard&) = delete;
    ApplyFlagGuard& operator=(const ApplyFlagGuard&) = delete;
    ~ApplyFlagGuard() {
        if (m_clip.GetApplyDSP() == m_was)
            return;
        if (m_rendered)
            m_clip.SetApplyFlagOnly(m_was);
        else
            m_clip.SetApplyDSP(m_was);
    }
    void Rendered() { m_rendered = true; }

private:
    CWaveFormObj& m_clip;
    bool m_was;
    bool m_rendered = false;
};

/// Renders the clip's time line from its start, through the stretch when `stretched`, into the writers: blocks of
/// 0.4 s, silence where the time line ends early. E_FAIL when cancelled.
template <class Cancelled, class Progress>
HRESULT RenderTimeLine(CWaveFormObj& clip, ChannelCacheWriter& files, bool stretched, int64_t outputFrames,
                       Cancelled cancelled, Progress progress) {
    CWaveForm& wave = *clip.GetWaveForm();
    const auto n = static_cast<uint32_t>(wave.GetChannelCount());
    const uint32_t align = wave.GetBlockAlign();
    // The render reads through a stretch of its own: the mix may go on playing the clip through the clip's stages
    // meanwhile, and neither moves the other's position.
    CWaveFormObj::PrivateTailor tailor;
    if (stretched) {
        try {
            if (const HRESULT hr = clip.InitPrivateTailor(tailor); FAILED(hr))
                return hr;
        } catch (const std::bad_alloc&) {
            return E_FAIL;
        }
    }
    const auto blockFrames =
        std::max<int64_t>(SaturatingCast<int64_t>(static_cast<double>(wave.GetSampleRate()) * kBlockSeconds), 1);
    PlanarBuffer planes(n, 2 * static_cast<size_t>(blockFrames));
    std::vector<const float*> readPlanes(planes.Planes().begin(), planes.Planes().end());
    int64_t remaining = outputFrames;
    int64_t position = 0;
    while (remaining > 0) {
        if (cancelled())
            return E_FAIL;
        const int64_t frames = remaining < 2 * blockFrames ? remaining : blockFrames;
        const auto bytes = static_cast<uint32_t>(frames) * align;
        planes.Zero();
        uint32_t produced = 0;
        HRESULT hr = stretched
                         ? clip.FillTailorBuffer(tailor, planes.Planes(), position, bytes, &produced, kAllChannels)
                         : clip.FillRemixBuffer(planes.Planes(), position, bytes, &produced, kAllChannels);
        if (FAILED(hr))
            return hr;
        const int64_t made = std::min<int64_t>(produced / align, frames);
        if (made > 0 && FAILED(hr = files.Write(readPlanes, made)))
            return hr;
        if (made < frames) {
            // The time line ended early: the rest is silence, so that the new audio keeps the clip's length.
            for (size_t c = 0; c < n; ++c) {
                if (FAILED(hr = files[c].WriteSilence(remaining - made)))
                    return hr;
            }
            position += remaining;
            remaining = 0;
        } else {
            remaining -= frames;
            position += frames;
        }
        progress(static_cast<int32_t>(position * 100 / outputFrames));
    }
    return S_OK;
}

}  // namespace

bool CBrevasco::BVProcessRenderWaveObjsToCache(const WaveObjRef& record) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(record.pWaveFormObj);
    if (!clip)
        return false;
    CWaveForm* wave = clip->GetWaveForm();
    // Undo finds the clip through its track, so a clip that is on none cannot be rendered.
    CWaveTrack* track = wave ? FindTrack(clip->GetTrackID()) : nullptr;
    if (!track || !IsUsableFormat(wave->GetChannelCount(), wave->GetSampleRate()))
        return false;
    m_host->m_nProgress = 0;

    const bool cycle = InRemixCycle(*clip);
    const bool trained = clip->GetWorkMode() == REMIX_WORK_MODE_TRAINED;
    if (cycle) {
        if (trained) {
            clip->StoreKeyFrame(kSnapshotCopy);
            clip->StoreBalanceFrame(kSnapshotCopy);
            clip->StoreEffectList();
            clip->StoreWaveForm();
        } else if (clip->GetWorkMode() == REMIX_WORK_MODE_REMIXED) {
            clip->RetimeRemixRegions();
        }
    }
    ApplyFlagGuard apply(*clip);
    // Switching the remix on may have exchanged the waveforms.
    wave = clip->GetWaveForm();
    if (!wave)
        return false;

    const int32_t channels = wave->GetChannelCount();
    const auto n = static_cast<uint32_t>(channels);
    const uint32_t align = wave->GetBlockAlign();
    const double ratio = clip->GetStretchRatio();
    const int64_t total = wave->GetTotalSample();
    // The clip's own length: a remix plays the length of its regions, not that of the waveform.
    const int64_t outputFrames = SaturatingCast<int64_t>(static_cast<double>(clip->GetTotalSample()) / ratio);
    const bool stretched = std::fabs(1.0f - static_cast<float>(ratio)) >= FLT_EPSILON;
    if (!(ratio > 0.0) || !std::isfinite(ratio) || outputFrames < 1 || align != n * sizeof(float))
        return false;

    HRESULT hr = S_OK;
    if (!HasEnoughDiskSpace(RequiredBytes(channels, wave->GetFloatBPS(), outputFrames), TempFolder()))
        hr = E_OUTOFMEMORY;
    ChannelCacheWriter files;
    if (SUCCEEDED(hr)) {
        files = ChannelCacheWriter(TempFolder(), n);
        hr = files.GetStatus();
    }
    if (SUCCEEDED(hr)) {
        hr = RenderTimeLine(
            *clip, files, stretched, outputFrames, [&] { return GetCancelFlag(); },
            [&](int32_t percent) { ReportProgress(percent); });
    }
    if (SUCCEEDED(hr))
        hr = files.Close();
    // The lists and the total must agree, whatever the writers counted.
    if (SUCCEEDED(hr) && files.GetSampleCount() != outputFrames)
        hr = E_FAIL;
    std::vector<CVirtualWavData> segments;
    if (SUCCEEDED(hr))
        hr = files.Finish(segments);
    if (FAILED(hr) || segments.size() != n)
        return false;  // the writers delete their files

    const uint32_t trackId = clip->GetTrackID();
    BeforeState before = TakeBeforeState(*clip, *wave, cycle, trained);
    EffectList effectsAfter = RetimedEffects(*clip, stretched, ratio);

    // Everything that the step holds is made before the clip changes.
    PendingStep step(*this);
    MixEditNode& node = step.node;
    node.nRedoType = node.nUndoType = BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE;
    node.llKey = trackId;
    node.pWaveFormObj = clip;
    RecordEnvelopes(node, *clip, *wave, before);
    node.pEffectTracksBefore = new EffectList(std::move(before.effects));
    node.pEffectTracksAfter = new EffectList(effectsAfter);
    node.vecItems = new std::vector<EditNodeItem>(1);
    EditNodeItem& item = node.vecItems->front();
    item.nId = trackId;
    item.llStart = clip->GetObjPosition();
    item.pWaveFormObj = clip;
    item.before = before.trims;
    for (uint32_t c = 0; c < n; ++c) {
        item.vecNewLists.push_back(std::make_shared<CVirtualWavList>(c, Index2ChannelType(c), std::move(segments[c])));
        auto old = std::make_shared<CVirtualWavList>(c, Index2ChannelType(c));
        if (!wave->GetChannelList(c).CopyRangeTo(0, total, old.get()))
            return false;
        item.vecOldLists.push_back(std::move(old));
    }
    {
        // The mix sees the old clip or the new one, never the new audio through the old regions and trims.
        const MixLock lock = LockMix();
        if (!wave->RemoveData(0, total, outputFrames, item.vecNewLists, kAllChannels, false, false))
            return false;
        clip->ClearRemixRegions();
        // The clip's own stages find their place on the new time line.
        clip->ResetStretchPosition();
        // The trims span the new audio at ratio 1; the start stays.
        const int64_t duration = wave->GetDuration();
        clip->SetTrimInTime(0);
        clip->SetTrimOutTime(duration);
        clip->SetTrimInTime1X(0);
        clip->SetTrimOutTime1X(duration);
        // The units cover the same audio on the new time line.
        if (stretched)
            clip->SetCurrentEffectListHistory(&effectsAfter);
    }
    CommitCacheFiles(files);

    track->UpdateTrackLength();
    const int64_t duration = wave->GetDuration();
    const int64_t trimIn = std::max<int64_t>(clip->GetTrimInTime(), 0);
    const int64_t trimOut = std::min(clip->GetTrimOutTime(), duration);
    item.after = {trimIn, trimOut, trimIn, trimOut, wave->GetTotalSample()};

    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    if (cycle) {
        if (master.GetSavedLength() >= 0)
            master.SetLength(master.GetSavedLength());
        master.RestoreKeyFrame(kSnapshotCopy);
    }
    SaveMasterStateToEditNode(node);
    step.Record();

    // A new cycle starts from the rendered clip, whether or not the render closed one.
    clip->ClearStoredKeyFrame(kSnapshotCopy);
    clip->ClearStoredBalanceFrame(kSnapshotCopy);
    clip->ClearStoredEffectList();
    clip->SetRestoreTrims(
        {clip->GetTrimInTime(), clip->GetTrimOutTime(), clip->GetTrimInTime1X(), clip->GetTrimOutTime1X()});
    clip->StoreKeyFrame(kSnapshotCopy);
    clip->StoreBalanceFrame(kSnapshotCopy);
    clip->StoreEffectList();
    master.SetSavedLength(master.GetLength());
    master.StoreKeyFrame(kSnapshotCopy);
    master.StoreBalanceFrame(kSnapshotCopy);
    clip->SetWorkMode(REMIX_WORK_MODE_RENDERED);
    apply.Rendered();
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
