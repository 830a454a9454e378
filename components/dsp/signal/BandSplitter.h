// Sixteen bands at fixed frequencies, half an octave apart from 100 Hz, made by recursive filters.
#pragma once

#include "components/dsp/signal/Filters.h"

namespace brevasco::dsp {

class BandSplitter {
public:
    static constexpr size_t kBands = 16;
    using Bands = std::array<double, kBands>;

    struct State {
        std::array<TwoPoleFilter::State, kBands - 1> filters;
    };

    /// The frequency between band `k` and band `k + 1`.
    static double Crossover(size_t k) { return 100 * std::exp2(double(k) / 2); }

    void Tune(double rate) {
        for (size_t k = 0; k + 1 < kBands; ++k)
            m_filters[k] = TwoPoleFilter(Crossover(k), rate);
    }

    /// Each band takes the low part of what the bands below it left, so the bands add up to the
    /// sample exactly, however they are tuned.
    void Split(State& state, double sample, Bands& bands) const {
        double rest = sample;
        for (size_t k = 0; k + 1 < kBands; ++k) {
            bands[k] = m_filters[k].Split(state.filters[k], rest).low;
            rest -= bands[k];
        }
        bands[kBands - 1] = rest;
    }

private:
    std::array<TwoPoleFilter, kBands - 1> m_filters;
};

}  // namespace brevasco::dsp
