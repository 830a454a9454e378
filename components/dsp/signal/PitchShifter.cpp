/*
 * Shifts pitch by reading a delay line at a delay that drifts steadily, which replays the sound
 * faster or slower. When the reading point comes too near the present or falls too far behind, it
 * jumps to a place where the waveform looks alike, and the two points are cross-faded. All
 * channels share one delay, and jumps are chosen on their sum, so the channels stay aligned. Clear
 * has to come first, because it sizes the lines.
 */
#include "components/dsp/signal/PitchShifter.h"

namespace brevasco::dsp {
namespace {

constexpr double kFadeMs = 10;
constexpr double kShortestJumpMs = 15;
constexpr double kLongestJumpMs = 30;  // the span between the two holds one period down to 67 Hz
constexpr double kNearestDelay = 3;
constexpr double kComparisonRate = 11'025;  // enough to compare waveforms by
constexpr double kLowestRate = 1'000;
constexpr double kHighestRate = 384'000;
constexpr double kSemitonesPerOctave = 12;

}  // namespace

void PitchShifter::Clear(size_t channels, uint32_t rate) {
    const double windowRate = std::clamp<double>(rate, kLowestRate, kHighestRate);
    m_fade = DelayFrames(kFadeMs, windowRate);
    m_shortestJump = DelayFrames(kShortestJumpMs, windowRate);
    m_longestJump = DelayFrames(kLongestJumpMs, windowRate);
    // Compares only every n-th frame at high rates: 48000 Hz gives 4.35 and so a stride of 4.
    m_stride = SaturatingCast<size_t>(std::max(1.0, windowRate / kComparisonRate));
    m_fadeLeft = 0;
    m_delay = kNearestDelay;

    const size_t longest = 2 * (m_longestJump + m_fade);
    m_sum.Clear(longest);
    for (size_t c = 0; c < channels; ++c)
        m_lines[c].Clear(longest);
}

void PitchShifter::SetShift(double semitones) {
    // An octave up gives 1 - 2 = -1: the delay shrinks by a frame per frame and the sound is read
    // at double speed. An octave down gives 0.5, which reads at half speed.
    m_drift = 1 - std::exp2(std::clamp(semitones, -kMaxSemitones, kMaxSemitones) / kSemitonesPerOctave);
}

void PitchShifter::Process(Output planes, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        // The input is stored before the output overwrites it in the same buffer.
        Remember(planes, i);
        // No new jump starts during a cross-fade, as it would cut off the point that is still
        // fading out.
        if (m_fadeLeft == 0)
            SpliceIfDue();

        // Runs from 1, where the old point is heard alone, down towards 0, so a jump makes no step
        // in the sound.
        const double fading = double(m_fadeLeft) / double(m_fade);
        for (size_t c = 0; c < planes.size(); ++c) {
            double sample = m_lines[c].Interpolate(m_delay);
            if (m_fadeLeft > 0)
                sample += fading * (m_lines[c].Interpolate(m_fadingDelay) - sample);
            planes[c][i] = static_cast<float>(sample);
        }
        m_delay += m_drift;
        if (m_fadeLeft > 0) {
            m_fadingDelay += m_drift;
            --m_fadeLeft;
        }
    }
}

void PitchShifter::Pass(Input planes, size_t frames) {
    for (size_t i = 0; i < frames; ++i)
        Remember(planes, i);
    m_fadeLeft = 0;
    m_delay = kNearestDelay;
}

void PitchShifter::Remember(Input planes, size_t frame) {
    double sum = 0;
    for (size_t c = 0; c < planes.size(); ++c) {
        m_lines[c].Write(planes[c][frame]);
        sum += double(planes[c][frame]);
    }
    m_sum.Write(sum);
}

void PitchShifter::SpliceIfDue() {
    // A tap that nears the present must leave early enough to last through the cross-fade.
    const bool tooNear = m_drift < 0 && m_delay + m_drift * double(m_fade) < kNearestDelay;
    // The excess over the longest jump guarantees that jumping forward still leaves more than the
    // nearest delay, and that the subtraction in BestJump cannot wrap below zero.
    const bool tooFar = m_drift > 0 && m_delay > kNearestDelay + double(m_longestJump);
    if (!tooNear && !tooFar)
        return;

    // A delay of 0 would read the slot that is written next, which holds the oldest sample.
    m_delay = std::max(m_delay, 1.0);
    m_fadingDelay = m_delay;
    m_fadeLeft = m_fade;
    const auto jump = double(BestJump(tooNear));
    m_delay += tooNear ? jump : -jump;
}

// Slides one fade length of the past along the sound at the current point and returns the jump
// with the highest correlation, scaled by the candidate's energy so that loud passages do not win
// by level alone.
size_t PitchShifter::BestJump(bool intoThePast) const {
    const auto from = SaturatingCast<size_t>(m_delay);
    size_t best = m_shortestJump;
    double bestLikeness = 0;
    for (size_t jump = m_shortestJump; jump <= m_longestJump; ++jump) {
        const size_t to = intoThePast ? from + jump : from - jump;
        double product = 0;
        double energy = 0;
        for (size_t i = 0; i < m_fade; i += m_stride) {
            const double candidate = m_sum.Read(to + i);
            product += candidate * m_sum.Read(from + i);
            energy += candidate * candidate;
        }
        // Multiplying instead of dividing avoids 0 / 0 in silence: 0 > 0 is false and the shortest
        // jump stands. On a tie the shorter jump stays.
        if (product > bestLikeness * std::sqrt(energy)) {
            bestLikeness = product / std::sqrt(energy);
            best = jump;
        }
    }
    return best;
}

}  // namespace brevasco::dsp
