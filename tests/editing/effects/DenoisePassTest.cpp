// The de-noisers of the wave editor: trained by a pass over a range, then applied to the waveform (command 22).
#include <brevasco/commands/EffectCommands.h>

#include <cmath>
#include <random>

#include "tests/components/support/Speech.h"
#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
// At 44,100 Hz this is 4,410 samples, cut from both ends of a pause before its level is measured.
constexpr size_t kMargin = kRate / 10;  // the de-noiser's gains settle within this of a word's edges

/// Four spoken words with steady noise under them, a little different in each of two channels.
struct NoisySpeech {
    std::vector<Samples> channels;
    std::vector<WordSpan> words;
};

// Built once and kept for the whole run, so the file that is imported, the word positions and the
// expected samples all come from the same data. The fixed seeds give each channel its own noise
// over identical speech.
const NoisySpeech& Material() {
    static const NoisySpeech material = [] {
        NoisySpeech made;
        std::vector<Samples> words;
        for (const char* word : {"seven", "dogs", "ran", "home"})
            words.push_back(SpokenWord(word, kRate));
        const Samples clean = Phrase(words, {kRate / 2, kRate * 6 / 10, kRate / 2}, kRate, &made.words);
        for (unsigned seed : {7u, 8u}) {
            std::mt19937 generator(seed);
            // Uniform noise of ±0.02 has an RMS of 0.02 / √3, about 0.0115 or -38.8 dB, far enough
            // above silence for a drop of 10 dB to be measurable.
            std::uniform_real_distribution<float> noise(-0.02f, 0.02f);
            Samples channel = clean;
            for (float& sample : channel)
                sample += noise(generator);
            made.channels.push_back(std::move(channel));
        }
        return made;
    }();
    return material;
}

std::wstring WriteMaterial() {
    const NoisySpeech& material = Material();
    std::vector<float> interleaved;
    for (size_t i = 0; i < material.channels[0].size(); ++i)
        for (const Samples& channel : material.channels)
            interleaved.push_back(channel[i]);
    const std::wstring path = TestPathW("speech.wav");
    // Samples are written as 32-bit floats, so nothing is rounded and the test can compare the
    // imported channels with Material() for exact equality.
    WriteWav(path, 3, 2, kRate, 32, interleaved.data(), static_cast<uint32_t>(interleaved.size() * sizeof(float)));
    return path;
}

// Ten times the logarithm of the mean square equals twenty times that of the RMS. The divisor is
// at least 1, so an empty input does not divide by zero, and the 1e-30 keeps the logarithm finite:
// pure silence gives -300 dB.
double RmsDb(const Samples& samples) {
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    return 10 * std::log10(sum / double(std::max<size_t>(samples.size(), 1)) + 1e-30);
}

/// The pauses between the words, less the margins, and the words themselves.
std::pair<Samples, Samples> PausesAndSpeech(const Samples& channel) {
    Samples pauses, speech;
    // The word positions come from Material(), so the channel must have the same layout and
    // length. Each pause has to be longer than two margins, or the start of the copied range would
    // pass its end. What follows the last word is not collected.
    size_t from = kMargin;
    for (const WordSpan& word : Material().words) {
        pauses.insert(pauses.end(), channel.begin() + from, channel.begin() + word.first - kMargin);
        speech.insert(speech.end(), channel.begin() + word.first, channel.begin() + word.first + word.length);
        from = word.first + word.length + kMargin;
    }
    return {pauses, speech};
}

TEST(DenoisePass, EachTrainedDenoiserLowersTheNoiseInThePausesKeepsTheSpeechAndUndoesExactly) {
    struct Case {
        const char* name;
        uint32_t id;
        std::function<bool(EffectRun&, int64_t total)> train;
    };
    const Case cases[] = {
        {"from a sample of noise, command 121", DSP_ID_DENOISE,
         [](EffectRun& f, int64_t) {
             // The lead-in before the first word holds noise alone.
             DSPPassSettingsParam param{.bSettings = false,
                                        .llFirst = 0,
                                        .llLast = static_cast<int64_t>(Material().words.front().first - kMargin),
                                        .nValueA = 18,
                                        .nValueB = 50};
             return f.host.Send(BV_CMD_DSP_PASS_SETTINGS, param);
         }},
        {"from the material itself, command 81", DSP_ID_AUTO_DENOISE,
         [](EffectRun& f, int64_t total) {
             // Ranges include their last sample, hence total - 1.
             return f.Send(BV_CMD_DSP_PASS_PREPARED, SampleRange{0, total - 1});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRun f;
        ASSERT_NE(f.host.Import(WriteMaterial()), nullptr);
        const std::vector<Samples> before = f.Channels();
        ASSERT_EQ(before, Material().channels);
        const auto total = static_cast<int64_t>(before[0].size());
        f.Choose(c.id);
        ASSERT_TRUE(c.train(f, total));
        // The pass only trains the effect; the waveform must still be untouched here, or the
        // levels compared below would not be those of the apply alone.
        ASSERT_EQ(f.Channels(), before) << "a pass changes no sample";

        ApplyDSPParam apply;
        apply.llFirst = 0;
        apply.llLast = total - 1;
        apply.llEnd = total - 1;
        ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, apply));
        const std::vector<Samples> after = f.Channels();
        ASSERT_EQ(after.size(), before.size());
        for (size_t ch = 0; ch < after.size(); ++ch) {
            SCOPED_TRACE(testing::Message() << "channel " << ch);
            ASSERT_EQ(after[ch].size(), before[ch].size());
            const auto [pausesIn, speechIn] = PausesAndSpeech(before[ch]);
            const auto [pausesOut, speechOut] = PausesAndSpeech(after[ch]);
            // Each channel is judged against its own input. The pauses must lose at least 10 dB, a
            // tenth of the noise power or less, while the words may move by 2 dB either way, so an
            // effect that merely turns everything down fails.
            EXPECT_LE(RmsDb(pausesOut), RmsDb(pausesIn) - 10);
            EXPECT_NEAR(RmsDb(speechOut), RmsDb(speechIn), 2);
        }
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), before) << "undo gives every sample back";
    }
}

}  // namespace
}  // namespace brevasco::test
