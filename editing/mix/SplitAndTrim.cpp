#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessTrimWaveObj(const TrimWaveObjInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSplitTrimWaveObj(SplitTrimWaveObjInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessInsertEmptyDuration(InsertEmptyDurationInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSplitWaveObj(SplitWaveObjInfo&) {
    return false;
}

}  // namespace brevasco
