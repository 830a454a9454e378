#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessApplyDSPToNewWave(const SampleRange&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRenderEffect(const SampleRange&) {
    return false;
}

}  // namespace brevasco
