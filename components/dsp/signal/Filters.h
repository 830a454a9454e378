// Filters in the trapezoidal state-variable form, which stays stable while it is retuned and
// accurate at low frequencies. One tuning serves the states of all channels.
#pragma once

#include "components/dsp/signal/Signal.h"

namespace brevasco::dsp {

/// The highest frequency that a filter is tuned to, as a share of the sample rate.
inline constexpr double kHighestTuning = 0.49;

inline double WarpedFrequency(double hz, double rate) {
    return std::tan(kPi * std::min(hz / rate, kHighestTuning));
}

/// The three add up to the input. `band` has unity gain at the tuned frequency.
struct FilterBands {
    double low;
    double band;
    double high;
};

class TwoPoleFilter {
public:
    struct State {
        double band = 0;
        double low = 0;
    };

    static constexpr double kButterworthQ = std::numbers::sqrt2 / 2;

    TwoPoleFilter() = default;
    TwoPoleFilter(double hz, double rate, double q = kButterworthQ)
        : m_g(WarpedFrequency(hz, rate)), m_damping(1 / q), m_scale(1 / (1 + m_g * (m_g + m_damping))) {}

    FilterBands Split(State& state, double sample) const {
        const double band = m_scale * (state.band + m_g * (sample - state.low));
        const double low = state.low + m_g * band;
        state = {Settle(2 * band - state.band), Settle(2 * low - state.low)};
        return {low, m_damping * band, sample - m_damping * band - low};
    }

private:
    double m_g = 0;
    double m_damping = 0;
    double m_scale = 0;
};

class OnePoleFilter {
public:
    OnePoleFilter() = default;
    OnePoleFilter(double hz, double rate) : m_gain(1 - 1 / (1 + WarpedFrequency(hz, rate))) {}

    double LowPass(double& state, double sample) const {
        const double step = m_gain * (sample - state);
        const double low = state + step;
        state = Settle(low + step);
        return low;
    }

    double AllPass(double& state, double sample) const { return 2 * LowPass(state, sample) - sample; }

private:
    double m_gain = 0;
};

/// Follows the peaks of a signal: it holds each for the release time and rises with the attack time.
class LevelFollower {
public:
    void SetTimes(double attackMs, double releaseMs, double rate) {
        m_attack = DecayPerFrame(attackMs, rate);
        m_release = DecayPerFrame(releaseMs, rate);
    }

    double Follow(double magnitude) {
        m_peak = Settle(std::max(magnitude, m_peak * m_release));
        m_level = Settle(m_peak + (m_level - m_peak) * m_attack);
        return m_level;
    }

private:
    double m_attack = 0;
    double m_release = 0;
    double m_peak = 0;
    double m_level = 0;
};

}  // namespace brevasco::dsp
