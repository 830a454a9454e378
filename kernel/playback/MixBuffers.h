#pragma once

#include <brevasco/Types.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <span>

namespace brevasco {

/// The planes that playback renders into, so that it allocates nothing. They start as zeros, and the system backs
/// only those of their 91 MB that are used.
class MixBuffers {
public:
    enum Set : size_t { kMixInput, kSpeedOutput, kCarryOver, kSpare, kSource, kSetCount };
    static constexpr std::array<size_t, kSetCount> kFrames = {57'600, 921'600, 921'600, 921'600, 36'000};

    /// Throws std::bad_alloc.
    MixBuffers();

    /// One plane of kFrames[set] samples for each of the 8 channels.
    std::span<float* const> Planes(Set set) const { return m_planes[set]; }

private:
    struct Free {
        void operator()(float* block) const { std::free(block); }
    };

    std::unique_ptr<float, Free> m_block;
    std::array<std::array<float*, kMaxChannels>, kSetCount> m_planes{};
};

}  // namespace brevasco
