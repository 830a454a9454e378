#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessRecordEffectChain(const EffectChainRecordParam&) {
    return false;
}

}  // namespace brevasco
