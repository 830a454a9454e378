#pragma once

#include "core/PlanarBuffer.h"

#include <cstdint>
#include <mutex>
#include <span>

namespace brevasco {

/// A first-in, first-out queue with one plane per channel. Safe for use from several threads.
///
/// Every byte count is a total over all channels. An operation moves nothing and returns false
/// unless the count is positive and divides by the channel count, there is a plane for each
/// channel, and the whole count fits (or is readable).
class CPlanarRingBuffer {
public:
    /// Throws std::bad_alloc.
    CPlanarRingBuffer(uint64_t capacityBytesPerChannel, uint64_t channels);

    bool Write(std::span<const float* const> source, uint64_t totalBytes);
    bool Read(std::span<float* const> destination, uint64_t totalBytes);
    /// As Read, but leaves the bytes in the queue.
    bool Peek(std::span<float* const> destination, uint64_t totalBytes) const;
    bool Skip(uint64_t totalBytes);
    void Reset();

    uint64_t GetReadableSize() const;
    uint64_t GetWritableSize() const;
    uint64_t GetChannelCount() const { return m_planes.Channels(); }

private:
    uint64_t BytesPerPlane(uint64_t totalBytes, uint64_t available) const;
    bool CopyOut(std::span<float* const> destination, uint64_t bytes) const;
    void Consume(uint64_t bytes);

    const uint64_t m_capacity;  // bytes per plane
    mutable std::mutex m_lock;  // guards what follows
    PlanarBuffer m_planes;
    uint64_t m_read = 0;  // byte index in every plane
    uint64_t m_held = 0;  // bytes per plane
};

}  // namespace brevasco
