// Placing, moving, cutting, copying and pasting clips, and the key frames that follow a clip to another track.
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/waveform/WaveForm.h"

#include <cmath>
#include <cstdint>

namespace brevasco {
namespace {

/// The record of a clip that the insert placement put on a track: undo closes the gap that the push opened.
void FillAddRecord(MixEditNode& node, uint32_t redo, uint32_t undo, CWaveFormObj* clip, int32_t trackId, int64_t start,
                   bool shifted, int64_t shift, std::vector<KeyFrameUpdateInfo>* states) {
    node.nRedoType = redo;
    node.nUndoType = undo;
    node.pWaveFormObj = clip;
    node.llKey = trackId;
    // The start that was asked for; the next two values tell whether the placement pushed other
    // clips and by how much.
    node.llValue1 = start;
    node.llValue2 = shifted ? 1 : 0;
    node.llValue3 = shift;
    node.pVolumeStates = states;
}

/// The record of a clip taken off its track: undo puts it back at its start with its overlaps.
void FillRemoveRecord(MixEditNode& node, uint32_t redo, uint32_t undo, CWaveFormObj* clip, int32_t trackId,
                      int64_t start, OverlapInfoPair* overlaps, std::vector<KeyFrameUpdateInfo>* states) {
    node.nRedoType = redo;
    node.nUndoType = undo;
    node.pWaveFormObj = clip;
    node.llKey = trackId;
    node.llValue1 = start;
    // Nothing was pushed, so the two values that hold flag and shift in the add record are zero
    // here.
    node.llValue2 = 0;
    node.llValue3 = 0;
    node.pOverlapPairBefore = overlaps;
    node.pVolumeStates = states;
}

// What a move needs beyond the clip itself. The first four are known before the clip leaves its
// track; AddTrackObjEx fills in the last two.
struct MoveFields {
    int32_t nSource = 0;
    int32_t nDestination = 0;
    int64_t llNewStart = 0;
    int64_t llOldStart = 0;
    bool bShifted = false;
    int64_t llShift = 0;
};

void FillMoveRecord(MixEditNode& node, CWaveFormObj* clip, const MoveFields& move, OverlapInfoPair* overlaps,
                    std::vector<KeyFrameUpdateInfo>* states) {
    // One type serves both directions, since the record holds both tracks and both starts.
    node.nRedoType = node.nUndoType = BV_EDIT_MOVE_WAVE_OBJ;
    node.pWaveFormObj = clip;
    node.llKey = move.nSource;
    node.llValue1 = move.nDestination;
    node.llValue2 = move.llNewStart;
    node.llValue3 = move.llOldStart;
    node.llValue4 = move.bShifted ? 1 : 0;
    node.llValue5 = move.llShift;
    node.llOverlapFlag = overlaps ? 1 : 0;
    node.pOverlapPairBefore = overlaps;
    node.pVolumeStates = states;
}

}  // namespace

bool CBrevasco::BVProcessAddWaveObj(const AddWaveObjInfo& info) {
    // Cleared first, so that every early return leaves the host a null clip.
    if (info.ppWaveFormObj)
        *info.ppWaveFormObj = nullptr;
    if (info.nWaveIndex < 0 || info.nTrackID < 0)
        return false;
    CWaveTrack* track = FindTrack(info.nTrackID);
    if (!track)
        return false;
    NewClip clip = MakeClipOfWaveForm(*this, info.nWaveIndex, info.nTrackID);
    if (!clip)
        return false;
    // The mix starts at 0, and every end on the track must stay a time: the placement may move the clip to the
    // track's end or push later clips by its duration.
    const int64_t duration = clip->GetObjDuration(true);
    // Subtracting from the maximum avoids a sum that could overflow. The test for a negative
    // duration has to come before it, or the subtraction itself could overflow.
    if (info.llStart < 0 || duration < 0 || info.llStart > INT64_MAX - duration ||
        track->GetDuration() > INT64_MAX - duration)
        return false;

    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    // The key frames take on the track's volume before the clip is placed; until then the clip is
    // still owned here and is deleted on failure.
    JoinFromNowhere(*clip, *track, *states, false);
    bool shifted = false;
    int64_t shift = 0;
    if (!track->AddTrackObjEx(clip.get(), info.llStart, &shifted, &shift))
        return false;
    // Ownership is given up only after the track has accepted the clip.
    CWaveFormObj* placed = clip.release();
    if (info.ppWaveFormObj)
        *info.ppWaveFormObj = placed;

    MixEditNode node;
    FillAddRecord(node, BV_EDIT_ADD_WAVE_OBJ, BV_EDIT_REMOVE_WAVE_OBJ, placed, info.nTrackID, info.llStart, shifted,
                  shift, states.release());
    // Has to come before AddMixEditNode, which takes the node away: the constructor writes paths,
    // flags and videos into it.
    VideoTrackSwap video(*this, info.video, placed->GetWaveForm(), node);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    video.Apply(*this);
    return true;
}

bool CBrevasco::BVProcessRemoveWaveObj(const WaveObjOnTrack& info, bool cut) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || info.nTrackID < 0)
        return false;
    CWaveTrack* track = FindTrack(info.nTrackID);
    if (!track || !track->Contains(clip))
        return false;
    // The clipboard's copy is made first, so that a cut that cannot copy changes nothing.
    NewClip copy;
    if (cut) {
        copy.reset(clip->Clone());
        if (!copy)
            return false;
    }

    // Start, overlaps and the order among equal starts are taken while the clip still lies on the
    // track, because undo needs them as they were before the deletion.
    const int64_t start = clip->GetObjPosition();
    std::unique_ptr<OverlapInfoPair> overlaps = TakeOverlaps(*track, *clip);
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    KeyFrameUpdateInfo state;
    // A removal leaves the track's volume alone, so both sides name the same track and volume, and
    // no key frames are copied.
    state.before.nTrackId = state.after.nTrackId = static_cast<int32_t>(track->GetTrackID());
    state.before.fVolume = state.after.fVolume = track->GetVolume();
    states->push_back(std::move(state));
    auto tied = TiedClipsOfTracks(*this);
    track->DeleteTrackObj(clip, false, 0);
    if (cut) {
        // The copy lies on no track, yet a paste later reads its track id to find the volume its
        // key frames were made for.
        copy->SetOnTrack(false);
        m_tracks->m_pClipClipboard = WaveFormObjRef(copy.release());
    }

    MixEditNode node;
    // A cut is recorded under the types that a paste uses the other way round; a plain removal
    // mirrors BVProcessAddWaveObj.
    if (cut)
        FillRemoveRecord(node, BV_EDIT_REMOVE_WAVE_OBJS, BV_EDIT_ADD_WAVE_OBJS, clip, info.nTrackID, start,
                         overlaps.release(), states.release());
    else
        FillRemoveRecord(node, BV_EDIT_REMOVE_WAVE_OBJ, BV_EDIT_ADD_WAVE_OBJ, clip, info.nTrackID, start,
                         overlaps.release(), states.release());
    node.mapTiedBefore = std::move(tied);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return true;
}

bool CBrevasco::BVProcessMoveWaveObj(const MoveWaveObjInfo& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || info.nSrcTrackID < 0 || info.nDstTrackID < 0)
        return false;
    CWaveTrack* source = FindTrack(info.nSrcTrackID);
    CWaveTrack* destination = FindTrack(info.nDstTrackID);
    if (!source || !destination || !source->Contains(clip))
        return false;
    // As for a new clip: the mix starts at 0, and the clip's end must stay a time.
    const int64_t duration = clip->GetObjDuration(true);
    if (info.llStart < 0 || duration < 0 || info.llStart > INT64_MAX - duration ||
        destination->GetDuration() > INT64_MAX - duration)
        return false;

    MoveFields move{info.nSrcTrackID, info.nDstTrackID, info.llStart, clip->GetObjPosition()};
    std::unique_ptr<OverlapInfoPair> overlaps;
    // An id of -1 stands for no overlap on that side. Without any, the pair stays null and the
    // record's overlap flag becomes 0.
    if (clip->GetFrontOverlapID() != -1 || clip->GetEndOverlapID() != -1)
        overlaps = TakeOverlaps(*source, *clip);
    // Undo puts the clip back among the clips that share its start where it was.
    auto tied = TiedClipsOfTracks(*this);
    // The clip leaves its track before it is added again, also when source and destination are the
    // same; in that case the volume difference applied below is 0.
    source->DeleteTrackObj(clip, false, 0);
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    UpdateWaveObjKeyFrameForTrackChange(info.nSrcTrackID, info.nDstTrackID, clip, states.get());
    if (!destination->AddTrackObjEx(clip, info.llStart, &move.bShifted, &move.llShift))
        return false;

    MixEditNode node;
    // Filled after the placement, which has written the push flag and the shift into move.
    FillMoveRecord(node, clip, move, overlaps.release(), states.release());
    node.mapTiedBefore = std::move(tied);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return true;
}

// Changes no track and leaves no step in the history. The old clipboard clip is replaced only once
// the clone exists.
bool CBrevasco::BVProcessCopyWaveObj(const WaveObjOnTrack& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || info.nTrackID < 0)
        return false;
    NewClip copy(clip->Clone());
    if (!copy)
        return false;
    copy->SetOnTrack(false);
    m_tracks->m_pClipClipboard = WaveFormObjRef(copy.release());
    return true;
}

bool CBrevasco::BVProcessPasteWaveObj(const PasteWaveObjInfo& info) {
    if (info.ppWaveFormObj)
        *info.ppWaveFormObj = nullptr;
    CWaveFormObj* clipboard = m_tracks->m_pClipClipboard.get();
    if (info.nTrackID < 0 || !clipboard)
        return false;
    CWaveTrack* track = FindTrack(info.nTrackID);
    if (!track)
        return false;
    const int64_t duration = clipboard->GetObjDuration(true);
    if (info.llStart < 0 || duration < 0 || info.llStart > INT64_MAX - duration ||
        track->GetDuration() > INT64_MAX - duration)
        return false;
    // The clipboard keeps its clip and the track gets a clone, so one copy can be pasted
    // repeatedly.
    NewClip clone(clipboard->Clone());
    if (!clone)
        return false;

    clone->SetTrackID(static_cast<uint32_t>(info.nTrackID));
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    // The clone's key frames go from the volume of the clipboard clip's track to that of the
    // target. If the former is not found, the call returns E_FAIL, the frames stay as they are,
    // and the paste goes on.
    UpdateWaveObjKeyFrameForTrackChange(static_cast<int32_t>(clipboard->GetTrackID()), info.nTrackID, clone.get(),
                                        states.get());
    bool shifted = false;
    int64_t shift = 0;
    if (!track->AddTrackObjEx(clone.get(), info.llStart, &shifted, &shift))
        return false;
    CWaveFormObj* placed = clone.release();
    // BVProcessDeleteWaveObjFromTrack resets this reference when it deletes the same clip.
    m_tracks->m_pLastClip = WaveFormObjRef(placed);
    if (info.ppWaveFormObj)
        *info.ppWaveFormObj = placed;

    MixEditNode node;
    FillAddRecord(node, BV_EDIT_ADD_WAVE_OBJS, BV_EDIT_REMOVE_WAVE_OBJS, placed, info.nTrackID, info.llStart, shifted,
                  shift, states.release());
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return true;
}

bool CBrevasco::BVProcessSetTimeStretchRatio(const TimeStretchInfo& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    // NaN would pass the comparison with 0, so finiteness is tested as well.
    if (!clip || !std::isfinite(info.dRatio) || info.dRatio <= 0.0)
        return false;
    return clip->UpdateTrackObjRange(info.dRatio, clip->GetStretchRatio());
}

// Unlike BVProcessRemoveWaveObj, this adds no step to the history, so nothing here keeps the clip
// for an undo.
bool CBrevasco::BVProcessDeleteWaveObjFromTrack(const WaveObjOnTrack& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || info.nTrackID < 0)
        return false;
    CWaveTrack* track = FindTrack(info.nTrackID);
    if (!track || !track->Contains(clip))
        return false;
    // The clip goes once nothing else holds it, so neither the overlaps nor the last added clip may name it.
    const WaveFormObjRef held(clip);
    track->RemoveTrackObjOverlap(clip);
    if (!track->DeleteTrackObj(clip, false, 0))
        return false;
    if (m_tracks->m_pLastClip.get() == clip)
        m_tracks->m_pLastClip.reset();
    return true;
}

HRESULT CBrevasco::UpdateWaveObjKeyFrameForTrackChange(int32_t fromTrackId, int32_t toTrackId, CWaveFormObj* clip,
                                                       std::vector<KeyFrameUpdateInfo>* states) {
    CWaveTrack* from = FindTrack(fromTrackId);
    CWaveTrack* to = FindTrack(toTrackId);
    if (!clip || !from || !to || !clip->GetWaveForm())
        return E_FAIL;
    // The change is a difference, not a factor: from a track at 0.5 to one at 0.75, the frames are
    // to change by +0.25.
    const float delta = to->GetVolume() - from->GetVolume();
    // A reference to the live envelope: the copy before the update holds the old frames, the one
    // after it the new.
    const auto& volume = clip->GetWaveForm()->GetEnvelopes().volume;
    KeyFrameUpdateInfo state;
    if (states) {
        state.before.nTrackId = static_cast<int32_t>(from->GetTrackID());
        state.before.fVolume = from->GetVolume();
        state.before.pKeyFrames = std::make_unique<VolumeKeyFrames>(volume.Copy());
    }
    const bool updated = clip->UpdateKeyFrameValue(delta, true, true, -1);
    if (states) {
        state.after.nTrackId = static_cast<int32_t>(to->GetTrackID());
        state.after.fVolume = to->GetVolume();
        state.after.pKeyFrames = std::make_unique<VolumeKeyFrames>(volume.Copy());
        // The state is listed whatever the update returned, so the caller's record tells both
        // sides even on E_FAIL.
        states->push_back(std::move(state));
    }
    return updated ? S_OK : E_FAIL;
}

}  // namespace brevasco
