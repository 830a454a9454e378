// Records for tracks, their alternative versions and their key frames.
#pragma once

#include <brevasco/Types.h>
#include <brevasco/commands/ClipCommands.h>

#include <cstdint>
#include <map>

namespace brevasco {

class IWaveTrack;

/// BV_CMD_ADD_TRACK
struct AddTrackInfo {
    IWaveTrack** ppTrack = nullptr;  ///< Required; receives the track, which the engine owns.
    uint32_t nIndex = 0;             ///< Its place in the mix, which becomes its id.
};

/// BV_CMD_SET_TRACK_MUTE, BV_CMD_SET_TRACK_SOLO
struct TrackFlagInfo {
    int32_t nTrackID = 0;
    bool bFlag = false;
};

/// BV_CMD_SET_TRACK_VOLUME
struct TrackVolumeInfo {
    int32_t nTrackID = 0;
    float fVolume = 1.0f;  ///< 1 is unity.
};

/// BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY
struct VideoTrackNodeInfo {
    int64_t llWaveIndex = 0;  ///< In the list of open waveforms.
    VideoTrackChange video;
};

/// BV_CMD_NEW_ALT_TRACK, BV_CMD_DUPLICATE_ALT_TRACK
struct NewAltTrackInfo {
    int64_t llTrackID = 0;
    int64_t llIndexBefore = 0;  ///< The version shown so far.
};

/// BV_CMD_SELECT_ALT_TRACK
struct SelectAltTrackInfo {
    int64_t llTrackID = 0;
    int64_t llIndex = 0;
    int64_t llIndexBefore = 0;
};

/// BV_CMD_RENAME_ALT_TRACK
struct RenameAltTrackInfo {
    int64_t llTrackID = 0;
    int64_t llIndex = 0;
    wchar_t szName[MAX_PATH] = {};
    wchar_t szNameBefore[MAX_PATH] = {};
};

/// BV_CMD_DELETE_INACTIVE_ALT_TRACKS
struct DeleteInactiveAltTracksInfo {
    int64_t llTrackID = 0;
    int64_t llValue = 0;  ///< Given back by ITrackUpdateInfo::GetValueTrackID.
};

/// BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS
struct ShowInactiveAltTracksInfo {
    int64_t llTrackID = 0;
    bool bShownBefore = false;
    bool bShownAfter = false;
};

struct SpatialAudioChange {
    zorvane::SpatialAudioPosition position;
    zorvane::SpatialAudioPosition positionBefore;
    float fGain = 1.0f;
    float fGainBefore = 1.0f;
};

/// BV_CMD_SET_TRACK_SPATIAL_AUDIO_INFO
struct TrackSpatialAudioInfo {
    int32_t nTrackID = 0;
    SpatialAudioChange change;
};

/// BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO
struct WaveObjSpatialAudioInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    SpatialAudioChange change;
};

/// The key-frame commands. The key frame is its time (100 ns), its frame and its value: volume from 0 to 4,
/// balance from 0 to 2, both neutral at 1.
struct KeyFrameEditInfo {
    IWaveFormObj* pWaveFormObj = nullptr;  ///< Not read for the master track.
    int32_t nTrackID = 0;                  ///< The clip's track, or BV_MASTER_TRACK_ID.
    int32_t nIndex = 0;                    ///< In the envelope, which the engine never sorts.
    int64_t cnsKeyTime = 0;
    int64_t sampleKeyTime = 0;
    float fValue = 1.0f;
    bool bAddEditNode = true;  ///< Whether the change becomes a history step.
};

/// One step of dragging key frames or a track's volume.
struct KeyFrameDragInfo {
    uint32_t nTrackId = 0;  ///< Or BV_MASTER_TRACK_ID.
    float fValue = 0;       ///< The distance from where the drag began; for SetTrackVolumes the new volume.
    bool bBegin = false;
    bool bEnd = false;  ///< The last step, which makes the whole drag one history step.
};

/// The host's mixer settings for a track. Projects store the mode.
struct MixerPanelInfo {
    uint32_t nTrackID = 0;
    uint32_t MixerPanelMode = 1;
    float fValue1 = 1.0f;
    float fValue2 = 1.0f;
    uint32_t nValue3 = 0;
};

/// By track id; the master track has BV_MASTER_TRACK_ID.
using MixerPanelMap = std::map<uint32_t, MixerPanelInfo>;

/// Whose bookmarks are meant.
enum BV_BOOKMARK_KIND : int32_t {
    BV_BOOKMARK_WAVEFORM = 0,  ///< The current waveform's.
    BV_BOOKMARK_PROJECT = 1,
};

}  // namespace brevasco
