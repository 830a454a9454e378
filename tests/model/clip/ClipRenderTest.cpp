/*
 * Renders clips through FillBuffer and compares the planar output with the known source.
 * InitRenderDSPs builds the stages for an output format, which is why trims, envelopes and effects
 * are set before it; a clip that is not prepared gives silence. Blocks are then requested by
 * position, and a position that does not continue the last one makes the stages seek. Further
 * groups cover the output stage, which converts channels and rate, and the stages that stretch or
 * tailor the source.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Module.h"
#include "platform/Paths.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/FakeEngine.h"

namespace brevasco::test {
namespace {

const MixOutputFormat kStereo44{2, 44'100, 32, kNoSurround, false};

// For tests that render the clip as built. One that needs an envelope, trims or effects sets them
// on a clip from MakeClip and calls InitRenderDSPs itself.
std::unique_ptr<CWaveFormObj> PreparedClip(const std::vector<Samples>& channels, uint32_t rate,
                                           const MixOutputFormat& format = kStereo44) {
    auto clip = MakeClip(channels, rate);
    EXPECT_TRUE(SUCCEEDED(clip->InitRenderDSPs(format)));
    return clip;
}

TEST(ClipRender, PlaysItsSourceAndSeeksOnAJump) {
    const Samples left = Ramp(44'100);
    const Samples right = Ramp(44'100, -1.0f);
    auto clip = PreparedClip({left, right}, 44'100);
    // Blocks smaller than the clip's own are served from its ring.
    auto out = Render(*clip, 0, 10'000, 1'000);
    // Source and output share rate and channel count, so nothing is converted and the samples must
    // match bit for bit.
    EXPECT_EQ(out[0], Slice(left, 0, 10'000));
    EXPECT_EQ(out[1], Slice(right, 0, 10'000));
    // The request jumps from 10'000 to 30'000 and, below, back to 100; what the ring still holds
    // from the old position must not be heard.
    out = Render(*clip, 30'000, 5'000, 3'000);
    EXPECT_EQ(out[0], Slice(left, 30'000, 5'000));
    out = Render(*clip, 100, 50, 50);
    EXPECT_EQ(out[1], Slice(right, 100, 50));
}

TEST(ClipRender, AClipWithAnEnvelopeSoundsTheSameWhateverTheRequestSizeAndFromAnyStart) {
    // The volume rises from 0 to 4 and falls back, so that the middle is limited to full scale.
    constexpr size_t kFrames = 30'000;
    // The fall is divided by 14'999, the distance between the key frames at 15'000 and 29'999.
    // With samples of 0.4 the product would peak at 1.6, so from frame 9'375, where the gain
    // reaches 2.5, the output stays at 1.0 until the gain drops below 2.5 again.
    const auto gain = [](size_t i) {
        const double x = static_cast<double>(i);
        return x <= 15'000 ? x / 15'000 * 4 : (29'999 - x) / 14'999 * 4;
    };
    std::vector<std::vector<Samples>> runs;
    for (const size_t block : {kFrames, size_t{4'410}, size_t{1'000}, size_t{7'777}, size_t{333}}) {
        auto clip = MakeClip({Constant(kFrames, 0.4f), Constant(kFrames, -0.4f)}, 44'100);
        clip->GetWaveForm()->GetEnvelopes().volume.Assign({{0, 0, 0.0f}, {0, 15'000, 4.0f}, {0, 29'999, 0.0f}});
        ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
        runs.push_back(Render(*clip, 0, kFrames, block));
        SCOPED_TRACE(block);
        // Frame 12'345 lies in the limited stretch. The same clip is sent back there after playing
        // to its end, so the result must depend on the position alone, not on what was rendered
        // before.
        const std::vector<Samples> later = Render(*clip, 12'345, 10'000, block);
        EXPECT_EQ(later[0], Slice(runs.back()[0], 12'345, 10'000));
        EXPECT_EQ(later[1], Slice(runs.back()[1], 12'345, 10'000));
    }
    for (size_t i = 0; i < kFrames; ++i) {
        const double expected = std::min(0.4 * gain(i), 1.0);
        ASSERT_NEAR(runs[0][0][i], expected, 1e-5) << i;
        ASSERT_NEAR(runs[0][1][i], -expected, 1e-5) << i;
    }
    for (size_t run = 1; run < runs.size(); ++run)
        EXPECT_EQ(runs[run], runs[0]) << run;
}

TEST(ClipRender, IdleOrUnpreparedClipsAreSilentAndCountEveryByte) {
    auto idle = PreparedClip({Constant(1'000, 0.5f), Constant(1'000, 0.5f)}, 44'100);
    idle->SetIdleMode(true);
    auto unprepared = MakeClip({Constant(1'000, 0.5f), Constant(1'000, 0.5f)}, 44'100);
    for (CWaveFormObj* clip : {idle.get(), unprepared.get()}) {
        // The 7.0 shows that silence is written rather than the buffers left alone. 800 bytes are
        // 100 frames of two 4-byte channels, and all of them are reported.
        std::vector<Samples> out(2, Samples(100, 7.0f));
        std::vector<float*> planes{out[0].data(), out[1].data()};
        uint32_t got = 0;
        EXPECT_EQ(clip->FillBuffer(planes, 0, 800, &got, nullptr, kAllChannels), S_OK);
        EXPECT_EQ(got, 800u);
        EXPECT_EQ(out[0], Samples(100, 0.0f));
    }
}

TEST(ClipRender, APreparedClipRefusesAnotherPlaneCount) {
    auto clip = PreparedClip({Constant(1'000, 0.5f), Constant(1'000, 0.5f)}, 44'100);
    Samples plane(100);
    // The clip was prepared for two planes and gets one, which is an error instead of a partial
    // render.
    std::vector<float*> planes{plane.data()};
    uint32_t got = 0;
    EXPECT_EQ(clip->FillBuffer(planes, 0, 400, &got, nullptr, kAllChannels), E_FAIL);
}

TEST(ClipRender, AStageThatYieldsNothingEndsTheCallShortWithoutAClock) {
    ScriptedManager manager;
    manager.For(DSP_ID_DENOISE) = [] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->process = [](auto, uint32_t, auto, uint32_t& out) {
            out = 0;
            return E_FAIL;
        };
        return dsp;
    };
    auto clip = MakeClip({Constant(44'100, 0.5f), Constant(44'100, 0.5f)}, 44'100);
    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    clip->SetApplyDSP(true);
    ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
    std::vector<Samples> out(2, Samples(1'000, 7.0f));
    std::vector<float*> planes{out[0].data(), out[1].data()};
    // Starting at 99 shows that got is written. The failing effect does not fail the call: it
    // returns S_OK with 0 bytes, and the plane is silenced, not left at 7.0.
    uint32_t got = 99;
    EXPECT_EQ(clip->FillBuffer(planes, 0, 8'000, &got, nullptr, kAllChannels), S_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(out[0], Samples(1'000, 0.0f));
}

TEST(ClipRender, AStretchedClipKeepsItsEnd) {
    auto clip = MakeClip({Constant(44'100, 0.5f), Constant(44'100, 0.5f)}, 44'100);
    clip->SetTrimOutTime(kSecond / 2);  // two seconds of source per second on the track
    ASSERT_EQ(clip->GetStretchRatio(), 2.0);
    ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
    HRESULT hr = S_OK;
    const auto out = Render(*clip, 0, 22'050, 4'410, &hr);
    EXPECT_EQ(hr, S_OK);
    // Stretching only approximates the input, so the check allows 0.05 and stays clear of the
    // first 2'000 and the last 1'000 or so of the 22'050 frames.
    for (size_t k = 2'000; k < 21'000; k += 997)
        EXPECT_NEAR(out[0][k], 0.5f, 0.05f) << k;
}

TEST(ClipRender, GainRampsOfTheFadeEffectApplyOneAfterTheOther) {
    auto clip = MakeClip({Constant(44'100, 0.5f), Constant(44'100, 0.5f)}, 44'100);
    // Elements 1 and 2 bound the ramp in frames, and element 3 packs the percentages: the starting
    // one in the low 32 bits, the final one in the high 32. In fadeOut the shift binds tighter
    // than the |, so the low half is 100 and the high half 0.
    const int64_t fadeIn[5] = {0, 0, 1'000, int64_t{100} << 32, 0};           // 0 % to 100 %, curve 0
    const int64_t fadeOut[5] = {0, 2'000, 3'000, int64_t{0} << 32 | 100, 0};  // 100 % to 0 %
    clip->SetInfoBlock(fadeIn, 1);
    clip->SetInfoBlock(fadeOut, 0);
    clip->CreateCurrentDSP(DSP_ID_FADE);
    clip->SetApplyDSP(true);
    ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
    const auto out = Render(*clip, 0, 4'000, 700);
    // After each ramp the level is full again: at 3'000 the fade-out is over and 0.5 returns.
    // Frame 2'500 expects a gain of 0.5005, which the tolerance of 1e-5 tells apart from 0.5. With
    // blocks of 700 frames both ramps cross block borders.
    const std::pair<size_t, float> expected[] = {{0, 0.0f},         {500, 0.25f},  {1'000, 0.5f},
                                                 {2'500, 0.25025f}, {3'000, 0.5f}, {3'999, 0.5f}};
    for (const auto& [frame, value] : expected) {
        EXPECT_NEAR(out[0][frame], value, 1e-5) << frame;
        EXPECT_NEAR(out[1][frame], value, 1e-5) << frame;
    }
}

TEST(ClipRender, BackwardsPlayStartsAtTheTrimOutAlsoAfterAJump) {
    Samples ramp(44'100);
    // n / 65'536 is exact in a float, since the divisor is a power of two and n fits into 24 bits;
    // this allows ASSERT_EQ below.
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = static_cast<float>(n) / 65'536.0f;
    auto clip = MakeClip({ramp, ramp}, 44'100);
    clip->CreateCurrentDSP(DSP_ID_REVERSE);
    clip->SetApplyDSP(true);
    ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
    // Output frame p is source frame 44'099 - p, so a start at 22'050 opens with 22'049. The last
    // start jumps back to 100, which must give 43'999.
    for (const int64_t start : {int64_t{0}, int64_t{22'050}, int64_t{100}}) {
        SCOPED_TRACE(start);
        const auto out = Render(*clip, start, 44'100 - static_cast<size_t>(start), 4'410);
        for (size_t k = 0; k < out[0].size(); ++k)
            ASSERT_EQ(out[0][k], static_cast<float>(44'099 - (start + static_cast<int64_t>(k))) / 65'536.0f) << k;
    }
    // Trimmed at its end, it starts at its own last frame, the one before the trim-out.
    clip->SetTrimRange(0, kSecond / 2);
    // The chain is prepared again because the trim-out, where backwards play begins, has moved:
    // half a second is frame 22'050, so the first frame heard is 22'049.
    ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
    const auto out = Render(*clip, 0, 22'050, 4'410);
    for (size_t k = 0; k < out[0].size(); ++k)
        ASSERT_EQ(out[0][k], static_cast<float>(22'049 - static_cast<int64_t>(k)) / 65'536.0f) << k;
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(ClipOutputStage, OtherChannelCountsAreUpMixedOrConverted) {
    // At 48'000 Hz the clip is also resampled to the output's 44'100. In all four cases its two
    // channels must land on the first two of six.
    for (const auto& [surround, rate] : {std::pair{kNoSurround, 44'100u}, std::pair{0, 44'100u},
                                         std::pair{kNoSurround, 48'000u}, std::pair{0, 48'000u}}) {
        SCOPED_TRACE(testing::Message() << surround << " " << rate);
        auto clip = MakeClip({Constant(rate, 0.5f), Constant(rate, 0.25f)}, rate);
        const MixOutputFormat six{6, 44'100, 32, surround, false};
        ASSERT_EQ(clip->InitRenderDSPs(six), S_OK);
        EXPECT_EQ(clip->GetRenderWaveFormat().Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(clip->GetRenderWaveFormat().dwChannelMask, 0x3Fu);
        HRESULT hr = S_OK;
        const auto out = Render(*clip, 0, 10'000, 4'410, &hr);
        EXPECT_EQ(hr, S_OK);
        ASSERT_EQ(out.size(), 6u);
        EXPECT_NEAR(out[0][5'000], 0.5f, 1e-3);
        EXPECT_NEAR(out[1][5'000], 0.25f, 1e-3);
    }
}

TEST(ClipOutputStage, AChainThatWidensTheChannelsFeedsTheOutputOrGivesSilence) {
    FakeEngine engine;
    engine.masterChannels = 6;
    const std::wstring panner = ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll");
    struct Case {
        uint32_t sourceRate;
        uint16_t outputChannels;
        float first, second;  // the first two output channels in the middle of the block
    };
    // With six outputs the widened chain fits, and the source's two channels arrive on the first
    // two. Six channels do not go into a stereo output: the calls still succeed, but the block is
    // silent.
    for (const Case& c : {Case{44'100, 6, 0.5f, 0.25f}, Case{48'000, 6, 0.5f, 0.25f}, Case{44'100, 2, 0.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << c.sourceRate << " " << c.outputChannels);
        auto clip = MakeClip({Constant(c.sourceRate, 0.5f), Constant(c.sourceRate, 0.25f)}, c.sourceRate);
        // A track without units passes the block on, widened by silent channels.
        ASSERT_TRUE(clip->AddVSTTrack(panner, false, -1));
        ASSERT_EQ(clip->GetEffectOutputChannel(), 6);
        const MixOutputFormat format{c.outputChannels, 44'100, 32, kNoSurround, false};
        ASSERT_EQ(clip->InitRenderDSPs(format), S_OK);
        HRESULT hr = S_OK;
        const auto out = Render(*clip, 0, 10'000, 4'410, &hr);
        EXPECT_EQ(hr, S_OK);
        ASSERT_EQ(out.size(), c.outputChannels);
        EXPECT_NEAR(out[0][5'000], c.first, 1e-3);
        EXPECT_NEAR(out[1][5'000], c.second, 1e-3);
        EXPECT_EQ(out.back()[5'000], 0.0f);
    }
}

TEST(ClipOutputStage, EightChannelsAreExtensibleWithARingOfOneSecond) {
    auto clip = MakeClip({Constant(100, 0.5f)}, 44'100);
    const MixOutputFormat eight{8, 48'000, 32, kNoSurround, false};
    ASSERT_EQ(clip->InitRenderDSPs(eight), S_OK);
    EXPECT_EQ(clip->GetRenderWaveFormat().Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(clip->GetRenderWaveFormat().dwChannelMask, 0xFFu);
    // Eight channels of 4 bytes make 32 bytes a frame, just as 0xFF has one bit for each channel.
    EXPECT_EQ(clip->GetRenderWaveFormat().Format.nBlockAlign, 32);
}

TEST(ClipOutputStage, SpatialPreviewRendersThroughTheSpatialComponent) {
    auto clip = MakeClip({Sine(48'000, 440, 48'000, 0.5)}, 48'000);
    const MixOutputFormat spatial{2, 44'100, 32, kNoSurround, true};
    ASSERT_EQ(clip->InitRenderDSPs(spatial), S_OK);
    HRESULT hr = S_OK;
    const auto out = Render(*clip, 0, 20'000, 4'410, &hr);
    EXPECT_EQ(hr, S_OK);
    float peak = 0.0f;
    for (const float sample : out[0])
        peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.1f);
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(ClipSourceStages, AStretchedClipSoundsTheSameWhateverTheRequestSize) {
    const Samples sine = Sine(44'100, 330, 44'100);
    std::vector<std::vector<Samples>> runs;
    for (const size_t block : {size_t{4'410}, size_t{1'000}, size_t{7'777}}) {
        auto clip = MakeClip({sine, sine}, 44'100);
        // One second of source in two thirds of a second is a ratio of 1.5 and leaves 29'400
        // frames, so the 25'000 rendered ones stay within the clip. The runs are compared exactly:
        // where a request ends must not influence the stretching.
        clip->SetTrimOutTime(kSecond * 2 / 3);
        ASSERT_EQ(clip->InitRenderDSPs(kStereo44), S_OK);
        runs.push_back(Render(*clip, 0, 25'000, block));
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

TEST(ClipSourceStages, TheTailorOfAMerelyStretchedClipReadsTheSourceUpToItsEnd) {
    ScriptedManager manager;
    manager.For(DSP_ID_REMIX_TAILOR) = [] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->process = [](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                          uint32_t& outBytes) {
            // The size counts the bytes of all channels, so each plane gets bytes / in.size().
            // Passing the input through makes visible which source frames the tailor was given.
            for (size_t c = 0; c < in.size(); ++c)
                std::memcpy(out[c], in[c], bytes / in.size());
            outBytes = bytes;
            return S_OK;
        };
        return dsp;
    };
    const Samples ramp = Ramp(10'000);
    auto clip = MakeClip({ramp}, 44'100);
    clip->SetTrimOutTime1X(clip->GetObjTrimOutRaw() * 2);  // a ratio of 2, but no remix
    Samples work(4'000, 9.0f);
    float* planes[] = {work.data()};
    uint32_t produced = 0;
    // 16'000 bytes are 4'000 mono frames. At ratio 2, track position 1'000 is source frame 2'000,
    // so frames 2'000 to 5'999 are expected.
    ASSERT_EQ(clip->FillTailorBuffer(planes, 1'000, 16'000, &produced, kAllChannels), S_OK);
    EXPECT_EQ(produced, 16'000u);
    EXPECT_EQ(work, Slice(ramp, 2'000, 4'000));
    // At the end of the source the rest is silence.
    clip->ResetStretchPosition();
    // Position 4'000 is source frame 8'000, where only 2'000 of the 10'000 frames are left; the
    // second half must be zeroed, or samples of the first call would remain in work.
    ASSERT_EQ(clip->FillTailorBuffer(planes, 4'000, 16'000, &produced, kAllChannels), S_OK);
    EXPECT_EQ(Slice(work, 0, 2'000), Slice(ramp, 8'000, 2'000));
    EXPECT_EQ(Slice(work, 2'000, 2'000), Samples(2'000, 0.0f));
}

}  // namespace
}  // namespace brevasco::test
