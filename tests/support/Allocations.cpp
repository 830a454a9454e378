/*
 * Replaces the global operator new and delete with versions over malloc and free. Each request
 * raises a counter of its own thread, and one limit shared by the threads decides which sizes are
 * refused.
 */
#include "tests/support/Allocations.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local size_t t_allocations = 0;
std::atomic<size_t> g_failFrom = SIZE_MAX;

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
[[gnu::noinline]] void* operator new(size_t size) {
    // Raised before the limit is checked, so a refused request counts as well.
    ++t_allocations;
    if (size < g_failFrom.load(std::memory_order_relaxed)) {
        // malloc(0) may return null, which would look like a failure here, so an empty request
        // asks for one byte.
        if (void* memory = std::malloc(std::max<size_t>(size, 1)))
            return memory;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
#endif

namespace brevasco::test {

bool AllocationsAreWatched() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

size_t AllocationsOnThisThread() {
    return t_allocations;
}

void FailAllocationsFrom(size_t bytes) {
    g_failFrom.store(bytes, std::memory_order_relaxed);
}

}  // namespace brevasco::test
