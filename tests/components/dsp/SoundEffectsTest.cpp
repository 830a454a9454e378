// Measurements which show that each effect does what it is for.
#include "components/dsp/Effect.h"
#include "core/AudioFormat.h"
#include "tests/components/dsp/EffectRig.h"

#include <numbers>
#include <random>

namespace brevasco::test {
namespace {

using testing::ElementsAre;

constexpr size_t kRate = 48'000;

/// The samples that are not silent, by position.
std::map<size_t, float> Spikes(const Samples& samples) {
    std::map<size_t, float> spikes;
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 0)
            spikes[i] = samples[i];
    return spikes;
}

TEST(Equalizer, MovesEachBandByItsGain) {
    const Samples noise = WhiteNoise(1000);
    // With no band set, the output must equal the input bit for bit.
    EXPECT_EQ(EffectRig(DSP_ID_EQUALIZER).RunMono(noise), noise);
    const double bands[] = {100, 300, 1000, 3000, 10'000};
    for (uint32_t band = 0; band < 5; ++band) {
        for (double db : {-18.0, 12.0}) {
            EffectRig rig(DSP_ID_EQUALIZER);
            rig.Set(band + 1, db);
            EXPECT_NEAR(rig.GainAt(bands[band]), db, 0.05);
            // Looks two bands further on, wrapping round: for band 4 at 10 kHz, (4 + 2) % 5 = 1
            // picks 300 Hz. A neighbouring band is not measured.
            EXPECT_NEAR(rig.GainAt(bands[(band + 2) % 5]), 0, 0.5);
        }
    }
}

TEST(HumRemover, RemovesTheChosenHarmonicsOnly) {
    EffectRig rig(DSP_ID_DEHUM);
    // A base of 60 Hz with three harmonics covers 60, 120 and 180. Of the kept tones, 240 is the
    // next multiple, just past the count, and 90 lies between two harmonics.
    rig.Set(1, 60).Set(2, 3);
    for (double hum : {60, 120, 180})
        EXPECT_LT(rig.GainAt(hum), -50);
    for (double kept : {90, 240, 1000})
        EXPECT_NEAR(rig.GainAt(kept), 0, 0.1);
}

TEST(DeEsser, LowersOnlyLoudHighFrequencies) {
    EffectRig rig(DSP_ID_DEESSER);
    rig.Set(0, 4000).Set(1, -30);
    // One octave above, 24 dB over the threshold: down by the full 20 dB; 10 dB over: down to the threshold,
    // less what the frames miss of the sine's crests.
    EXPECT_NEAR(rig.GainAt(8000, std::pow(10, -6 / 20.0)), -20, 0.05);
    EXPECT_NEAR(rig.GainAt(8000, std::pow(10, -20 / 20.0)), -10, 0.6);
    // An amplitude of 0.02 is -34 dB, below the threshold of -30, so the band is left alone.
    EXPECT_NEAR(rig.GainAt(9000, 0.02), 0, 0.001);

    // A tone an octave below keeps its level while a loud one above is turned down.
    for (double below : {300.0, 2000.0}) {
        Samples both = Sine(kRate, 8000, kRate, 0.5);
        std::ranges::transform(both, Sine(kRate, below, kRate), both.begin(), std::plus{});
        // Drops what the measurements before left behind, so that both passes of the loop start
        // from the same state.
        rig->Reset();
        const Samples out = rig.RunMono(both);
        EXPECT_NEAR(Decibels(AmplitudeAt(SecondHalf(out), below, kRate) / 0.5), 0, 0.1) << below;
        EXPECT_LT(Decibels(AmplitudeAt(SecondHalf(out), 8000, kRate) / 0.5), -15) << below;
    }
}

TEST(Normalizer, AppliesOneGainForAllChannelsOfARun) {
    EffectRig rig(DSP_ID_NORMALIZE);
    // Pass 0 measures and copies, pass 1 applies the gain. Channels go through one after the other
    // as mono passes, each with its own SetInputType. A cancelled pass skips the Reset that would
    // end it.
    const auto pass = [&](int number, const Samples& in, bool cancelled = false) {
        rig->SetInputType(MakeFloatFormat(1, kRate).Format);
        const Samples out = rig.Set(0, number).RunMono(in);
        if (!cancelled)
            rig->Reset();
        return out;
    };
    EXPECT_THAT(pass(0, {0.125, -0.5}), ElementsAre(0.125, -0.5));
    pass(0, {0.25});
    // The peak over both measured channels is 0.5, so the gain is 2 for either, although the
    // channel measured last reached just 0.25.
    EXPECT_THAT(pass(1, {0.125, -0.5}), ElementsAre(0.25, -1));
    EXPECT_THAT(pass(1, {0.25}), ElementsAre(0.5));

    rig.Set(2, -20);
    pass(0, {0.25});
    // Parameter 2 now asks for -20 dB, an amplitude of 0.1. Had the old peak of 0.5 stayed, 0.25
    // would come out as 0.05.
    EXPECT_THAT(pass(1, {0.25}), ElementsAre(0.1f)) << "a new run forgets the old peak";
    pass(0, {0.9f}, true);
    pass(0, {0.25});
    // With the cancelled peak of 0.9 still in force, this would be about 0.028.
    EXPECT_THAT(pass(1, {0.25}), ElementsAre(0.1f)) << "and that of a cancelled run";
    pass(0, {0, 0});
    // A peak of 0 allows no quotient of target and peak. The gain is then 1, even though -20 dB is
    // still set.
    EXPECT_THAT(pass(1, {0, 0.25}), ElementsAre(0, 0.25)) << "silence gives unity gain";
}

/// The largest magnitude at the frames and at the three points between each two, found by a long
/// windowed-sinc interpolation.
double TruePeakOf(const Samples& samples) {
    constexpr int kReach = 32;
    double peak = PeakOf(samples);
    // Writing `i + 1 < size` instead of `size - 1` keeps the unsigned arithmetic from wrapping on
    // empty input.
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        for (double phase : {0.25, 0.5, 0.75}) {
            double sum = 0;
            // Takes 32 frames on either side of the point, from i - 31 to i + 32. Frames outside
            // the samples count as silence.
            for (int k = 1 - kReach; k <= kReach; ++k) {
                const ptrdiff_t at = ptrdiff_t(i) + k;
                if (at < 0 || size_t(at) >= samples.size())
                    continue;
                // The phase is never a whole number, so x is never 0 and the sinc below needs no
                // special case. |x| stays at or below 31.75, inside the window's reach of 32.
                const double x = phase - k;
                const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * x / kReach);
                sum += samples[size_t(at)] * std::sin(std::numbers::pi * x) / (std::numbers::pi * x) * window;
            }
            peak = std::max(peak, std::abs(sum));
        }
    return peak;
}

TEST(Limiter, KeepsTheTruePeakUnderTheCeilingWithoutDelay) {
    for (double ceiling : {-30.0, -6.0, -1.0, 0.0}) {
        SCOPED_TRACE(ceiling);
        const double most = std::pow(10, ceiling / 20);
        EffectRig rig(DSP_ID_LIMITER, 2);
        rig.Set(0, ceiling).Set(1, 20);
        // Channel 0 alone would pass untouched, as 0.01 lies under even the lowest ceiling, -30 dB
        // or 0.032. It gets quieter just because channel 1, at up to 4, pulls the shared gain
        // down.
        const Planes loud = rig.RunToEnd({WhiteNoise(9600, 1, 0.01f), WhiteNoise(9600, 2, 4)}, 9600);
        EXPECT_LE(PeakOf(loud[1]), most);
        EXPECT_LT(PeakOf(loud[0]), 0.01 * most) << "the channels share the gain";

        // A square wave made of its harmonics up to 15 kHz peaks far between its frames.
        Samples square(9600);
        for (int harmonic = 1; harmonic <= 15; harmonic += 2)
            std::ranges::transform(square, Sine(9600, 1000.0 * harmonic, kRate, 3.0 / harmonic), square.begin(),
                                   std::plus{});
        const Samples limited = rig.RunToEnd({square, square}, 9600)[1];
        EXPECT_LE(Decibels(TruePeakOf(limited)), ceiling + 0.01);
        EXPECT_GT(Decibels(TruePeakOf(limited)), ceiling - 0.5) << "the gain goes no lower than it must";

        // Bursts of white noise, whose content reaches half the rate, peak between frames the most.
        std::minstd_rand random(7);
        std::uniform_real_distribution<float> noise(-2.0f, 2.0f);
        Samples bursts(19'200);
        // Blocks of 2,400 frames alternate, silence first. Each burst thus starts abruptly, and
        // the last one runs to the end, right before the quiet input that follows.
        for (size_t i = 0; i < bursts.size(); ++i)
            bursts[i] = (i / 2400) % 2 == 1 ? noise(random) : 0.0f;
        EXPECT_LE(Decibels(TruePeakOf(rig.RunToEnd({bursts, bursts}, 9600)[0])), ceiling + 0.01) << "noise";

        // After ten release times the gain is back.
        const Samples quiet = rig.RunToEnd(Planes(2, Samples(9600, 0.01f)), 9600)[0];
        EXPECT_NEAR(quiet.back(), 0.01, 1e-5);
    }
    // Under the ceiling every frame comes out as it went in, frame 0 first.
    const Planes quiet{Sine(4000, 997, 48'000, 0.5), WhiteNoise(4000, 3, 0.5f)};
    EXPECT_EQ(EffectRig(DSP_ID_LIMITER, 2).RunToEnd(quiet, 4000), quiet);

    // Parameter 7 is the flag which the next test sets before its last block.
    const DSPParamInfo lastBlock = EffectRig(DSP_ID_LIMITER).Info(7);
    EXPECT_EQ(lastBlock.ATTRID, 116u);
    EXPECT_EQ(lastBlock.TYPE_DT, PARAM_DT_BOOL);
}

TEST(Limiter, GivesOutWhatItHoldsWithTheFlaggedLastBlock) {
    const Samples in = Sine(5000, 997, 48'000, 2);
    const Samples fed = EffectRig(DSP_ID_LIMITER).RunToEnd({in}, in.size())[0];
    EffectRig rig(DSP_ID_LIMITER);
    // Fewer frames come back than went in, because the limiter holds some to look ahead. The flag
    // must therefore be set before the last block goes in, so that this call can return the held
    // frames too.
    Samples flagged = rig.Run({Samples(in.begin(), in.begin() + 4800)})[0];
    EXPECT_LT(flagged.size(), 4800u);
    rig.Set(7, 1);
    const Samples last = rig.Run({Samples(in.begin() + 4800, in.end())})[0];
    flagged.insert(flagged.end(), last.begin(), last.end());
    // Exact equality with the run to the end shows that neither the split at 4,800 nor the flag
    // changes a sample.
    EXPECT_EQ(flagged, fed);
    // The pass starts afresh after it.
    rig.Set(7, 0);
    // Five frames are fewer than the limiter holds back, so one channel without frames is the
    // expected result.
    EXPECT_EQ(rig.Run({Samples(5, 0.5f)}), Planes(1));
}

// In place, as in a chain, it looks at no frame ahead: every sample stays under the ceiling, and a steady tone meets
// one gain, which undistorts it, and rises again after the hold.
TEST(Limiter, HoldsOneGainForASteadyToneInPlace) {
    EffectRig rig(DSP_ID_LIMITER, 2);
    // The explicit operator->() yields the pointer behind the rig, and the star turns it into the
    // reference which the function takes.
    dsp::GiveFramesInPlace(*rig.operator->());
    const double ceiling = std::pow(10, -1 / 20.0);
    const Samples in = Sine(48'000, 997, 48'000, 2);
    const Samples noise = WhiteNoise(48'000, 4, 0.1f);
    // The unequal block sizes check that the gain does not depend on where the calls divide the
    // signal.
    const Planes out = rig.Run({in, noise}, {256, 4800, 17});
    ASSERT_EQ(out[0].size(), in.size());
    EXPECT_LE(PeakOf(out[0]), ceiling);
    // Frame 24,000 would not do: at 997 Hz it lies 498.5 cycles in, where a sine begun at phase 0
    // crosses zero, and the quotient would be meaningless. One frame on, the input is about -0.26.
    const double gain = out[0][24'001] / in[24'001];
    // A peak of 2 needs a gain of ceiling / 2, and 1.9 leaves a little room above that.
    EXPECT_LT(gain, ceiling / 1.9);
    // The first 100 ms are skipped, as the gain is still settling there.
    for (size_t i = 4'800; i < in.size(); ++i) {
        if (std::abs(in[i]) > 0.1f) {
            ASSERT_NEAR(out[0][i], in[i] * gain, 1e-6) << i;
        }
        ASSERT_NEAR(out[1][i], noise[i] * gain, 1e-6) << "the channels share the gain at " << i;
    }
    // The last peak came less than a period before.
    const Samples after = rig.Run({Samples(48'000, 0.1f), Samples(48'000)}, {4800})[0];
    // A period of 997 Hz is about 48 frames, so frame 400 comes at most 448 frames after the last
    // peak, still inside the hold of 480 frames.
    EXPECT_NEAR(after[400], 0.1 * gain, 1e-6) << "held for 10 ms";
    EXPECT_NEAR(after.back(), 0.1, 1e-4) << "released";
}

TEST(Dynamics, FollowsItsCurve) {
    EffectRig rig(DSP_ID_DYNAMICS);
    const Samples noise = WhiteNoise(1000);
    EXPECT_EQ(rig.RunMono(noise), noise);

    // Traced through the pairs below: -20 lies 10 over -30 and at 2:1 becomes -25. 0 first becomes
    // -15, which is 5 over -20, and at 5:1 ends at -19. -60 lies 10 under -50, and a factor of 3
    // takes it to -80. Parameter 12 then adds 6 dB to each. The second threshold thus acts on the
    // result of the first.
    rig.Set(0, -30).Set(1, 2).Set(4, -20).Set(5, 5).Set(8, -50).Set(9, 3).Set(12, 6);
    for (auto [in, out] : {std::pair{-60.0, -80.0}, {-40.0, -40.0}, {-20.0, -25.0}, {0.0, -19.0}})
        EXPECT_NEAR(in + rig.GainAt(1000, std::pow(10, in / 20)), out + 6, 0.1) << in;

    // The ratio of 1 switches the second stage off, which leaves 0 dB at -30 + 30 / 2 = -15. The
    // Reset comes last, so that the step meets no gain left over from the tones before.
    rig.Set(2, 100).Set(5, 1).Set(9, 0).Set(12, 0)->Reset();
    const Samples step = rig.RunMono(Samples(kRate, 1.0f));
    EXPECT_EQ(step[48], 1.0f) << "the attack lets the first millisecond through";
    EXPECT_NEAR(Decibels(step.back()), -15, 0.01);
}

TEST(StereoEffects, ScaleMidAndSideAndCopyOtherLayouts) {
    // Mid is 0.5 and side 0.25. Width 0 leaves the mid in both channels, and width 2 gives 0.5 +
    // 0.5 and 0.5 - 0.5. Without its centre, the pair is the side alone, 0.25 and -0.25. These
    // values are exact in binary, so EXPECT_EQ holds.
    const Planes in{{0.75}, {0.25}};
    EXPECT_EQ(EffectRig(DSP_ID_STEREO_WIDTH, 2).Set(0, 0).Run(in), (Planes{{0.5}, {0.5}}));
    EXPECT_EQ(EffectRig(DSP_ID_STEREO_WIDTH, 2).Set(0, 2).Run(in), (Planes{{1}, {0}}));
    EXPECT_EQ(EffectRig(DSP_ID_CENTER_REMOVER, 2).Run(in), (Planes{{0.25}, {-0.25}}));
    EXPECT_EQ(EffectRig(DSP_ID_CENTER_REMOVER, 2).Set(0, 0.5).Run(in), (Planes{{0.5}, {0}}));
    for (uint32_t id : {DSP_ID_STEREO_WIDTH, DSP_ID_CENTER_REMOVER})
        for (const Planes& other : {Planes{{1}}, Planes{{1}, {2}, {3}}})
            EXPECT_EQ(EffectRig(id, other.size()).Set(0, 0.5).Run(other), other);
}

TEST(Crossfeed, LeadsTheLowFrequenciesAcross) {
    // The shares follow a first-order low-pass at 500 Hz scaled by 0.5: nearly all of it at 20 Hz,
    // 0.5 / sqrt(2) = 0.354 at the corner, and about a tenth of it a decade above.
    for (auto [hz, share] : {std::pair{20.0, 0.5}, {500.0, 0.354}, {5000.0, 0.048}}) {
        const Samples tone = Sine(kRate, hz, kRate, 1), silence(kRate);
        const Planes out = EffectRig(DSP_ID_CROSSFEED, 3).Set(0, 0.5).Set(1, 500).Run({tone, silence, silence});
        EXPECT_TRUE(out[0] == tone && out[2] == silence);
        EXPECT_NEAR(AmplitudeAt(SecondHalf(out[1]), hz, kRate), share, 0.002);
    }
    EXPECT_EQ(EffectRig(DSP_ID_CROSSFEED).RunMono(Ramp(100)), Ramp(100));
}

TEST(Echo, RepeatsAtItsTaps) {
    EffectRig rig(DSP_ID_ECHO, 1, 1000);
    // At a rate of 1000 one millisecond is one frame, so times read as positions. The tap of 0 is
    // off: it adds nothing to the impulse at frame 0.
    rig.Set(0, 0.5).Set(1, 100).Set(2, 0).Set(3, 2000).Set(4, 0);
    EXPECT_EQ(Spikes(rig.RunMono(Impulse(5000))), (std::map<size_t, float>{{0, 1}, {100, 0.5}, {2000, 0.5}}));
    // No Reset is needed: the 5,000 frames before outlast the 2,000 of the longest tap, and
    // without feedback nothing is left to ring into this run.
    rig.Set(3, 0).Set(4, 0.5);
    EXPECT_EQ(Spikes(rig.RunMono(Impulse(301))),
              (std::map<size_t, float>{{0, 1}, {100, 0.5}, {200, 0.25}, {300, 0.125}}));

    // Were each tap fed back at the full 0.9, the sum of 2.7 would grow without end.
    rig.Set(1, 1).Set(2, 2).Set(3, 3).Set(4, 0.9);
    EXPECT_LT(PeakOf(SecondHalf(rig.RunMono(Impulse(5000)))), 1e-6) << "three taps at full feedback die away";
}

TEST(Delay, RepeatsAndLimitsWhatIsFedBack) {
    EffectRig rig(DSP_ID_DELAY, 1, 1000);
    rig.Set(0, 8000).Set(1, 25).Set(2, 50).Set(3, 200);
    Samples in(33'000);
    in[0] = 0.25;
    // The input of 0.25 comes out at 25 percent as 0.0625, and its repeats at 50 percent. Feedback
    // of 200 percent doubles the held value from 0.25 to 0.5 and 1. The next would be 2 but is
    // limited to 1, so the last two repeats are equal.
    EXPECT_EQ(Spikes(rig.RunMono(in)),
              (std::map<size_t, float>{{0, 0.0625}, {8000, 0.125}, {16'000, 0.25}, {24'000, 0.5}, {32'000, 0.5}}));
}

TEST(Echo, AndDelayGiveBackTheirPastAndStartAfreshOnceReleased) {
    for (const uint32_t id : {DSP_ID_ECHO, DSP_ID_DELAY}) {
        SCOPED_TRACE(id);
        const auto tailAfter = [id](bool release) {
            EffectRig rig(id, 1, 1000);
            if (id == DSP_ID_ECHO)
                rig.Set(0, 0.5).Set(1, 100).Set(2, 0).Set(3, 0).Set(4, 0.5);
            else
                rig.Set(0, 100).Set(1, 100).Set(2, 50).Set(3, 50);
            // 150 frames end between the first repeat at 100 and the second at 200, so the second,
            // of 0.25, falls into the silent run that follows.
            rig.RunMono(Impulse(150));
            if (release)
                dsp::ReleaseRunningState(*rig.operator->());
            return PeakOf(rig.RunMono(Samples(1000)));
        };
        EXPECT_GT(tailAfter(false), 0.1) << "the echoes of the impulse go on";
        EXPECT_EQ(tailAfter(true), 0.0) << "a released instance has no past";
    }
}

TEST(Reverb, DecaysByRoomSizeAndDamping) {
    const auto tail = [](double size, double damping) {
        return EffectRig(DSP_ID_REVERB, 2)
            .Set(0, size)
            .Set(1, damping)
            .Set(2, 1)
            .Set(3, 0)
            .Run(Planes(2, Impulse(kRate)));
    };
    // The two windows of 0.2 s start 24,000 frames apart, half a second at 48 kHz. The earlier is
    // divided by the later, so a decay reads as positive decibels.
    const auto fallInHalfASecond = [](std::span<const float> samples) {
        return Decibels(RmsOf(samples.subspan(9600, 9600)) / RmsOf(samples.subspan(33'600, 9600)));
    };
    const Planes large = tail(1, 0);
    EXPECT_NEAR(fallInHalfASecond(large[0]), 5, 1);
    EXPECT_NEAR(fallInHalfASecond(tail(0.5, 0)[0]), 24.5, 2);
    // Damping takes the high frequencies out of the tail, which shows as a much lower measured
    // frequency.
    EXPECT_LT(FrequencyOf(SecondHalf(tail(1, 1)[0]), kRate), FrequencyOf(SecondHalf(large[0]), kRate) / 4);
    EXPECT_GT(LargestDifference(large[0], large[1]), 0.01);
    EXPECT_EQ(EffectRig(DSP_ID_REVERB).Set(2, 0).RunMono(Ramp(5000)), Ramp(5000));
}

TEST(Modulation, TakesItsPhaseFromThePosition) {
    for (auto [id, position] : {std::pair{22u, 5u}, {23u, 6u}, {24u, 7u}, {25u, 13u}}) {
        SCOPED_TRACE(id);
        const Samples noise = WhiteNoise(6000);
        // Silence moves the effect to position 12,345 without leaving any sound in its delay
        // lines. What follows is the reference for a start at that position.
        Samples late(12'345);
        late.insert(late.end(), noise.begin(), noise.end());
        const Samples continuous = EffectRig(id).RunMono(late);
        const auto expected = std::span(continuous).last(noise.size());

        EffectRig rig(id);
        // Guards the comparison itself: if position 0 gave the same output, the checks below would
        // pass without proving anything.
        EXPECT_GT(LargestDifference(rig.RunMono(noise), expected), 0.05);
        rig->Reset();
        // Moves the running position away from 0, so the value set next has to replace it.
        rig.RunMono(Samples(100));
        EXPECT_EQ(LargestDifference(rig.Set(position, 12'345).RunMono(noise), expected), 0);
        // Reading the parameter gives the position that was set, not one advanced by the run.
        // After a Reset the next run begins there again.
        EXPECT_EQ(rig.Get(position), 12'345);
        rig->Reset();
        EXPECT_EQ(LargestDifference(rig.RunMono(noise), expected), 0);
    }
}

TEST(Modulation, ChorusAndFlangerSweepTheirDelay) {
    for (auto [id, position, shortest, longest] : {std::tuple{22u, 5u, 720, 1104}, {23u, 6u, 48, 288}}) {
        // At 0.05 Hz a cycle lasts 20 s or 960,000 frames, so 480,000 is its other extreme.
        for (auto [frame, delay] : {std::pair{0, shortest}, {480'000, longest}}) {  // half a cycle apart
            const Samples out = EffectRig(id).Set(0, 0.05).Set(1, 1).Set(position, frame).RunMono(Impulse(2000));
            // The search starts at frame 1 to pass over the direct impulse, while the distance
            // still counts from frame 0.
            EXPECT_EQ(std::max_element(out.begin() + 1, out.end()) - out.begin(), delay) << id;
        }
    }
}

TEST(Modulation, PhaserSweepsItsNotches) {
    // Four equal all-pass stages reverse the phase at tan(22.5 degrees) of their frequency.
    EffectRig rig(DSP_ID_PHASER);
    rig.Set(0, 0.05).Set(1, 0).Set(2, 0);
    // For stages at 300 Hz, tan(22.5 degrees) * 300 is about 124. There each stage turns the phase
    // by 45 degrees, 180 in all, which cancels the direct sound. At 300 Hz the four make 360
    // degrees and the level is kept.
    EXPECT_LT(rig.GainAt(124), -40);
    EXPECT_NEAR(rig.GainAt(300), 0, 0.1);
    EXPECT_GT(rig.Set(1, 1).Set(7, 480'000).GainAt(124), -1);
}

TEST(Modulation, TremoloDipsByItsDepth) {
    // Four cycles a second at a rate of 16 make four frames per cycle, so the gain visits 1, 0.75,
    // 0.5 and 0.75 and then repeats.
    const Samples out = EffectRig(DSP_ID_TREMOLO, 1, 16).Set(1, 4).Set(2, 0.5).RunMono(Samples(6, 1.0f));
    EXPECT_THAT(out, ElementsAre(1, 0.75, 0.5, 0.75, 1, 0.75));
}

}  // namespace
}  // namespace brevasco::test
