// Overwriting with a group of clips: every clip moves by one offset onto its destination track and replaces what lies
// under it there. The whole group is one step of the history, recorded as a change set.
#include <map>
#include <memory>
#include <vector>

#include "core/Log.h"
#include "editing/history/MixHistoryState.h"
#include "editing/mix/ClipEditing.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

using Helper = std::shared_ptr<CGOperationHelper>;

/// The overlap leaves its track, with both clips' states and the overlap itself in the change set.
void DetachRecorded(CGOperationHelper& helper, CWaveTrack& track, int32_t id) {
    OverlapRecord overlap;
    // Callers may pass a clip's id without testing it: -1, an id the track doesn't know and an
    // overlap that no longer exists all end here with nothing recorded.
    if (id == -1 || !track.GetOverlapTrackInfoByID(id, overlap) || !overlap.Exists())
        return;
    // The overlap and both clips are recorded before the removal and the clips again after it; in
    // another order the before and after states would be mixed up.
    GetAndStoreOriOverlapInfo(helper, &track, id);
    helper.AddDeletedOveralpID(static_cast<int32_t>(track.GetTrackID()), id);
    helper.AddOriWaveFormObjInfo(overlap.pFrontObj);
    helper.AddOriWaveFormObjInfo(overlap.pEndObj);
    track.RemoveOverlapTrackInfoByID(id, true);
    helper.AddPostWaveFormObjInfo(overlap.pFrontObj);
    helper.AddPostWaveFormObjInfo(overlap.pEndObj);
}

/// Each overlap of `clip` whose two clips no longer overlap leaves the track, recorded.
void DetachStale(CGOperationHelper& helper, CWaveTrack& track, const CWaveFormObj& clip) {
    // Both ids are copied into the list before the loop starts, so detaching the front overlap
    // can't disturb the reading of the end one.
    for (const int32_t id : {clip.GetFrontOverlapID(), clip.GetEndOverlapID()}) {
        OverlapRecord overlap;
        if (id == -1 || !track.GetOverlapTrackInfoByID(id, overlap) || !overlap.pFrontObj || !overlap.pEndObj)
            continue;
        // Touching is not overlapping: with a front clip ending at 100, an end clip at 100 loses
        // the transition and one at 99 keeps it.
        if (overlap.pEndObj->GetObjPosition() >= EndOf(*overlap.pFrontObj))
            DetachRecorded(helper, track, id);
    }
}

// A separate copy, so that later changes to the clip's envelope don't reach the recorded state. A
// clip without a wave form gives null.
std::unique_ptr<VolumeKeyFrames> CopyVolumeFrames(CWaveFormObj& clip) {
    if (!clip.GetWaveForm())
        return nullptr;
    return std::make_unique<VolumeKeyFrames>(clip.GetWaveForm()->GetEnvelopes().volume.Copy());
}

}  // namespace

// Places one run on the destination in four stages: decide which outer transitions survive, clear
// the space under the run, drop transitions that went stale, then add the clips. The caller must
// already have taken the run's clips off their tracks, or they could be found here as clips to
// cut. Their track ids and overlap entries must still be intact, since both are read below.
bool CBrevasco::WaveObjLstOverwrite(bool keepOuter, int32_t trackId, const std::vector<CWaveFormObj*>& run,
                                    int64_t offset, const Helper& helper) {
    if (run.empty())
        return false;
    CWaveTrack* destination = trackId < 0 ? nullptr : FindTrack(trackId);
    if (!destination)
        return false;
    CGOperationHelper& changes = *helper;
    // Recorded before any transition is detached below, so that the original states still carry
    // their overlap ids.
    for (CWaveFormObj* clip : run) {
        changes.AddOriWaveFormObjInfo(clip);
        changes.AddSelectedWaveFormObj(clip);
    }
    CWaveFormObj& first = *run.front();
    CWaveFormObj& last = *run.back();
    // The run must be in time order, as its extent comes from its first and last clip alone. Clips
    // at 100-300 and 300-500 with an offset of 50 cover 150-550, the range used in the examples
    // below.
    const int64_t runStart = first.GetObjPosition() + offset;
    const int64_t runEnd = EndOf(last) + offset;
    const auto onDestination = [&](const CWaveFormObj& clip) {
        return static_cast<int32_t>(clip.GetTrackID()) == trackId;
    };

    // The outer transitions stay where their partner still reaches into the run from outside.
    bool keepFront = false;
    bool keepEnd = false;
    OverlapRecord overlap;
    // A transition belongs to one track, so it can stay only if the clip is already on the
    // destination.
    if (keepOuter && onDestination(first) && first.GetFrontOverlapID() != -1) {
        if (!destination->GetOverlapTrackInfoByID(first.GetFrontOverlapID(), overlap) || !overlap.pFrontObj) {
            DebugLogW("CBrevasco::WaveObjLstOverwrite (1.1 Check front), Error. GetOverlapTrackInfoByID fail!");
            return false;
        }
        const int64_t fs = overlap.pFrontObj->GetObjPosition();
        const int64_t fe = EndOf(*overlap.pFrontObj);
        // The partner must start before the run and end inside it. For the run 150-550, a partner
        // at 50-200 keeps the transition, one at 50-150 only touches the run, and one at 50-600
        // reaches past its end.
        keepFront = runStart < fe && fe < runEnd && fs < runStart;
    }
    if (keepOuter && onDestination(last) && last.GetEndOverlapID() != -1) {
        overlap = {};
        if (!destination->GetOverlapTrackInfoByID(last.GetEndOverlapID(), overlap) || !overlap.pEndObj) {
            DebugLogW("CBrevasco::WaveObjLstOverwrite (1.2 Check end), Error. GetOverlapTrackInfoByID fail!");
            return false;
        }
        const int64_t es = overlap.pEndObj->GetObjPosition();
        const int64_t ee = EndOf(*overlap.pEndObj);
        // The mirrored test: the partner must start inside the run and end after it. For 150-550,
        // one at 500-700 qualifies and one at 550-700 does not.
        keepEnd = es < runEnd && runEnd < ee && runStart < es;
    }
    if (!keepFront && first.GetFrontOverlapID() != -1) {
        // The overlap is stored on the track the clip came from, which need not be the
        // destination.
        CWaveTrack* own = FindTrack(first.GetTrackID());
        if (!own) {
            DebugLogW(
                "CBrevasco::WaveObjLstOverwrite (1.3 Remove front overlap), Error. GetOverlapTrackInfoByID "
                "fail! (nFrontOverlapID=%d)",
                first.GetFrontOverlapID());
            return false;
        }
        DetachRecorded(changes, *own, first.GetFrontOverlapID());
    }
    if (!keepEnd && last.GetEndOverlapID() != -1) {
        CWaveTrack* own = FindTrack(last.GetTrackID());
        if (!own) {
            DebugLogW(
                "CBrevasco::WaveObjLstOverwrite (1.4 Remove end overlap), Error. GetOverlapTrackInfoByID fail! "
                "(nEndOverlapID=%d)",
                last.GetEndOverlapID());
            return false;
        }
        DetachRecorded(changes, *own, last.GetEndOverlapID());
    }
    // Read after the detaching above. The loop below uses these ids to recognise the partners that
    // may go on reaching into the run.
    const int32_t keptFrontId = keepFront ? first.GetFrontOverlapID() : -1;
    const int32_t keptEndId = keepEnd ? last.GetEndOverlapID() : -1;

    // What lies under the run is cut, split or removed.
    std::vector<CWaveFormObj*> covered;
    // Clips to delete are gathered in one list and trimmed clips in the other; both are dealt with
    // after the loop, so nothing is deleted from the track while it is being walked.
    std::vector<CWaveFormObj*> cut;
    for (CWaveFormObj* other : destination->Clips()) {
        const int64_t s = other->GetObjPosition();
        const int64_t e = EndOf(*other);
        // A clip that ends exactly where the run starts is left alone.
        if (e <= runStart)
            continue;
        // Relies on the clips being ordered by start: once one begins at or after the run's end,
        // so do those that follow.
        if (s >= runEnd)
            break;
        // The clip sticks out on both sides, so it is split: it keeps the part before the run, and
        // a clone becomes the part after it.
        if (s < runStart && e > runEnd) {
            changes.AddOriWaveFormObjInfo(other);
            // The end transition sits at the old end, which the tail will hold, so it has to pass
            // from the clip to the tail.
            const int32_t z = other->GetEndOverlapID();
            if (z != -1) {
                // Stored before the overlap is pointed at the tail, so that the record still names
                // the original front clip.
                GetAndStoreOriOverlapInfo(changes, destination, z);
                OverlapRecord tailOverlap;
                if (!destination->GetOverlapTrackInfoByID(z, tailOverlap)) {
                    DebugLogW(
                        "CBrevasco::WaveObjLstOverwrite (Case 2), Error. GetOverlapTrackInfoByID fail! "
                        "(oriEndOverlapID=%d)",
                        z);
                    return false;
                }
                changes.AddOriWaveFormObjInfo(tailOverlap.pEndObj);
            }
            // Cloned before the trim below, so the tail starts from the full source range. NewClip
            // owns it until release(), after the track has accepted it.
            NewClip tail(other->Clone());
            if (!tail) {
                DebugLogW("CBrevasco::WaveObjLstOverwrite, Error. CopyWaveFormObj() fail");
                return false;
            }
            // For a clip at 100-800 with trim 0-700 and the run 150-550, trim-out drops by 800 -
            // 150 = 650 to 50, which leaves 100-150.
            other->SetTrimRange(other->GetTrimInTime(), other->GetTrimOutTime() - (e - runStart));
            other->SetEndOverlapID(-1);
            // In the same example trim-in rises by 550 - 100 = 450, so the tail plays 450-700 of
            // the source. Placed at 550 it ends at 800, where the whole clip ended.
            tail->SetTrimRange(tail->GetTrimInTime() + (runEnd - s), tail->GetTrimOutTime());
            tail->SetOnTrack(true);
            tail->SetEndOverlapID(z);
            // The tail begins where the run ends, with no transition between them.
            tail->SetFrontOverlapID(-1);
            // The overlap entry must name the tail as its front clip from now on, to match the id
            // the tail was just given.
            if (z != -1 && !destination->UpdateOverlapTrackInfoByID(z, tail.get(), nullptr)) {
                DebugLogW(
                    "CBrevasco::WaveObjLstOverwrite (Case 2), Error. UpdateOverlapTrackInfoByID fail! "
                    "(oriEndOverlapID=%d)",
                    z);
                return false;
            }
            if (!destination->AddTrackObj(tail.get(), runEnd)) {
                DebugLogW("CBrevasco::WaveObjLstOverwrite (Case 2), Error. AddWaveFormObj() fail!");
                return false;
            }
            CWaveFormObj* placedTail = tail.release();
            changes.AddAddedWaveFormObj(placedTail);
            changes.AddPostWaveFormObjInfo(other);
            if (z != -1)
                GetAndStorePostOverlapInfo(changes, destination, z);
            cut.push_back(other);
            // No later clip is examined after a split. The loop also has to stop because
            // AddTrackObj has just put a new clip on the track being walked.
            break;
        }
        if (s < runStart) {
            // The partner of the kept front transition is meant to reach into the run; trimming it
            // would destroy the overlap.
            if (keepOuter && keptFrontId != -1 && keptFrontId == other->GetEndOverlapID())
                continue;
            changes.AddOriWaveFormObjInfo(other);
            // Only the covered end goes: a clip at 50-200 under a run from 150 loses 50 from its
            // trim-out and ends at 150.
            other->SetTrimRange(other->GetTrimInTime(), other->GetTrimOutTime() - (e - runStart));
            changes.AddPostWaveFormObjInfo(other);
            cut.push_back(other);
        } else if (e > runEnd) {
            // Likewise, the partner of the kept end transition stays untrimmed.
            if (keepOuter && keptEndId != -1 && keptEndId == other->GetFrontOverlapID())
                continue;
            changes.AddOriWaveFormObjInfo(other);
            // The covered part is at the front, so trim-in rises and trim-out stays: a clip at
            // 500-700 against a run end of 550 gives up its first 50.
            other->SetTrimRange(other->GetTrimInTime() + (runEnd - s), other->GetTrimOutTime());
            changes.AddPostWaveFormObjInfo(other);
            cut.push_back(other);
        } else {
            // Lies wholly within the run; sharing a start or an end with it counts as covered.
            covered.push_back(other);
        }
    }
    // A removed clip takes its transitions along, and a cut clip loses those that no longer overlap.
    for (CWaveFormObj* clip : covered) {
        // The transitions go first, while the clip is still on the track, so that the recorded
        // states show it with its neighbours.
        DetachRecorded(changes, *destination, clip->GetFrontOverlapID());
        DetachRecorded(changes, *destination, clip->GetEndOverlapID());
        if (!destination->DeleteTrackObj(clip, false, 0)) {
            DebugLogW("CBrevasco::WaveObjLstOverwrite (Case 2.1), Error. DeleteWaveFormObj() fail!");
            return false;
        }
        clip->SetOnTrack(false);
        changes.AddDeletedWaveFormObj(clip);
    }
    for (CWaveFormObj* clip : cut) {
        DetachStale(changes, *destination, *clip);
        // Taken again, since detaching a stale transition may have changed the clip after its
        // state was recorded in the loop.
        changes.AddPostWaveFormObjInfo(clip);
    }

    // The run goes onto the destination, its inner transitions with it.
    for (size_t i = 0; i < run.size(); ++i) {
        CWaveFormObj& clip = *run[i];
        // Read before AddTrackObj puts the clip on the destination; the volume and transition
        // steps still need the track it came from.
        const auto sourceId = static_cast<int32_t>(clip.GetTrackID());
        CWaveTrack* source = FindTrack(sourceId);
        // A clip that stays on its track keeps its volume frames, so there is nothing to convert
        // or record.
        if (sourceId != trackId && source) {
            auto state = std::make_unique<KeyFrameUpdateInfo>();
            state->before.nTrackId = sourceId;
            state->before.fVolume = source->GetVolume();
            state->before.pKeyFrames = CopyVolumeFrames(clip);
            state->after.nTrackId = trackId;
            state->after.fVolume = destination->GetVolume();
            // The frames already contain the source track's volume, so only the difference is
            // applied: from -6 to -2 they shift by +4. The copies on either side of this call hold
            // the frames before and after.
            clip.UpdateKeyFrameValue(state->after.fVolume - state->before.fVolume, true, true, -1);
            state->after.pKeyFrames = CopyVolumeFrames(clip);
            changes.AddKeyFrameUpdateInfo(&clip, state);
        }
        // Every clip shifts by the same offset, so the gaps and overlaps inside the run keep their
        // size.
        destination->AddTrackObj(&clip, clip.GetObjPosition() + offset);
        clip.SetOnTrack(true);
        const int32_t w = clip.GetEndOverlapID();
        // Moves the transition to the next clip of the run along with the pair. The last clip is
        // left out, because its end transition is an outer one and was settled above. On an
        // unchanged track the entry can stay where it is.
        if (sourceId != trackId && source && i + 1 < run.size() && w != -1) {
            OverlapRecord inner;
            GetAndStoreOriOverlapInfo(changes, source, w);
            changes.AddDeletedOveralpID(sourceId, w);
            // The entry is copied out before its removal, since the new one is built from its
            // clips, configuration and transition.
            if (!source->GetOverlapTrackInfoByID(w, inner) || !inner.pFrontObj || !inner.pEndObj) {
                DebugLogW("CBrevasco::WaveObjLstOverwrite (Case 3.2), Error. GetOverlapTrackInfoByID() fail!");
                return false;
            }
            source->RemoveOverlapTrackInfoByID(w, true);
            // The destination hands out its own id, so the old one is recorded as deleted on the
            // source and the new one as added here.
            const int32_t id =
                destination->AddOverlapTrackInfo(inner.pFrontObj, inner.pEndObj, inner.config, inner.spTransition);
            changes.AddAddedOverlapID(trackId, id);
            GetAndStorePostOverlapInfo(changes, destination, id);
        }
        changes.AddPostWaveFormObjInfo(&clip);
    }
    // The partners of transitions that went along have their new ids.
    for (CWaveFormObj* clip : run)
        changes.AddPostWaveFormObjInfo(clip);
    destination->UpdateTrackLength();
    return true;
}

// Checks the whole group, takes all its clips off their tracks, then divides each destination's
// list into unbroken runs and overwrites with one run at a time. One change set collects every
// run, so that the group is a single history step.
HRESULT CBrevasco::WaveformObjGroupOverwrite(WaveObjGroupInfo* group) try {
    if (!group)
        return E_UNEXPECTED;
    // Everything that can refuse the call is looked at before the first clip moves.
    for (const auto& [trackId, clips] : group->mapWaveFormVector) {
        if (!clips) {
            DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 1), Error. pIWaveFormVector in NULL.");
            return E_FAIL;
        }
        // A destination with an empty list is accepted even if its track doesn't exist, because
        // nothing will be placed there.
        if (!clips->empty() && (trackId < 0 || !FindTrack(trackId))) {
            DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 2), Error. WaveObjLstOverwrite fail!");
            return E_FAIL;
        }
        for (IWaveFormObj* given : *clips) {
            CWaveFormObj* clip = AsClip(given);
            CWaveTrack* source = clip ? FindTrack(clip->GetTrackID()) : nullptr;
            if (!clip) {
                DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 1), Error. pWaveFormObj in NULL.");
                return E_FAIL;
            }
            if (!source || !source->Contains(clip)) {
                DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 1), Error. DeleteWaveFormObj Fail.");
                return E_FAIL;
            }
            // The mix starts at 0, and no clip goes before it.
            if (group->llOffset < 0 && clip->GetObjPosition() + group->llOffset < 0) {
                DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 1), Error. A clip would start before 0.");
                return E_INVALIDARG;
            }
            OverlapRecord overlap;
            if (clip->GetEndOverlapID() != -1 && !source->GetOverlapTrackInfoByID(clip->GetEndOverlapID(), overlap)) {
                DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 2), Error. Can not find the overlapped clip!");
                return E_FAIL;
            }
        }
    }

    // Has to come before the clips are taken off their tracks, or they would be absent from the
    // recorded state.
    std::map<int64_t, std::vector<CWaveFormObj*>> tiedBefore = TiedClipsOfTracks(*this);
    auto helper = std::make_shared<CGOperationHelper>();
    std::vector<WaveFormObjRef> held;  // each clip stays alive while it is between tracks
    for (const auto& [trackId, clips] : group->mapWaveFormVector) {
        for (IWaveFormObj* given : *clips) {
            CWaveFormObj* clip = AsClip(given);
            held.emplace_back(clip);
            // All clips leave before any is placed, so no run treats another member of the group
            // as material to cut. With clips at 0-100 and 100-200 both moving by 100, the first
            // would otherwise land on the second. The loops below still find the source through
            // GetTrackID().
            FindTrack(clip->GetTrackID())->DeleteTrackObj(clip, false, 0);
        }
    }

    for (const auto& [trackId, clips] : group->mapWaveFormVector) {
        std::vector<CWaveFormObj*> run;
        int64_t previousEnd = -1;
        const CWaveFormObj* partner = nullptr;
        for (IWaveFormObj* given : *clips) {
            CWaveFormObj* clip = AsClip(given);
            // A run goes on while the next clip starts at the previous end or is its transition
            // partner. Clips at 0-100, 100-200 and 250-300 form two runs; as one run they would
            // also wipe out whatever lies under the gap 200-250. The list must therefore be in
            // time order.
            if (clip != partner && clip->GetObjPosition() != previousEnd && !run.empty()) {
                if (!WaveObjLstOverwrite(true, trackId, run, group->llOffset, helper)) {
                    DebugLogW("CBrevasco::WaveformObjGroupOverwrite (Step 2), Error. WaveObjLstOverwrite fail!");
                    return E_FAIL;
                }
                run.clear();
            }
            if (clip->GetEndOverlapID() != -1) {
                OverlapRecord overlap;
                FindTrack(clip->GetTrackID())->GetOverlapTrackInfoByID(clip->GetEndOverlapID(), overlap);
                // An overlapping partner starts before this clip's end, so the position test alone
                // would split the pair; remembering it keeps both in one run.
                partner = overlap.pEndObj;
            }
            previousEnd = EndOf(*clip);
            run.push_back(clip);
        }
        // The loop flushes a run only when another clip follows a break, so the last run is still
        // waiting here.
        if (!run.empty() && !WaveObjLstOverwrite(true, trackId, run, group->llOffset, helper)) {
            DebugLogW("CBrevasco::WaveformObjGroupOverwrite, Error. WaveObjLstOverwrite fail!");
            return E_FAIL;
        }
        // Empties the caller's own list: after success the group no longer names the clips.
        clips->clear();
    }

    helper->Finalize();
    MixEditNode node;
    node.spOperationHelper = std::move(helper);
    node.nRedoType = node.nUndoType = BV_EDIT_OVERWRITE_WAVE_OBJ_GROUP;
    node.mapTiedBefore = std::move(tiedBefore);
    // Taken after the last run has been placed, as the counterpart of the state saved at the
    // start.
    node.mapTiedAfter = TiedClipsOfTracks(*this);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    // The node was moved into the history, so the notification reads the stored one at the current
    // index instead of the emptied local.
    NotifyTrackUpdate(*m_history->m_MixEditNodes[static_cast<size_t>(m_history->m_nMixEditIndex)], false);
    return S_OK;
} catch (...) {
    return AfterException(E_FAIL);
}

}  // namespace brevasco
