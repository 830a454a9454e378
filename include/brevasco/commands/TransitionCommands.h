// Records for making and changing transitions. Times are 100 ns units.
#pragma once

#include <brevasco/Transition.h>
#include <brevasco/commands/ClipCommands.h>

#include <cstdint>

namespace brevasco {

/// Where the clip of a transition comes from.
enum BV_CLIP_SOURCE : int32_t {
    BV_CLIP_FROM_OPEN_WAVE = 0,
    BV_CLIP_FROM_TRACK = 1,
    BV_CLIP_FROM_CLIPBOARD = 2,
};

/// BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION
struct TransitionMoveInfo {
    AuTranConfig front;  ///< For the overlap at the clip's start; the analysed tempos are not read.
    AuTranConfig end;    ///< For the overlap at its end.
    int32_t nMode = BV_CLIP_FROM_OPEN_WAVE;
    IWaveFormObj* pWaveFormObj = nullptr;  ///< With BV_CLIP_FROM_TRACK.
    int32_t nWaveIndex = 0;                ///< With BV_CLIP_FROM_OPEN_WAVE.
    int32_t nSrcTrackID = 0;               ///< With BV_CLIP_FROM_TRACK.
    int32_t nDstTrackID = 0;
    int64_t llStart = 0;
    VideoTrackChange video;
    bool bAnalyzed = false;  ///< The next two come from IBrevasco::AnalyzeTransitionClip.
    uint32_t nAnalyzedFirstBPM = 0;
    uint32_t nAnalyzedSecondBPM = 0;
    bool bPreview = false;  ///< After IBrevasco::BeginTransitionPreview; nothing is recorded.
};

/// BV_CMD_EDIT_OVERLAP
struct OverlapEditInfo {
    AuTranConfig settings;  ///< The analysed tempos are not read.
    int32_t nTrackID = 0;
    bool bEndSide = false;  ///< The overlap at the clip's end instead of the one at its start.
    bool bPreview = false;
    bool bBothSides = false;
    IWaveFormObj* pWaveFormObj = nullptr;
};

enum BV_CLIP_EDGE : int32_t {
    BV_EDGE_FRONT = 7,
    BV_EDGE_END = 8,
};

/// BV_CMD_REMOVE_TRANSITION
struct WaveObjEdgeStretchInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nTrackID = 0;
    int64_t llStart = 0;
    int64_t llEnd = 0;
    int32_t nEdge = BV_EDGE_END;  ///< The edge that was moved.
};

/// IBrevasco::AnalyzeTransitionClip
struct TransitionAnalysisParam {
    uint32_t nMode = BV_CLIP_FROM_OPEN_WAVE;
    IWaveFormObj* pWaveFormObj = nullptr;  ///< With BV_CLIP_FROM_TRACK.
    IWaveFormObj* pNeighbor = nullptr;     ///< The clip that it would overlap.
    int32_t nWaveIndex = 0;                ///< With BV_CLIP_FROM_OPEN_WAVE.
    int32_t nSrcTrackID = 0;               ///< With BV_CLIP_FROM_TRACK.
    int32_t nDstTrackID = 0;
    int64_t llStart = 0;
};

}  // namespace brevasco
