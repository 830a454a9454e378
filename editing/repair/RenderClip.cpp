#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessRenderWaveObjsToCache(const WaveObjRef&) {
    return false;
}

}  // namespace brevasco
