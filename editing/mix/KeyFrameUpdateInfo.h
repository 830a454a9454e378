#pragma once

#include <brevasco/KeyFrame.h>

#include <cstdint>
#include <optional>

namespace brevasco {

class CWaveFormObj;

/// A clip's volume key frames and the two tracks' volumes as the clip changed track, so that undo and redo can give
/// both back. In a record's balance states the lists hold balance values in the same fields.
struct KeyFrameUpdateInfo {
    CWaveFormObj* pWaveFormObj = nullptr;  // counted while its record is in the history; null when the record's own
    uint32_t nTrackIdBefore = 0;           // the track the clip left
    float fVolumeBefore = 1.0f;
    std::optional<VolumeKeyFrames> framesBefore;  // none when not taken
    uint32_t nTrackIdAfter = 0;                   // the track the clip joined
    float fVolumeAfter = 1.0f;
    std::optional<VolumeKeyFrames> framesAfter;
};

}  // namespace brevasco
