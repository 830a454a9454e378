/// Spoken words from espeak-ng, resampled by sox, for measurements on real speech.
#pragma once

#include "tests/support/Signals.h"

#include <string>

namespace brevasco::test {

/// One word at `rate`, mono, without the silence around it, and with a peak of `peak`.
Samples SpokenWord(const std::string& word, unsigned rate, float peak = 0.5f);

/// Where a word of a phrase lies, in frames.
struct WordSpan {
    size_t first;
    size_t length;
};

/// Words with the given pauses between them (in frames), and a pause of `edge` frames before and after.
Samples Phrase(const std::vector<Samples>& words, const std::vector<size_t>& pauses, size_t edge,
               std::vector<WordSpan>* spans = nullptr);

/// How far from frame `expected` the word's own level curve (its level every 5 ms) fits `out` best, in seconds,
/// searched over +-400 ms.
double WordOffset(const Samples& out, const Samples& word, size_t expected, unsigned rate);

}  // namespace brevasco::test
