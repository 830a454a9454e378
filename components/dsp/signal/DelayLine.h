#pragma once

#include "components/dsp/signal/Signal.h"

#include <vector>

namespace brevasco::dsp {

/// `ms` as a whole delay of at least one frame. The cap, 8 s at 1 MHz, bounds memory at absurd rates.
inline size_t DelayFrames(double ms, double rate) {
    return SaturatingCast<size_t>(std::clamp(std::round(ms * rate / kMsPerSecond), 1.0, 8e6));
}

/// The recent past of one signal. A delay of 1 is the sample written last.
class DelayLine {
public:
    /// Makes it silent, with room for delays up to `longest`.
    void Clear(size_t longest) {
        m_samples.assign(longest + kInterpolationRoom, 0.0f);
        m_next = 0;
    }

    /// Gives its memory back; Clear makes it usable again.
    void Free() {
        std::vector<float>().swap(m_samples);
        m_next = 0;
    }

    void Write(double sample) {
        m_samples[m_next] = static_cast<float>(Settle(sample));
        if (++m_next == m_samples.size())
            m_next = 0;
    }

    double Read(size_t delay) const {
        return double(m_samples[m_next >= delay ? m_next - delay : m_next + m_samples.size() - delay]);
    }

    /// Cubic interpolation. `delay` is held to what the line can give, from 2 on.
    double Interpolate(double delay) const {
        delay = std::clamp(delay, 2.0, double(m_samples.size() - 2));
        const auto whole = SaturatingCast<size_t>(delay);
        const double t = delay - double(whole);
        const double a = Read(whole - 1), b = Read(whole), c = Read(whole + 1), d = Read(whole + 2);
        return b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a)));
    }

private:
    static constexpr size_t kInterpolationRoom = 4;

    std::vector<float> m_samples;
    size_t m_next = 0;
};

}  // namespace brevasco::dsp
