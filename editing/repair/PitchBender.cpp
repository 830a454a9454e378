#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessPitchBender(const PitchBenderParam&) {
    return false;
}

}  // namespace brevasco
