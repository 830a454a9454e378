// Undo and redo of the records that place clips: moving, trimming, adding and removing, splitting, inserting empty
// time and placing a clip over others. Each type has one function, above which the fields that its command writes
// are named.
#include <algorithm>
#include <cwchar>

#include "core/Log.h"
#include "editing/history/OperationHelper.h"
#include "editing/history/PlacementReplay.h"
#include "editing/history/SourceReplay.h"
#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The key-frame context of the record's clip, if it has one.
const KeyFrameUpdateInfo* StateOf(const MixEditNode& node) {
    return node.pVolumeStates && !node.pVolumeStates->empty() ? &node.pVolumeStates->front() : nullptr;
}

void SetVolume(CWaveTrack* track, const KeyFrameSide& side) {
    if (track)
        track->SetVolume(side.fVolume);
}

void SetKeyFrames(CWaveFormObj& clip, const KeyFrameSide& side) {
    if (side.pKeyFrames)
        clip.UpdateVolumeKeyFrameList(side.pKeyFrames.get());
}

bool Place(CWaveTrack& track, CWaveFormObj& clip, int64_t start, bool insert) {
    const bool placed = insert ? track.AddTrackObjEx(&clip, start) : track.AddTrackObj(&clip, start);
    if (placed)
        clip.SetOnTrack(true);
    return placed;
}

bool Take(CWaveTrack& track, CWaveFormObj& clip, bool closeGap = false, int64_t gap = 0) {
    const bool taken = track.DeleteTrackObj(&clip, closeGap, gap);
    if (taken)
        clip.SetOnTrack(false);
    return taken;
}

/// Gives a clip that the record cut or trimmed its stored trims from before the edit, both pairs exactly, when the
/// record kept them: trims set through the stretch ratio round, and undo must not move the clip's end. The caller
/// has set the range already, which placed the clip's start.
void RestoreTrimsBefore(const MixEditNode& node, CWaveFormObj* clip) {
    for (const TrimInfo* trim : node.vecTrimInfo) {
        if (!clip || !trim || trim->pWaveFormObj != clip)
            continue;
        clip->SetTrimInTime(trim->llTrimInBefore);
        clip->SetTrimInTime1X(trim->llTrimIn1XBefore);
        clip->SetTrimOutTime(trim->llTrimOutBefore);
        clip->SetTrimOutTime1X(trim->llTrimOut1XBefore);
    }
}

/// Puts back the overlaps that the clip had before the edit.
void ReAddOldOverlaps(CWaveTrack& track, const MixEditNode& node) {
    if (!node.pOverlapPairBefore)
        return;
    for (const OverlapRecord* overlap : {&node.pOverlapPairBefore->front, &node.pOverlapPairBefore->end}) {
        if (overlap->Exists())
            track.AddOverlapTrackInfo(overlap->nOverlapId, overlap->pFrontObj, overlap->pEndObj, overlap->config,
                                      overlap->spTransition);
    }
}

/// The overlaps that the change set lists as deleted: removed again on redo, put back on undo.
void ReplayDeletedOverlaps(CBrevasco& kernel, const MixEditNode& node, bool undo) {
    const CGOperationHelper* helper = node.spOperationHelper.get();
    const OverlapIdMap* deleted = helper ? helper->GetDeletedOverlapIDs() : nullptr;
    if (!deleted)
        return;
    for (const auto& [trackId, ids] : *deleted) {
        CWaveTrack* track = kernel.FindTrack(trackId);
        if (!track)
            continue;
        for (const int32_t id : ids) {
            if (!undo) {
                track->RemoveOverlapTrackInfoByID(id, true);
            } else if (const OverlapRecord* before = helper->GetOriOverlapInfo(trackId, id)) {
                track->AddOverlapTrackInfo(id, before->pFrontObj, before->pEndObj, before->config,
                                           before->spTransition);
            }
        }
    }
}

/// Removes only the overlap between the clip and `other`; without `other`, both of the clip's.
void RemoveOverlapWith(CWaveTrack& track, CWaveFormObj& clip, const CWaveFormObj* other) {
    if (!other) {
        track.RemoveTrackObjOverlap(&clip);
        return;
    }
    for (const int32_t id : {clip.GetFrontOverlapID(), clip.GetEndOverlapID()}) {
        OverlapRecord overlap;
        if (id != -1 && track.GetOverlapTrackInfoByID(id, overlap) &&
            (overlap.pFrontObj == other || overlap.pEndObj == other))
            track.RemoveOverlapTrackInfoByID(id, true);
    }
}

/// The project's video, when the record changed it.
void ExchangeVideo(CBrevasco& kernel, const MixEditNode& node, bool after) {
    if (std::wcsncmp(node.szVideoPathBefore, node.szVideoPathAfter, MAX_PATH) != 0)
        kernel.m_arrangement->m_pVideoTrack = WaveFormRef(after ? node.pVideoTrackAfter : node.pVideoTrackBefore);
}

// Each action returns false when it fails, which skips the common end; otherwise `result` is its result.

// llKey: source track; llValue1: destination; llValue2: new start; llValue3: old start;
// llValue4 and llValue5: whether and by how much the move closed the gap it left.
bool ReplayMove(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const KeyFrameUpdateInfo* state = StateOf(node);
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* source = kernel.FindTrack(node.llKey);
    CWaveTrack* target = kernel.FindTrack(node.llValue1);
    if (!source || !target || !clip)
        return false;
    if (!undo) {
        if (!Take(*source, *clip)) {
            result = false;
            return true;
        }
    } else if (!Take(*target, *clip, node.llValue4 == 1, node.llValue5)) {
        result = false;
        return true;
    }
    // Both directions give each track its own side's volume; only the clip's key frames follow the step.
    if (state) {
        SetVolume(source, state->before);
        SetVolume(target, state->after);
        SetKeyFrames(*clip, undo ? state->before : state->after);
    }
    if (!undo) {
        result = Place(*target, *clip, node.llValue2, true);
        if (node.llOverlapFlag == 1)
            source->RemoveTrackObjOverlap(clip);
    } else {
        result = Place(*source, *clip, node.llValue3, false);
        if (node.llOverlapFlag == 1)
            ReAddOldOverlaps(*source, node);
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

// llKey: track; llValue1 and llValue2: new trims; llValue3 and llValue4: old trims; pWaveFormObj2: the
// neighbour whose overlap the trim removed; vecTrimInfo: the clip's stored trims.
bool ReplayTrim(CBrevasco& kernel, MixEditNode& node, bool undo, bool&) {
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    if (!track || !clip)
        return false;
    clip->SetTrimRange(undo ? node.llValue3 : node.llValue1, undo ? node.llValue4 : node.llValue2);
    if (undo)
        RestoreTrimsBefore(node, clip);
    track->UpdateTrackLength();
    if (node.llOverlapFlag == 1) {
        if (!undo)
            RemoveOverlapWith(*track, *clip, node.pWaveFormObj2);
        else
            ReAddOldOverlaps(*track, node);
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

// llKey: track; llValue1: start; llValue2 and llValue3: whether and by how much the removal closed its gap.
bool ReplayRemove(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const KeyFrameUpdateInfo* state = StateOf(node);
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    if (!track || !clip)
        return false;
    if (undo && state)
        SetVolume(kernel.FindTrack(state->before.nTrackId), state->before);
    if (!undo && node.pOverlapPairBefore)
        track->RemoveTrackObjOverlap(clip);
    result = track->DeleteTrackObj(clip, node.llValue2 != 0, node.llValue3);
    clip->SetOnTrack(false);
    if (!undo && state)
        SetVolume(kernel.FindTrack(state->after.nTrackId), state->after);
    kernel.RestoreMasterTrackState(node, undo);
    if (undo)
        ExchangeVideo(kernel, node, false);
    return true;
}

// llKey: track; llValue1: start.
bool ReplayAdd(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const KeyFrameUpdateInfo* state = StateOf(node);
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    if (!track || !clip)
        return false;
    if (!undo) {
        if (state)
            SetVolume(kernel.FindTrack(state->after.nTrackId), state->after);
        result = Place(*track, *clip, node.llValue1, true);
    } else if (!node.pOverlapPairBefore) {
        result = Place(*track, *clip, node.llValue1, true);
    } else {
        if (state)
            SetVolume(kernel.FindTrack(state->before.nTrackId), state->before);
        result = Place(*track, *clip, node.llValue1, false);
        ReAddOldOverlaps(*track, node);
    }
    clip->SetOnTrack(true);
    kernel.RestoreMasterTrackState(node, undo);
    if (!undo)
        ExchangeVideo(kernel, node, true);
    return true;
}

// llKey: track; pWaveFormObj: the left part; pWaveFormObj2: the right part; llValue1: the left part's
// trim-in; llValue2 and llValue4: its trim-out after and before the split; vecTrimInfo: its stored trims.
bool ReplaySplitTrim(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    CWaveFormObj* right = node.pWaveFormObj2;
    if (!track || !clip || !right)
        return false;
    if (!undo) {
        clip->SetTrimRange(node.llValue1, node.llValue2);
        const int32_t end = clip->GetEndOverlapID();
        clip->SetEndOverlapID(-1);
        Place(*track, *right, right->GetObjPosition(), false);
        right->SetEndOverlapID(end);
        track->UpdateOverlapTrackInfoByID(end, right, nullptr);
    } else {
        const int32_t end = right->GetEndOverlapID();
        result = Take(*track, *right);
        clip->SetTrimRange(node.llValue1, node.llValue4);
        RestoreTrimsBefore(node, clip);
        clip->SetEndOverlapID(end);
        track->UpdateOverlapTrackInfoByID(end, clip, nullptr);
    }
    track->UpdateTrackLength();
    return true;
}

// llKey: the clip's source track or -1; llValue1: destination; llValue2: new start; llValue3: old start;
// llValue4 and llValue5: the right part's gap closing; llValue6: the split point, the left part's trim-out;
// pWaveFormObj2 and pWaveFormObj3: the two parts of the clip that was cut open, if one was; vecTrimInfo: the
// stored trims of the part on the left.
bool ReplayInsertEmpty(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const KeyFrameUpdateInfo* state = StateOf(node);
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* target = kernel.FindTrack(node.llValue1);
    CWaveFormObj* left = node.pWaveFormObj2;
    CWaveFormObj* right = node.pWaveFormObj3;
    const bool cut = left && right;
    if (!target || !clip)
        return false;
    CWaveTrack* source = node.llKey != -1 ? kernel.FindTrack(node.llKey) : nullptr;
    if (node.llKey != -1 && !source)
        return false;
    const int64_t length = clip->GetObjDuration(true);
    if (!undo) {
        if (source) {
            Take(*source, *clip);
            source->UpdateTrackLength();
        }
        if (cut) {
            // The right part may start later in the source than the left part ends.
            left->SetTrimRange(left->GetTrimInTime(), node.llValue6);
            const int32_t end = left->GetEndOverlapID();
            left->SetEndOverlapID(-1);
            Place(*target, *right, right->GetObjPosition(), false);
            right->SetEndOverlapID(end);
            target->UpdateOverlapTrackInfoByID(end, right, nullptr);
        }
        // The gap opens where the clip goes, which for a moved clip is not where it came from.
        target->AddEmptyDuration(node.llValue2, length);
        if (state) {
            SetVolume(target, state->after);
            SetKeyFrames(*clip, state->after);
        }
        Place(*target, *clip, node.llValue2, true);
        target->UpdateTrackLength();
        if (source && node.llOverlapFlag == 1)
            source->RemoveTrackObjOverlap(clip);
        kernel.RestoreMasterTrackState(node, false);
        ExchangeVideo(kernel, node, true);
        return true;
    }
    const int64_t start = clip->GetObjPosition();
    result = Take(*target, *clip);
    target->DeleteEmptyDuration(start, length);
    if (cut) {
        const int32_t end = right->GetEndOverlapID();
        result = Take(*target, *right, node.llValue4 == 1, node.llValue5);
        left->SetTrimRange(left->GetTrimInTime(), right->GetTrimOutTime());
        RestoreTrimsBefore(node, left);
        left->SetEndOverlapID(end);
        target->UpdateOverlapTrackInfoByID(end, left, nullptr);
    }
    target->UpdateTrackLength();
    if (state)
        SetVolume(target, state->after);
    if (source) {
        if (state) {
            SetVolume(source, state->before);
            SetKeyFrames(*clip, state->before);
        }
        Place(*source, *clip, node.llValue3, false);
        source->UpdateTrackLength();
        if (node.llOverlapFlag == 1)
            ReAddOldOverlaps(*source, node);
    }
    kernel.RestoreMasterTrackState(node, true);
    ExchangeVideo(kernel, node, false);
    return true;
}

// llKey: source track or -1; llValue1: destination; llValue2: new start; llValue3: old start; llValue4: the
// left neighbour's old trim-out; llValue5: below 0 when no clip was cut in two; llValue6: the right
// neighbour's old trim-in; pTimeValues: the left neighbour's new trim-out, the right neighbour's new trim-in
// and, if there is one, how far the placement pushed the later clips; pWaveFormObj2 and pWaveFormObj3: the
// neighbours or the two parts of the clip cut in two; vecWaveFormObj1: the clips covered whole; vecTrimInfo: the
// stored trims of the neighbours that were trimmed or cut. The change
// set lists the overlaps that went with them, with their states before.
bool ReplayPlaceOver(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    const KeyFrameUpdateInfo* state = StateOf(node);
    CWaveFormObj* clip = node.pWaveFormObj;
    CWaveTrack* target = kernel.FindTrack(node.llValue1);
    if (!node.pTimeValues || node.pTimeValues->size() < 2 || !target || !clip)
        return false;
    const std::vector<int64_t>& times = *node.pTimeValues;
    const int64_t pushed = times.size() > 2 ? times[2] : 0;
    CWaveFormObj* left = node.pWaveFormObj2;
    CWaveFormObj* right = node.pWaveFormObj3;
    const bool split = node.llValue5 >= 0;
    if (std::ranges::find(node.vecWaveFormObj1, nullptr) != node.vecWaveFormObj1.end())
        return false;
    if (!undo) {
        if (split && !left)
            return false;
        CWaveTrack* source = node.llKey != -1 ? kernel.FindTrack(node.llKey) : nullptr;
        if (node.llKey != -1 && !source)
            return false;
        ReplayDeletedOverlaps(kernel, node, false);
        if (!split) {
            if (left)
                left->SetTrimRange(left->GetTrimInTime(), times[0]);
            if (right)
                right->SetTrimRange(times[1], right->GetTrimOutTime());
            for (CWaveFormObj* covered : node.vecWaveFormObj1)
                Take(*target, *covered);
        } else {
            left->SetTrimRange(left->GetTrimInTime(), times[0]);
            const int32_t end = left->GetEndOverlapID();
            left->SetEndOverlapID(-1);
            if (right) {
                Place(*target, *right, right->GetObjPosition(), false);
                right->SetEndOverlapID(end);
                target->UpdateOverlapTrackInfoByID(end, right, nullptr);
            }
        }
        if (source) {
            Take(*source, *clip);
            source->UpdateTrackLength();
            if (node.llOverlapFlag == 1)
                source->RemoveTrackObjOverlap(clip);
        }
        if (state) {
            SetVolume(target, state->after);
            SetKeyFrames(*clip, state->after);
        }
        Place(*target, *clip, node.llValue2, true);
        target->UpdateTrackLength();
        kernel.RestoreMasterTrackState(node, false);
        ExchangeVideo(kernel, node, true);
        return true;
    }
    result = Take(*target, *clip, pushed > 0, pushed);
    if (state)
        SetVolume(target, state->after);
    int32_t end = -1;
    if (right) {
        if (!split) {
            right->SetTrimRange(node.llValue6, right->GetTrimOutTime());
            RestoreTrimsBefore(node, right);
        } else {
            end = right->GetEndOverlapID();
            result = Take(*target, *right);
        }
    }
    if (left) {
        left->SetTrimRange(left->GetTrimInTime(), node.llValue4);
        RestoreTrimsBefore(node, left);
        // Without a split the left neighbour kept its own end overlap.
        if (split) {
            left->SetEndOverlapID(end);
            target->UpdateOverlapTrackInfoByID(end, left, nullptr);
        }
    }
    for (CWaveFormObj* covered : node.vecWaveFormObj1)
        Place(*target, *covered, covered->GetObjPosition(), false);
    target->UpdateTrackLength();
    if (node.llKey != -1) {
        if (CWaveTrack* source = kernel.FindTrack(node.llKey)) {
            if (state) {
                SetVolume(source, state->before);
                SetKeyFrames(*clip, state->before);
            }
            result = Place(*source, *clip, node.llValue3, false);
            source->UpdateTrackLength();
            if (node.llOverlapFlag == 1)
                ReAddOldOverlaps(*source, node);
        }
    }
    ReplayDeletedOverlaps(kernel, node, true);
    kernel.RestoreMasterTrackState(node, true);
    ExchangeVideo(kernel, node, false);
    return true;
}

}  // namespace

bool CBrevasco::ApplyMixEditNode(MixEditNode& node, bool undo, bool& result) {
    const uint32_t type = undo ? node.nUndoType : node.nRedoType;
    result = true;
    if (IsSettingEditType(type))
        return ApplySettingEditNode(node, undo, result);
    switch (type) {
        case BV_EDIT_MOVE_WAVE_OBJ:
            return ReplayMove(*this, node, undo, result);
        case BV_EDIT_TRIM_WAVE_OBJ:
            return ReplayTrim(*this, node, undo, result);
        case BV_EDIT_REMOVE_WAVE_OBJS:
        case BV_EDIT_REMOVE_WAVE_OBJ:
        case BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS:
            return ReplayRemove(*this, node, undo, result);
        case BV_EDIT_ADD_WAVE_OBJS:
        case BV_EDIT_ADD_WAVE_OBJ:
        case BV_EDIT_ADD_PROCESSED_WAVE_OBJS:
            return ReplayAdd(*this, node, undo, result);
        case BV_EDIT_SPLIT_TRIM_WAVE_OBJ:
            return ReplaySplitTrim(*this, node, undo, result);
        case BV_EDIT_INSERT_EMPTY_DURATION:
            return ReplayInsertEmpty(*this, node, undo, result);
        case BV_EDIT_SPLIT_WAVE_OBJ:
            return ReplayPlaceOver(*this, node, undo, result);

        case BV_EDIT_DELETE_WAVE_OBJ_GROUP:
        case BV_EDIT_OVERWRITE_WAVE_OBJ_GROUP:
        case BV_EDIT_MOVE_WAVE_OBJ_GROUP:
        case BV_EDIT_PLACE_WAVE_OBJ_GROUP:
        case BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION:
        case BV_EDIT_EDIT_OVERLAP:
        case BV_EDIT_REMOVE_TRANSITION:
            return ApplyPlacementRecord(*this, node, undo, result);

        case BV_EDIT_COMMIT_WAVE_OBJ_EDIT:
        case BV_EDIT_APPLY_DSP_TO_WAVE_OBJS:
        case BV_EDIT_MIX_BAKING:
        case BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE:
        case BV_EDIT_DELETE_WAVE_OBJ_RANGE:
        case BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS:
        case BV_EDIT_CROP_WAVE_OBJ_ONE_END:
        case BV_EDIT_DIALOG_REPAIR:
            return ApplySourceEditRecord(*this, node, undo, result);

        // Every other type, the registered commands' among them, has nothing to apply.
        default:
            return true;
    }
}

}  // namespace brevasco
