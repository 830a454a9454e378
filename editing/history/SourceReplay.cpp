// Replays the records that replace, cut or restore the audio of clips' sources.
#include "editing/history/SourceReplay.h"

#include <brevasco/EditTypes.h>

#include <algorithm>

#include "core/Log.h"
#include "core/SampleTime.h"
#include "core/storage/VirtualWavList.h"
#include "editing/history/OperationHelper.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

using Lists = std::array<CVirtualWavList*, kMaxChannels>;

void SetTrims(CWaveFormObj& clip, const ClipTrimState& trims) {
    clip.SetTrimInTime(trims.llTrimIn);
    clip.SetTrimOutTime(trims.llTrimOut);
    clip.SetTrimInTime1X(trims.llTrimIn1X);
    clip.SetTrimOutTime1X(trims.llTrimOut1X);
}

/// Replaces the whole content of the waveform by `count` frames of the lists.
bool ReplaceContent(CWaveForm& wave, WavListView lists, int64_t count) {
    return wave.RemoveData(0, wave.GetTotalSample(), count, lists, kAllChannels, false, false);
}

/// True when the two kept formats differ in channels, rate, bits, channel mask or the spatial flag.
bool FormatsDiffer(const MixEditNode& node) {
    if (node.vecFormatBefore.size() < 6 || node.vecFormatAfter.size() < 6)
        return false;
    return !std::equal(node.vecFormatBefore.begin(), node.vecFormatBefore.begin() + 4, node.vecFormatAfter.begin()) ||
           node.vecFormatBefore[5] != node.vecFormatAfter[5];
}

/// 41: the content of a clip's source replaced by a committed wave edit.
bool ReplayCommit(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
    CWaveTrack* track = clip ? kernel.FindTrack(clip->GetTrackID()) : nullptr;
    if (!wave || !track)
        return false;
    const Lists& lists = undo ? node.pChannelListsBefore : node.pChannelListsAfter;
    const std::vector<int64_t>& format = undo ? node.vecFormatBefore : node.vecFormatAfter;
    {
        const MixLock lock = kernel.LockMix();
        if (FormatsDiffer(node)) {
            // The edit converted the waveform: its samples go back under the format they were recorded in, with the
            // spatial flag of that side.
            result = wave->ResetFormat(static_cast<int32_t>(format[0]), static_cast<int32_t>(format[1]),
                                       static_cast<int32_t>(format[2]), static_cast<uint32_t>(format[3]), format[4],
                                       format[5] != 0) &&
                     wave->ReplaceData(lists);
        } else {
            const int64_t removed = undo ? node.llValue2 : node.llValue1;
            const int64_t inserted = undo ? node.llValue1 : node.llValue2;
            result = wave->RemoveData(0, removed, inserted, lists, kAllChannels, false, false);
        }
    }
    if (node.pTimeValues && node.pTimeValues->size() == 5) {
        const std::vector<int64_t>& times = *node.pTimeValues;
        const int64_t in = undo ? times[0] : times[2];
        const int64_t out = undo ? times[1] : times[3];
        clip->SetTrimInTime(in);
        clip->SetTrimRange(in, out);
        if (node.llValue3 == 1) {
            const AutoLock guard(track->Lock());
            track->FixTrackObjPosition(clip->GetObjPosition(), undo ? -times[4] : times[4], clip);
        }
    }
    // The envelopes were saved exactly as they were; they go back as they are.
    wave->UpdateKeyFrameList(undo ? node.pVolumeKeysBefore : node.pVolumeKeysAfter);
    wave->UpdateBalanceFrameList(undo ? node.pBalanceKeysBefore : node.pBalanceKeysAfter);
    wave->SetCurrentEffectListHistory(undo ? node.pEffectTracksBefore : node.pEffectTracksAfter);
    track->UpdateTrackLength();
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// 62: the head of each clip that starts at the item's start gets the item's lists.
bool ReplayApplyDsp(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    if (!node.vecItems)
        return false;
    // Every clip changes at once for the mix, which plays them.
    const MixLock lock = kernel.LockMix();
    for (const EditNodeItem& item : *node.vecItems) {
        CWaveTrack* track = kernel.FindTrack(item.nId);
        if (!track)
            return false;
        result =
            track->UpdateTrackObjPosition(undo ? item.vecOldLists : item.vecNewLists, item.llStart, item.llLength) &&
            result;
    }
    return true;
}

/// 66: each baked clip's source gets back the content and the trims of the direction, and the master track the state
/// that its recorder saved.
bool ReplayBaking(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    if (!node.vecItems)
        return false;
    for (const EditNodeItem& item : *node.vecItems) {
        CWaveFormObj* clip = item.pWaveFormObj;
        CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
        if (!wave)
            return false;
        const ClipTrimState& trims = undo ? item.before : item.after;
        // The mix hears the content and the trims change together.
        const MixLock lock = kernel.LockMix();
        result = ReplaceContent(*wave, undo ? item.vecOldLists : item.vecNewLists, trims.llSourceLength) && result;
        clip->SetTrimRange(trims.llTrimIn, trims.llTrimOut);
        clip->SetTrimInTime1X(trims.llTrimIn1X);
        clip->SetTrimOutTime1X(trims.llTrimOut1X);
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// The envelope that a state of the direction gives the clip, when the state is of the clip's track.
void ApplyEnvelopeStates(CWaveForm& wave, const CWaveFormObj& clip, const MixEditNode& node, bool undo) {
    const auto track = static_cast<int32_t>(clip.GetTrackID());
    if (node.pVolumeStates) {
        for (const KeyFrameUpdateInfo& state : *node.pVolumeStates) {
            const KeyFrameSide& side = undo ? state.before : state.after;
            if (state.before.nTrackId == track && side.pKeyFrames)
                wave.UpdateKeyFrameList(side.pKeyFrames.get());
        }
    }
    if (node.pBalanceStates) {
        for (const KeyFrameUpdateInfo& state : *node.pBalanceStates) {
            const KeyFrameSide& side = undo ? state.before : state.after;
            if (state.before.nTrackId == track && side.pBalanceFrames)
                wave.UpdateBalanceFrameList(side.pBalanceFrames.get());
        }
    }
}

/// 69: clips rendered into their sources, perhaps with a change of speed.
bool ReplayRender(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    if (!node.vecItems || !track)
        return false;
    const bool stretched = node.dRatio != 1.0;
    for (const EditNodeItem& item : *node.vecItems) {
        CWaveFormObj* clip = item.pWaveFormObj;
        CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
        if (!wave)
            return false;
        const ClipTrimState& trims = undo ? item.before : item.after;
        {
            // The mix hears the content, the times and the trims change together.
            const MixLock lock = kernel.LockMix();
            // The rescaling goes by a / b: from the plain time line to the ratio's on redo, and back on undo.
            if (stretched && !undo)
                clip->UpdateTrackObjRange(1.0, node.dRatio);
            result = ReplaceContent(*wave, undo ? item.vecOldLists : item.vecNewLists, trims.llSourceLength) && result;
            if (stretched && !undo)
                clip->UpdateTrackObjRangeEx(1.0, node.dRatio);
            SetTrims(*clip, trims);
            if (stretched && undo) {
                clip->UpdateTrackObjRange(node.dRatio, 1.0);
                clip->UpdateTrackObjRangeEx(node.dRatio, 1.0);
            }
        }
        track->UpdateTrackLength();
        ApplyEnvelopeStates(*wave, *clip, node, undo);
        clip->SetCurrentEffectListHistory(undo ? node.pEffectTracksBefore : node.pEffectTracksAfter);
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// Puts each envelope's last frame at the end of the waveform.
void MoveLastFramesToDuration(CWaveForm& wave) {
    const int64_t duration = wave.GetDuration();
    const int64_t position = TimeToSample(duration, wave.GetSampleRate());
    wave.GetEnvelopes().volume.MoveLastFrame(duration, position);
    wave.GetEnvelopes().balance.MoveLastFrame(duration, position);
}

void DeleteRange(CWaveForm& wave, int64_t start, int64_t count) {
    if (count <= 0)
        return;
    wave.CutWaveData(start, start + count - 1, {}, kAllChannels);
    wave.OffsetKeyFrame(kFollowDelete, start, start + count - 1, nullptr, -1);
    wave.OffsetBalanceFrame(kFollowDelete, start, start + count - 1, nullptr, -1);
}

void InsertRange(CWaveForm& wave, int64_t start, int64_t count, const Lists& lists, VolumeKeyFrames* volume,
                 BalanceFrames* balance) {
    if (count <= 0)
        return;
    wave.InsertData(start, count, lists, kAllChannels, false);
    // Copies: the record keeps its frames for the next redo and undo.
    VolumeKeyFrames volumeCopy = volume ? *volume : VolumeKeyFrames{};
    BalanceFrames balanceCopy = balance ? *balance : BalanceFrames{};
    wave.OffsetKeyFrame(kFollowInsert, start, count, volume ? &volumeCopy : nullptr, -1);
    wave.OffsetBalanceFrame(kFollowInsert, start, count, balance ? &balanceCopy : nullptr, -1);
}

/// 70, 71 and 72: a range of a clip's source deleted, or all but one kept.
bool ReplayRangeEdit(CBrevasco& kernel, MixEditNode& node, uint32_t type, bool undo, bool& result) {
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
    if (!wave)
        return false;
    const bool both = type == BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS;
    {
        const MixLock lock = kernel.LockMix();
        if (!undo) {
            // The tail first: its start counts in the unshortened source.
            if (both)
                DeleteRange(*wave, node.llValue3, node.llValue4);
            DeleteRange(*wave, both ? 0 : node.llValue1, node.llValue2);
            MoveLastFramesToDuration(*wave);
        } else {
            InsertRange(*wave, both ? 0 : node.llValue1, node.llValue2, node.pChannelListsBefore,
                        node.pVolumeKeysBefore, node.pBalanceKeysBefore);
            if (both)
                InsertRange(*wave, node.llValue3, node.llValue4, node.pChannelListsAfter, node.pVolumeKeysAfter,
                            node.pBalanceKeysAfter);
            MoveLastFramesToDuration(*wave);
        }
    }
    wave->SetCurrentEffectListHistory(undo ? node.pEffectTracksBefore : node.pEffectTracksAfter);
    if (node.vecItems && !node.vecItems->empty())
        SetTrims(*clip, undo ? node.vecItems->front().before : node.vecItems->front().after);
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    if (!track) {
        result = false;
        return false;
    }
    track->UpdateTrackLength();
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// 73: a repaired range of each item's clip, and the clips that it moved.
bool ReplayRepair(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    if (!node.vecItems)
        return false;
    for (const EditNodeItem& item : *node.vecItems) {
        CWaveTrack* track = kernel.FindTrack(item.nId);
        CWaveFormObj* clip = item.pWaveFormObj;
        CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
        if (!track || !wave)
            return false;
        const int64_t removed = undo ? item.llNewLength : item.llLength;
        const int64_t inserted = undo ? item.llLength : item.llNewLength;
        result = wave->RemoveData(node.llValue1, removed, inserted, undo ? item.vecOldLists : item.vecNewLists,
                                  kAllChannels, false, false) &&
                 result;
        const VolumeKeyFrames* volume = undo ? node.pVolumeKeysBefore : node.pVolumeKeysAfter;
        const BalanceFrames* balance = undo ? node.pBalanceKeysBefore : node.pBalanceKeysAfter;
        if (volume && balance) {
            // The envelopes were kept as they were on both sides.
            wave->UpdateKeyFrameList(volume);
            wave->UpdateBalanceFrameList(balance);
        } else {
            // Undo stretches the frames back: the lengths exchange their places.
            const int64_t from = undo ? node.llValue3 : node.llValue2;
            const int64_t to = undo ? node.llValue2 : node.llValue3;
            wave->OffsetKeyFrame(kFollowStretch, node.llValue1, from, nullptr, to);
            wave->OffsetBalanceFrame(kFollowStretch, node.llValue1, from, nullptr, to);
        }
        wave->SetCurrentEffectListHistory(undo ? node.pEffectTracksBefore : node.pEffectTracksAfter);
        SetTrims(*clip, undo ? item.before : item.after);
        track->UpdateTrackLength();
    }
    for (const PlaceInfo* place : node.vecPlaceInfo) {
        if (auto* moved = place ? dynamic_cast<CWaveFormObj*>(place->pWaveFormObj) : nullptr)
            moved->SetObjPosition(undo ? place->llOldStart : place->llTargetStart);
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

}  // namespace

bool ApplySourceEditRecord(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const uint32_t type = undo ? node.nUndoType : node.nRedoType;
    switch (type) {
        case BV_EDIT_COMMIT_WAVE_OBJ_EDIT:
            return ReplayCommit(kernel, node, undo, result);
        case BV_EDIT_APPLY_DSP_TO_WAVE_OBJS:
            return ReplayApplyDsp(kernel, node, undo, result);
        case BV_EDIT_MIX_BAKING:
            return ReplayBaking(kernel, node, undo, result);
        case BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE:
            return ReplayRender(kernel, node, undo, result);
        case BV_EDIT_DELETE_WAVE_OBJ_RANGE:
        case BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS:
        case BV_EDIT_CROP_WAVE_OBJ_ONE_END:
            return ReplayRangeEdit(kernel, node, type, undo, result);
        case BV_EDIT_DIALOG_REPAIR:
            return ReplayRepair(kernel, node, undo, result);
        default:
            DebugLogA("CBrevasco::ProcessMixEditNode, Error. Edit type %u cannot be replayed.", type);
            return false;
    }
}

}  // namespace brevasco
