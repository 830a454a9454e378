// Records for placing and cutting clips.
//
// Times are 100 ns units. Trims are on the clip's own time scale, that is, after its time stretch. A clip that
// the engine hands out belongs to its track; AddRef it to keep it beyond its removal. The mix starts at 0: a command
// that would place a clip before it is refused and changes nothing.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>
#include <map>
#include <vector>

namespace brevasco {

class IWaveFormObj;

/// The project's video before and after an edit. When the paths differ, the open waveform that the edit names
/// becomes the video. ITrackUpdateInfo gives all four values back on undo and redo.
struct VideoTrackChange {
    wchar_t szPathBefore[MAX_PATH] = {};
    wchar_t szPathAfter[MAX_PATH] = {};
    bool bFlag1 = false;  ///< The host's own.
    bool bFlag2 = false;
};

/// The record of commands that only name a clip.
struct WaveObjRef {
    IWaveFormObj* pWaveFormObj = nullptr;
};

/// A clip with the track that holds it.
struct WaveObjOnTrack {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nTrackID = 0;
};

/// BV_CMD_ADD_WAVE_OBJ, IBrevasco::AddRecordWaveObjToTrack, IBrevasco::RecordWaveObjAdded
struct AddWaveObjInfo {
    IWaveFormObj** ppWaveFormObj = nullptr;  ///< Optional; receives the new clip, or null on failure.
    int32_t nTrackID = 0;
    int64_t llStart = 0;
    int32_t nWaveIndex = 0;  ///< In the list of open waveforms.
    VideoTrackChange video;
};

/// BV_CMD_MOVE_WAVE_OBJ
struct MoveWaveObjInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nSrcTrackID = 0;
    int32_t nDstTrackID = 0;
    int64_t llStart = 0;
};

/// BV_CMD_PASTE_WAVE_OBJ
struct PasteWaveObjInfo {
    IWaveFormObj** ppWaveFormObj = nullptr;  ///< Optional; receives the new clip.
    int32_t nTrackID = 0;
    int64_t llStart = 0;
};

/// BV_CMD_SET_TIME_STRETCH_RATIO
struct TimeStretchInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    double dRatio = 1.0;
};

enum BV_TRIM_SIDE : uint32_t {
    BV_TRIM_FRONT = 1,
    BV_TRIM_END = 2,
};

/// BV_CMD_TRIM_WAVE_OBJ
struct TrimWaveObjInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nTrackID = 0;
    int64_t llTrimIn = 0;
    int64_t llTrimOut = 0;
    uint32_t nSide = BV_TRIM_END;
};

/// BV_CMD_SPLIT_TRIM_WAVE_OBJ
struct SplitTrimWaveObjInfo {
    IWaveFormObj* pWaveFormObj = nullptr;  ///< Keeps the left part; on success this field holds the right part.
    int32_t nTrackID = 0;
    int64_t llTrimIn = 0;      ///< Of the left part.
    int64_t llSplitPoint = 0;  ///< Trim-out of the left part and trim-in of the right.
};

/// BV_CMD_INSERT_EMPTY_DURATION
struct InsertEmptyDurationInfo {
    /// What to place: null for a new clip of the open waveform, the clip clipboard for a copy of it, or a clip
    /// to move. On success, the placed clip.
    IWaveFormObj* pWaveFormObj = nullptr;
    IWaveFormObj* pSplitObj = nullptr;  ///< The clip to split; on success its new right part.
    int32_t nTrackID = 0;
    int32_t nWaveIndex = 0;
    /// Where the gap opens. Refused when the left part would end after it or another clip lies across it.
    int64_t llPosition = 0;
    int64_t llSplitPoint = 0;  ///< Trim-out of the left part.
    int64_t llRightTrimIn = 0;
    VideoTrackChange video;
};

/// BV_CMD_SPLIT_WAVE_OBJ
struct SplitWaveObjInfo {
    IWaveFormObj* pWaveFormObj = nullptr;  ///< As in InsertEmptyDurationInfo.
    IWaveFormObj* pLeftObj = nullptr;      ///< The clip across the range's start, or the one to split; optional.
    IWaveFormObj* pRightObj = nullptr;     ///< The clip across its end; optional. After a split, the right part.
    int32_t nTrackID = 0;
    int32_t nWaveIndex = 0;
    int64_t llRangeStart = 0;  ///< Where the clip is placed.
    int64_t llRangeEnd = 0;
    int64_t llLeftTrimOut = 0;
    int64_t llSplitPoint = -1;  ///< Negative for no split.
    int64_t llRightTrimIn = 0;
    bool bKeepSource = false;  ///< Set when undo is not to return the placed clip to the track it came from.
    VideoTrackChange video;
};

/// BV_CMD_COMMIT_WAVE_OBJ_EDIT
struct CommitWaveObjEditInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nValue = 0;  ///< Given back by ITrackUpdateInfo::GetTrackID.
};

/// IBrevasco::WaveformObjGroupOverwrite
struct WaveObjGroupInfo {
    int64_t llOffset = 0;  ///< Added to the start of every clip.
    /// For each destination track id, its clips in time order. The call empties the vectors.
    std::map<int32_t, std::vector<IWaveFormObj*>*> mapWaveFormVector;
};

}  // namespace brevasco
