#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace brevasco {

/// A first-in, first-out queue of frames with one plane per channel, for exactly one writing thread and one reading
/// thread. Neither side ever waits for the other: no lock is taken, and nothing is allocated after construction.
class CaptureRing {
public:
    /// Throws std::bad_alloc.
    CaptureRing(uint64_t framesPerChannel, uint32_t channels);

    uint32_t GetChannelCount() const { return m_channels; }
    /// The writer's side: all `frames` of the first GetChannelCount() planes, or nothing and false when they do not
    /// fit.
    bool Write(std::span<const float* const> planes, uint64_t frames);
    /// The reader's side: the frames that the writer has finished.
    uint64_t GetReadableFrames() const;
    /// Moves `frames` into the planes; false, moving nothing, when fewer are readable.
    bool Read(std::span<float* const> planes, uint64_t frames);

private:
    const uint64_t m_capacity;  // frames per channel
    const uint32_t m_channels;
    std::vector<float> m_samples;  // plane c at c × m_capacity
    // Frames ever written and ever read; each is changed by one side only.
    alignas(64) std::atomic<uint64_t> m_written = 0;
    alignas(64) std::atomic<uint64_t> m_read = 0;
};

}  // namespace brevasco
