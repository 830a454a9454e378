/*
 * Turns audio into one level per hop of about 5 ms, then looks for the beat period at which sharp
 * rises of that level repeat. Add may be called with blocks of any size, since an unfinished hop
 * is carried over. Tempo changes nothing, so it can be asked midway; it scores each whole tempo by
 * correlating the onsets with themselves.
 */
#include "components/transition/TempoDetector.h"
#include "core/Numeric.h"

#include <numeric>

namespace brevasco {
namespace {

constexpr uint32_t kHopsPerSecond = 200;
constexpr int kSlowestBpm = 60;
constexpr int kFastestBpm = 180;
constexpr double kSecondsPerMinute = 60;

// An onset exceeds all of the last 40 ms by a tenth, which the ripple of a steady low tone never does.
constexpr size_t kMemoryHops = 8;
constexpr double kLeastRise = 1.1;
constexpr std::array<double, 7> kOnsetShape{1, 2, 3, 4, 3, 2, 1};  // forgives beats 15 ms off the grid

constexpr int kBeatsCompared = 4;
constexpr double kLeastLikeness = 0.15;
constexpr double kFastPreference = 0.15;  // every beat also repeats at half its tempo

std::vector<double> Onsets(std::span<const double> levels) {
    // The extra room takes the shape of an onset in the last hop. It also keeps the size above
    // zero, so the mean below is defined without any levels.
    std::vector<double> onsets(levels.size() + kOnsetShape.size());
    for (size_t hop = kMemoryHops; hop < levels.size(); ++hop) {
        const double rise = levels[hop] - kLeastRise * std::ranges::max(levels.subspan(hop - kMemoryHops, kMemoryHops));
        for (size_t i = 0; i < kOnsetShape.size() && rise > 0; ++i)
            onsets[hop + i] += rise * kOnsetShape[i];
    }
    const double mean = std::accumulate(onsets.begin(), onsets.end(), 0.0) / double(onsets.size());
    for (double& onset : onsets)
        onset -= mean;
    // With the mean gone, evenly spread onsets no longer correlate at every lag.
    return onsets;
}

double Correlation(std::span<const double> signal, size_t lag) {
    const auto later = signal.subspan(lag);
    return std::inner_product(later.begin(), later.end(), signal.begin(), 0.0);
}

/// The mean correlation over the first few multiples of `period` that the signal holds twice.
double Repetition(std::span<const double> onsets, double period) {
    double sum = 0;
    int beats = 0;
    // Keeps every lag below half the signal, so whole + 1 is still a valid start for Correlation.
    // At 200 hops per second, 120 bpm has a period of 100 hops, and all four multiples need more
    // than 800 onsets.
    while (beats < kBeatsCompared && 2 * (beats + 1) * period < double(onsets.size())) {
        const double lag = ++beats * period;
        const auto whole = SaturatingCast<size_t>(lag);
        // A period is rarely a whole number of hops: at 90 bpm it is 133.33, so the value lies a
        // third of the way from lag 133 to lag 134.
        sum += std::lerp(Correlation(onsets, whole), Correlation(onsets, whole + 1), lag - double(whole));
    }
    return beats > 0 ? sum / beats : 0;
}

}  // namespace

TempoDetector::TempoDetector(uint32_t rate)
    : m_hopFrames(std::max(rate / kHopsPerSecond, 1u)), m_hopsPerSecond(rate / double(m_hopFrames)) {}

void TempoDetector::Add(dsp::Input planes, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        for (const float* plane : planes)
            m_energy += dsp::Settle(double(plane[i]) * double(plane[i]));
        if (++m_frames == m_hopFrames) {
            m_levels.push_back(std::sqrt(m_energy / double(m_hopFrames)));
            m_energy = 0;
            m_frames = 0;
        }
    }
}

int TempoDetector::Tempo() const {
    const std::vector<double> onsets = Onsets(m_levels);
    const double least = kLeastLikeness * Correlation(onsets, 0);
    int best = 0;
    double bestScore = 0;
    for (int bpm = kSlowestBpm; bpm <= kFastestBpm; ++bpm) {
        const double repetition = Repetition(onsets, m_hopsPerSecond * kSecondsPerMinute / bpm);
        const double score = repetition * std::pow(bpm, kFastPreference);
        // The threshold tests the plain repetition, while the score favours faster tempos: 120
        // gets about 1.11 times the weight of 60. Silence gives 0 for both sides of the first test
        // and so no beat.
        if (repetition > least && score > bestScore) {
            best = bpm;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace brevasco
