#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::ReadCurveFile(int64_t, int64_t*, float*) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPitchBender(const PitchBenderParam&) {
    return false;
}

// Unavailable.
bool CBrevasco::MapHeldPositionBack(int64_t, int64_t*, float*) {
    return false;
}

}  // namespace brevasco
