#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessCopyRange(const SampleRange&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCutRange(const SampleRange&, bool, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPasteRange(const SampleRange&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCropRange(const SampleRange&) {
    return false;
}

}  // namespace brevasco
