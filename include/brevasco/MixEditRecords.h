/// Records that a host hands to an edit of the mix, or reads in a track update. Times are in 100 ns units.
#pragma once

#include <cstdint>

namespace brevasco {

class IWaveFormObj;

/// Where one clip of a group goes.
struct PlaceInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int32_t nSourceTrackId = 0;
    int32_t nTargetTrackId = 0;
    int64_t llTargetStart = 0;
    int64_t llOldStart = 0;  ///< Filled in by the engine.
};

/// The trims of a clip that an overwrite shortened.
struct TrimInfo {
    IWaveFormObj* pWaveFormObj = nullptr;
    int64_t llTrimInBefore = 0;
    int64_t llTrimOutBefore = 0;
    int64_t llTrimInAfter = 0;
    int64_t llTrimOutAfter = 0;
    int64_t llTrimIn1XBefore = 0;
    int64_t llTrimOut1XBefore = 0;
    int64_t llTrimIn1XAfter = 0;
    int64_t llTrimOut1XAfter = 0;
};

/// One track of a command that hides or shows tracks.
struct TrackVisibility {
    int64_t llTrackId = 0;
    bool bShownBefore = false;
    bool bReserved = false;
    bool bShownAfter = false;
};

}  // namespace brevasco
