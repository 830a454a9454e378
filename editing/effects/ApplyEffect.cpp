#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessApplyDSP(const ApplyDSPParam&) {
    return false;
}

}  // namespace brevasco
