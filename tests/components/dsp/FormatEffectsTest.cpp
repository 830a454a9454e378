// The converter and the up-mixer.
#include "core/AudioFormat.h"
#include "tests/components/dsp/EffectRig.h"

#include <cstring>

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using testing::FloatNear;
using testing::Pointwise;

// Gives a converter with its target set first and its input type second. The rig starts as mono at
// 48 kHz, and SetInputType replaces that. The checks are EXPECT, since ASSERT can't return from a
// function that gives a value.
EffectRig Converter(uint32_t channels, uint32_t rate, const WAVEFORMATEXTENSIBLE& target) {
    EffectRig rig(DSP_ID_CONVERTER);
    EXPECT_EQ(rig->SetParamValue(0, &target), S_OK);
    EXPECT_EQ(rig->SetInputType(MakeFloatFormat(channels, rate).Format), S_OK);
    return rig;
}

/// What one frame becomes.
Samples MapFrame(EffectRig& rig, const Samples& frame) {
    // Turns the frame on its side: one plane per channel, each a single sample long.
    Planes in;
    for (float sample : frame)
        in.push_back({sample});
    // With room for one frame, each output plane should hold one sample. A plane that came back
    // empty makes at() throw.
    Samples out;
    for (const Samples& plane : rig.Call(in, 1))
        out.push_back(plane.at(0));
    return out;
}

TEST(Converter, ResamplesASineWithoutDelayOrError) {
    struct Case {
        uint32_t channels, rate, outChannels, outRate;
    };
    // A common step down, a rise by a factor of 12 with mono spread to stereo, and a pair of rates
    // with no common divisor, 44,100 and 22,051, folded to mono.
    for (const Case c : {Case{2, 48'000, 2, 44'100}, {1, 8000, 2, 96'000}, {2, 44'100, 1, 22'051}}) {
        SCOPED_TRACE(c.rate);
        Samples in = Sine(c.rate, 1000, c.rate, 1.0);
        // The added second is silence. It pushes the end of the sine out of the resampler, so that
        // at least outRate frames can be asked for below.
        in.resize(2 * c.rate);
        const Samples exact = Sine(c.outRate, 1000, c.outRate, 1.0);
        // A twentieth of a second, so at 44,100 Hz 2205 frames are skipped at each end and 39,690
        // are compared.
        const size_t edge = c.outRate / 20;  // the sine's sudden start and end ring
        auto rig = Converter(c.channels, c.rate, MakeFloatFormat(c.outChannels, c.outRate));
        const Planes out = rig.Run(Planes(c.channels, in));
        ASSERT_EQ(out.size(), c.outChannels);
        for (const Samples& plane : out) {
            ASSERT_GE(plane.size(), c.outRate);
            // The sine peaks at 1, so -100 dB allows an error of 0.00001 in any one sample. A
            // delay of even one frame would go far over that.
            EXPECT_LT(Decibels(LargestDifference(std::span(plane).subspan(edge, c.outRate - 2 * edge),
                                                 std::span(exact).subspan(edge, c.outRate - 2 * edge))),
                      -100);
        }
    }
}

/// A tone that rises from silence and falls back to it within `seconds`, with no edge to ring.
Samples SwellingTone(double seconds, double hz, uint32_t rate) {
    const auto count = static_cast<size_t>(seconds * rate);
    Samples tone = Sine(count, hz, rate, 1.0);
    // The squared sine is 0 at the start, 1 in the middle and close to 0 at the last frame, and
    // its slope also vanishes at both ends.
    for (size_t i = 0; i < count; ++i)
        tone[i] *= static_cast<float>(std::pow(std::sin(std::numbers::pi * double(i) / double(count)), 2));
    return tone;
}

TEST(TimedEffects, GiveAllOfTheMaterialWhenFedSilenceToTheExpectedLength) {
    // 0.5 s at 48 kHz become 0.5 s at 44.1 kHz, exactly, to the last frame.
    auto converter = Converter(2, 48'000, MakeFloatFormat(2, 44'100));
    const Planes resampled = converter.RunToEnd(Planes(2, SwellingTone(0.5, 1000, 48'000)), 22'050);
    const Samples exact = SwellingTone(0.5, 1000, 44'100);
    for (const Samples& plane : resampled) {
        ASSERT_EQ(plane.size(), exact.size());
        EXPECT_LT(Decibels(LargestDifference(plane, exact)), -100);
    }

    // At speed 2, 1 s become 0.5 s, and the tone still ends where the material ends. Splices
    // that follow the waveform let the sound trail by some milliseconds.
    EffectRig stretch(DSP_ID_TIMESTRETCH, 1, 44'100);
    stretch.Set(0, 2);
    const Samples fast = stretch.RunToEnd({SwellingTone(1, 440, 44'100)}, 22'050)[0];
    ASSERT_EQ(fast.size(), 22'050u);
    const Samples expected = SwellingTone(0.5, 440, 44'100);
    // Loudness is compared rather than samples, since splices shift the phase of the wave. Each
    // part is 2205 frames, or 50 ms, and the first and last parts are left out.
    for (size_t tenth = 1; tenth < 9; ++tenth) {
        const auto part = [tenth](const Samples& samples) { return std::span(samples).subspan(tenth * 2205, 2205); };
        EXPECT_NEAR(RmsOf(part(fast)), RmsOf(part(expected)), 0.06) << tenth;
    }
}

TEST(Converter, WritesPlanarIntegersRoundedAndClamped) {
    // The columns are the seven input samples. Eight bits are unsigned around 0x80, the others
    // signed. 1 would need one step more than there is and takes the highest value, and -3 is held
    // at -1. 1.75 / 32,768 rounds to 2 at 16 bits, is exactly 1.75 * 256 = 448 at 24 bits, and
    // vanishes at 8.
    const std::pair<uint32_t, std::vector<uint32_t>> cases[] = {
        {8, {0x80, 0xC0, 0, 0xFF, 0, 0x80, 0x80}},
        {16, {0, 0x4000, 0x8000, 0x7FFF, 0x8000, 2, 0xFFFE}},
        {24, {0, 0x400000, 0x800000, 0x7FFFFF, 0x800000, 448, 0xFFFE40}},
        {32, {0, 0x40000000, 0x80000000, 0x7FFFFFFF, 0x80000000, 114'688, 0xFFFE4000}},
    };
    for (const auto& [bits, expected] : cases) {
        WAVEFORMATEXTENSIBLE target = MakePcmFormat(2, 8000, bits, 3);
        target.Format.cbSize = 0;
        // The 16-bit case uses the plain PCM tag and leaves the byte rate and block alignment at
        // 0, so the converter has to manage without them.
        if (bits == 16)
            target = {.Format = {WAVE_FORMAT_PCM, 2, 8000, 0, 0, 16}};
        auto rig = Converter(1, 8000, target);
        Planes in{{0, 0.5f, -1, 1, -3, 1.75f / 32'768, -1.75f / 32'768}}, out(2, Samples(7));
        // Room for 2 channels of 7 samples at 4 bytes, the widest case. Process replaces it with
        // the bytes written, for example 42 at 24 bits.
        uint32_t bytes = 56;
        ASSERT_EQ(rig->Process(Pointers(in), 28, Pointers(out), bytes), S_OK);
        EXPECT_EQ(bytes, 14 * bits / 8);
        // Starts as zeros, so a sample of 1 to 3 bytes copied into the low end reads as the right
        // number on a little-endian machine.
        std::vector<uint32_t> written(7);
        // Samples lie packed, 3 bytes apart at 24 bits. The second plane is read, which also shows
        // that the mono input reaches both channels.
        for (size_t i = 0; i < written.size(); ++i)
            std::memcpy(&written[i], reinterpret_cast<char*>(out[1].data()) + i * bits / 8, bits / 8);
        EXPECT_EQ(written, expected) << bits;
    }
}

TEST(Converter, MapsChannelsBySpeaker) {
    constexpr float k = 0.7071f;
    // The input values are channel numbers, so each sum shows its sources. From six channels to
    // two, the left is 1 + 3k + 5k = 1 + 8k and the right 2 + 3k + 6k = 2 + 9k, with the fourth
    // channel left out. Mono is the mean of those two: 1.5 + 8.5k.
    const std::pair<Samples, Samples> cases[] = {
        {{1}, {1, 1, 0, 0, 0, 0}},
        {{1, 2}, {1.5}},
        {{1, 2, 3, 4}, {1, 2, 0, 0, 3, 4}},
        {{1, 2, 3, 4, 5, 6}, {1 + 3 * k, 2 + 3 * k, 5, 6}},
        {{1, 2, 3, 4, 5, 6}, {1 + 8 * k, 2 + 9 * k}},
        {{1, 2, 3, 4, 5, 6}, {1.5f + 8.5f * k}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, {1 + 7 * k, 2 + 8 * k, 3, 4, 5, 6}},
    };
    for (const auto& [in, out] : cases) {
        // Equal rates on both sides keep resampling out of the result, so a single frame is
        // enough.
        auto rig = Converter(in.size(), 8000, MakeFloatFormat(out.size(), 8000));
        EXPECT_THAT(MapFrame(rig, in), Pointwise(FloatNear(1e-5), out));
    }
}

TEST(Converter, SizesItsBlockForTheTargetAndRefusesABadOne) {
    const WAVEFORMATEXTENSIBLE target = MakePcmFormat(6, 48'000, 16, 0x3F);
    auto rig = Converter(2, 44'100, target);
    // 35,280 bytes are 0.1 s of the input, 4410 frames of 8 bytes. The factor 3.27 is rounded up
    // to 4 so that the output fits.
    EXPECT_EQ(rig.Blocks().uOutputBlockBytes, 35'280u * 4);  // 2 * 576,000 / 352,800 is 3.27
    // Refused for 12 bits, for nine channels and for a rate of 0. The target set before has to
    // survive all three, as GetOutputType shows below.
    for (const auto& bad : {MakePcmFormat(2, 8000, 12, 3), MakeFloatFormat(9, 8000), MakeFloatFormat(2, 0)})
        EXPECT_EQ(rig->SetParamValue(0, &bad), E_INVALIDARG);
    WAVEFORMATEXTENSIBLE output;
    EXPECT_EQ(rig->GetOutputType(output), S_OK);
    EXPECT_EQ(output, target);
}

TEST(QueuingEffects, KeepWhatExceedsTheCapacityUntilAReset) {
    for (uint32_t id : {DSP_ID_TIMESTRETCH, DSP_ID_CONVERTER, DSP_ID_QXSURROUND}) {
        EffectRig rig(id);
        // 4 and 5 stay queued here. The next call adds 6 and 7 but has room only for 4, and the
        // third, with no input, takes 5 and 6. Reset then drops the 7, so 8 comes out alone
        // despite room for nine frames.
        EXPECT_THAT(rig.Call({{1, 2, 3, 4, 5}}, 3)[0], ElementsAre(1, 2, 3));
        EXPECT_THAT(rig.Call({{6, 7}}, 1)[0], ElementsAre(4));
        EXPECT_THAT(rig.Call(Planes(1), 2)[0], ElementsAre(5, 6));
        rig->Reset();
        EXPECT_THAT(rig.Call({{8}}, 9)[0], ElementsAre(8));
    }
}

TEST(UpMixer, FillsAddedSpeakersByMode) {
    // For left 3 and right 1, mode 0 puts the mean, 2, in the centre and half the difference, 1
    // and -1, in the added pairs. Mode 1 gives those the halves, 1.5 and 0.5, and mode 2 repeats
    // the input channels. With fewer outputs than inputs the channels are averaged.
    const std::tuple<int, Samples, Samples> cases[] = {
        {0, {3, 1}, {3, 1, 2, 0, 1, -1, 1, -1}},
        {1, {3, 1}, {3, 1, 2, 0, 1.5, 0.5}},
        {2, {3, 1}, {3, 1, 3, 1}},
        {2, {3}, {3, 3, 3, 0, 3, 3}},
        {2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 1, 2}},
        {2, {3, 1}, {2}},
    };
    for (const auto& [mode, in, out] : cases) {
        EffectRig rig(DSP_ID_QXSURROUND, in.size());
        rig.Set(0, out.size()).Set(1, mode);
        EXPECT_THAT(MapFrame(rig, in), Pointwise(FloatNear(1e-3), out));
        // A tenth of a second of float input, times the channel ratio rounded up: 2 to 8 gives 4,
        // 6 to 8 gives 2, and 2 to 1 still gives 1.
        EXPECT_EQ(rig.Blocks().uOutputBlockBytes, 4800 * 4 * in.size() * ((out.size() + in.size() - 1) / in.size()));
    }
}

TEST(UpMixer, SendsOnlyTheBassToTheLowFrequencyChannel) {
    EffectRig rig(DSP_ID_QXSURROUND, 2);
    // Only the second half is measured, once the filter has settled. That also hides what the 40
    // Hz run leaves behind for the 1200 Hz run, as there is no Reset between them.
    EXPECT_NEAR(PeakOf(SecondHalf(rig.Run(Planes(2, Sine(9600, 40, 48'000)))[3])), 0.5, 0.01);
    EXPECT_LT(PeakOf(SecondHalf(rig.Run(Planes(2, Sine(9600, 1200, 48'000)))[3])), 0.006);
}

TEST(UpMixer, FailsWithoutOutputChannels) {
    EffectRig rig(DSP_ID_QXSURROUND);
    rig.Set(0, 0);
    DSPBlockInfo blocks;
    EXPECT_EQ(rig->QueryCapability(blocks), E_FAIL);
    Planes in{{1}}, out(8, Samples(1));
    // Room for one float in each of the eight planes, so the failure can't come from a lack of
    // space.
    uint32_t bytes = 32;
    EXPECT_EQ(rig->Process(Pointers(in), 4, Pointers(out), bytes), E_FAIL);
}

}  // namespace
}  // namespace brevasco::test
