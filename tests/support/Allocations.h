/// The allocations of operator new in a test binary that uses these: counted per thread, and made to fail on demand.
/// The sanitizers keep their own allocator: there nothing is counted and nothing fails.
#pragma once

#include <cstddef>

namespace brevasco::test {

/// Whether this binary's operator new counts and fails allocations.
bool AllocationsAreWatched();
/// The allocations that this thread has made so far.
size_t AllocationsOnThisThread();
/// From now on, every allocation of at least `bytes` throws std::bad_alloc, on every thread; SIZE_MAX lifts that.
void FailAllocationsFrom(size_t bytes);

}  // namespace brevasco::test
