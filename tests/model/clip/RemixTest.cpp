/*
 * Checks how a clip turns the segments answered by a remix effect into regions, and how reads,
 * peaks, trims and volume frames then follow the remixed time line. RemixFixture scripts the
 * effect; a test fills in its segments, makes the effect current and either asks for the regions
 * or lets the work modes and the apply switch bring them about. Dropping the effect must give back
 * the trims and envelope the clip had before. The last test checks the cross-fade arithmetic
 * alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

// Copied to the clip as raw bytes, so order and width of the fields matter: two 64-bit numbers, 16
// bytes a segment. Both count samples, and `start` counts from the beginning of the trained range.
struct Segment {
    int64_t start;
    int64_t length;
};

/// The remix effect, answering a target length and segments.
struct RemixFixture {
    // The factories below capture `this`, so a fixture must stay where it was built and outlive
    // the effects made through it.
    ScriptedManager manager;
    float target = 1.0f;
    std::vector<Segment> segments;
    int tailorsMade = 0;

    RemixFixture() {
        manager.For(DSP_ID_REMIX) = [this] {
            auto dsp = std::make_unique<ScriptedDSP>();
            // The members are read at each call, so a test may set target and segments after the
            // fixture is built. For the segments the buffer must hold the count times 16 bytes, 32
            // for two.
            dsp->getParam = [this](uint32_t index, void* value) {
                if (index == dsp_param::kRemixTarget)
                    *static_cast<float*>(value) = target;
                else if (index == dsp_param::kRemixSegmentCount)
                    *static_cast<int32_t*>(value) = static_cast<int32_t>(segments.size());
                else if (index == dsp_param::kRemixSegments)
                    std::memcpy(value, segments.data(), segments.size() * sizeof(Segment));
                else
                    return E_INVALIDARG;
                return S_OK;
            };
            return dsp;
        };
        manager.For(DSP_ID_REMIX_TAILOR) = [this] {
            ++tailorsMade;
            return std::make_unique<ScriptedDSP>();
        };
    }
};

TEST(Remix, SegmentsOfTheTrainedRangeBecomeContiguousRegions) {
    RemixFixture f;
    f.segments = {{0, 100}, {500, 100}};
    auto clip = MakeClip({Ramp(2'000)}, 44'100);
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    // Adding half the rate before dividing rounds the time of sample 1,000 to the nearest unit.
    // Segment starts are then offset by 1,000, so {500, 100} begins at source sample 1,500.
    clip->SetTrainedTrims({(1'000 * kSecond + 22'050) / 44'100, kSecond});
    clip->UpdateRemixRegions(true, true);
    const auto& regions = *clip->GetRemixRegions();
    ASSERT_EQ(regions.size(), 2u);
    // Ends are inclusive: 100 samples from 1,000 end at 1,099. On the output the second piece
    // follows directly, at 100 to 199, although 400 source samples lie between the two.
    EXPECT_EQ(regions[0].llSourceStart, 1'000);
    EXPECT_EQ(regions[0].llSourceEnd, 1'099);
    EXPECT_EQ(regions[1].llSourceStart, 1'500);
    EXPECT_EQ(regions[1].llOutStart, 100);
    EXPECT_EQ(regions[1].llOutEnd, 199);
    EXPECT_EQ(clip->GetRemixedTotalSamples(), 200);
    EXPECT_EQ(clip->GetTotalSample(), 200);
    // The waveform is too short for a cross-fade.
    EXPECT_EQ(regions[0].llFadeOutStart, regions[0].llFadeOutEnd);

    // The remixed time line maps onto the source.
    Samples read(150, 9.0f);
    int64_t bytes = 123;
    // Output 50 to 199 crosses the join at 100: 50 samples come from source 1,050 on, then 100
    // from 1,500 on. The byte count is 150 samples of 4 bytes.
    clip->GetSamples(50, 150, read.data(), &bytes, 0, false);
    EXPECT_EQ(bytes, 150 * 4);
    const Samples ramp = Ramp(2'000);
    EXPECT_EQ(Slice(read, 0, 50), Slice(ramp, 1'050, 50));
    EXPECT_EQ(Slice(read, 50, 100), Slice(ramp, 1'500, 100));
    // Position 300 is past the 200 remixed samples, so the byte count is overwritten with 0.
    clip->GetSamples(300, 10, read.data(), &bytes, 0, false);
    EXPECT_EQ(bytes, 0);

    // Peaks show the pieces without their fades.
    float low = 1.0f;
    float high = -1.0f;
    // Output 150 lies 50 samples into the second piece, at source 1,550, so the end of the range
    // is included in the peak.
    clip->GetPeak(0, 50, 150, &low, &high, 1.0f);
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, ramp[1'550]);
    // Past the end, the peak left over from the previous call must be replaced by silence.
    clip->GetPeak(0, 400, 500, &low, &high, 1.0f);
    EXPECT_EQ(high, 0.0f);
}

TEST(Remix, JoinsFarFromTheEndsGetCentredCrossFades) {
    RemixFixture f;
    f.segments = {{200'000, 100'000}, {600'000, 100'000}};
    auto clip = MakeClip({Constant(1'000'000, 0.1f)}, 44'100);
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->UpdateRemixRegions(true, true);
    const auto& regions = *clip->GetRemixRegions();
    ASSERT_EQ(regions.size(), 2u);
    // Without trained trims the segments count from source 0, so the first piece ends at 200,000 +
    // 100,000 - 1.
    constexpr int64_t kEnd = 299'999;
    constexpr int64_t kStart = 600'000;
    // Each fade covers 132,300 samples, 3 s at 44,100 Hz, with half of them, 66,150, on either
    // side of the join. The fade-out reads on past its piece and the fade-in starts before its
    // own, so the two overlap in full. The outer edges have no neighbour and stay at the ends of
    // their pieces.
    EXPECT_EQ(regions[0].llFadeOutStart, kEnd - 66'149);
    EXPECT_EQ(regions[0].llFadeOutEnd, kEnd + 66'150);
    EXPECT_EQ(regions[1].llFadeInStart, kStart - 66'150);
    EXPECT_EQ(regions[1].llFadeInEnd, kStart + 66'149);
    EXPECT_EQ(regions[0].llFadeInStart, regions[0].llSourceStart);
    EXPECT_EQ(regions[1].llFadeOutEnd, regions[1].llSourceEnd);
}

TEST(Remix, TheWorkModesCarryTheEnvelopeOverAndBack) {
    RemixFixture f;
    f.segments = {{0, 100}, {300, 100}};
    // At 100 Hz the 1,000 samples last 10 s and the two pieces of 100 last 2 s, which gives the
    // trim times below.
    auto clip = MakeClip({Constant(1'000, 0.1f)}, 100);
    CWaveForm* original = clip->GetWaveForm();
    // A copy, not a reference, since the clip's own frames are replaced during the test.
    const VolumeKeyFrames envelope = *clip->GetObjKeyFrames();
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetTrainedTrims({0, 10 * kSecond});
    clip->SetRestoreTrims({0, 10 * kSecond});
    clip->SetWorkMode(REMIX_WORK_MODE_TRAINED);
    DSPParamValue target;
    target.fValue = 2.0f;
    // In the trained mode, setting the target is what starts the remix: the mode moves on to
    // REMIXED and a second waveform appears.
    clip->SetCurrentDSPParam(dsp_param::kRemixTarget, &target, PARAM_DT_FLOAT);
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_REMIXED);
    ASSERT_NE(clip->GetAlternateWaveForm(), nullptr);

    clip->SetApplyDSP(true);
    EXPECT_EQ(clip->GetWaveForm(), original);  // the copy that carries the remix
    EXPECT_EQ(clip->GetTrimOutTime(), 2 * kSecond);
    // The remix gets an envelope of its own, level at 1.0, with its last frame on the last of the
    // 200 samples.
    const VolumeKeyFrames flat = *clip->GetObjKeyFrames();
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat.back().sampleKeyTime, 199);
    EXPECT_EQ(flat.back().volume, 1.0f);

    clip->SetApplyDSP(false);
    EXPECT_NE(clip->GetWaveForm(), original);  // the untouched copy
    EXPECT_TRUE(clip->GetRemixRegions()->empty());
    EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);

    clip->SetApplyDSP(true);
    EXPECT_EQ(clip->GetWaveForm(), original);
    EXPECT_EQ(clip->GetRemixRegions()->size(), 2u);

    // Leaving the effect while the remix is applied must undo everything: regions, second
    // waveform, trims and the envelope copied at the start.
    clip->CreateCurrentDSP(DSP_ID_NONE);
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_NONE);
    EXPECT_EQ(clip->GetAlternateWaveForm(), nullptr);
    EXPECT_TRUE(clip->GetRemixRegions()->empty());
    EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
    EXPECT_EQ(*clip->GetObjKeyFrames(), envelope);
}

TEST(Remix, ChoosingAndDroppingTheRemixLeavesTheClipAsItWas) {
    RemixFixture f;
    auto clip = MakeClip({Constant(1'000, 0.1f)}, 100);
    clip->SetTrimRange(kSecond, 5 * kSecond);
    // Values other than 1.0, and frames outside the 1 s to 5 s trim, so that a reset or a cut of
    // the envelope would show. The segments stay empty, so the effect offers no pieces.
    clip->GetWaveForm()->GetEnvelopes().volume.Assign({{0, 0, 0.5f}, {10 * kSecond, 1'000, 0.7f}});
    const VolumeKeyFrames envelope = *clip->GetObjKeyFrames();
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetApplyDSP(true);
    clip->SetApplyDSP(false);
    clip->RestoreOriginalTrim();
    clip->CreateCurrentDSP(DSP_ID_NONE);
    EXPECT_EQ(clip->GetTrimInTime(), kSecond);
    EXPECT_EQ(clip->GetTrimOutTime(), 5 * kSecond);
    EXPECT_EQ(*clip->GetObjKeyFrames(), envelope);
}

TEST(Remix, FittingStretchesTheRemixToTheTarget) {
    RemixFixture f;
    f.segments = {{0, 3'000}, {4'000, 4'500}};  // 75 s at 100 Hz
    f.target = 60.0f;
    auto clip = MakeClip({Constant(10'000, 0.1f)}, 100);
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    // Enabling makes the tailor effect once; the second call finds it already enabled and makes no
    // other.
    clip->SetEnableRemix(true);
    EXPECT_EQ(f.tailorsMade, 1);
    clip->SetEnableRemix(true);
    EXPECT_EQ(f.tailorsMade, 1);
    clip->UpdateRemixRegions(true, true);
    EXPECT_EQ(clip->GetTrimInTime(), 0);
    // 7,500 samples at 100 Hz are 75 s. The raw trim-out is the fitted 60 s, the 1X one stays at
    // 75 s, and the ratio is 75 / 60 = 1.25.
    EXPECT_EQ(clip->GetObjTrimOutRaw(), 60 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime1X(), 75 * kSecond);
    EXPECT_DOUBLE_EQ(clip->GetStretchRatio(), 1.25);
}

TEST(Remix, CrossFadesHaveEqualPower) {
    const Samples out = Constant(5, 1.0f);
    const Samples in = Constant(5, 0.0f);
    Samples mixed(5, 9.0f);
    // Only positions 1 to 3 belong to the fade, so 0 and 4 keep their 9.0. With 1.0 fading out
    // against 0.0, the result is the outgoing gain itself: at the middle about 0.707, whose square
    // is one half, where a linear fade would give 0.5.
    CrossFade(out.data(), in.data(), mixed.data(), 5, 1, 3);
    EXPECT_EQ(mixed[0], 9.0f);
    EXPECT_EQ(mixed[4], 9.0f);
    EXPECT_NEAR(mixed[2], std::sin(0.5 * std::numbers::pi / 2), 1e-6);
}

}  // namespace
}  // namespace brevasco::test
