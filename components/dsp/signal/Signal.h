// The small things that all signal processing here shares.
#pragma once

#include "core/Numeric.h"

#include <brevasco/Types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>

namespace brevasco::dsp {

using Input = std::span<const float* const>;
using Output = std::span<float* const>;

template <class T>
using PerChannel = std::array<T, kMaxChannels>;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kMsPerSecond = 1000;

constexpr uint64_t DivideRoundingUp(uint64_t dividend, uint64_t divisor) {
    return (dividend + divisor - 1) / divisor;
}

constexpr uint32_t TenthOfSecond(uint32_t rate) {
    return static_cast<uint32_t>(DivideRoundingUp(rate, 10));
}

/// `count` units of `unitBytes`, or as many whole units as 32 bits can count.
constexpr uint32_t BlockBytes(uint64_t count, uint64_t unitBytes) {
    return static_cast<uint32_t>(std::min(count, UINT32_MAX / unitBytes) * unitBytes);
}

constexpr double Radians(double degrees) {
    return degrees * kPi / 180;
}

inline double DbToGain(double db) {
    return std::pow(10.0, db / 20);
}

/// Every value that is fed back passes through here. It ends a tail long before it turns denormal
/// and slow, and keeps one NaN or infinity in the input from spoiling all that follows.
inline double Settle(double value) {
    const double size = std::abs(value);
    return size > 1e-20 && size < 1e20 ? value : 0;
}

/// The share of the distance to its target that a one-pole follower keeps per frame.
inline double DecayPerFrame(double ms, double rate) {
    return ms > 0 ? std::exp(-kMsPerSecond / (ms * rate)) : 0;
}

inline bool HasNullPlane(Input planes) {
    return std::ranges::find(planes, nullptr) != planes.end();
}

inline void CopyPlanes(Input from, Output to, size_t frames) {
    for (size_t c = 0; c < from.size() && frames > 0; ++c)
        std::memmove(to[c], from[c], frames * sizeof(float));
}

/// The largest magnitude of one frame.
inline double FramePeak(Input planes, size_t frame) {
    float peak = 0;
    for (const float* plane : planes)
        peak = std::max(peak, std::abs(plane[frame]));
    return double(peak);
}

inline void ScaleFrame(Output planes, size_t frame, double gain) {
    for (float* plane : planes)
        plane[frame] = static_cast<float>(double(plane[frame]) * gain);
}

}  // namespace brevasco::dsp
