/*
 * Passes frames between two threads through a fixed buffer, using two counters that grow without
 * being wrapped. Their difference is the fill level, and their remainder by the capacity is the
 * position in each plane.
 */
#include "components/recorder/CaptureRing.h"

#include <algorithm>

namespace brevasco {

CaptureRing::CaptureRing(uint64_t framesPerChannel, uint32_t channels)
    : m_capacity(std::max<uint64_t>(framesPerChannel, 1)),
      m_channels(channels),
      m_samples(static_cast<size_t>(m_capacity * channels)) {}

bool CaptureRing::Write(std::span<const float* const> planes, uint64_t frames) {
    if (planes.size() < m_channels)
        return false;
    const uint64_t written = m_written.load(std::memory_order_relaxed);
    const uint64_t read = m_read.load(std::memory_order_acquire);
    // With a capacity of 10, 18 frames written and 12 read, 6 are waiting and 4 fit. Three more
    // start at position 8: two go to the end of the plane and one to its beginning.
    if (frames > m_capacity - (written - read))
        return false;
    const uint64_t at = written % m_capacity;
    const uint64_t first = std::min(frames, m_capacity - at);
    for (uint32_t c = 0; c < m_channels; ++c) {
        float* plane = m_samples.data() + c * m_capacity;
        std::copy_n(planes[c], first, plane + at);
        std::copy_n(planes[c] + first, frames - first, plane);
    }
    // Stored after the copies, with release order, so a reader that sees the new count also sees
    // the samples.
    m_written.store(written + frames, std::memory_order_release);
    return true;
}

uint64_t CaptureRing::GetReadableFrames() const {
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

bool CaptureRing::Read(std::span<float* const> planes, uint64_t frames) {
    if (planes.size() < m_channels)
        return false;
    const uint64_t read = m_read.load(std::memory_order_relaxed);
    if (frames > m_written.load(std::memory_order_acquire) - read)
        return false;
    const uint64_t at = read % m_capacity;
    const uint64_t first = std::min(frames, m_capacity - at);
    for (uint32_t c = 0; c < m_channels; ++c) {
        const float* plane = m_samples.data() + c * m_capacity;
        std::copy_n(plane + at, first, planes[c]);
        std::copy_n(plane, frames - first, planes[c] + first);
    }
    // Gives the space back once the samples have been copied out; earlier, the writer could
    // overwrite them.
    m_read.store(read + frames, std::memory_order_release);
    return true;
}

}  // namespace brevasco
