#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BuildMetronomeClick() {
    return false;
}

// Unavailable.
bool CBrevasco::MixMetronomeClicks(int64_t, int64_t, uint32_t, std::span<float* const>) {
    return false;
}

}  // namespace brevasco
