#pragma once

#include <brevasco/KeyFrame.h>

#include <cstdint>
#include <memory>

namespace brevasco {

class CWaveFormObj;

/// One side of a clip's move between tracks: the track, its volume then, and the clip's envelopes on it.
struct KeyFrameSide {
    int32_t nTrackId = 0;
    float fVolume = 1.0f;
    std::unique_ptr<VolumeKeyFrames> pKeyFrames;
    std::unique_ptr<BalanceFrames> pBalanceFrames;
};

/// The key-frame context of a clip that leaves or changes track.
struct KeyFrameUpdateInfo {
    CWaveFormObj* pWaveFormObj = nullptr;
    KeyFrameSide before;  // the source
    KeyFrameSide after;   // the target
};

}  // namespace brevasco
