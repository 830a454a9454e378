// Questions about the mix as a whole, and what keeps it still while it changes.
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "model/mix/MixEditNode.h"
#include "model/mix/ParallelMix.h"

namespace brevasco {

// Walks the track map to answer questions about the mix or to update its tracks, under one of two
// guards: plain queries lock the track map alone, while calls that touch effects, waveforms or the
// map itself hold LockMix, which adds the playback lock. FindTrack, GetProjectLength and
// MasterChannelCount take no lock, so guarding them is up to the caller. Methods with a catch
// clause turn an exception into a result or a log entry.
HRESULT CBrevasco::UpdateWaveObjEffects(uint32_t channels, bool reconfigure) try {
    const MixLock lock = LockMix();
    HRESULT result = S_OK;
    for (auto& [id, track] : m_tracks->m_TrackMap) {
        // A failing track does not stop the others; the last failure met is what the caller gets.
        if (const HRESULT hr = track->UpdateWaveFormEffects(channels, reconfigure); FAILED(hr))
            result = hr;
    }
    return result;
} catch (...) {
    return ExceptionResult();
}

bool CBrevasco::RecordPannerChange(int32_t trackId, const TrackPanner& before, const TrackPanner& after) try {
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_SET_PANNER;
    node.llKey = trackId;
    node.PannerBefore = before;
    node.PannerAfter = after;
    return AddMixEditNode(std::move(node));
} catch (...) {
    return AfterException(false);
}

ChannelPeaks CBrevasco::GetTrackSampleInfo(int32_t trackId, int64_t position, int32_t mode) try {
    const AutoLock guard(m_tracks->m_csTrackMap);
    // The pointer is borrowed from the map, so the lock is held until the track has answered.
    CWaveTrack* track = FindTrack(trackId);
    return track ? track->GetSampleInfoSummary(position, mode) : ChannelPeaks{};
} catch (...) {
    return AfterException(ChannelPeaks{});
}

bool CBrevasco::IsAnyTrackSolo() try {
    const AutoLock guard(m_tracks->m_csTrackMap);
    // The qualifier picks the free function; the bare name would find this member, which takes no
    // arguments.
    return brevasco::IsAnyTrackSolo(m_tracks->m_TrackMap);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::HasMultiChannelClip() try {
    const AutoLock guard(m_tracks->m_csTrackMap);
    for (const auto& [id, track] : m_tracks->m_TrackMap) {
        if (track->IsMultiChannel())
            return true;
    }
    return false;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::HasMarkedClip() try {
    const AutoLock guard(m_tracks->m_csTrackMap);
    for (const auto& [id, track] : m_tracks->m_TrackMap) {
        if (track->IsTrackObjMarked())
            return true;
    }
    return false;
} catch (...) {
    return AfterException(false);
}

void CBrevasco::ReleaseTrackRenderDSPs() try {
    const MixLock lock = LockMix();
    for (const auto& [id, track] : m_tracks->m_TrackMap)
        track->ReleaseRenderDSPs();
} catch (...) {
    LogException();
}

uint32_t CBrevasco::MasterChannelCount() const {
    return m_tracks->m_MasterFormat.nChannels;
}

MixLock CBrevasco::LockMix() {
    // Braces evaluate from left to right, so playback is locked before the track map. Code that
    // takes both locks must keep this order, or two threads can deadlock.
    return MixLock{AutoLock(m_play->m_csPlayback), AutoLock(m_tracks->m_csTrackMap)};
}

CWaveTrack* CBrevasco::FindTrack(int64_t id) const {
    // Checked before the cast, which would wrap: 4294967297 would become 1 and find the wrong
    // track.
    if (id < 0 || id > UINT32_MAX)
        return nullptr;
    const auto found = m_tracks->m_TrackMap.find(static_cast<uint32_t>(id));
    return found == m_tracks->m_TrackMap.end() ? nullptr : found->second.get();
}

int64_t CBrevasco::GetProjectLength() {
    int64_t length = 0;
    // Only the tracks that are heard: neither an inactive version nor a hidden track, each with its length brought
    // up to date, since a replay may have changed its clips without telling it. A track counts its clips again only
    // if one of them, its list or a waveform's length changed since it last did.
    for (const auto& [id, track] : m_tracks->m_TrackMap) {
        if (track->IsIDMarked() || track->IsHide())
            continue;
        track->UpdateTrackLength();
        // With tracks of 500 and 800 and a hidden one of 1200 the result is 800; with no track
        // heard it is 0.
        length = std::max(length, track->GetDuration());
    }
    return length;
}

void CBrevasco::UpdateTracksForWaveForm(CWaveForm* waveForm) {
    CWaveForm* target = waveForm ? waveForm : CurrentWaveForm();
    if (!target)
        return;
    const MixLock lock = LockMix();
    for (const auto& [id, track] : m_tracks->m_TrackMap)
        track->SyncTrackObjWaveForm(target);
}

void CBrevasco::ClearTracks() {
    ForgetPlacements();
    const MixLock lock = LockMix();
    TrackMap kept;
    // The order list names the tracks that stay in the map, so they are gathered before it is
    // cleared; the map drops the rest.
    for (const auto& track : m_tracks->m_TrackOrder)
        kept.emplace(track->GetTrackID(), track);
    m_tracks->m_TrackMap = std::move(kept);
    m_tracks->m_TrackOrder.clear();
    m_tracks->m_AltTrackLists.clear();
}

}  // namespace brevasco
