#include "tests/components/support/Speech.h"

#include "tests/support/TestFolder.h"

#include <algorithm>
#include <cmath>

namespace brevasco::test {

Samples SpokenWord(const std::string& word, unsigned rate, float peak) {
    const std::string raw = word + ".raw";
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
        if (i > 0)
            phrase.resize(phrase.size() + pauses.at(i - 1));
        if (spans)
            spans->push_back({phrase.size(), words[i].size()});
        phrase.insert(phrase.end(), words[i].begin(), words[i].end());
    }
    phrase.resize(phrase.size() + edge);
    return phrase;
}

}  // namespace brevasco::test
