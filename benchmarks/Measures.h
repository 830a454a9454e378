/// The measurements of the quality benchmarks. They know nothing of the effects that they judge.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brevasco::bench::measure {

using Signal = std::vector<float>;

/// 32-bit float samples, as `sox -t f32` and `ffmpeg -f f32le` write them.
Signal ReadFloats(const std::string& path);
void WriteFloats(const std::string& path, const Signal& samples);

double Rms(const Signal& samples, size_t from, size_t to);

/// 10 log10 of the clean power over the power of what `out` differs by, on [from, to), with `out` read `lag`
/// frames later.
double SnrDb(const Signal& clean, const Signal& out, size_t from, size_t to, size_t lag = 0);

/// The lag of `out` behind `clean`, up to `most` frames, at which the two match best.
size_t BestLag(const Signal& clean, const Signal& out, size_t from, size_t to, size_t most);

/// The sine of `hz` that fits [from, to) best, by least squares, with an offset.
struct SineFit {
    double amplitude;
    double residualRms;  ///< of what the sine leaves: the distortion and noise
};
SineFit FitSine(const Signal& samples, double rate, double hz, size_t from, size_t to);

/// The largest magnitude of the signal four times oversampled (an interpolating filter 64 taps long per phase).
double TruePeak(const Signal& samples);

}  // namespace brevasco::bench::measure
