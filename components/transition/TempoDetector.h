#pragma once

#include "components/dsp/signal/Signal.h"

#include <vector>

namespace brevasco {

/// Finds the tempo at which the sudden rises of a signal's level repeat. SoundTouch's detector is
/// not used: it finds a beat in noise and in steady tones, and a third of tempos above 150.
class TempoDetector {
public:
    explicit TempoDetector(uint32_t rate);

    void Add(dsp::Input planes, size_t frames);
    /// From 60 to 180 beats per minute, or 0 without a beat.
    int Tempo() const;

private:
    size_t m_hopFrames;
    double m_hopsPerSecond;
    std::vector<double> m_levels;  // RMS of each finished hop
    double m_energy = 0;           // of the hop in progress
    size_t m_frames = 0;
};

}  // namespace brevasco
