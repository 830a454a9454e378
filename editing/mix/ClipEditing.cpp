/*
 * Supplies the steps from which commands that place, move or remove clips are built. To place one,
 * PrepareClipToPlace finds or makes the clip and changes no track; LeaveForTrack then takes a
 * moved clip off its old track and fits its volume key frames to the new one. Putting it there is
 * left to the caller. What undo needs is collected before the change destroys it: overlaps,
 * key-frame states, the order of clips with equal starts and the project's video.
 */
#include "editing/mix/ClipEditing.h"

#include <cwchar>

#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

CWaveFormObj* AsClip(IWaveFormObj* clip) {
    return dynamic_cast<CWaveFormObj*>(clip);
}

double UsableLength(const CWaveFormObj& clip) {
    // A source of 1000 at ratio 2.0 gives 500. The ratio must not be 0;
    // BVProcessSetTimeStretchRatio refuses 0 and below.
    return static_cast<double>(clip.GetDuration()) / clip.GetStretchRatio();
}

int64_t EndOf(const CWaveFormObj& clip) {
    return clip.GetObjPosition() + clip.GetObjDuration(true);
}

std::unique_ptr<OverlapInfoPair> TakeOverlaps(CWaveTrack& track, CWaveFormObj& clip) {
    auto pair = std::make_unique<OverlapInfoPair>();
    // Read before the removal, which takes the overlaps off the track.
    track.GetOverlapTrackInfoByObj(&clip, pair->front, pair->end);
    track.RemoveTrackObjOverlap(&clip);
    return pair;
}

void DropStaleOverlaps(CWaveTrack& track, std::initializer_list<CWaveFormObj*> clips,
                       std::vector<OverlapRecord>& dropped) {
    for (CWaveFormObj* clip : clips) {
        if (!clip)
            continue;
        // Both ids are read into the list before the loop runs, so a removal in the first pass
        // cannot change the second id.
        for (const int32_t id : {clip->GetFrontOverlapID(), clip->GetEndOverlapID()}) {
            OverlapRecord overlap;
            if (!track.GetOverlapTrackInfoByID(id, overlap) || !overlap.pFrontObj || !overlap.pEndObj)
                continue;
            // A front clip from 100 to 150 still overlaps an end clip that starts at 149; one that
            // starts at 150 only touches it, and the overlap is dropped.
            if (overlap.pEndObj->GetObjPosition() < EndOf(*overlap.pFrontObj))
                continue;
            track.RemoveOverlapTrackInfoByID(id, true);
            dropped.push_back(std::move(overlap));
        }
    }
}

NewClip MakeClipOfWaveForm(CBrevasco& kernel, int32_t index, int32_t trackId) {
    CWaveForm* wave = index < 0 ? nullptr : kernel.OpenWaveForm(index);
    if (!wave)
        return nullptr;
    auto clip = std::make_unique<CWaveFormObj>(wave, static_cast<uint32_t>(trackId), false, true, true);
    if (!clip->GetWaveForm())
        return nullptr;
    return clip;
}

void JoinFromNowhere(CWaveFormObj& clip, const CWaveTrack& track, std::vector<KeyFrameUpdateInfo>& states,
                     bool keepFrames) {
    const float volume = track.GetVolume();
    // Unity is 1.0: a track at 1.25 raises the frames by 0.25, and one at 1.0 adds 0.
    clip.UpdateKeyFrameValue(volume - 1.0f, true, true, -1);
    KeyFrameUpdateInfo state;
    state.before.nTrackId = state.after.nTrackId = static_cast<int32_t>(track.GetTrackID());
    state.before.fVolume = state.after.fVolume = volume;
    // Copied after the update above, so the list holds the raised frames.
    if (keepFrames && clip.GetWaveForm())
        state.after.pKeyFrames = std::make_unique<VolumeKeyFrames>(clip.GetWaveForm()->GetEnvelopes().volume.Copy());
    states.push_back(std::move(state));
}

std::optional<ClipToPlace> PrepareClipToPlace(CBrevasco& kernel, IWaveFormObj* given, int32_t waveIndex,
                                              int32_t trackId) {
    ClipToPlace placed;
    CWaveFormObj* const clipboard = kernel.m_tracks->m_pClipClipboard.get();
    // Tested before the clipboard: with an empty clipboard both pointers are null, and the
    // comparison below would take a request for a new clip for a paste.
    if (!given) {
        if (trackId < 0)
            return std::nullopt;
        placed.made = MakeClipOfWaveForm(kernel, waveIndex, trackId);
    } else if (given == clipboard) {
        placed.kind = ClipToPlace::Kind::Pasted;
        placed.nSourceTrackId = static_cast<int32_t>(clipboard->GetTrackID());
        placed.made.reset(clipboard->Clone());
    } else {
        placed.kind = ClipToPlace::Kind::Moved;
        placed.clip = AsClip(given);
        if (!placed.clip)
            return std::nullopt;
        placed.nSourceTrackId = static_cast<int32_t>(placed.clip->GetTrackID());
        placed.source = placed.nSourceTrackId < 0 ? nullptr : kernel.FindTrack(placed.nSourceTrackId);
        if (!placed.source || !placed.source->Contains(placed.clip))
            return std::nullopt;
        placed.llOldStart = placed.clip->GetObjPosition();
        // Here made stays empty, because the clip already lies on a track and is not the caller's
        // to delete.
        return placed;
    }
    if (!placed.made)
        return std::nullopt;
    // Points into made, so the caller must release that one after placing the clip, or the clip is
    // deleted along with it.
    placed.clip = placed.made.get();
    return placed;
}

void LeaveForTrack(CBrevasco& kernel, ClipToPlace& placed, CWaveTrack& track, MixEditNode& node,
                   std::vector<KeyFrameUpdateInfo>& states, bool keepFramesOfNew) {
    CWaveFormObj& clip = *placed.clip;
    const auto destination = static_cast<int32_t>(track.GetTrackID());
    switch (placed.kind) {
        case ClipToPlace::Kind::New:
            JoinFromNowhere(clip, track, states, keepFramesOfNew);
            break;
        case ClipToPlace::Kind::Pasted:
            clip.SetTrackID(static_cast<uint32_t>(destination));
            kernel.UpdateWaveObjKeyFrameForTrackChange(placed.nSourceTrackId, destination, &clip, &states);
            break;
        case ClipToPlace::Kind::Moved:
            if (clip.GetFrontOverlapID() != -1 || clip.GetEndOverlapID() != -1) {
                node.llOverlapFlag = 1;
                // Has to happen while the clip is still on its old track; DeleteTrackObj follows.
                node.pOverlapPairBefore = TakeOverlaps(*placed.source, clip).release();
            }
            placed.source->DeleteTrackObj(&clip, false, 0);
            placed.source->UpdateTrackLength();
            kernel.UpdateWaveObjKeyFrameForTrackChange(placed.nSourceTrackId, destination, &clip, &states);
            break;
    }
}

VideoTrackSwap::VideoTrackSwap(CBrevasco& kernel, const VideoTrackChange& change, CWaveForm* source,
                               MixEditNode& node) {
    wcsncpy(node.szVideoPathBefore, change.szPathBefore, MAX_PATH - 1);
    wcsncpy(node.szVideoPathAfter, change.szPathAfter, MAX_PATH - 1);
    node.bVideoFlag1 = change.bFlag1;
    node.bVideoFlag2 = change.bFlag2;
    // Compared by character, so paths that differ in case alone count as changed. With equal paths
    // the record keeps just paths and flags, and Apply does nothing.
    if (!source || wcsncmp(change.szPathBefore, change.szPathAfter, MAX_PATH) == 0)
        return;
    m_next = kernel.CreateWaveForm(source);
    m_bSwap = true;
    node.pVideoTrackBefore = kernel.m_arrangement->m_pVideoTrack.get();
    node.pVideoTrackAfter = m_next.get();
}

void VideoTrackSwap::Apply(CBrevasco& kernel) {
    if (m_bSwap)
        kernel.m_arrangement->m_pVideoTrack = std::move(m_next);
}

std::map<int64_t, std::vector<CWaveFormObj*>> TiedClipsOfTracks(const CBrevasco& kernel) {
    std::map<int64_t, std::vector<CWaveFormObj*>> tied;
    for (const auto& [id, track] : kernel.m_tracks->m_TrackMap) {
        if (!track)
            continue;
        // A track without ties gets no entry, so RestoreTiedOrder leaves it alone.
        if (std::vector<CWaveFormObj*> clips = track->TiedClips(); !clips.empty())
            tied.emplace(id, std::move(clips));
    }
    return tied;
}

void RestoreTiedOrder(CBrevasco& kernel, const std::map<int64_t, std::vector<CWaveFormObj*>>& tied) {
    for (const auto& [id, order] : tied) {
        if (CWaveTrack* track = kernel.FindTrack(id))
            track->RestoreTiedOrder(order);
    }
}

}  // namespace brevasco
