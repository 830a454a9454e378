/*
 * Checks how a clip inserts, scales, evaluates and applies the key frames of its waveform's volume
 * envelope, and how it keeps a snapshot of the channel data. A key frame carries both a time and a
 * sample position, and the tests pin down which of the two a call derives. Envelopes are assigned
 * straight to the waveform and then used through the clip, since both work on the same key frames.
 */
#include <gtest/gtest.h>

#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

std::vector<int64_t> Positions(const VolumeKeyFrames& frames) {
    std::vector<int64_t> positions;
    for (const auto& frame : frames)
        positions.push_back(frame.sampleKeyTime);
    return positions;
}

// At 48'000 Hz a key time of one second is sample 48'000. InsertKeyFrame stores that position but
// leaves the caller's frame at 0, while InsertObjKeyFrame writes it back into its argument.
TEST(ClipKeyFrames, InsertingComputesThePositionAndOnlyTheClipsOwnFormReportsIt) {
    auto clip = MakeClip({Constant(96'000, 0.5f)}, 48'000);
    CVolumeKeyFrame frame{kSecond, 0, 0.5f};
    ASSERT_TRUE(clip->InsertKeyFrame(0, frame, true));
    EXPECT_EQ(frame.sampleKeyTime, 0);
    EXPECT_EQ((*clip->GetObjKeyFrames())[1].sampleKeyTime, 48'000);
    ASSERT_TRUE(clip->InsertObjKeyFrame(0, frame, false));
    EXPECT_EQ(frame.sampleKeyTime, 48'000);

    const int32_t count = static_cast<int32_t>(clip->GetObjKeyFrames()->size());
    // The index count + 1 is refused with false and accepted with true; -1 is refused even with
    // true.
    EXPECT_FALSE(clip->InsertObjKeyFrame(count + 1, frame, false));
    EXPECT_FALSE(clip->InsertObjKeyFrame(-1, frame, true));
    EXPECT_TRUE(clip->InsertObjKeyFrame(count + 1, frame, true));
    EXPECT_EQ(static_cast<int32_t>(clip->GetObjKeyFrames()->size()), count + 1);
}

TEST(ClipKeyFrames, ClearingEmptiesTheWholeEnvelope) {
    auto clip = MakeClip({Constant(1'000, 0.5f)}, 48'000);
    ASSERT_EQ(clip->GetObjKeyFrames()->size(), 2u);
    EXPECT_TRUE(clip->ClearObjKeyFrame());
    EXPECT_TRUE(clip->GetObjKeyFrames()->empty());
}

TEST(ClipKeyFrames, TimeScalingMovesTheInnerFramesOfARange) {
    auto clip = MakeClip({Constant(48'000, 0.5f)}, 48'000);
    CWaveForm& wave = *clip->GetWaveForm();
    wave.GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {0, 499, 0.5f}, {0, 1'500, 0.7f}, {0, 47'999, 1.0f}});
    const VolumeKeyFrames before = wave.GetEnvelopes().volume.Copy();
    EXPECT_FALSE(clip->TimeScaleKeyFrame(5, 0, 1'000, 0, 2'000));
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy(), before);
    // The frame at 499 inside the range goes to 1'000, the one at 1'500 behind it moves on by
    // 1'002, and the first and last stay. Times are derived anew: 1'000 * kSecond / 48'000 is
    // 208'333.
    ASSERT_TRUE(clip->TimeScaleKeyFrame(kTimeScaleRange, 0, 1'000, 0, 2'000));
    const VolumeKeyFrames after = wave.GetEnvelopes().volume.Copy();
    EXPECT_EQ(Positions(after), (std::vector<int64_t>{0, 1'000, 2'502, 47'999}));
    EXPECT_EQ(after[1].cnsKeyTime, 208'333);
}

TEST(ClipKeyFrames, AfterTheLastFrameTheEnvelopeGoesOnFalling) {
    auto clip = MakeClip({Constant(48'000, 0.5f)}, 48'000);
    clip->GetWaveForm()->GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {0, 1'000, 0.5f}});
    // The last slope is -0.5 per 1'000 frames, so 1'500 gives 0.25; at 5'000 it would reach -1.5
    // and is limited to 0.
    EXPECT_NEAR(clip->EvalKeyFrameObjEx(1'500), 0.25f, 1e-6);
    EXPECT_EQ(clip->EvalKeyFrameObjEx(5'000), 0.0f);
}

TEST(ClipKeyFrames, TheEnvelopeStageFadesUpToAndWithTheTrimOut) {
    auto clip = MakeClip({Constant(1'000, 0.5f)}, 48'000);
    clip->GetWaveForm()->GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {0, 999, 0.0f}});
    clip->SetTrimOutTime(999 * kSecond / 48'000 + 1);  // the trim-out is frame 999
    clip->SetTrimOutTime1X(clip->GetObjTrimOutRaw());
    Samples block(100, 0.5f);
    float* planes[] = {block.data()};
    ASSERT_EQ(clip->FillBufferKeyFrame(planes, 900, 400, nullptr, kAllChannels), S_OK);
    EXPECT_EQ(block[99], 0.0f);  // frame 999
    EXPECT_NEAR(block[0], 0.5f * (99.0f / 999.0f), 1e-6);

    Samples late(100, 0.5f);
    float* latePlanes[] = {late.data()};
    // Frame 5'000 lies past the trim-out, which is an error while an envelope has to be applied;
    // an idle master mode skips the stage and leaves the samples as they were.
    EXPECT_EQ(clip->FillBufferKeyFrame(latePlanes, 5'000, 400, nullptr, kAllChannels), E_FAIL);
    const MasterKeyFrameMode idle{0, KEY_FRAME_MODE_IDLE, 1.0f, 1.0f, 0};
    EXPECT_EQ(clip->FillBufferKeyFrame(latePlanes, 5'000, 400, &idle, kAllChannels), S_OK);
    EXPECT_EQ(late, Samples(100, 0.5f));
    // Neutral envelopes need no test of the position.
    clip->GetWaveForm()->ResetKeyFrames();
    EXPECT_EQ(clip->FillBufferKeyFrame(latePlanes, 5'000, 400, nullptr, kAllChannels), S_OK);
}

// Taking a snapshot sets nVideoSubType to 0. The second snapshot must not save that 0 as the value
// to restore, or the purge could not bring back the 5.
TEST(ClipKeyFrames, ASecondSnapshotReplacesTheFirstAndKeepsTheVideoSubType) {
    auto clip = MakeClip({Ramp(1'000), Ramp(1'000, -1.0f)}, 48'000);
    CWaveForm& wave = *clip->GetWaveForm();
    wave.GetMediaInfo()->nVideoSubType = 5;
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    EXPECT_EQ(wave.GetMediaInfo()->nVideoSubType, 0);
    EXPECT_TRUE(wave.CutWaveData(0, 499, WavListView(), kAllChannels));
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    ASSERT_EQ(clip->GetChannelLists().size(), 2u);
    EXPECT_EQ(clip->GetChannelLists()[0]->GetTotal(), 500);
    EXPECT_EQ(SamplesOf(*clip->GetChannelLists()[1]), Slice(Ramp(1'000, -1.0f), 500, 500));
    EXPECT_EQ(clip->GetSavedFormat().Format.nChannels, 2);
    EXPECT_TRUE(clip->PurgeWaveEditHistory());
    EXPECT_EQ(wave.GetMediaInfo()->nVideoSubType, 5);
}

}  // namespace
}  // namespace brevasco::test
