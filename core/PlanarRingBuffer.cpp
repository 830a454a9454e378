/*
 * Treats the planes as circles of bytes, described by one read position and one count of held
 * bytes that all channels share. Write appends behind the held bytes, Read and Skip move the read
 * position on, and Peek copies without moving it. BytesPerPlane turns a caller's total into bytes
 * per plane or refuses it, while CopyOut and Consume do the work the readers share. These three
 * helpers take no lock: the calling method already holds it, and the mutex is not recursive.
 */
#include "core/PlanarRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace brevasco {
namespace {

bool HasPlanes(std::span<const float* const> planes, size_t channels) {
    return planes.size() >= channels && std::ranges::count(planes.first(channels), nullptr) == 0;
}

}  // namespace

// The extra sample covers a capacity that is no multiple of 4: 10 bytes need 10 / 4 + 1 = 3
// floats.
CPlanarRingBuffer::CPlanarRingBuffer(uint64_t capacityBytesPerChannel, uint64_t channels)
    : m_capacity(capacityBytesPerChannel), m_planes(channels, capacityBytesPerChannel / sizeof(float) + 1) {}

bool CPlanarRingBuffer::Write(std::span<const float* const> source, uint64_t totalBytes) {
    std::lock_guard lock(m_lock);
    const uint64_t bytes = BytesPerPlane(totalBytes, m_capacity - m_held);
    if (bytes == 0 || !HasPlanes(source, m_planes.Channels()))
        return false;
    // A capacity of 0 never gets here, because no positive count fits into it. With a capacity of
    // 16, a read position of 8 and 4 bytes held, writing starts at 12; of 8 new bytes, 4 go to
    // 12–15 and 4 to 0–3.
    const uint64_t write = (m_read + m_held) % m_capacity;
    const uint64_t beforeWrap = std::min(bytes, m_capacity - write);
    for (size_t channel = 0; channel < m_planes.Channels(); ++channel) {
        const auto* from = reinterpret_cast<const char*>(source[channel]);
        auto* plane = reinterpret_cast<char*>(m_planes[channel]);
        std::memcpy(plane + write, from, beforeWrap);
        std::memcpy(plane, from + beforeWrap, bytes - beforeWrap);
    }
    m_held += bytes;
    return true;
}

bool CPlanarRingBuffer::Read(std::span<float* const> destination, uint64_t totalBytes) {
    std::lock_guard lock(m_lock);
    const uint64_t bytes = BytesPerPlane(totalBytes, m_held);
    // Nothing is consumed unless every plane could be copied.
    if (!CopyOut(destination, bytes))
        return false;
    Consume(bytes);
    return true;
}

bool CPlanarRingBuffer::Peek(std::span<float* const> destination, uint64_t totalBytes) const {
    std::lock_guard lock(m_lock);
    return CopyOut(destination, BytesPerPlane(totalBytes, m_held));
}

bool CPlanarRingBuffer::Skip(uint64_t totalBytes) {
    std::lock_guard lock(m_lock);
    const uint64_t bytes = BytesPerPlane(totalBytes, m_held);
    if (bytes == 0)
        return false;
    Consume(bytes);
    return true;
}

void CPlanarRingBuffer::Reset() {
    std::lock_guard lock(m_lock);
    // The samples stay in the planes, but with nothing held no reader can reach them.
    m_read = m_held = 0;
}

// Other threads may change the figure as soon as the lock is released.
uint64_t CPlanarRingBuffer::GetReadableSize() const {
    std::lock_guard lock(m_lock);
    return m_held * GetChannelCount();
}

uint64_t CPlanarRingBuffer::GetWritableSize() const {
    std::lock_guard lock(m_lock);
    return (m_capacity - m_held) * GetChannelCount();
}

/// 0 for a count that must be refused.
uint64_t CPlanarRingBuffer::BytesPerPlane(uint64_t totalBytes, uint64_t available) const {
    // With 2 channels, a total of 24 gives 12 and a total of 25 gives 0.
    const uint64_t channels = GetChannelCount();
    if (channels == 0 || totalBytes % channels != 0 || totalBytes / channels > available)
        return 0;
    return totalBytes / channels;
}

bool CPlanarRingBuffer::CopyOut(std::span<float* const> destination, uint64_t bytes) const {
    if (bytes == 0 || !HasPlanes(destination, m_planes.Channels()))
        return false;
    const uint64_t beforeWrap = std::min(bytes, m_capacity - m_read);
    for (size_t channel = 0; channel < m_planes.Channels(); ++channel) {
        const auto* plane = reinterpret_cast<const char*>(m_planes[channel]);
        auto* to = reinterpret_cast<char*>(destination[channel]);
        std::memcpy(to, plane + m_read, beforeWrap);
        std::memcpy(to + beforeWrap, plane, bytes - beforeWrap);
    }
    return true;
}

// Expects no more than the held bytes, or the count would wrap below 0.
void CPlanarRingBuffer::Consume(uint64_t bytes) {
    m_read = (m_read + bytes) % m_capacity;
    m_held -= bytes;
}

}  // namespace brevasco
