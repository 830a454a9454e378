// The remix tailor, the pitch bender and pitch correction, measured.
#include "tests/components/dsp/EffectRig.h"

#include <brevasco/commands/EffectCommands.h>

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr size_t kTenth = kRate / 10;

// The resize gives an empty `all` its channels on the first call. Later pieces must have the same
// channel count, since a smaller one would drop channels gathered so far.
void Append(Planes& all, const Planes& more) {
    all.resize(more.size());
    for (size_t c = 0; c < more.size(); ++c)
        all[c].insert(all[c].end(), more[c].begin(), more[c].end());
}

/// Feeds `in` in tenths of a second, switching the ratio half-way, then flushes as the tailor stage does.
Planes Tailor(const Samples& in, double firstRatio, double secondRatio) {
    EffectRig rig(DSP_ID_REMIX_TAILOR, 2, kRate);
    rig.Set(2, firstRatio);
    Planes out;
    // One second makes ten pieces of 4,410 frames and the switch comes at frame 22,050, so five
    // pieces run at each ratio.
    for (size_t done = 0; done < in.size(); done += kTenth) {
        if (done >= in.size() / 2)
            rig.Set(2, secondRatio);
        const Samples piece(in.begin() + done, in.begin() + std::min(in.size(), done + kTenth));
        Append(out, rig.Call({piece, piece}, 16 * kTenth));
    }
    // Parameter 0 has to be set before the calls without input, which then draw out the rest. The
    // cap of 1000 calls ends the loop even if an empty block never comes.
    rig.Set(0, 1);
    for (int call = 0; call < 1000; ++call) {
        const Planes rest = rig.Call(Planes(2), 3 * kTenth);
        if (rest[0].empty())
            break;
        Append(out, rest);
    }
    EXPECT_EQ(rig.Call(Planes(2), 3 * kTenth)[0].size(), 0u) << "after the rest, nothing";
    return out;
}

TEST(RemixTailor, DeliversCeilOfInputOverRatioAtUnchangedPitch) {
    const Samples tone = Sine(kRate, 440, kRate);
    struct Case {
        double first, second;
        size_t total;
    };
    // For 2.0 then 0.5 the halves add up: 22,050 / 2 = 11,025 frames and 22,050 / 0.5 = 44,100.
    for (const Case& c : {Case{2.0, 2.0, 22'050}, Case{1.5, 1.5, 29'400}, Case{0.75, 0.75, 58'800},
                          Case{2.0, 0.5, 11'025 + 44'100}, Case{1.0, 1.0, 44'100}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        const Planes out = Tailor(tone, c.first, c.second);
        ASSERT_EQ(out[0].size(), c.total);
        EXPECT_EQ(out[0], out[1]);
        // Runs from 1/8 to 3/8 of the output. With 2.0 then 0.5 that is about frame 6,890 to
        // 20,671, so it spans the change of ratio near frame 11,025 and a jump in pitch there
        // would show.
        const std::span middle = std::span(out[0]).subspan(c.total / 8, c.total / 4);
        EXPECT_NEAR(FrequencyOf(middle, kRate), 440, 2);
    }
}

/// Runs one bend over `frames` frames of `in`, block by block, as the pitch-bender command does.
Planes Bend(const Samples& in, double start, double end, int64_t length, std::vector<size_t>* blockSizes = nullptr) {
    EffectRig rig(DSP_ID_PITCH_BENDER, 1, kRate);
    // `llFirst` is no offset into `in`: the tests expect the curve to begin with the first frame
    // fed, and the 1000 just has to be read back below.
    const PitchBenderParam bend{.dStartSemitones = start, .llFirst = 1000, .llLength = length, .dEndSemitones = end};
    EXPECT_EQ(rig->SetParamValue(0, &bend), S_OK);
    int64_t range[2] = {};
    EXPECT_EQ(rig->GetParamValue(1, range), S_OK);
    EXPECT_EQ(range[0], 1000);
    EXPECT_EQ(range[1], length);
    const DSPBlockInfo blocks = rig.Blocks();
    // The deepest bend used here, -12 semitones, makes two output frames of one input frame, so
    // this room is never filled.
    EXPECT_EQ(blocks.uOutputFrames, 3 * blocks.uInputFrames);
    Planes out;
    for (size_t done = 0; done < in.size(); done += blocks.uInputFrames) {
        const Samples piece(in.begin() + done, in.begin() + std::min<size_t>(in.size(), done + blocks.uInputFrames));
        const Planes made = rig.Call({piece}, blocks.uOutputFrames);
        if (blockSizes)
            blockSizes->push_back(made[0].size());
        Append(out, made);
    }
    return out;
}

/// The output length of an even glide from `start` to `end` semitones over `length` input frames.
double GlideLength(double start, double end, double length) {
    if (start == end)
        return length * std::exp2(-start / 12);
    return length * (std::exp2(-start / 12) - std::exp2(-end / 12)) / ((end - start) * std::numbers::ln2 / 12);
}

/// The pitch factor at output frame `t` of an even glide: output time is the integral of 1 / factor.
double FactorAt(double start, double end, double length, double t) {
    const double k = (end - start) * std::numbers::ln2 / 12 / length;
    return 1 / (std::exp2(-start / 12) - k * t);
}

TEST(PitchBender, FollowsItsCurve) {
    const Samples tone = Sine(kRate, 440, kRate);
    for (auto [start, end] : {std::pair{12.0, 12.0}, {-12.0, -12.0}, {0.0, 12.0}, {5.0, -7.0}}) {
        SCOPED_TRACE(testing::Message() << start << " to " << end);
        std::vector<size_t> blocks;
        const Samples out = Bend(tone, start, end, kRate, &blocks)[0];
        EXPECT_NEAR(double(out.size()), GlideLength(start, end, kRate), 2);
        for (size_t made : blocks)
            EXPECT_GE(made, 1u);
        const size_t window = kRate / 50;
        // The pitch moves within a window of 882 frames, so it is compared with the curve at the
        // window's centre. The first and last 20 ms of the output are left out.
        for (size_t first : {window, out.size() / 2, out.size() - 2 * window}) {
            const double hz = 440 * FactorAt(start, end, kRate, double(first + window / 2));
            EXPECT_NEAR(FrequencyOf(std::span(out).subspan(first, window), kRate), hz, hz * 0.01) << first;
        }
    }
}

TEST(PitchBender, CopiesWhatFollowsTheStretchAndRefusesAnEmptyOne) {
    Samples in = Sine(10'000, 440, kRate);
    const Samples after = Ramp(3000);
    in.insert(in.end(), after.begin(), after.end());
    // An octave up halves the 10,000 frames of tone to about 5,000. The ramp behind them must come
    // out bit for bit, which resampling would not give.
    const Samples out = Bend(in, 12, 12, 10'000)[0];
    ASSERT_GE(out.size(), after.size());
    EXPECT_EQ(Samples(out.end() - 3000, out.end()), after);
    EXPECT_NEAR(double(out.size() - 3000), 5000, 2);

    EffectRig rig(DSP_ID_PITCH_BENDER);
    const PitchBenderParam empty{.dStartSemitones = 3, .llFirst = 0, .llLength = 0, .dEndSemitones = 3};
    EXPECT_EQ(rig->SetParamValue(0, &empty), E_INVALIDARG);
    EXPECT_EQ(rig.RunMono(Ramp(5000)), Ramp(5000)) << "without a run it copies";
}

TEST(PitchCorrection, MovesThePitchToTheNearestSemitoneAndReportsIt) {
    const Samples tone = Sine(2 * kRate, 450, kRate);  // 0.39 semitones above 440 Hz
    EffectRig rig(DSP_ID_PITCH_CORRECTION, 1, kRate);
    EXPECT_EQ(rig.Get(1), 0) << "no run has ended yet";
    const Samples corrected = rig.RunMono(tone);
    ASSERT_EQ(corrected.size(), tone.size());
    EXPECT_NEAR(FrequencyOf(SecondHalf(corrected), kRate), 440, 1.5);
    EXPECT_EQ(rig.Get(1), 0) << "a run without the flag reports nothing";

    rig->Reset();
    rig.Set(0, 0.5).Set(3, 1);
    const Samples half = rig.RunMono(tone);
    // The factors of 12 cancel, which leaves half the way in semitones: sqrt(440 * 450), about 445
    // Hz. The value reported below is the pitch of the input, not the corrected one.
    EXPECT_NEAR(FrequencyOf(SecondHalf(half), kRate), 440 * std::exp2(0.5 * 12 * std::log2(450.0 / 440) / 12), 1.5);
    EXPECT_NEAR(rig.Get(1), 450, 2);

    rig->Reset();
    rig.Set(0, 0);
    EXPECT_EQ(rig.RunMono(tone), tone);
}

}  // namespace
}  // namespace brevasco::test
