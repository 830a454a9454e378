#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessDSPPass(const SampleRange&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDSPPassPrepared(const SampleRange&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDSPPassSettings(const DSPPassSettingsParam&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDSPPassFlagged(const SampleRange&) {
    return false;
}

}  // namespace brevasco
