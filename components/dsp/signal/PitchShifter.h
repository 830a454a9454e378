#pragma once

#include "components/dsp/signal/DelayLine.h"

namespace brevasco::dsp {

/// Shifts the pitch frame by frame, with nothing to flush. A tap moves along a delay line; at the
/// end of its way it is cross-faded with a second one that starts where the waveform looks alike.
class PitchShifter {
public:
    static constexpr double kMaxSemitones = 12;

    void Clear(size_t channels, uint32_t rate);
    /// From -12 to 12; may change between calls.
    void SetShift(double semitones);
    void Process(Output planes, size_t frames);
    /// Leaves the frames as they are, but remembers them for a shift that starts later.
    void Pass(Input planes, size_t frames);

private:
    void Remember(Input planes, size_t frame);
    void SpliceIfDue();
    size_t BestJump(bool intoThePast) const;

    PerChannel<DelayLine> m_lines;
    DelayLine m_sum;  // of all channels, so that they splice together and keep their image

    // In frames.
    size_t m_fade = 0;
    size_t m_shortestJump = 0;
    size_t m_longestJump = 0;
    size_t m_stride = 1;
    size_t m_fadeLeft = 0;
    double m_delay = 0;
    double m_fadingDelay = 0;
    double m_drift = 0;  // of both delays, per frame
};

}  // namespace brevasco::dsp
