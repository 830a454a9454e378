/*
 * Carves one zeroed block into the planes, laid end to end set after set, so that a single free
 * releases them all and a failed allocation leaves nothing behind.
 */
#include "kernel/playback/MixBuffers.h"

#include <new>
#include <numeric>

namespace brevasco {

MixBuffers::MixBuffers() {
    const size_t samples = std::accumulate(kFrames.begin(), kFrames.end(), size_t{0}) * kMaxChannels;
    m_block.reset(static_cast<float*>(std::calloc(samples, sizeof(float))));
    if (!m_block)
        throw std::bad_alloc();

    float* next = m_block.get();
    for (size_t set = 0; set < kSetCount; ++set) {
        for (float*& plane : m_planes[set]) {
            plane = next;
            next += kFrames[set];
        }
    }
}

}  // namespace brevasco
