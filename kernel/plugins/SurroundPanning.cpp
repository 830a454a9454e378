#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::SetSurroundPannerValue(int32_t, int32_t, float) {
    return false;
}

// Unavailable.
bool CBrevasco::SetSurroundPannerPosition(float, float, float, uint32_t, uint8_t, uint32_t, int64_t, int64_t) {
    return false;
}

// Unavailable.
bool CBrevasco::CalculateSpatialMatrix(uint32_t, uint32_t, float, float, std::vector<std::vector<float>>*) {
    return false;
}

}  // namespace brevasco
