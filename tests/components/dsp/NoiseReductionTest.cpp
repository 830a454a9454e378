// The three de-noisers, trained as their callers train them, on speech in steady noise.
#include "components/dsp/Effect.h"
#include "core/AudioFormat.h"
#include "tests/components/dsp/EffectRig.h"
#include "tests/components/support/Speech.h"

#include <cstring>

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
// 4410 frames, the block in which material is fed, both in training and in the in-place runs.
constexpr size_t kTenth = kRate / 10;

// The spans hold for both signals, since noise is added without moving a frame.
struct NoisySpeech {
    Samples clean, noisy;
    std::vector<WordSpan> words;
};

NoisySpeech MakeNoisySpeech() {
    NoisySpeech speech;
    std::vector<Samples> words;
    for (const char* word : {"seven", "dogs", "ran", "home"})
        words.push_back(SpokenWord(word, kRate));
    // Three gaps for four words, 0.5 s, 0.6 s and 0.5 s long, which give Pauses something to
    // measure.
    speech.clean = Phrase(words, {kRate / 2, kRate * 6 / 10, kRate / 2}, kRate, &speech.words);
    speech.noisy = speech.clean;
    const Samples noise = WhiteNoise(speech.clean.size(), 7, 0.02f);
    std::ranges::transform(speech.noisy, noise, speech.noisy.begin(), std::plus{});
    return speech;
}

/// The frames between the words, a little away from them.
Samples Pauses(const Samples& samples, const std::vector<WordSpan>& words) {
    Samples pauses;
    const size_t margin = kRate / 10;
    size_t from = margin;
    for (const WordSpan& word : words) {
        // Skips a gap too short to leave anything between its margins, which would put the end of
        // the range before its start. For a word ending at frame 30,000 and the next starting at
        // 52,050, frames 34,410 to 47,640 are taken, 0.3 s of a 0.5 s gap. What follows the last
        // word is not used.
        if (word.first > from + margin)
            pauses.insert(pauses.end(), samples.begin() + from, samples.begin() + word.first - margin);
        from = word.first + word.length + margin;
    }
    return pauses;
}

Samples Words(const Samples& samples, const std::vector<WordSpan>& words) {
    Samples spoken;
    for (const WordSpan& word : words)
        spoken.insert(spoken.end(), samples.begin() + word.first, samples.begin() + word.first + word.length);
    return spoken;
}

/// Feeds `in` in tenths of a second with the last-block flag on the last one, as a training pass does.
void Train(EffectRig& rig, const Samples& in, uint32_t lastBlock, size_t capacity) {
    for (size_t done = 0; done < in.size(); done += kTenth) {
        const size_t frames = std::min(kTenth, in.size() - done);
        // The flag goes up before the call, since it describes the block about to be fed.
        if (done + frames == in.size())
            rig.Set(lastBlock, 1);
        const Planes made = rig.Call({Samples(in.begin() + done, in.begin() + done + frames)}, capacity);
        // While training, a call gives back as many frames as it takes in, or as many as there is
        // room for. With a capacity of 0 the material is learned and nothing comes out.
        EXPECT_EQ(made[0].size(), std::min(capacity, frames));
    }
    // Lowered again so that the blocks of a later run are not taken for the end of a training
    // pass.
    rig.Set(lastBlock, 0);
    rig->Reset();
}

struct Case {
    const char* name;
    uint32_t id;
    // Leaves the given rig ready to reduce noise, whichever way it learned.
    std::function<void(EffectRig&, const NoisySpeech&)> train;
};

TEST(Denoisers, LowerSteadyNoiseInThePausesAndKeepTheSpeech) {
    const NoisySpeech speech = MakeNoisySpeech();
    const Case cases[] = {
        {"from a sample of noise, as command 121 trains", DSP_ID_DENOISE,
         [](EffectRig& rig, const NoisySpeech&) {
             // The parameter numbers differ between the effects. This one has its training switch
             // at 1 and its last-block flag at 9, while the other two have the flag at 0.
             rig.Set(1, 1).Set(9, 0);
             Train(rig, WhiteNoise(2 * kRate, 99, 0.02f), 9, kTenth);
             EXPECT_EQ(rig.Get(1), 0) << "Reset ends the training";
         }},
        {"from the material, as command 81 trains", DSP_ID_AUTO_DENOISE,
         [](EffectRig& rig, const NoisySpeech& speech) {
             rig.Set(1, 1).Set(0, 0);
             Train(rig, speech.noisy, 0, kTenth);
         }},
        {"by a frame count with no room, as command 82 trains, then through its profile", DSP_ID_EFFECT_PROFILE,
         [](EffectRig& rig, const NoisySpeech& speech) {
             // The training runs on a separate instance, and the rig under test receives nothing
             // but the profile. Any reduction it then shows has to come from those bytes.
             EffectRig trainer(DSP_ID_EFFECT_PROFILE, 1, kRate);
             // Parameter 5 takes the number of frames to learn from, and is back at 0 once the
             // training is over.
             trainer.Set(5, double(speech.noisy.size())).Set(0, 0);
             Train(trainer, speech.noisy, 0, 0);
             EXPECT_EQ(trainer.Get(5), 0);
             // The size has to be asked for first, since the data parameter fills a buffer of that
             // many bytes.
             const auto size = static_cast<size_t>(trainer.Get(8));
             EXPECT_EQ(trainer.Info(8).ATTRID, DSP_PARAM_PROFILE_SIZE);
             EXPECT_EQ(trainer.Info(9).ATTRID, DSP_PARAM_PROFILE_DATA);
             std::vector<char> profile(size);
             ASSERT_EQ(trainer->GetParamValue(9, profile.data()), S_OK);
             ASSERT_EQ(rig->SetParamValue(9, profile.data()), S_OK);
         }},
    };
    // In place, as in a chain, every block comes back whole.
    for (const bool inPlace : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (inPlace ? ", in place" : ""));
            EffectRig rig(c.id, 1, kRate);
            // Set before the training, so that training and reduction both run in this mode.
            if (inPlace)
                dsp::GiveFramesInPlace(*rig.operator->());
            c.train(rig, speech);
            // In place, each block has to come back at full length, so feeding the material alone
            // is enough. Otherwise the last frames wait inside the effect, and RunToEnd fetches
            // them with silence.
            const Samples out =
                inPlace ? rig.Run({speech.noisy}, {kTenth})[0] : rig.RunToEnd({speech.noisy}, speech.noisy.size())[0];
            ASSERT_EQ(out.size(), speech.noisy.size());
            const double pausesIn = RmsOf(Pauses(speech.noisy, speech.words));
            const double pausesOut = RmsOf(Pauses(out, speech.words));
            // The noise in the pauses has to fall below about a third of its level, 0.316.
            EXPECT_LT(Decibels(pausesOut / pausesIn), -10);
            const double wordsIn = RmsOf(Words(speech.noisy, speech.words));
            const double wordsOut = RmsOf(Words(out, speech.words));
            // Within 2 dB either way, a factor of about 0.79 to 1.26. This catches an effect that
            // quiets the pauses by turning everything down.
            EXPECT_NEAR(Decibels(wordsOut / wordsIn), 0, 2);
        }
    }
}

TEST(Denoisers, GiveInputFrameZeroFirstAndTheRestForSilence) {
    // The second number is the index of the reduction amount, which sits at 2 in one effect and at
    // 4 in the other two.
    for (auto [id, reduction] :
         {std::pair{DSP_ID_DENOISE, 2u}, {DSP_ID_AUTO_DENOISE, 4u}, {DSP_ID_EFFECT_PROFILE, 4u}}) {
        SCOPED_TRACE(id);
        const Planes in{Sine(kRate, 440, kRate, 0.5), WhiteNoise(kRate, 5, 0.3f)};
        EffectRig rig(id, 2, kRate);
        rig.Set(reduction, 0);
        EXPECT_LT(rig.Run(in)[0].size(), in[0].size()) << "the end of the last frames waits";
        // Drops the frames still waiting, so that the second run starts at input frame 0 again.
        rig->Reset();
        // With nothing to take off, the frames add up to the input again, in place.
        const Planes out = rig.RunToEnd(in, kRate);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_LT(LargestDifference(out[c], in[c]), 1e-5) << c;
    }
}

TEST(Denoisers, KeepWhatTheyLearnedUntilAFlaggedBlockReplacesIt) {
    for (uint32_t id : {DSP_ID_AUTO_DENOISE, DSP_ID_EFFECT_PROFILE}) {
        SCOPED_TRACE(id);
        EffectRig rig(id, 2, kRate);
        // The curve and its length have swapped places in the two effects: curve 3 and length 2 in
        // the one, curve 2 and length 3 in the other.
        const uint32_t curve = id == DSP_ID_AUTO_DENOISE ? 3 : 2;
        const auto readCurve = [&] {
            std::vector<float> levels(static_cast<size_t>(rig.Get(id == DSP_ID_AUTO_DENOISE ? 2 : 3)));
            EXPECT_EQ(rig->GetParamValue(curve, levels.data()), S_OK);
            return levels;
        };
        // Before any training all 16 bands stand at -70, the value that the later checks compare
        // with.
        EXPECT_EQ(readCurve(), std::vector<float>(16, -70.0f));

        // A pass that is cancelled before its last block changes nothing.
        rig.Set(1, 1);
        rig.Run({WhiteNoise(kRate, 1, 0.1f), WhiteNoise(kRate, 2, 0.1f)});
        rig->Reset();
        EXPECT_EQ(rig.Get(1), 0);
        EXPECT_EQ(readCurve(), std::vector<float>(16, -70.0f));

        rig.Set(1, 1);
        rig.Run({WhiteNoise(kRate, 1, 0.1f), WhiteNoise(kRate, 2, 0.1f)});
        // The same second again, now followed by a flagged tenth, which makes the pass count.
        rig.Set(0, 1);
        rig.Run({WhiteNoise(kTenth, 3, 0.1f), WhiteNoise(kTenth, 4, 0.1f)});
        rig->Reset();
        const std::vector<float> learned = readCurve();
        // The untrained level is -70, so anything above -60 in all 16 bands shows that the curve
        // was replaced.
        for (float level : learned)
            EXPECT_GT(level, -60.0f);
        EXPECT_GT(learned[15], learned[0]) << "white noise has more power in the wider bands";
        rig.Set(0, 0);
        // A new rate and a new input type must not cost the learned curve.
        rig->SetInputType(MakeFloatFormat(2, 8000).Format);
        EXPECT_EQ(readCurve(), learned);
    }
}

TEST(Denoisers, GiveTheLevelsOfEachChannel) {
    EffectRig rig(DSP_ID_DENOISE, 2, kRate);
    EXPECT_EQ(rig.Get(11), 16);
    rig.Set(1, 1);
    // The channels differ by a factor of 20, so levels mixed or swapped between them would show.
    rig.Run({WhiteNoise(kRate, 1, 0.01f), WhiteNoise(kRate, 2, 0.2f)});
    rig.Set(9, 1);
    rig.Run({WhiteNoise(kTenth, 3, 0.01f), WhiteNoise(kTenth, 4, 0.2f)});
    rig->Reset();
    std::vector<float> left(16), right(16);
    // This parameter takes an array of pointers, one per channel, each to room for the 16 levels
    // reported by parameter 11.
    float* planes[] = {left.data(), right.data()};
    ASSERT_EQ(rig->GetParamValue(10, planes), S_OK);
    for (size_t band = 0; band < 16; ++band)
        EXPECT_NEAR(right[band] - left[band], Decibels(0.2 / 0.01), 1.5) << band;
}

TEST(Denoisers, AProfileServesAFreshInstanceAtAnotherRate) {
    EffectRig trainer(DSP_ID_EFFECT_PROFILE, 1, kRate);
    const Samples noise = WhiteNoise(2 * kRate, 11, 0.02f);
    trainer.Set(5, double(noise.size()));
    Train(trainer, noise, 0, kTenth);
    std::vector<char> profile(static_cast<size_t>(trainer.Get(8)));
    ASSERT_EQ(trainer->GetParamValue(9, profile.data()), S_OK);

    // White noise with the same power per hertz at 48 kHz.
    EffectRig rig(DSP_ID_EFFECT_PROFILE, 2, 48'000);
    // White noise spreads its power up to half the rate, so the wider band needs more in total.
    // The root of 48,000 / 44,100 is 1.043, which makes the amplitude about 0.0209.
    const float amplitude = 0.02f * std::sqrt(48'000.0f / float(kRate));
    const Planes in{WhiteNoise(96'000, 12, amplitude), WhiteNoise(96'000, 13, amplitude)};
    // The same instance without a profile leaves the level as it was, so the drop measured below
    // is due to the profile alone.
    const Planes untrained = rig.RunToEnd(in, 96'000);
    EXPECT_NEAR(Decibels(RmsOf(SecondHalf(untrained[0])) / RmsOf(SecondHalf(in[0]))), 0, 0.5);
    ASSERT_EQ(rig->SetParamValue(9, profile.data()), S_OK);
    // Clears what the untrained run left in the effect. The profile set just before has to outlast
    // it.
    rig->Reset();
    const Planes out = rig.RunToEnd(in, 96'000);
    for (size_t c = 0; c < 2; ++c)
        EXPECT_LT(Decibels(RmsOf(SecondHalf(out[c])) / RmsOf(SecondHalf(in[c]))), -10) << c;
}

TEST(Denoisers, RefuseABadProfile) {
    EffectRig rig(DSP_ID_EFFECT_PROFILE);
    std::vector<char> profile(static_cast<size_t>(rig.Get(8)));
    ASSERT_EQ(rig->GetParamValue(9, profile.data()), S_OK);
    std::vector<char> wrongTag = profile;
    // One flipped bit in the first byte is enough for a refusal.
    wrongTag[0] ^= 1;
    EXPECT_EQ(rig->SetParamValue(9, wrongTag.data()), E_INVALIDARG);
    std::vector<char> notFinite = profile;
    const float nan = NAN;
    // Overwrites the last four bytes, so the check for finite values has to reach the very end of
    // the profile.
    std::memcpy(notFinite.data() + notFinite.size() - sizeof nan, &nan, sizeof nan);
    EXPECT_EQ(rig->SetParamValue(9, notFinite.data()), E_INVALIDARG);
    // Neither refused profile may leave a trace, not even in part: what is read back has to match
    // the first reading byte for byte.
    std::vector<char> after(profile.size());
    ASSERT_EQ(rig->GetParamValue(9, after.data()), S_OK);
    EXPECT_EQ(after, profile);
    wchar_t folder[260];
    // Filled beforehand, so a terminator at the start can only have been written by the call.
    std::fill(std::begin(folder), std::end(folder), L'x');
    ASSERT_EQ(rig->GetParamValue(7, folder), S_OK);
    EXPECT_EQ(folder[0], L'\0');
}

}  // namespace
}  // namespace brevasco::test
