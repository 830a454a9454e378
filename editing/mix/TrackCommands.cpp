// Making tracks, their mute, solo and volume, and closing the whole mix.
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"

namespace brevasco {

bool CBrevasco::BVProcessAddTrack(const AddTrackInfo& info) {
    if (!info.ppTrack)
        return false;
    // The id is the track's place in the display order, so it can name no place beyond the end; and a second track
    // under an id would take the first one's place in the map while it still lies in the order.
    if (info.nIndex > m_tracks->m_TrackOrder.size() || m_tracks->m_TrackMap.contains(info.nIndex))
        return false;
    auto track = std::make_shared<CWaveTrack>(info.nIndex);
    {
        const MixLock lock = LockMix();
        m_tracks->m_TrackMap.emplace(info.nIndex, track);
        m_tracks->m_TrackOrder.insert(m_tracks->m_TrackOrder.begin() + info.nIndex, track);
    }
    *info.ppTrack = track.get();
    return true;
}

bool CBrevasco::BVProcessSetTrackMute(const TrackFlagInfo& info) {
    CWaveTrack* track = FindTrack(info.nTrackID);
    return track && track->SetMute(info.bFlag);
}

bool CBrevasco::BVProcessSetTrackSolo(const TrackFlagInfo& info) {
    CWaveTrack* track = FindTrack(info.nTrackID);
    return track && track->SetSolo(info.bFlag);
}

bool CBrevasco::BVProcessSetTrackVolume(const TrackVolumeInfo& info) {
    // Stored only: clips take the volume into their key frames when they join the track.
    CWaveTrack* track = FindTrack(info.nTrackID);
    return track && track->SetVolume(info.fVolume);
}

bool CBrevasco::BVProcessCloseAllTracks() {
    ClearTracks();
    ClearMixHistory();
    m_arrangement->m_pVideoTrack.reset();
    m_arrangement->m_ProjectBookmarks.clear();
    // The groups name tracks that go now.
    m_arrangement->m_TrackGroups.clear();
    // The last added clip lies on one of the tracks, whose clips go now.
    m_tracks->m_pLastClip.reset();
    TrackMap tracks;
    {
        const MixLock lock = LockMix();
        tracks = std::exchange(m_tracks->m_TrackMap, {});
    }
    for (auto& [id, track] : tracks)
        track->ClearTrackObj();
    tracks.clear();
    m_tracks->m_pMasterTrack->ClearAllKeyFrame();
    m_arrangement->m_bProjectFlag = false;
    return true;
}

}  // namespace brevasco
