// The end of a wave edit of a clip: accepted into the mix as one step, or thrown away.
#include "editing/wave/ClipEditCommit.h"

#include <brevasco/EditTypes.h>

#include <algorithm>
#include <utility>

#include "core/Log.h"
#include "core/SampleTime.h"
#include "core/storage/VirtualWavList.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The values by which a waveform's format is kept: channels, rate, bits, channel mask, total and the spatial flag,
/// which a conversion of a sound field to a pair clears.
std::vector<int64_t> SavedFormatValues(const CWaveFormObj& clip) {
    const WAVEFORMATEX& format = clip.GetSavedFormat().Format;
    return {format.nChannels,
            format.nSamplesPerSec,
            clip.GetSavedBitsPerSample(),
            clip.GetSavedFormat().dwChannelMask,
            clip.GetSavedSampleCount(),
            clip.GetSavedSpatialAudioFlag()};
}

std::vector<int64_t> FormatValues(const CWaveForm& wave) {
    return {wave.GetChannelCount(), wave.GetSampleRate(),  wave.GetBPS(),
            wave.GetChannelMask(),  wave.GetTotalSample(), wave.GetMediaSpatialAudioFlag()};
}

/// Lists of their own over the saved audio, which stays for a later revert: an edit may smooth the lists it gets.
WavListVector CopySavedLists(const CWaveFormObj& clip) {
    WavListVector lists;
    const int32_t channels = clip.GetSavedFormat().Format.nChannels;
    const WavListVector& saved = clip.GetChannelLists();
    for (int32_t c = 0; c < channels && c < static_cast<int32_t>(saved.size()); ++c)
        lists.push_back(saved[c] ? std::make_shared<CVirtualWavList>(*saved[c]) : nullptr);
    return lists;
}

/// A new list holding the first `total` frames of `source`.
CVirtualWavList* CopyOf(const CVirtualWavList& source, int64_t total) {
    auto copy = std::make_unique<CVirtualWavList>(source.GetChannelIndex(), source.GetChannelType());
    source.CopyRangeTo(0, total, copy.get());
    return copy.release();
}

/// The clips of the track that the shift moves, with their starts before it.
std::vector<std::pair<CWaveFormObj*, int64_t>> LaterClips(const CWaveTrack& track, const CWaveFormObj& clip) {
    std::vector<std::pair<CWaveFormObj*, int64_t>> later;
    const int64_t start = clip.GetObjPosition();
    for (CWaveFormObj* other : track.Clips()) {
        if (other != &clip && other->GetObjPosition() > start)
            later.emplace_back(other, other->GetObjPosition());
    }
    return later;
}

}  // namespace

bool HasSavedWaveState(const CWaveFormObj& clip) {
    return clip.GetSavedFormat().Format.nChannels > 0 && clip.GetSavedFormat().Format.nSamplesPerSec > 0;
}

int64_t CommitShift(const CWaveFormObj& clip) {
    const CWaveForm* wave = clip.GetWaveForm();
    if (!wave || !HasSavedWaveState(clip))
        return 0;
    const int64_t saved = clip.GetSavedSampleCount();
    const int64_t now = wave->GetTotalSample();
    const int64_t rate = wave->GetSampleRate();
    const int64_t savedRate = clip.GetSavedFormat().Format.nSamplesPerSec;
    // Frames of two rates do not subtract; their durations do.
    if (savedRate != rate)
        return SampleToTime(now, rate) - SampleToTime(saved, savedRate);
    return rate > 0 ? (now - saved) * kTimePerSecond / rate : 0;
}

MixEditNode MakeCommitWaveObjEditNode(CWaveFormObj& clip, int32_t value, int64_t shift) {
    CWaveForm& wave = *clip.GetWaveForm();
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_COMMIT_WAVE_OBJ_EDIT;
    node.llKey = value;
    node.pWaveFormObj = &clip;
    const int64_t savedTotal = clip.GetSavedSampleCount();
    const int64_t total = wave.GetTotalSample();
    node.llValue1 = savedTotal;
    node.llValue2 = total;
    // Totals of two rates are not comparable: after a conversion the duration may change at an equal total.
    const bool otherRate = clip.GetSavedFormat().Format.nSamplesPerSec != wave.GetSampleRate();
    if (savedTotal != total || otherRate) {
        node.llValue3 = 1;
        const ClipTrims saved = clip.GetRestoreTrims();
        node.pTimeValues =
            new std::vector<int64_t>{saved.in, saved.out, clip.GetTrimInTime(), clip.GetTrimOutTime(), shift};
    }
    node.vecFormatBefore = SavedFormatValues(clip);
    node.vecFormatAfter = FormatValues(wave);
    const WavListVector& saved = clip.GetChannelLists();
    const auto savedChannels = static_cast<size_t>(node.vecFormatBefore[0]);
    for (size_t c = 0; c < saved.size() && c < kMaxChannels && c < savedChannels; ++c) {
        if (saved[c])
            node.pChannelListsBefore[c] = CopyOf(*saved[c], savedTotal);
    }
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c)
        node.pChannelListsAfter[c] = CopyOf(wave.GetChannelList(c), total);
    node.pVolumeKeysBefore = new VolumeKeyFrames(clip.GetSavedKeyFrames());
    node.pBalanceKeysBefore = new BalanceFrames(clip.GetSavedBalanceFrames());
    node.pVolumeKeysAfter = new VolumeKeyFrames(wave.GetEnvelopes().volume.Copy());
    node.pBalanceKeysAfter = new BalanceFrames(wave.GetEnvelopes().balance.Copy());
    node.pEffectTracksBefore = new EffectList(clip.GetEffectListSnapshot());
    node.pEffectTracksAfter = new EffectList(wave.GetEffectChain().Snapshot());
    return node;
}

void FreeCommitWaveObjEditNode(MixEditNode& node) {
    for (auto* lists : {&node.pChannelListsBefore, &node.pChannelListsAfter}) {
        for (CVirtualWavList*& list : *lists)
            delete std::exchange(list, nullptr);
    }
    delete std::exchange(node.pTimeValues, nullptr);
    delete std::exchange(node.pVolumeKeysBefore, nullptr);
    delete std::exchange(node.pBalanceKeysBefore, nullptr);
    delete std::exchange(node.pVolumeKeysAfter, nullptr);
    delete std::exchange(node.pBalanceKeysAfter, nullptr);
    delete std::exchange(node.pEffectTracksBefore, nullptr);
    delete std::exchange(node.pEffectTracksAfter, nullptr);
}

bool CBrevasco::BVProcessCommitWaveObjEdit(const CommitWaveObjEditInfo& info) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(info.pWaveFormObj);
    if (!clip || !clip->GetWaveForm())
        return false;
    if (clip->GetWaveForm()->GetEditNodeIndex() == -1)
        return true;
    // Without a saved state there is no before to record, and the clips would move by the whole length.
    if (!HasSavedWaveState(*clip)) {
        DebugLogA("CBrevasco::BVProcessCommitWaveObjEdit, Error. The clip holds no saved state.");
        return false;
    }
    CWaveTrack* track = FindTrack(clip->GetTrackID());
    if (!track)
        return false;

    const int64_t shift = CommitShift(*clip);
    MixEditNode node = MakeCommitWaveObjEditNode(*clip, info.nValue, shift);
    std::vector<std::pair<CWaveFormObj*, int64_t>> moved;
    if (node.llValue3 == 1) {
        // The mix reads the starts under the track's lock.
        const AutoLock guard(track->Lock());
        moved = LaterClips(*track, *clip);
        track->FixTrackObjPosition(clip->GetObjPosition(), shift, clip);
        track->UpdateTrackLength();
    }
    SaveMasterStateToEditNode(node);
    if (AddMixEditNode(std::move(node)))
        return true;
    FreeCommitWaveObjEditNode(node);
    const AutoLock guard(track->Lock());
    for (const auto& [other, start] : moved)
        other->SetObjPosition(start);
    track->UpdateTrackLength();
    return false;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessWaveObjDataOperation(const WaveObjRef& record) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(record.pWaveFormObj);
    CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
    // Without a saved state the waveform would lose all its audio, with no way back.
    if (!wave || !HasSavedWaveState(*clip))
        return false;
    const std::vector<int64_t> saved = SavedFormatValues(*clip);
    WavListVector lists = CopySavedLists(*clip);
    {
        const MixLock lock = LockMix();
        const std::vector<int64_t> now = FormatValues(*wave);
        // After a conversion the saved lists go back under the saved format, not on top of the new one.
        if (!std::equal(saved.begin(), saved.begin() + 4, now.begin())) {
            wave->ResetFormat(static_cast<int32_t>(saved[0]), static_cast<int32_t>(saved[1]),
                              static_cast<int32_t>(saved[2]), static_cast<uint32_t>(saved[3]), saved[4],
                              clip->GetSavedSpatialAudioFlag());
            wave->ReplaceData(lists);
        } else {
            wave->RemoveData(0, wave->GetTotalSample(), clip->GetSavedSampleCount(), lists, kAllChannels, false, true);
        }
    }
    const ClipTrims trims = clip->GetRestoreTrims();
    clip->SetTrimRange(trims.in, trims.out);
    wave->UpdateKeyFrameList(&clip->GetSavedKeyFrames());
    wave->UpdateBalanceFrameList(&clip->GetSavedBalanceFrames());
    wave->SetCurrentEffectListHistory(&clip->GetEffectListSnapshot());
    if (CWaveTrack* track = FindTrack(clip->GetTrackID()))
        track->UpdateTrackLength();
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
