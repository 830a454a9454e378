#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessPlayWave(int64_t, int64_t, int64_t, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPlayMix(int64_t, int64_t, int64_t, bool, bool, uint32_t, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPreview(int64_t, int64_t, int64_t, bool, bool, bool, uint32_t) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPlayMetronome(int64_t) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessStopPlayback() {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPausePlayback() {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetPlayPosition(int64_t) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetEngineStreamRange(const PlayEngineRangeInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::IsStreamingPlayWaveForm() const {
    return false;
}

}  // namespace brevasco
