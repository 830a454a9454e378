// Undo and redo of the records that place clips into transitions and overwrite groups of clips.
#include "editing/history/PlacementReplay.h"

#include <cwchar>
#include <set>

#include "editing/history/OperationHelper.h"
#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Callers pass both halves of an overlap pair without looking: a half that does not exist is
// skipped here, so a clip with a transition at one end only needs no case of its own.
void AddOverlap(CWaveTrack& track, const OverlapRecord& overlap) {
    if (overlap.Exists())
        track.AddOverlapTrackInfo(overlap.nOverlapId, overlap.pFrontObj, overlap.pEndObj, overlap.config,
                                  overlap.spTransition);
}

/// Overlaps of a change set by track: removed on one side of the step, put back from `states` on the other.
void RemoveOverlaps(CBrevasco& kernel, const OverlapIdMap* ids) {
    // A null map means that the record holds no overlaps of this kind, which counts as nothing to
    // do, here and in AddOverlaps.
    if (!ids)
        return;
    for (const auto& [trackId, set] : *ids) {
        // An unknown track is passed over, while AddOverlaps takes the same case as a failure:
        // there is nothing to detach on a missing track, but a state that must come back has
        // nowhere to go.
        if (CWaveTrack* track = kernel.FindTrack(trackId))
            for (const int32_t id : set)
                track->RemoveOverlapTrackInfoByID(id, true);
    }
}

/// How a recorded overlap state goes onto its track: as a new entry, over the entry of its id, or in place of that
/// entry with both clips told.
enum class OverlapWrite { kAdd, kUpdate, kReplace };

bool AddOverlaps(CBrevasco& kernel, const CGOperationHelper& helper, const OverlapIdMap* ids, bool before,
                 OverlapWrite how) {
    if (!ids)
        return true;
    for (const auto& [trackId, set] : *ids) {
        CWaveTrack* track = kernel.FindTrack(trackId);
        if (!track)
            return false;
        for (const int32_t id : set) {
            // The `before` flag picks which recorded side is written. Undo callers pass true to
            // get the state from ahead of the step, and redo callers pass false to get the state
            // the step left behind.
            const OverlapRecord* state =
                before ? helper.GetOriOverlapInfo(trackId, id) : helper.GetPostOverlapInfo(trackId, id);
            if (!state)
                return false;
            // The update keeps the track's entry and overwrites its clips, settings and
            // transition. It must leave the loop body here, since falling through would add a
            // second entry for the same id.
            if (how == OverlapWrite::kUpdate) {
                track->UpdateOverlapInfo(id, state->pFrontObj, state->pEndObj, state->config, state->spTransition);
                continue;
            }
            // After this removal the entry is added again below. If the recorded state does not
            // exist, AddOverlap skips it and the overlap stays removed, so a replacement can also
            // end an overlap.
            if (how == OverlapWrite::kReplace)
                track->RemoveOverlapTrackInfoByID(id, true);
            AddOverlap(*track, *state);
        }
    }
    return true;
}

// The video track is assigned only if the two recorded paths differ within MAX_PATH characters.
// Equal paths mean that the step did not touch the video, and the current track object then stays
// in place in both directions.
void SetVideo(CBrevasco& kernel, const MixEditNode& node, bool after) {
    if (std::wcsncmp(node.szVideoPathBefore, node.szVideoPathAfter, MAX_PATH) != 0)
        kernel.m_arrangement->m_pVideoTrack = WaveFormRef(after ? node.pVideoTrackAfter : node.pVideoTrackBefore);
}

/// A clip placed with an overlap at either end (type 63). llKey: the source track, or -1 for a clip that came from
/// none; llValue1: destination; llValue2: new start; llValue3: old start; vecWaveFormObj1: the clips it covered; the
/// change set: the overlaps that left with them.
bool ReplayTransitionMove(CBrevasco& kernel, MixEditNode& node, bool undo) {
    CWaveTrack* destination = kernel.FindTrack(node.llValue1);
    CWaveFormObj* clip = node.pWaveFormObj;
    // A key of -1 is a valid record with a null source, while any other key must resolve to a
    // track. Example: with llKey 3, llValue1 5, llValue2 500 and llValue3 200, redo takes the clip
    // off track 3 and puts it on track 5 at 500, and undo puts it back on track 3 at 200.
    CWaveTrack* source = node.llKey == -1 ? nullptr : kernel.FindTrack(node.llKey);
    if (!destination || !clip || (node.llKey != -1 && !source))
        return false;
    // The covered clips are checked before the first edit, so that a null pointer in the list ends
    // the replay while the tracks are still unchanged.
    for (const CWaveFormObj* covered : node.vecWaveFormObj1) {
        if (!covered)
            return false;
    }
    // Just the first volume state is used, because the record moves a single clip. A null or empty
    // list leaves volume and key frames alone.
    const KeyFrameUpdateInfo* state =
        node.pVolumeStates && !node.pVolumeStates->empty() ? &node.pVolumeStates->front() : nullptr;
    const CGOperationHelper* detached = node.spOperationHelper.get();

    if (!undo) {
        // Overlaps come off before any clip does, because an overlap entry points at both of its
        // clips. First go those of the moved clip, then those recorded as leaving with the covered
        // clips.
        if (source)
            source->RemoveTrackObjOverlap(clip);
        if (detached)
            RemoveOverlaps(kernel, detached->GetDeletedOverlapIDs());
        for (CWaveFormObj* covered : node.vecWaveFormObj1) {
            destination->DeleteTrackObj(covered, false, 0);
            covered->SetOnTrack(false);
        }
        if (source) {
            source->DeleteTrackObj(clip, false, 0);
            source->UpdateTrackLength();
        }
        if (state) {
            destination->SetVolume(state->after.fVolume);
            if (state->after.pKeyFrames)
                clip->UpdateVolumeKeyFrameList(state->after.pKeyFrames.get());
        }
        // The clip goes on only after the covered clips have left the destination, so that its
        // place is free. Its new overlaps follow, since they join it to neighbours that must
        // already lie on the track.
        destination->AddTrackObj(clip, node.llValue2);
        clip->SetOnTrack(true);
        destination->UpdateTrackLength();
        if (node.pOverlapPairAfter) {
            AddOverlap(*destination, node.pOverlapPairAfter->front);
            AddOverlap(*destination, node.pOverlapPairAfter->end);
        }
        kernel.RestoreMasterTrackState(node, false);
        SetVideo(kernel, node, true);
        return true;
    }

    // Undo runs the redo steps backwards: the placed clip and its overlaps leave the destination
    // first, which frees the range for the covered clips.
    destination->RemoveTrackObjOverlap(clip);
    destination->DeleteTrackObj(clip, false, 0);
    clip->SetOnTrack(false);
    for (CWaveFormObj* covered : node.vecWaveFormObj1) {
        // The record holds no start for a covered clip. It returns to the position stored in the
        // clip itself, so that value has to stay unchanged while the clip is off the track.
        destination->AddTrackObj(covered, covered->GetObjPosition());
        covered->SetOnTrack(true);
    }
    destination->UpdateTrackLength();
    // Without a source the clip stays off every track after undo, and the flag cleared above
    // remains its final state.
    if (source) {
        if (state) {
            source->SetVolume(state->before.fVolume);
            if (state->before.pKeyFrames)
                clip->UpdateVolumeKeyFrameList(state->before.pKeyFrames.get());
        }
        source->AddTrackObj(clip, node.llValue3);
        clip->SetOnTrack(true);
        source->UpdateTrackLength();
        if (node.pOverlapPairBefore) {
            AddOverlap(*source, node.pOverlapPairBefore->front);
            AddOverlap(*source, node.pOverlapPairBefore->end);
        }
    }
    // These overlaps name the covered clips and perhaps the moved one, so they are added last,
    // when all of them are back on their tracks. The before-state is read because the overlaps
    // existed only ahead of the step.
    if (detached && !AddOverlaps(kernel, *detached, detached->GetDeletedOverlapIDs(), true, OverlapWrite::kAdd))
        return false;
    kernel.RestoreMasterTrackState(node, true);
    SetVideo(kernel, node, false);
    return true;
}

/// A group overwrite (type 46), from its change set: redo applies the after-states, undo the before-states.
bool ReplayGroupOverwrite(CBrevasco& kernel, MixEditNode& node, bool undo) {
    const CGOperationHelper* helper = node.spOperationHelper.get();
    if (!helper)
        return false;
    // Tracks are collected here and their lengths recomputed once at the end, when all clips and
    // trims have their final values.
    std::set<CWaveTrack*> touched;
    const auto take = [&](CWaveFormObj* clip, int64_t trackId) {
        CWaveTrack* track = clip ? kernel.FindTrack(trackId) : nullptr;
        if (!track)
            return false;
        track->DeleteTrackObj(clip, false, 0);
        clip->SetOnTrack(false);
        touched.insert(track);
        return true;
    };
    const auto put = [&](CWaveFormObj* clip, int64_t trackId, int64_t start) {
        CWaveTrack* track = clip ? kernel.FindTrack(trackId) : nullptr;
        if (!track)
            return false;
        track->AddTrackObj(clip, start);
        clip->SetOnTrack(true);
        touched.insert(track);
        return true;
    };

    // The overlaps that leave in this direction go first, while their clips still name them.
    RemoveOverlaps(kernel, undo ? helper->GetAddedOverlapIDs() : helper->GetDeletedOverlapIDs());
    // Clips that leave in this direction are taken off before any is put on: redo takes the
    // deleted clips and undo the added ones. The next loop then does the opposite with the other
    // list.
    for (uint32_t i = 0; i < (undo ? helper->GetAddedWaveFormObjCount() : helper->GetDeletedWaveFormObjCount()); ++i) {
        CWaveFormObj* clip = undo ? helper->GetAddedWaveFormObj(static_cast<int32_t>(i))
                                  : helper->GetDeletedWaveFormObj(static_cast<int32_t>(i));
        if (!clip || !take(clip, clip->GetTrackID()))
            return false;
    }
    for (uint32_t i = 0; i < (undo ? helper->GetDeletedWaveFormObjCount() : helper->GetAddedWaveFormObjCount()); ++i) {
        CWaveFormObj* clip = undo ? helper->GetDeletedWaveFormObj(static_cast<int32_t>(i))
                                  : helper->GetAddedWaveFormObj(static_cast<int32_t>(i));
        if (!clip || !put(clip, clip->GetTrackID(), clip->GetObjPosition()))
            return false;
    }
    for (uint32_t i = 0; i < helper->GetModifiedWaveFormObjCount(); ++i) {
        const ModifiedClipEntry* entry = helper->GetModifiedWaveFormObj(static_cast<int32_t>(i));
        CWaveFormObj* clip = entry ? dynamic_cast<CWaveFormObj*>(entry->pWaveFormObj) : nullptr;
        if (!clip || !entry->pBefore || !entry->pAfter)
            return false;
        // `from` is the state the clip holds now and `to` the one it must reach. Example: a clip
        // recorded at 100 before and 400 after is taken from 100 and put at 400 on redo, and goes
        // from 400 to 100 on undo.
        const WaveObjStateInfo& from = undo ? *entry->pAfter : *entry->pBefore;
        const WaveObjStateInfo& to = undo ? *entry->pBefore : *entry->pAfter;
        // A clip that was only trimmed is not taken off its track; it skips this block and gets
        // its new trims in place.
        if (from.nTrackId != to.nTrackId || from.llPosition != to.llPosition) {
            if (!take(clip, from.nTrackId))
                return false;
            // Volume and key frames are written between taking the clip off and putting it on, and
            // only for clips that change track or start. A side without key frames leaves the
            // clip's envelope as it is.
            if (const KeyFrameUpdateInfo* state = helper->GetKeyFrameUpdateInfo(clip)) {
                const KeyFrameSide& side = undo ? state->before : state->after;
                if (CWaveTrack* track = kernel.FindTrack(side.nTrackId))
                    track->SetVolume(side.fVolume);
                if (side.pKeyFrames)
                    clip->UpdateVolumeKeyFrameList(side.pKeyFrames.get());
            }
            if (!put(clip, to.nTrackId, to.llPosition))
                return false;
        }
        // All four trims, so that a cut clip keeps its speed.
        clip->SetTrimInTime(to.llTrimIn);
        clip->SetTrimOutTime(to.llTrimOut);
        clip->SetTrimInTime1X(to.llTrimIn1X);
        clip->SetTrimOutTime1X(to.llTrimOut1X);
        // A trim alone can move the end of the track, so the track is noted here even when the
        // clip was neither taken nor put.
        if (CWaveTrack* track = kernel.FindTrack(to.nTrackId))
            touched.insert(track);
    }
    // Overlaps that return have no entry on the track and are added, while modified ones still
    // have theirs and are updated. Passing `undo` as the `before` flag selects the matching side
    // for both calls.
    if (!AddOverlaps(kernel, *helper, undo ? helper->GetDeletedOverlapIDs() : helper->GetAddedOverlapIDs(), undo,
                     OverlapWrite::kAdd) ||
        !AddOverlaps(kernel, *helper, helper->GetModifiedOverlapIDs(), undo, OverlapWrite::kUpdate))
        return false;
    // The overlap ids are written after the calls above, so that each modified clip ends with
    // exactly the recorded ids whatever the track did to them. The entries need no second check,
    // because the earlier loop returned false on an incomplete one.
    for (uint32_t i = 0; i < helper->GetModifiedWaveFormObjCount(); ++i) {
        const ModifiedClipEntry* entry = helper->GetModifiedWaveFormObj(static_cast<int32_t>(i));
        auto* clip = dynamic_cast<CWaveFormObj*>(entry->pWaveFormObj);
        const WaveObjStateInfo& to = undo ? *entry->pBefore : *entry->pAfter;
        clip->SetFrontOverlapID(to.nFrontOverlapId);
        clip->SetEndOverlapID(to.nEndOverlapId);
    }
    for (CWaveTrack* track : touched)
        track->UpdateTrackLength();
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// New settings of a clip's overlaps (type 64). llKey: the track; each half of the pairs whose settings differ is
/// written, so that a change of both sides comes back whole.
bool ReplayOverlapEdit(CBrevasco& kernel, MixEditNode& node, bool undo) {
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    const OverlapInfoPair* target = undo ? node.pOverlapPairBefore : node.pOverlapPairAfter;
    // The opposite side serves only for comparison; the settings written always come from
    // `target`.
    const OverlapInfoPair* other = undo ? node.pOverlapPairAfter : node.pOverlapPairBefore;
    CWaveFormObj* clip = node.pWaveFormObj;
    if (!track || !target || !other || !clip)
        return false;
    // With llValue2 equal to 1 the end half is written in any case and the front half only if its
    // settings differ; with another value the roles swap. The ids come from the clip as it is now,
    // so its overlaps must be the ones it had when the record was made.
    if (node.llValue2 != 1 || target->front.config != other->front.config)
        track->UpdateOverlapTrackInfoByID(clip->GetFrontOverlapID(), target->front.config);
    if (node.llValue2 == 1 || target->end.config != other->end.config)
        track->UpdateOverlapTrackInfoByID(clip->GetEndOverlapID(), target->end.config);
    return true;
}

/// A clip stretched from one edge (type 65). llKey: the track; llValue1 to llValue3: start and trims before;
/// llValue4 to llValue6: after; pWaveFormObj2: the clip whose overlap the stretch ended.
bool ReplayEdgeStretch(CBrevasco& kernel, MixEditNode& node, bool undo) {
    CWaveTrack* track = kernel.FindTrack(node.llKey);
    CWaveFormObj* clip = node.pWaveFormObj;
    if (!track || !clip)
        return false;
    // The old ratio must be read before the trims change, because the range update below needs the
    // ratios from both before and after.
    const double r0 = clip->GetStretchRatio();
    clip->SetObjPosition(undo ? node.llValue1 : node.llValue4);
    clip->SetTrimInTime(undo ? node.llValue2 : node.llValue5);
    clip->SetTrimOutTime(undo ? node.llValue3 : node.llValue6);
    const VolumeKeyFrames* volume = undo ? node.pVolumeKeysBefore : node.pVolumeKeysAfter;
    const BalanceFrames* balance = undo ? node.pBalanceKeysBefore : node.pBalanceKeysAfter;
    // The recorded envelopes are used only if the wave and both lists are there. Otherwise the
    // clip's ranges are adapted from the old ratio to the new one.
    if (CWaveForm* wave = clip->GetWaveForm(); wave && volume && balance) {
        wave->GetEnvelopes().volume.Assign(*volume);
        wave->GetEnvelopes().balance.Assign(*balance);
    } else {
        clip->UpdateTrackObjRange(r0, clip->GetStretchRatio());
    }
    track->UpdateTrackLength();
    // Both directions read the before pair, since the stretch can only end an overlap. Of its two
    // halves, the one that involves pWaveFormObj2 is removed on redo and added back on undo; the
    // overlap at the other edge is left alone.
    if (node.llOverlapFlag == 1 && node.pOverlapPairBefore) {
        for (const OverlapRecord* overlap : {&node.pOverlapPairBefore->front, &node.pOverlapPairBefore->end}) {
            if (!overlap->Exists() ||
                (overlap->pFrontObj != node.pWaveFormObj2 && overlap->pEndObj != node.pWaveFormObj2))
                continue;
            if (undo)
                AddOverlap(*track, *overlap);
            else
                track->RemoveOverlapTrackInfoByID(overlap->nOverlapId, true);
        }
    }
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// Replaces each overlap of `ids` by its state of one side, with both clips told.
bool RewriteOverlaps(CBrevasco& kernel, const CGOperationHelper& helper, const OverlapIdMap* ids, bool before) {
    return AddOverlaps(kernel, helper, ids, before, OverlapWrite::kReplace);
}

/// A group moved or placed in overwrite mode (types 45 and 57). vecPlaceInfo: the moved clips; vecWaveFormObj1: the
/// covered clips; vecWaveFormObj2: the split-off clips; vecTrimInfo: the trims in the order made; the change set:
/// the overlaps detached, and those handed to a split-off clip.
bool ReplayGroupPlacement(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    // The type of the current direction tells a move from a placement. Only a move has clips to
    // lift from a source track on redo and to return there on undo.
    const bool move = (undo ? node.nUndoType : node.nRedoType) == BV_EDIT_MOVE_WAVE_OBJ_GROUP;
    const CGOperationHelper* helper = node.spOperationHelper.get();
    const auto track = [&](int64_t id) { return id < 0 ? nullptr : kernel.FindTrack(id); };
    // All pointers and tracks are checked before the first edit. The source track must resolve for
    // a placement too, although only a move uses it.
    for (const PlaceInfo* place : node.vecPlaceInfo) {
        if (!place || !place->pWaveFormObj || !track(place->nTargetTrackId) || !track(place->nSourceTrackId))
            return false;
    }
    for (const auto* list : {&node.vecWaveFormObj1, &node.vecWaveFormObj2}) {
        for (const CWaveFormObj* clip : *list) {
            if (!clip || !track(clip->GetTrackID()))
                return false;
        }
    }
    for (const TrimInfo* trim : node.vecTrimInfo) {
        if (!trim || !trim->pWaveFormObj)
            return false;
    }
    std::set<CWaveTrack*> touched;
    const auto take = [&](CWaveFormObj* clip, CWaveTrack* from) {
        // The call stands left of `&& result` on purpose: with the order swapped, one earlier
        // failure would skip all later deletions. A failed call therefore shows in `result` while
        // the replay goes on. `put` follows the same rule.
        result = from->DeleteTrackObj(clip, false, 0) && result;
        clip->SetOnTrack(false);
        touched.insert(from);
    };
    // Every clip goes back exactly where the record says: an insert would push the clips that the step gives back.
    const auto put = [&](CWaveFormObj* clip, CWaveTrack* to, int64_t start) {
        result = to->AddTrackObj(clip, start) && result;
        clip->SetOnTrack(true);
        touched.insert(to);
    };
    const auto asClip = [](IWaveFormObj* given) { return dynamic_cast<CWaveFormObj*>(given); };

    if (!undo) {
        if (helper)
            RemoveOverlaps(kernel, helper->GetDeletedOverlapIDs());
        if (move) {
            // Every moved clip is lifted before any is put down. If clips at 0 and 100 both move
            // by 100, the first lands where the second lay, and that place is already empty.
            for (const PlaceInfo* place : node.vecPlaceInfo)
                take(asClip(place->pWaveFormObj), track(place->nSourceTrackId));
        }
        for (CWaveFormObj* clip : node.vecWaveFormObj1)
            take(clip, track(clip->GetTrackID()));
        // Trims run in the order made, so a clip cut twice ends with the values of its last cut.
        for (const TrimInfo* trim : node.vecTrimInfo)
            asClip(trim->pWaveFormObj)->SetTrimRange(trim->llTrimInAfter, trim->llTrimOutAfter);
        for (CWaveFormObj* clip : node.vecWaveFormObj2)
            put(clip, track(clip->GetTrackID()), clip->GetObjPosition());
        // The moved clips go down last, when the covered clips are gone and the cut ones already
        // have their shorter ranges.
        for (const PlaceInfo* place : node.vecPlaceInfo)
            put(asClip(place->pWaveFormObj), track(place->nTargetTrackId), place->llTargetStart);
        if (helper && !RewriteOverlaps(kernel, *helper, helper->GetModifiedOverlapIDs(), false))
            return false;
    } else {
        for (const PlaceInfo* place : node.vecPlaceInfo) {
            CWaveFormObj* clip = asClip(place->pWaveFormObj);
            CWaveTrack* target = track(place->nTargetTrackId);
            result = target->DeleteTrackObj(clip, false, 0) && result;
            touched.insert(target);
            // A moved clip keeps its flag here because it is put back on its source track further
            // down. A placed clip had no earlier place, so for it this is the end.
            if (!move)
                clip->SetOnTrack(false);
        }
        // Split-off clips leave before the trims are restored, so that they are gone when the cut
        // clips get their old ranges back.
        for (CWaveFormObj* clip : node.vecWaveFormObj2)
            take(clip, track(clip->GetTrackID()));
        // Latest first, so that a clip cut twice gets its first trims back.
        for (auto trim = node.vecTrimInfo.rbegin(); trim != node.vecTrimInfo.rend(); ++trim) {
            CWaveFormObj* clip = asClip((*trim)->pWaveFormObj);
            clip->SetTrimRange((*trim)->llTrimInBefore, (*trim)->llTrimOutBefore);
            if (move) {
                clip->SetTrimInTime1X((*trim)->llTrimIn1XBefore);
                clip->SetTrimOutTime1X((*trim)->llTrimOut1XBefore);
            }
        }
        for (CWaveFormObj* clip : node.vecWaveFormObj1)
            put(clip, track(clip->GetTrackID()), clip->GetObjPosition());
        if (move) {
            for (const PlaceInfo* place : node.vecPlaceInfo)
                put(asClip(place->pWaveFormObj), track(place->nSourceTrackId), place->llOldStart);
        }
        // Overlaps come back only now, with all their clips on the tracks. The ones handed to a
        // split-off clip are first rewritten to their old clips, then the detached ones are added.
        if (helper && (!RewriteOverlaps(kernel, *helper, helper->GetModifiedOverlapIDs(), true) ||
                       !AddOverlaps(kernel, *helper, helper->GetDeletedOverlapIDs(), true, OverlapWrite::kAdd)))
            return false;
    }
    for (CWaveTrack* changed : touched)
        changed->UpdateTrackLength();
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

/// A group of clips deleted (type 44), from its change set.
bool ReplayGroupDeletion(CBrevasco& kernel, MixEditNode& node, bool undo) {
    const CGOperationHelper* helper = node.spOperationHelper.get();
    if (!helper)
        return false;
    // Overlaps are detached before their clips are deleted. Undo keeps the mirrored order and adds
    // them after the loop, when the clips are back.
    if (!undo)
        RemoveOverlaps(kernel, helper->GetDeletedOverlapIDs());
    std::set<CWaveTrack*> touched;
    for (uint32_t i = 0; i < helper->GetDeletedWaveFormObjCount(); ++i) {
        CWaveFormObj* clip = helper->GetDeletedWaveFormObj(static_cast<int32_t>(i));
        CWaveTrack* track = clip ? kernel.FindTrack(clip->GetTrackID()) : nullptr;
        if (!track)
            return false;
        if (const KeyFrameUpdateInfo* state = helper->GetKeyFrameUpdateInfo(clip))
            track->SetVolume(state->after.fVolume);
        if (!undo) {
            track->DeleteTrackObj(clip, false, 0);
            clip->SetOnTrack(false);
        } else {
            track->AddTrackObj(clip, clip->GetObjPosition());
            clip->SetOnTrack(true);
        }
        touched.insert(track);
    }
    if (undo && !AddOverlaps(kernel, *helper, helper->GetDeletedOverlapIDs(), true, OverlapWrite::kAdd))
        return false;
    // These entries change nothing but overlap ids: the clips keep place and trims, and only their
    // links to overlaps switch between the recorded sides.
    for (uint32_t i = 0; i < helper->GetModifiedWaveFormObjCount(); ++i) {
        const ModifiedClipEntry* entry = helper->GetModifiedWaveFormObj(static_cast<int32_t>(i));
        auto* clip = entry ? dynamic_cast<CWaveFormObj*>(entry->pWaveFormObj) : nullptr;
        if (!clip || !entry->pBefore || !entry->pAfter)
            return false;
        const WaveObjStateInfo& to = undo ? *entry->pBefore : *entry->pAfter;
        clip->SetFrontOverlapID(to.nFrontOverlapId);
        clip->SetEndOverlapID(to.nEndOverlapId);
    }
    for (CWaveTrack* track : touched)
        track->UpdateTrackLength();
    kernel.RestoreMasterTrackState(node, undo);
    return true;
}

}  // namespace

// The return value tells whether the record could be applied, and `result` whether the track calls
// succeeded. Only the group placement lowers `result`, so the two can differ, and a false return
// may come with `result` still true.
bool ApplyPlacementRecord(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result) {
    result = true;
    // A record carries one type for each direction, so the case is chosen by the type that belongs
    // to the current one.
    switch (undo ? node.nUndoType : node.nRedoType) {
        case BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION:
            return ReplayTransitionMove(kernel, node, undo);
        case BV_EDIT_DELETE_WAVE_OBJ_GROUP:
            return ReplayGroupDeletion(kernel, node, undo);
        case BV_EDIT_OVERWRITE_WAVE_OBJ_GROUP:
            return ReplayGroupOverwrite(kernel, node, undo);
        case BV_EDIT_MOVE_WAVE_OBJ_GROUP:
        case BV_EDIT_PLACE_WAVE_OBJ_GROUP:
            return ReplayGroupPlacement(kernel, node, undo, result);
        case BV_EDIT_EDIT_OVERLAP:
            return ReplayOverlapEdit(kernel, node, undo);
        // Records of this type carry the start and trims of a stretched clip; a transition is
        // touched only if llOverlapFlag is 1.
        case BV_EDIT_REMOVE_TRANSITION:
            return ReplayEdgeStretch(kernel, node, undo);
        default:
            return false;
    }
}

}  // namespace brevasco
