/*
 * Feeds synthetic signals through the effects that change length, pitch or order, and through the
 * generators, then measures what comes out. Stretched output is judged by length, frequency and
 * position in time, since its samples cannot be predicted, while neutral settings must copy the
 * input exactly. Some tests keep one rig over several runs on purpose, so that state carried from
 * call to call is part of what they check.
 */
#include "tests/components/dsp/EffectRig.h"

namespace brevasco::test {
namespace {

TEST(TimeStretch, ChangesTheLengthAndKeepsOrMovesThePitch) {
    struct Case {
        uint32_t channels, rate;
        double speed;
        bool keepPitch;
    };
    const Case cases[] = {{2, 44'100, 2, true},  {1, 44'100, 0.5, true}, {6, 16'000, 1.25, true},
                          {1, 200'000, 2, true}, {2, 44'100, 2, false},  {6, 16'000, 0.5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at " << c.speed << ", " << c.keepPitch);
        Samples in = Sine(c.rate, 440, c.rate);
        // Half a second of silence follows the tone and pushes its end out of the effect, so the
        // tone's length can be measured without a flush.
        in.resize(c.rate * 3 / 2);
        Planes planes(c.channels, Samples(in.size()));
        planes.back() = in;
        const Planes all =
            EffectRig(DSP_ID_TIMESTRETCH, c.channels, c.rate).Set(0, c.speed).Set(1, c.keepPitch).Run(planes);
        const Samples& out = all.back();

        const auto loud = [](float sample) { return std::abs(sample) > 0.25f; };
        // Counts up to and including the last loud sample, because the distance from a reverse
        // iterator to rend() is its index plus one.
        const size_t length = out.rend() - std::find_if(out.rbegin(), out.rend(), loud);
        EXPECT_LT(std::ranges::find_if(out, loud) - out.begin(), c.rate / 1000) << "it starts late";
        EXPECT_NEAR(double(length) / c.rate, 1 / c.speed, 0.06);
        EXPECT_NEAR(FrequencyOf(std::span(out).subspan(length / 10, length * 8 / 10), c.rate),
                    c.keepPitch ? 440 : 440 * c.speed, 2);
        // The tone is in the last channel alone, so the first must stay silent. With one channel,
        // front and back are the same.
        if (c.channels > 1) {
            EXPECT_EQ(PeakOf(all.front()), 0);
        }
    }
}

TEST(TimeStretch, PlacesWhatItStretchesAtTheInputTimeOverTheRatio) {
    constexpr uint32_t kRate = 44'100;
    // A burst of noise, 0.1 s long, that swells and fades 0.7 s in.
    Samples in(kRate * 2);
    const Samples noise = WhiteNoise(kRate / 10);
    for (size_t i = 0; i < noise.size(); ++i)
        in[kRate * 7 / 10 + i] = noise[i] * float(std::pow(std::sin(std::numbers::pi * double(i) / 4410), 2));
    // The mean position weighted by energy. The burst is centred near 0.75 s, frame 33,075, so at
    // speed 2 it should lie near 16,538, give or take 6 ms or 264 frames.
    const auto centre = [](const Samples& samples) {
        double moment = 0, energy = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            moment += double(i) * samples[i] * samples[i];
            energy += double(samples[i]) * samples[i];
        }
        return moment / energy;
    };
    for (double speed : {0.25, 0.5, 0.9, 1.1, 2.0, 4.0}) {
        EffectRig rig(DSP_ID_TIMESTRETCH, 1, kRate);
        rig.Set(0, speed);
        const Samples out = rig.RunToEnd({in}, static_cast<size_t>(double(in.size()) / speed + 0.5))[0];
        EXPECT_NEAR(centre(out), centre(in) / speed, kRate * 0.006) << speed;
    }
}

TEST(TimeStretch, HoldsBackLessThanAQuarterSecond) {
    constexpr size_t kRate = 22'050, kCall = 441;
    for (double speed : {0.25, 0.9, 1.1, 4.0}) {
        for (bool keepPitch : {true, false}) {
            EffectRig rig(DSP_ID_TIMESTRETCH, 1, kRate);
            rig.Set(0, speed).Set(1, keepPitch);
            size_t made = 0;
            for (size_t fed = kCall; fed < 2 * kRate; fed += kCall) {
                made += rig.Call({WhiteNoise(kCall, fed)}, kRate)[0].size();
                // made * speed is the input time already covered by output. It must stay within
                // 5,512 frames of what was fed after every single call, not just at the end. `fed`
                // also seeds the noise, so the pieces differ.
                ASSERT_NEAR(made * speed, fed, kRate / 4) << speed << ", " << keepPitch;
            }
        }
    }
}

TEST(TimeStretch, CopiesAtNormalSpeedAndFollowsAChangeWhileRunning) {
    EffectRig rig(DSP_ID_TIMESTRETCH, 1, 16'000);
    const Samples in = WhiteNoise(32'000);
    EXPECT_TRUE(rig.RunMono(in) == in);
    // The rig goes on without a Reset, so frames held across the change of speed shift the count,
    // hence the wide tolerances.
    EXPECT_NEAR(rig.Set(0, 2).RunMono(in).size(), 16'000, 2000);
    EXPECT_NEAR(rig.Set(0, 0.5).RunMono(in).size(), 64'000, 4000);
}

TEST(PitchShift, MovesThePitchAtAnEvenLevel) {
    const Samples in = Sine(48'000, 220, 48'000);
    EXPECT_TRUE(EffectRig(DSP_ID_PITCH_SHIFT).RunMono(in) == in);
    for (double semitones : {-12.0, -1.0, 0.5, 7.0, 12.0}) {
        const Samples out = EffectRig(DSP_ID_PITCH_SHIFT).Set(0, semitones).RunMono(in);
        const double hz = 220 * std::exp2(semitones / 12);
        EXPECT_NEAR(FrequencyOf(SecondHalf(out), 48'000), hz, 0.5) << semitones;
        EXPECT_NEAR(AmplitudeAt(SecondHalf(out), hz, 48'000), 0.5, 0.02) << semitones;
    }
}

TEST(Reverse, TurnsEachCallAround) {
    // The reversal stays within a call: blocks of three turn 1 2 3 | 4 5 into 3 2 1 | 5 4.
    EXPECT_EQ(EffectRig(DSP_ID_REVERSE, 2).Run({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 0}}, {3}),
              (Planes{{3, 2, 1, 5, 4}, {8, 7, 6, 0, 9}}));
}

TEST(Generators, GiveATenthOfASecondUpToTheirLengthAndStartAgain) {
    for (uint32_t id : {DSP_ID_SILENCE, DSP_ID_TONE}) {
        EffectRig rig(id, 2, 11'025);
        const Samples expected = Sine(2500, 440, 11'025, id == DSP_ID_TONE ? 0.5 : 0);
        // The ramp fed in must leave no trace, since the generator overwrites it.
        EXPECT_LT(LargestDifference(rig.Run(Planes(2, Ramp(2500)), {700})[1], expected), 1e-6);
        // Without input the effect chooses the size itself: a tenth of 11,025 is 1,102.5, rounded
        // up to 1,103, although there is room for 2,000.
        EXPECT_EQ(rig.Call(Planes(2), 2000)[0].size(), 1103u);

        rig.Set(0, 2500);
        // 1,103 + 1,103 + 294 makes the 2,500 frames set. The call after the short one starts
        // again at frame 0.
        for (auto [first, frames] : {std::pair{0, 1103}, {1103, 1103}, {2206, 294}, {0, 1103}})
            EXPECT_LT(LargestDifference(rig.Call(Planes(2), 2000)[1], std::span(expected).subspan(first, frames)),
                      1e-6);
    }
}

}  // namespace
}  // namespace brevasco::test
