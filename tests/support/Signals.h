/// Test signals whose every sample is known by arithmetic.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace brevasco::test {

using Samples = std::vector<float>;

/// Sample i is `sign` × (i mod 65,536) / 65,536, which shows every off-by-one.
inline Samples Ramp(size_t count, float sign = 1.0f) {
    Samples samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = sign * static_cast<float>(i % 65'536) / 65'536.0f;
    return samples;
}

inline Samples Sine(size_t count, double frequency, double rate, double amplitude = 0.5) {
    Samples samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * frequency * i / rate));
    return samples;
}

}  // namespace brevasco::test
