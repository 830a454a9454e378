/// What the spectral tests measure and mark: one component's amplitude, and a view mask of a band of frequencies.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "tests/support/Signals.h"

namespace brevasco::test {

/// The amplitude of the `hz` component of `samples[first, first + count)`, through a Hann window.
inline double AmplitudeAt(const Samples& samples, size_t first, size_t count, double hz, double rate = 44'100) {
    std::complex<double> sum;
    double weights = 0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(count));
        sum += w * double(samples[first + i]) * std::polar(1.0, -2 * std::numbers::pi * hz * double(i) / rate);
        weights += w;
    }
    return 2 * std::abs(sum) / weights;
}

inline Samples Sum(const Samples& a, const Samples& b) {
    Samples sum(a.size());
    std::ranges::transform(a, b, sum.begin(), std::plus{});
    return sum;
}

/// A view mask over the whole waveform with the rows from `lowHz` to `highHz` marked (row 0 the highest).
struct BandMask {
    BandMask(int32_t width, int32_t height, double lowHz, double highHz, double rate = 44'100)
        : cells(size_t(width) * size_t(height)), width(width), height(height) {
        for (int32_t y = 0; y < height; ++y) {
            const double hz = double(height - 1 - y) / (height - 1) * (rate / 2.0);
            if (hz >= lowHz && hz <= highHz)
                std::fill_n(cells.begin() + ptrdiff_t(y) * width, width, uint8_t{255});
        }
    }
    std::vector<uint8_t> cells;
    int32_t width;
    int32_t height;
};

}  // namespace brevasco::test
