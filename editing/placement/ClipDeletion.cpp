// Deleting a group of clips as one step, with the transitions that name them.
#include <memory>

#include "core/Log.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"

namespace brevasco {

// Works in two passes: the first only looks things up, the second removes clips and records each
// change in one helper, which becomes a single history node. An entry without a usable track gives
// E_UNEXPECTED; a clip that isn't on the named track, or whose transition can't be found, gives
// E_FAIL.
HRESULT CBrevasco::DeleteWaveFormObjGroup(const std::vector<WaveObjOnTrack*>* clips) try {
    if (!clips)
        return E_UNEXPECTED;
    // Every entry is checked before the first clip leaves, so that a refusal changes nothing.
    for (const WaveObjOnTrack* entry : *clips) {
        CWaveTrack* track = entry && entry->nTrackID >= 0 ? FindTrack(entry->nTrackID) : nullptr;
        if (!track)
            return E_UNEXPECTED;
        CWaveFormObj* clip = AsClip(entry->pWaveFormObj);
        if (!clip || !track->Contains(clip))
            return E_FAIL;
        OverlapRecord overlap;
        // An overlap id of -1 means that there is no transition on that side, so only real ids
        // have to resolve.
        if (clip->GetFrontOverlapID() != -1 && !track->GetOverlapTrackInfoByID(clip->GetFrontOverlapID(), overlap)) {
            DebugLogW("CBrevasco::DeleteWaveFormObjGroup, Error. GetOverlapTrackInfoByID fail! (nFrontOverlapID=%d)",
                      clip->GetFrontOverlapID());
            return E_FAIL;
        }
        if (clip->GetEndOverlapID() != -1 && !track->GetOverlapTrackInfoByID(clip->GetEndOverlapID(), overlap)) {
            DebugLogW("CBrevasco::DeleteWaveFormObjGroup, Error. GetOverlapTrackInfoByID fail! (nEndOverlapID=%d)",
                      clip->GetEndOverlapID());
            return E_FAIL;
        }
    }

    // Taken before the first clip leaves, because it has to describe the tracks as they were.
    auto tied = TiedClipsOfTracks(*this);
    auto helper = std::make_shared<CGOperationHelper>();
    for (const WaveObjOnTrack* entry : *clips) {
        CWaveTrack* track = FindTrack(entry->nTrackID);
        CWaveFormObj* clip = AsClip(entry->pWaveFormObj);
        if (!track->Contains(clip))
            continue;  // named twice
        // Deleting changes neither the track nor its volume, so both sides of the record get the
        // same values.
        auto state = std::make_unique<KeyFrameUpdateInfo>();
        state->before.nTrackId = state->after.nTrackId = entry->nTrackID;
        state->before.fVolume = state->after.fVolume = track->GetVolume();
        helper->AddKeyFrameUpdateInfo(clip, state);
        helper->AddDeletedWaveFormObj(clip);
        for (const bool front : {true, false}) {
            // A transition between two clips of the group goes with whichever comes first. At the
            // second clip the id is -1 or no longer resolves, so the transition is recorded once.
            const int32_t id = front ? clip->GetFrontOverlapID() : clip->GetEndOverlapID();
            OverlapRecord overlap;
            if (id == -1 || !track->GetOverlapTrackInfoByID(id, overlap))
                continue;
            GetAndStoreOriOverlapInfo(*helper, track, id);
            helper->AddDeletedOveralpID(entry->nTrackID, id);
            // The clip is the end part of its front transition and the front part of its end
            // transition, so the neighbour is the other member.
            CWaveFormObj* other = front ? overlap.pFrontObj : overlap.pEndObj;
            // The neighbour stays on the track but loses its transition, so its state is recorded
            // on both sides of the removal.
            helper->AddOriWaveFormObjInfo(other);
            track->RemoveOverlapTrackInfoByID(id, true);
            helper->AddPostWaveFormObjInfo(other);
        }
        // The clip leaves after its transitions, while the records above could still be taken from
        // the track.
        track->DeleteTrackObj(clip, false, 0);
        clip->SetOnTrack(false);
        track->UpdateTrackLength();
        // The last added clip is no longer one of the mix.
        if (m_tracks->m_pLastClip.get() == clip)
            m_tracks->m_pLastClip.reset();
    }
    // Has to happen before the helper is moved into the node.
    helper->Finalize();
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_DELETE_WAVE_OBJ_GROUP;
    node.spOperationHelper = std::move(helper);
    node.mapTiedBefore = std::move(tied);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return AfterException(E_FAIL);
}

namespace {

/// Slots 205 and 206: a range edit of a clip's source, as one step of the mix history.
bool EditClipRange(CBrevasco& kernel, IWaveFormObj* target, int64_t first, int64_t last, bool keep) {
    CWaveFormObj* clip = AsClip(target);
    if (!clip || !clip->GetWaveForm())
        return false;
    MixEditNode node;
    bool done = false;
    {
        // The lock covers just the edit of the clip; the history work below runs after it is
        // released.
        const MixLock lock = kernel.LockMix();
        done = keep ? clip->CutObjRange(first, last, &node) : clip->DeleteObjRange(first, last, &node);
    }
    kernel.SaveMasterStateToEditNode(node);
    if (!done) {
        // The edit was handed this node and may have filled it before failing. It won't reach the
        // history, so its contents are released here.
        kernel.FreeMixEditNode(&node);
        return false;
    }
    node.pWaveFormObj = clip;
    // A clip that is on no track has no track length to refresh, but its edit still becomes a
    // history step.
    if (CWaveTrack* track = kernel.FindTrack(clip->GetTrackID()))
        track->UpdateTrackLength();
    kernel.AddMixEditNode(std::move(node));
    return true;
}

}  // namespace

// Passes keep = false, so the range itself goes and the rest of the source stays, the reverse of
// the cut below. An exception ends here and is reported as false.
bool CBrevasco::DeleteWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) try {
    return EditClipRange(*this, clip, first, last, false);
} catch (...) {
    return AfterException(false);
}

// Keeps [first, last] and removes the rest of the source.
bool CBrevasco::CutWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) try {
    return EditClipRange(*this, clip, first, last, true);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
