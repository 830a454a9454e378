/// Test signals whose every sample is known by arithmetic.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <thread>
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

/// The energy of one frequency in the first channel of interleaved samples (Goertzel).
inline double Energy(const Samples& samples, double frequency, double rate, size_t channels = 1) {
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < samples.size(); i += channels) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

/// Waits for what another thread does; the limit only keeps a fault from hanging the run.
template <class Predicate>
bool WaitFor(Predicate done) {
    using namespace std::chrono_literals;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace brevasco::test
