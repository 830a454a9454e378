#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::PasteRangeList(int64_t) {}

// Unavailable.
bool CBrevasco::DeleteRanges(const SampleRange*, std::vector<SampleRange>&, int32_t, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::CopyRangesToRangeList(std::vector<SampleRange>&) {
    return false;
}

}  // namespace brevasco
