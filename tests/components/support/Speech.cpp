/*
 * Makes test speech with outside tools, lays the words out as a phrase and measures how far a word
 * has shifted in processed audio. The start that Phrase records for a word can serve as the
 * expected frame for WordOffset. That search compares level curves rather than samples, so its
 * result has a resolution of 5 ms.
 */
#include "tests/components/support/Speech.h"

#include "tests/support/TestFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace brevasco::test {

Samples SpokenWord(const std::string& word, unsigned rate, float peak) {
    const std::string raw = word + ".raw";
    // `silence` trims from the front, so the audio is reversed, trimmed again and turned back to
    // lose the silence at both ends.
    RunTool("espeak-ng -s 150 -w " + word + ".wav '" + word + "' && sox " + word + ".wav -t f32 -r " +
            std::to_string(rate) + " -c 1 " + raw + " silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse");
    Samples samples = ReadFloats(TestPathW(raw));
    float largest = 0;
    for (float sample : samples)
        largest = std::max(largest, std::abs(sample));
    for (float& sample : samples)
        sample *= peak / largest;
    return samples;
}

Samples Phrase(const std::vector<Samples>& words, const std::vector<size_t>& pauses, size_t edge,
               std::vector<WordSpan>* spans) {
    Samples phrase(edge);
    for (size_t i = 0; i < words.size(); ++i) {
        // `pauses` needs an entry for each gap between words; at() throws if one is missing.
        if (i > 0)
            phrase.resize(phrase.size() + pauses.at(i - 1));
        if (spans)
            spans->push_back({phrase.size(), words[i].size()});
        phrase.insert(phrase.end(), words[i].begin(), words[i].end());
    }
    phrase.resize(phrase.size() + edge);
    return phrase;
}

namespace {

/// The level of every 5 ms.
std::vector<double> Envelope(const Samples& samples, unsigned rate) {
    // The rate must be at least 200, or the step would be 0 and the loop below would not end.
    const size_t step = rate / 200;
    std::vector<double> levels;
    for (size_t i = 0; i + step <= samples.size(); i += step) {
        double sum = 0;
        for (size_t k = i; k < i + step; ++k)
            sum += double(samples[k]) * double(samples[k]);
        levels.push_back(std::sqrt(sum / double(step)));
    }
    return levels;
}

}  // namespace

double WordOffset(const Samples& out, const Samples& word, size_t expected, unsigned rate) {
    const std::vector<double> whole = Envelope(out, rate), shape = Envelope(word, rate);
    const auto at = static_cast<int64_t>(expected / (rate / 200));
    double best = -HUGE_VAL;
    int64_t bestLag = 0;
    for (int64_t lag = -80; lag <= 80; ++lag) {
        // The tiny start value keeps the division defined where `out` is silent. Dividing by the
        // root of the energy stops a loud passage from winning over a better fit.
        double product = 0, energy = 1e-12;
        for (size_t k = 0; k < shape.size(); ++k) {
            const int64_t i = at + lag + int64_t(k);
            const double level = i >= 0 && i < int64_t(whole.size()) ? whole[size_t(i)] : 0;
            product += level * shape[k];
            energy += level * level;
        }
        if (const double likeness = product / std::sqrt(energy); likeness > best)
            best = likeness, bestLag = lag;
    }
    return double(bestLag) / 200;
}

}  // namespace brevasco::test
