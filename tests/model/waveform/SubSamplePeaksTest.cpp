/*
 * Checks the peaks, a minimum and a maximum per pixel and channel, that a waveform keeps after
 * running its effect chain. The quick pass over one unit fills the first-step cache, the pass over
 * the whole chain fills the second-step one, and a commit makes that readable as the current one.
 * The sources are constant, so a changed sign shows that the chain ran.
 */
#include "tests/effects/TestEffects.h"
#include "tests/model/waveform/WaveFormSupport.h"

namespace brevasco::test {
namespace {

using Peak = std::pair<float, float>;

Peak PeakOf(const CWaveForm& wave, int32_t pixel, int32_t channel, uint32_t cache) {
    // The tests expect no peak of 9.0, so a call that reports success without writing one fails
    // the comparison.
    Peak peak{9.0f, 9.0f};
    EXPECT_EQ(wave.GetSubSamplePeak(pixel, channel, &peak.first, &peak.second, cache), S_OK)
        << "pixel " << pixel << " channel " << channel;
    return peak;
}

/// Left 0.5 and right -0.25 throughout, with a chain that negates all of it.
WaveFormRef NegatedConstants(size_t frames) {
    WaveFormRef wave = MakeWaveForm({Samples(frames, 0.5f), Samples(frames, -0.25f)});
    EXPECT_TRUE(wave->AddDSPTrack(TestEffectManager::kNegate, false, -1));
    const std::vector<EffectParamItem> params{{.uType = PARAM_DT_FLOAT, .fValue = 0.5f}};
    EXPECT_TRUE(
        wave->AddDSPUnit(0, 0, 0, static_cast<int64_t>(frames), 1, params, EffectCustomSetting{}, kAllChannels));
    return wave;
}

TEST(WaveFormEffectPeaks, TheFinePassShowsTheChainsOutputForEveryPixel) {
    // Declared ahead of the waveforms, so it is destroyed after them.
    TestEffects effects;
    // 480 samples per pixel, 5,000 samples per pixel (from the peak file) and 200 samples per pixel.
    for (const auto& [frames, pixels] : {std::pair{48'000, 100}, {500'000, 100}, {48'000, 240}}) {
        SCOPED_TRACE(frames / pixels);
        WaveFormRef wave = NegatedConstants(frames);
        ASSERT_EQ(wave->ProcessTotalSubSampleEffect(pixels, false), S_OK);
        for (int32_t pixel = 0; pixel < pixels; ++pixel) {
            ASSERT_EQ(PeakOf(*wave, pixel, 0, SUB_SAMPLE_CACHE_SECOND_STEP), Peak(-0.5f, -0.5f)) << pixel;
            ASSERT_EQ(PeakOf(*wave, pixel, 1, SUB_SAMPLE_CACHE_SECOND_STEP), Peak(0.25f, 0.25f)) << pixel;
        }
        float minimum = 0, maximum = 0;
        // Pixels end at pixels - 1. The current cache cannot be read before the commit, even
        // though the second-step one is full.
        EXPECT_EQ(wave->GetSubSamplePeak(pixels, 0, &minimum, &maximum, SUB_SAMPLE_CACHE_SECOND_STEP), E_UNEXPECTED);
        EXPECT_EQ(wave->GetSubSamplePeak(0, 0, &minimum, &maximum, SUB_SAMPLE_CACHE_CURRENT), E_UNEXPECTED);
        wave->CommitSubSampleCache();
        EXPECT_EQ(PeakOf(*wave, pixels - 1, 1, SUB_SAMPLE_CACHE_CURRENT), Peak(0.25f, 0.25f));
    }
}

TEST(WaveFormEffectPeaks, TheQuickPassShowsOneUnit) {
    TestEffects effects;
    WaveFormRef wave = NegatedConstants(48'000);
    // Track 0 and unit 0. The chain has just this unit, so its peaks equal those of the whole
    // chain.
    ASSERT_EQ(wave->ProcessCurrViewSubEffect(100, 0, 0, 4), S_OK);
    for (int32_t pixel = 0; pixel < 100; ++pixel)
        ASSERT_EQ(PeakOf(*wave, pixel, 0, SUB_SAMPLE_CACHE_FIRST_STEP), Peak(-0.5f, -0.5f)) << pixel;
    EXPECT_TRUE(FAILED(wave->ProcessCurrViewSubEffect(100, 3, 0, 4)));  // no such track
}

TEST(WaveFormEffectPeaks, PassesThatCannotRun) {
    TestEffects effects;
    WaveFormRef wave = NegatedConstants(1000);
    EXPECT_EQ(wave->ProcessTotalSubSampleEffect(2000, false), E_UNEXPECTED);  // half a sample per pixel
    EXPECT_EQ(wave->ProcessCurrViewSubEffect(2000, 0, 0, 1), E_UNEXPECTED);
    // Ten pixels would have 100 samples each, so the ratio is not the only thing that can stop a
    // pass.
    EXPECT_EQ(wave->ProcessTotalSubSampleEffect(10, false), E_UNEXPECTED);
    EXPECT_EQ(wave->ProcessTotalSubSampleEffect(0, false), E_UNEXPECTED);
    // Without the track the two passes fail with different codes.
    ASSERT_TRUE(wave->RemoveTrack(0, false));
    EXPECT_EQ(wave->ProcessTotalSubSampleEffect(50, false), E_FAIL);
    EXPECT_EQ(wave->ProcessCurrViewSubEffect(50, 0, 0, 1), E_UNEXPECTED);

    wave->CancelSubSampleEffect(false);
    EXPECT_TRUE(wave->IsSubSampleEffectCancelled());
    EXPECT_EQ(wave->ResetSubSampleCache(3), E_FAIL);
    EXPECT_EQ(wave->ResetSubSampleCache(SUB_SAMPLE_CACHE_SECOND_STEP), S_OK);
}

TEST(WaveFormEffectPeaks, PeaksOfBuffers) {
    WaveFormRef wave = MakeWaveForm({Samples(10), Samples(10)});
    Samples silence(10, 0.0f), single{0.3f, -0.6f, 0.2f};
    float* planes[] = {silence.data(), single.data()};
    // One sample per pixel, from pixel 4 on, for three pixels: pixel 5 takes sample 1, which is
    // -0.6.
    ASSERT_EQ(wave->CalcSubSampleEffectPeak(planes, 1, 4, 3, SUB_SAMPLE_CACHE_FIRST_STEP), S_OK);
    EXPECT_EQ(PeakOf(*wave, 4, 0, SUB_SAMPLE_CACHE_FIRST_STEP), Peak(0.0f, 0.0f));
    EXPECT_EQ(PeakOf(*wave, 5, 1, SUB_SAMPLE_CACHE_FIRST_STEP), Peak(-0.6f, -0.6f));
    // Now the three samples share pixel 0 of channel 1, so the lowest is -0.6 and the highest 0.3.
    ASSERT_EQ(wave->CalcSubSampleEffectPeak_SingleChannel(planes, 3, 0, 1, SUB_SAMPLE_CACHE_CURRENT, 1), S_OK);
    EXPECT_EQ(PeakOf(*wave, 0, 1, SUB_SAMPLE_CACHE_CURRENT), Peak(-0.6f, 0.3f));
    // A stereo waveform has no channel 2, and the next call passes one plane for two channels.
    EXPECT_EQ(wave->CalcSubSampleEffectPeak_SingleChannel(planes, 3, 0, 1, SUB_SAMPLE_CACHE_CURRENT, 2), E_FAIL);
    EXPECT_EQ(wave->CalcSubSampleEffectPeak(std::span(planes).first(1), 1, 0, 1, SUB_SAMPLE_CACHE_CURRENT), E_FAIL);
    // The cancel stays in force for a calculation started after it, which ends with E_ABORT.
    wave->CancelSubSampleEffect(false);
    EXPECT_EQ(wave->CalcSubSampleEffectPeak(planes, 1, 0, 1, SUB_SAMPLE_CACHE_SECOND_STEP), E_ABORT);
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(WaveFormEffectPeaks, APreviewTakesItsTracksPlaceInTheCurrentPeaks) {
    TestEffects effects;
    WaveFormRef wave = NegatedConstants(48'000);
    ASSERT_TRUE(wave->SetPreviewEffect(0));
    PreviewUnitRecord unit;
    unit.llEnd = 48'000;
    // With no wet part the preview unit lets the 0.5 through unchanged, which tells it apart from
    // the track's own -0.5.
    EffectCustomSetting dry;
    dry.fWetProportion = 0.0f;
    const std::vector<EffectParamItem> params{{.uType = PARAM_DT_FLOAT, .fValue = 0.5f}};
    ASSERT_TRUE(wave->AddPreviewDSPUnit(unit, 1, params, dry));
    // One pass fills two caches: the second step gets the chain as it stands, and the current one,
    // without a commit, the chain with the preview in place of track 0.
    ASSERT_EQ(wave->ProcessTotalSubSampleEffect(100, true), S_OK);
    EXPECT_EQ(PeakOf(*wave, 50, 0, SUB_SAMPLE_CACHE_SECOND_STEP), Peak(-0.5f, -0.5f));
    EXPECT_EQ(PeakOf(*wave, 50, 0, SUB_SAMPLE_CACHE_CURRENT), Peak(0.5f, 0.5f));
    ASSERT_TRUE(wave->ClearPreviewEffect());
}

}  // namespace
}  // namespace brevasco::test
