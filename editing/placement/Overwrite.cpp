// Overwrite placement: a dropped clip replaces what lies under it, one clip at a time while the host drags, or a
// group at once as one step of the history.
#include <algorithm>
#include <memory>
#include <vector>

#include "editing/history/MixHistoryState.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "editing/placement/PlacementState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"

namespace brevasco {
namespace {

/// The overlap leaves the track; the change set keeps it, so that undo puts it back.
void DetachKept(CGOperationHelper& kept, CWaveTrack& track, int32_t id) {
    // An id of -1, an id the track does not know and a record that does not exist are passed over,
    // so callers may hand in both overlap ids of a clip without checking them.
    OverlapRecord overlap;
    if (id == -1 || !track.GetOverlapTrackInfoByID(id, overlap) || !overlap.Exists())
        return;
    const auto trackId = static_cast<int32_t>(track.GetTrackID());
    overlap.nTrackId = trackId;
    // The first record of an overlap wins. A drag shares one change set across its steps, and a
    // later step must not replace the state from before the drag with one the drag made itself.
    if (!kept.GetOriOverlapInfo(trackId, id))
        kept.AddOriOverlapInfo(trackId, id, overlap);
    kept.AddDeletedOveralpID(trackId, id);
    track.RemoveOverlapTrackInfoByID(id, true);
}

// Meant for a clip that is about to leave the track: an overlap left behind would still name it.
// Call it before DeleteTrackObj, while the track can still look the overlaps up.
void DetachBoth(CGOperationHelper& kept, CWaveTrack& track, const CWaveFormObj& clip) {
    DetachKept(kept, track, clip.GetFrontOverlapID());
    DetachKept(kept, track, clip.GetEndOverlapID());
}

/// Each overlap of `clip` whose clips no longer overlap leaves the track.
void DetachEnded(CGOperationHelper& kept, CWaveTrack& track, const CWaveFormObj& clip) {
    for (const int32_t id : {clip.GetFrontOverlapID(), clip.GetEndOverlapID()}) {
        OverlapRecord overlap;
        // Clips that merely touch count as ended. With a front clip ending at 500, an end clip at
        // 500 loses the overlap, while one at 499 keeps it. A record that lacks one of its two
        // clips is left alone.
        if (id != -1 && track.GetOverlapTrackInfoByID(id, overlap) && overlap.pFrontObj && overlap.pEndObj &&
            overlap.pEndObj->GetObjPosition() >= EndOf(*overlap.pFrontObj))
            DetachKept(kept, track, id);
    }
}

// Takes the first half of a trim record and must run before SetTrimRange, because the old range
// cannot be read from the clip afterwards. TrimAfter fills in the second half.
std::unique_ptr<TrimInfo> TrimBefore(CWaveFormObj& clip) {
    auto trim = std::make_unique<TrimInfo>();
    trim->pWaveFormObj = &clip;
    trim->llTrimInBefore = clip.GetTrimInTime();
    trim->llTrimOutBefore = clip.GetTrimOutTime();
    trim->llTrimIn1XBefore = clip.GetTrimInTime1X();
    trim->llTrimOut1XBefore = clip.GetTrimOutTime1X();
    return trim;
}

void TrimAfter(TrimInfo& trim, const CWaveFormObj& clip) {
    trim.llTrimInAfter = clip.GetTrimInTime();
    trim.llTrimOutAfter = clip.GetTrimOutTime();
    trim.llTrimIn1XAfter = clip.GetTrimInTime1X();
    trim.llTrimOut1XAfter = clip.GetTrimOutTime1X();
}

/// Overwrites [s, e) on `track` with what is off it already. False when a split-off clip cannot be made or placed;
/// what was done stays, recorded.
bool OverwriteRange(CWaveTrack& track, int64_t s, int64_t e, OverwriteChanges& changes, OverwriteChanges* last) {
    std::vector<CWaveFormObj*> covered;
    std::vector<CWaveFormObj*> cut;
    bool ok = true;
    // Completes the record after the cut and files it. The step's list gets its own copy, because
    // the record in `changes` is later released to the history while the host may still be reading
    // the last step. The clip also goes to `cut`, whose overlaps are checked once the loop is
    // over.
    const auto keepTrim = [&](std::unique_ptr<TrimInfo> trim, CWaveFormObj& clip) {
        TrimAfter(*trim, clip);
        if (last)
            last->trims.push_back(std::make_unique<TrimInfo>(*trim));
        changes.trimmed.emplace_back(&clip);
        changes.trims.push_back(std::move(trim));
        cut.push_back(&clip);
    };
    for (CWaveFormObj* clip : track.Clips()) {
        const int64_t p = clip->GetObjPosition();
        const int64_t q = EndOf(*clip);
        // Clips are expected in order of their start, so the first one at or past the end of the
        // range closes the search. The test on `s` matters for an empty range, where a clip that
        // starts before `s` must not stop the loop.
        if (p >= s && p >= e)
            break;
        if (q <= s)
            continue;
        // Take the range 100 to 200. A clip from 120 to 180 is covered, one from 150 to 300 loses
        // its first 50, one from 50 to 150 loses its last 50, and one from 50 to 300 is split.
        // Covered clips are just collected here and leave the track after the loop.
        if (p >= s && q <= e) {
            covered.push_back(clip);
        } else if (p >= s) {
            auto trim = TrimBefore(*clip);
            clip->SetTrimRange(clip->GetTrimInTime() + (e - p), clip->GetTrimOutTime());
            keepTrim(std::move(trim), *clip);
        } else if (q <= e) {
            auto trim = TrimBefore(*clip);
            clip->SetTrimRange(clip->GetTrimInTime(), clip->GetTrimOutTime() - (q - s));
            keepTrim(std::move(trim), *clip);
        } else {
            auto trim = TrimBefore(*clip);
            NewClip clone(clip->Clone());
            // Nothing has been done to this clip yet, so no trim is recorded. The loop stops, but
            // the clips collected before it are still removed below.
            if (!clone) {
                ok = false;
                break;
            }
            // The clip keeps its head; the clone takes the tail and the transition at the end.
            const int32_t endId = clip->GetEndOverlapID();
            const auto trackId = static_cast<int32_t>(track.GetTrackID());
            OverlapRecord endOverlap;
            // The original end overlap is recorded before the cut, while it still names this clip
            // as its front. Undo needs that state, since the overlap is handed to the tail further
            // down.
            if (endId != -1 && track.GetOverlapTrackInfoByID(endId, endOverlap)) {
                endOverlap.nTrackId = trackId;
                if (!changes.overlaps->GetOriOverlapInfo(trackId, endId))
                    changes.overlaps->AddOriOverlapInfo(trackId, endId, endOverlap);
            }
            // For a clip from 50 to 300 and the range 100 to 200, the head gives up 200 at its end
            // and keeps 50 to 100. The clone skips 150 at its start and plays 200 to 300.
            clip->SetTrimRange(clip->GetTrimInTime(), clip->GetTrimOutTime() - (q - s));
            clone->SetTrimRange(clone->GetTrimInTime() + (e - p), clone->GetTrimOutTime());
            // The clone was made with the clip's overlap ids. They are cleared so that two clips
            // do not claim the same overlap; the one at the end is given to the tail explicitly
            // once it is on the track.
            clone->SetFrontOverlapID(-1);
            clone->SetEndOverlapID(-1);
            clone->SetOnTrack(true);
            if (!track.AddTrackObj(clone.get(), e)) {
                ok = false;
                // The head has already been cut, so its trim must be recorded even though the tail
                // could not be placed. Without the record, undo could not lengthen the clip again.
                keepTrim(std::move(trim), *clip);
                break;
            }
            CWaveFormObj* tail = clone.release();
            if (endOverlap.Exists()) {
                // The overlap keeps its id, settings and transition and merely changes its front
                // clip from the head to the tail. The state after the change is read back from the
                // track and recorded for redo.
                clip->SetEndOverlapID(-1);
                track.AddOverlapTrackInfo(endId, tail, endOverlap.pEndObj, endOverlap.config, endOverlap.spTransition);
                OverlapRecord now;
                track.GetOverlapTrackInfoByID(endId, now);
                now.nTrackId = trackId;
                changes.overlaps->AddPostOverlapInfo(trackId, endId, now);
            }
            keepTrim(std::move(trim), *clip);
            changes.added.emplace_back(tail);
            if (last)
                last->added.emplace_back(tail);
        }
    }
    for (CWaveFormObj* clip : covered) {
        const WaveFormObjRef hold(clip);  // a split-off clip of this drag may have no other holder
        // Overlaps go first: their ids are read from the clip, and the track must still know them
        // when they are recorded.
        DetachBoth(*changes.overlaps, track, *clip);
        track.DeleteTrackObj(clip, false, 0);
        clip->SetOnTrack(false);
        // A clone of this drag that is covered again was never there.
        const auto made = std::find_if(changes.added.begin(), changes.added.end(),
                                       [&](const WaveFormObjRef& ref) { return ref.get() == clip; });
        // A clone that is covered again drops out of `added` and does not enter `removed`, so the
        // record of the whole drag does not mention it in either list.
        if (made != changes.added.end()) {
            changes.added.erase(made);
        } else {
            changes.removed.emplace_back(clip);
        }
        // The step's list names the clip in both cases, because the host saw a split-off clip
        // appear in an earlier step and has to learn that it is gone.
        if (last)
            last->removed.emplace_back(clip);
    }
    // This runs after the loop because an overlap depends on two clips, and both may have been
    // cut. Testing earlier would compare one new edge with one old edge.
    for (CWaveFormObj* clip : cut)
        DetachEnded(*changes.overlaps, track, *clip);
    track.UpdateTrackLength();
    return ok;
}

/// The overwrite made room, so the clip goes exactly there: an insert could push clips that no record knows of.
void PutOnTrack(CWaveTrack& track, CWaveFormObj& clip, int64_t start) {
    track.AddTrackObj(&clip, start);
    clip.SetOnTrack(true);
    track.UpdateTrackLength();
}

}  // namespace

// Drops the preview and the drag without undoing what they did on the tracks. The stored tied
// order may stay, since the first step of the next drag, recognised by the empty origins,
// overwrites it.
void CBrevasco::ForgetPlacements() {
    EndTransitionPreview(false);
    m_placement->m_drag.Clear();
    m_placement->m_origins.clear();
    m_placement->ClearLast();
}

// The host gets the address of the engine's own list. The next PlaceWaveFormObjOverwrite call
// empties and refills it, so the contents must be read or copied before then.
const std::vector<IWaveFormObj*>* CBrevasco::GetLastAddedObjs() {
    return &m_placement->m_vecLastAddedObjs;
}

const std::vector<IWaveFormObj*>* CBrevasco::GetLastRemovedObjs() {
    return &m_placement->m_vecLastRemovedObjs;
}

// The records belong to `m_lastTrims` and are destroyed when the lists are cleared, so a TrimInfo
// pointer taken from here must not outlive the step.
const std::vector<TrimInfo*>* CBrevasco::GetLastTrimInfos() {
    return &m_placement->m_vecLastTrimInfos;
}

// One step of a drag: the clip leaves its source track, its new range is cleared on the target,
// and it is put there. The changes gather in `m_drag` and no history entry is made;
// MoveWaveFormObjGroup turns the sum into one. A clip that is unknown or not on its source track
// gives S_OK and changes no track.
HRESULT CBrevasco::PlaceWaveFormObjOverwrite(const PlaceInfo* placement) try {
    if (!placement)
        return E_UNEXPECTED;
    PlacementState& state = *m_placement;
    // Cleared ahead of the checks, so that after a call that changes nothing the host reads empty
    // lists and not those of the step before.
    state.ClearLast();
    CWaveFormObj* clip = AsClip(placement->pWaveFormObj);
    if (!clip)
        return S_OK;
    CWaveTrack* source = placement->nSourceTrackId < 0 ? nullptr : FindTrack(placement->nSourceTrackId);
    if (!source || !source->Contains(clip))
        return S_OK;
    CWaveTrack* target = placement->nTargetTrackId < 0 ? nullptr : FindTrack(placement->nTargetTrackId);
    if (!target)
        return E_UNEXPECTED;  // the clip stays where it is
    if (placement->llTargetStart < 0)
        return E_INVALIDARG;  // before the mix's start; the clip stays where it is

    const WaveFormObjRef hold(clip);
    // Empty origins mark the first step of a drag. The tied order has to be taken now, before the
    // clip leaves its track.
    if (state.m_origins.empty())
        state.m_tiedBefore = TiedClipsOfTracks(*this);
    // Only the first step of a clip is remembered. A clip dragged from 0 to 500 and then to 900
    // keeps 0 as its origin, which is where undo must return it.
    if (std::none_of(state.m_origins.begin(), state.m_origins.end(),
                     [&](const PlacementState::Origin& origin) { return origin.clip.get() == clip; }))
        state.m_origins.push_back({hold, placement->nSourceTrackId, clip->GetObjPosition()});
    DetachBoth(*state.m_drag.overlaps, *source, *clip);
    // The clip leaves before the range is cleared. On a move within one track from 100 to 150 it
    // would otherwise meet its own new range and be cut or removed.
    source->DeleteTrackObj(clip, false, 0);
    source->UpdateTrackLength();
    const int64_t s = placement->llTargetStart;
    OverwriteChanges last;
    // A failure here does not stop the placement: the clip is off its source track by now and must
    // end up on a track. The host learns of it from the return value.
    const bool ok = OverwriteRange(*target, s, s + clip->GetObjDuration(true), state.m_drag, &last);
    PutOnTrack(*target, *clip, s);

    for (const WaveFormObjRef& made : last.added) {
        state.m_lastHeld.push_back(made);
        state.m_vecLastAddedObjs.push_back(made.get());
    }
    for (const WaveFormObjRef& gone : last.removed) {
        state.m_lastHeld.push_back(gone);
        state.m_vecLastRemovedObjs.push_back(gone.get());
    }
    for (std::unique_ptr<TrimInfo>& trim : last.trims) {
        // The record holds a bare clip pointer, so the clip is held beside it. Moving the
        // unique_ptr afterwards leaves the address given to the host unchanged.
        state.m_lastHeld.emplace_back(AsClip(trim->pWaveFormObj));
        state.m_vecLastTrimInfos.push_back(trim.get());
        state.m_lastTrims.push_back(std::move(trim));
    }
    return ok ? S_OK : E_UNEXPECTED;
} catch (...) {
    return AfterException(E_UNEXPECTED);
}

// With `useDragLists` the room was already made by the drag's steps, so the clips are just put at
// their targets and the drag's changes become the record. Without it, the overwriting happens
// here. Either way the call makes a single history entry.
HRESULT CBrevasco::MoveWaveFormObjGroup(const std::vector<PlaceInfo*>* moves, bool placeOnly, bool useDragLists) try {
    if (!moves)
        return E_UNEXPECTED;
    // Every entry that will move is known, and its target found, before the first clip leaves its track.
    struct Move {
        CWaveFormObj* clip;
        CWaveTrack* source;
        CWaveTrack* target;
        const PlaceInfo* given;
    };
    std::vector<Move> moved;
    for (const PlaceInfo* entry : *moves) {
        CWaveFormObj* clip = entry ? AsClip(entry->pWaveFormObj) : nullptr;
        // Entries without a usable clip or source are skipped, whereas a missing target or a
        // negative start rejects the entire call. That is still possible here because no track has
        // been touched.
        if (!clip || entry->nSourceTrackId < 0)
            continue;
        const auto found = m_tracks->m_TrackMap.find(static_cast<uint32_t>(entry->nSourceTrackId));
        if (found == m_tracks->m_TrackMap.end())
            continue;
        if (!found->second)
            return S_OK;
        CWaveTrack* target = entry->nTargetTrackId < 0 ? nullptr : FindTrack(entry->nTargetTrackId);
        if (!target)
            return E_UNEXPECTED;
        if (!found->second->Contains(clip))
            continue;
        if (entry->llTargetStart < 0)
            return E_INVALIDARG;  // the mix starts at 0
        moved.push_back({clip, found->second.get(), target, entry});
    }

    OverwriteChanges local;
    OverwriteChanges& changes = useDragLists ? m_placement->m_drag : local;
    MixEditNode node;
    // A drag changed the tracks already: the order among equals before it is the one that undo gives back.
    node.mapTiedBefore = useDragLists && !m_placement->m_origins.empty() ? std::move(m_placement->m_tiedBefore)
                                                                         : TiedClipsOfTracks(*this);
    // Between leaving one track and reaching the next, a clip may have no other holder, so a
    // reference is kept for the rest of the call.
    std::vector<WaveFormObjRef> held;
    for (const Move& move : moved) {
        held.emplace_back(move.clip);
        auto place = std::make_unique<PlaceInfo>(*move.given);
        place->llOldStart = move.clip->GetObjPosition();
        // A clip that the drag moved goes back, on undo, to where the drag found it.
        for (const PlacementState::Origin& origin :
             useDragLists ? m_placement->m_origins : std::vector<PlacementState::Origin>{}) {
            if (origin.clip.get() == move.clip) {
                place->nSourceTrackId = origin.nTrackId;
                place->llOldStart = origin.llStart;
            }
        }
        // The whole group leaves before the first clip is placed. Two clips that swap places would
        // otherwise cut each other at their old positions.
        DetachBoth(*changes.overlaps, *move.source, *move.clip);
        move.source->DeleteTrackObj(move.clip, false, 0);
        move.source->UpdateTrackLength();
        node.vecPlaceInfo.push_back(place.release());
    }
    HRESULT result = S_OK;
    for (size_t i = 0; i < moved.size(); ++i) {
        const Move& move = moved[i];
        if (!useDragLists) {
            const int64_t s = move.given->llTargetStart;
            if (!OverwriteRange(*move.target, s, s + move.clip->GetObjDuration(true), changes, nullptr))
                result = E_UNEXPECTED;
        }
        PutOnTrack(*move.target, *move.clip, move.given->llTargetStart);
    }

    for (const WaveFormObjRef& gone : changes.removed)
        node.vecWaveFormObj1.push_back(gone.get());
    for (const WaveFormObjRef& made : changes.added)
        node.vecWaveFormObj2.push_back(made.get());
    for (std::unique_ptr<TrimInfo>& trim : changes.trims)
        node.vecTrimInfo.push_back(trim.release());
    changes.overlaps->Finalize();
    node.spOperationHelper = changes.overlaps;
    node.nRedoType = node.nUndoType = placeOnly ? BV_EDIT_PLACE_WAVE_OBJ_GROUP : BV_EDIT_MOVE_WAVE_OBJ_GROUP;
    node.mapTiedAfter = TiedClipsOfTracks(*this);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));  // the record takes its own references
    // Cleared after the history has taken its references, since until then these lists hold the
    // removed and split-off clips. Clearing also creates a new change set, so the next drag does
    // not write into the one the record shares.
    changes.Clear();
    if (useDragLists) {
        m_placement->m_origins.clear();
        m_placement->m_tiedBefore.clear();
    }
    // The node was moved into the history, so the update is sent from the entry at the current
    // index and not from the local, which no longer holds the record.
    if (!useDragLists)
        NotifyTrackUpdate(*m_history->m_MixEditNodes[static_cast<size_t>(m_history->m_nMixEditIndex)], false);
    return result;
} catch (...) {
    return AfterException(E_UNEXPECTED);
}

}  // namespace brevasco
