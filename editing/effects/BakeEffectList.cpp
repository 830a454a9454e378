#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessApplyEditBakingEffectList(const BakeEffectListParam&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessApplyEditBakingEffectMulRange(const std::vector<SampleRange>&) {
    return false;
}

}  // namespace brevasco
