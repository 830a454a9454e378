/// Units and small records that the whole interface shares.
///
/// Times are in 100 ns units. Positions and lengths are sample frames. Text is `wchar_t` (UTF-32).
#pragma once

#include <cstddef>
#include <cstdint>

/// Marks an interface whose type information a host may need, for `dynamic_cast`.
#define BREVASCO_INTERFACE __attribute__((visibility("default")))

namespace zorvane {

/// A place in the sound field: +x is right, +y is up and +z is in front of the listener.
struct SpatialAudioPosition {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    bool operator==(const SpatialAudioPosition&) const = default;
};

}  // namespace zorvane

namespace brevasco {

/// Characters in the path buffer of a record, the terminator included.
inline constexpr size_t MAX_PATH = 260;

/// Time units in one second.
inline constexpr int64_t kTimePerSecond = 10'000'000;

inline constexpr int kMaxChannels = 8;

/// In place of one channel's speaker bit: every channel.
inline constexpr uint32_t kAllChannels = 0x80000000;

/// Frames `first` to `last`, both included.
struct SampleRange {
    int64_t first = 0;
    int64_t last = 0;

    constexpr int64_t Length() const { return last - first + 1; }
    bool operator==(const SampleRange&) const = default;
};

/// The surround mode that asks for no up-mix.
inline constexpr int32_t kNoSurround = -1;

/// The format that the mix is rendered, played or exported in.
struct MixOutputFormat {
    uint16_t nChannels = 2;
    uint32_t nSampleRate = 44'100;
    uint32_t nBits = 32;                  ///< Of the output. Rendering itself is always 32-bit float.
    int32_t nSurroundMode = kNoSurround;  ///< How added surround channels are filled.
    bool bSpatial = false;                ///< Render through the spatial renderer.

    bool operator==(const MixOutputFormat&) const = default;
};

}  // namespace brevasco
