#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessConvert(const ConvertInfo&) {
    return false;
}

}  // namespace brevasco
