/// Counts what operator new allocates for sample buffers, which the mix must not do block by block.
#pragma once

#include <cstdint>

namespace brevasco::bench {

/// Starts (from 0) or stops counting the allocations of at least 4 kB through operator new.
void CountNewSampleBuffers(bool on);

/// How many were counted.
uint64_t NewSampleBuffers();

}  // namespace brevasco::bench
