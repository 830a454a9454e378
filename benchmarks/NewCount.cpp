// In a file of its own, so that no caller sees the replaced operators beside its own allocations.
#include "benchmarks/NewCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations of at least this size are taken for sample buffers.
constexpr size_t kSampleBufferBytes = 4'096;
std::atomic<bool> g_counting = false;
std::atomic<uint64_t> g_sampleBuffers = 0;

}  // namespace

namespace brevasco::bench {

void CountNewSampleBuffers(bool on) {
    if (on)
        g_sampleBuffers = 0;
    g_counting = on;
}

uint64_t NewSampleBuffers() {
    return g_sampleBuffers.load();
}

}  // namespace brevasco::bench

void* operator new(size_t size) {
    if (size >= kSampleBufferBytes && g_counting.load(std::memory_order_relaxed))
        g_sampleBuffers.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}
