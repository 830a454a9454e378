/*
 * Reads and writes raw float samples and measures signals in memory: level, signal-to-noise ratio,
 * delay, the fit of a sine, and the peak between samples. Ranges run from `from` up to but not
 * including `to`, and the caller must keep them within the signal. A delay found by BestLag can
 * serve as the `lag` of SnrDb.
 */
#include "benchmarks/Measures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace brevasco::bench::measure {

Signal ReadFloats(const std::string& path) {
    // Opened at its end, so that tellg gives the size; the division below drops an incomplete last
    // sample, so 10 bytes give 2 samples.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    Signal samples(static_cast<size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    return samples;
}

void WriteFloats(const std::string& path, const Signal& samples) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

double Rms(const Signal& samples, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(samples[i]) * samples[i];
    // The divisor is at least 1, so an empty range gives 0 and not a division by zero.
    return std::sqrt(sum / double(std::max<size_t>(to - from, 1)));
}

double SnrDb(const Signal& clean, const Signal& out, size_t from, size_t to, size_t lag) {
    double signal = 0, error = 0;
    for (size_t i = from; i < to; ++i) {
        const double wanted = clean[i];
        // Output missing past its end counts as silence, so there the error is the whole clean
        // sample.
        const double got = i + lag < out.size() ? double(out[i + lag]) : 0.0;
        signal += wanted * wanted;
        error += (got - wanted) * (got - wanted);
    }
    // An error of a tenth of the amplitude gives 20 dB. The floor keeps the result finite when the
    // signals are identical.
    return 10 * std::log10(signal / std::max(error, 1e-30));
}

size_t BestLag(const Signal& clean, const Signal& out, size_t from, size_t to, size_t most) {
    size_t best = 0;
    double bestProduct = -1e300;
    for (size_t lag = 0; lag <= most; ++lag) {
        double product = 0;
        // Every eighth sample is enough to compare the lags and saves time. The products aren't
        // normalized, so a louder stretch of `out` weighs more.
        for (size_t i = from; i < to && i + lag < out.size(); i += 8)
            product += double(clean[i]) * out[i + lag];
        // Strictly greater, so the smallest lag wins a tie.
        if (product > bestProduct) {
            bestProduct = product;
            best = lag;
        }
    }
    return best;
}

SineFit FitSine(const Signal& samples, double rate, double hz, size_t from, size_t to) {
    // The normal equations of a cos + b sin + c.
    double m[3][4] = {};
    const double step = 2 * std::numbers::pi * hz / rate;
    for (size_t i = from; i < to; ++i) {
        const double basis[3] = {std::cos(step * double(i)), std::sin(step * double(i)), 1};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += basis[r] * basis[c];
            m[r][3] += basis[r] * samples[i];
        }
    }
    // Gauss-Jordan elimination without row exchanges, which leaves only the diagonal and the
    // right-hand side. The pivots must not be zero: the range needs at least three samples, and
    // `hz` must lie between 0 and half the rate, where the sine term would vanish.
    for (int p = 0; p < 3; ++p)
        for (int r = 0; r < 3; ++r)
            if (r != p) {
                // Taken before the inner loop, which overwrites m[r][p].
                const double factor = m[r][p] / m[p][p];
                for (int c = 0; c < 4; ++c)
                    m[r][c] -= factor * m[p][c];
            }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], offset = m[2][3] / m[2][2];
    double residual = 0;
    for (size_t i = from; i < to; ++i) {
        const double fitted = a * std::cos(step * double(i)) + b * std::sin(step * double(i)) + offset;
        residual += (samples[i] - fitted) * (samples[i] - fitted);
    }
    // The amplitude doesn't depend on the phase: a = 0.3 and b = 0.4 give 0.5. The second value is
    // the RMS of what the sine and the offset leave over.
    return {std::hypot(a, b), std::sqrt(residual / double(to - from))};
}

double TruePeak(const Signal& samples) {
    constexpr int kFactor = 4;
    constexpr int kReach = 32;  // input samples on each side
    double taps[kFactor][2 * kReach];
    for (int phase = 0; phase < kFactor; ++phase)
        for (int k = 0; k < 2 * kReach; ++k) {
            // The distance from the interpolated point to input sample k - kReach + 1.
            const double x = double(kReach - 1 - k) + double(phase) / kFactor;
            // At x = 0 the quotient would be 0 / 0; its limit is 1.
            const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double t = (x + kReach) / (2.0 * kReach);  // Blackman window over the span
            const double window =
                0.42 - 0.5 * std::cos(2 * std::numbers::pi * t) + 0.08 * std::cos(4 * std::numbers::pi * t);
            taps[phase][k] = sinc * window;
        }
    double peak = 0;
    const auto at = [&](ptrdiff_t i) {
        // The test for a negative index comes first, since the cast would turn it into a huge one.
        // Outside the signal counts as silence.
        return i < 0 || size_t(i) >= samples.size() ? 0.0 : double(samples[size_t(i)]);
    };
    for (size_t i = 0; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(double(samples[i])));
        // Phase 0 is the sample itself, taken above. Phases 1 to 3 are the quarter points up to
        // the next sample: a full-scale sine at a quarter of the rate may have samples of only
        // ±0.707, and phase 2 then finds its peak near 1.
        for (int phase = 1; phase < kFactor; ++phase) {
            double sum = 0;
            for (int k = 0; k < 2 * kReach; ++k)
                sum += taps[phase][k] * at(ptrdiff_t(i) + k - kReach + 1);
            peak = std::max(peak, std::abs(sum));
        }
    }
    return peak;
}

}  // namespace brevasco::bench::measure
