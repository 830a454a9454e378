/*
 * Exercises the volume and balance frames of a waveform: where a frame lands, what an edit step
 * keeps of it, how frames follow a cut and its undo, and whether they can change while another
 * thread reads. Times count 10,000,000 to the second and are turned into sample positions, so many
 * expected values come as such pairs. RampWithEnds gives the usual starting point, two frames with
 * gain 1 at the ends.
 */
#include <brevasco/EditTypes.h>

#include <atomic>
#include <thread>

#include "tests/model/waveform/WaveFormSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

std::vector<int64_t> PositionsOf(const VolumeKeyFrames& frames) {
    std::vector<int64_t> positions;
    for (const auto& frame : frames)
        positions.push_back(frame.sampleKeyTime);
    return positions;
}

/// The volume frames at 0 and at the end, as a new source gets them.
WaveFormRef RampWithEnds() {
    // The index names the frame that the new one follows. Time 10,000,000 is sample 48,000, one
    // past the end, so the last frame lands on 47,999.
    WaveFormRef wave = StereoRamp();
    CVolumeKeyFrame first{0, 0, 1.0f};
    CVolumeKeyFrame last{10'000'000, 0, 1.0f};
    EXPECT_TRUE(wave->InsertKeyFrame(0, first, true));
    EXPECT_TRUE(wave->InsertKeyFrame(1, last, true));
    return wave;
}

TEST(WaveFormKeyFrames, FramesFollowACutAndItsUndo) {
    WaveFormRef wave = RampWithEnds();
    CVolumeKeyFrame middle{5'000'000, 0, 0.0f};
    ASSERT_TRUE(wave->InsertKeyFrame(0, middle, false));
    EXPECT_EQ(middle.sampleKeyTime, 24'000);
    EXPECT_THAT(PositionsOf(*wave->GetKeyFrameList(-1)), ElementsAre(0, 24'000, 47'999));
    // Halfway from gain 1 at 0 to gain 0 at 24,000 the gain is 0.5, and the ramp's 12,000 / 65,536
    // is halved.
    EXPECT_FLOAT_EQ(wave->EvalKeyFrame(12'000), 0.5f);
    EXPECT_EQ(wave->GetSample(12'000, 0, true), 6000.0f / 65'536);

    WavListVector cut = MakeWavLists(2);
    // The range includes its last position, so 12,000 samples go and the middle frame moves from
    // 24,000 to 12,000. Samples and frames are moved by separate calls, and a caller has to make
    // both.
    ASSERT_TRUE(wave->CutWaveData(0, 11'999, cut, kAllChannels));
    VolumeKeyFrames saved;
    ASSERT_TRUE(wave->OffsetKeyFrame(kFollowDelete, 0, 11'999, &saved, 0));
    wave->MoveLastKeyFramesToEnd();
    EXPECT_THAT(PositionsOf(*wave->GetKeyFrameList(-1)), ElementsAre(0, 12'000, 35'999));
    EXPECT_EQ(wave->GetKeyFrameList(-1)->back().cnsKeyTime, 7'500'000);

    ASSERT_TRUE(wave->InsertData(0, 12'000, cut, kAllChannels, false));
    // The insert takes the count 12,000 where the delete took the last position 11,999.
    ASSERT_TRUE(wave->OffsetKeyFrame(kFollowInsert, 0, 12'000, &saved, 0));
    wave->MoveLastKeyFramesToEnd();
    EXPECT_THAT(PositionsOf(*wave->GetKeyFrameList(-1)), ElementsAre(0, 24'000, 47'999));
    EXPECT_EQ(wave->GetKeyFrameList(-1)->at(1).cnsKeyTime, 5'000'000);
    EXPECT_EQ(wave->GetKeyFrameList(-1)->back().cnsKeyTime, 10'000'000);
}

TEST(WaveFormKeyFrames, PositionsAreLimitedToTheWaveForm) {
    WaveFormRef wave = StereoRamp(1000);
    // The 1,000 samples last 208,333 time units, so the first time is before the start, the second
    // past the end, and 10,000 gives 48. The -7 passed as position is overwritten.
    const std::pair<int64_t, int64_t> cases[] = {{-5'000, 0}, {20'000'000, 999}, {10'000, 48}};
    for (const auto& [time, position] : cases) {
        CVolumeKeyFrame frame{time, -7, 0.5f};
        ASSERT_TRUE(wave->InsertKeyFrame(0, frame, true));
        EXPECT_EQ(frame.sampleKeyTime, position) << time;
    }
    CVolumeKeyFrame frame;
    // Three frames are in the list, so index 3 is the first one past it. Refused calls leave no
    // step.
    EXPECT_FALSE(wave->InsertKeyFrame(-1, frame, true));
    EXPECT_FALSE(wave->SetKeyFrame(3, frame, true));
    EXPECT_FALSE(wave->DeleteKeyFrame(-1, frame));
    EXPECT_FALSE(wave->ModifyKeyFrame(3, frame));
    EXPECT_EQ(wave->GetEditNodeCount(), 0);
    EXPECT_TRUE(wave->GetKeyFrameList(-2)->empty());
    EXPECT_EQ(wave->GetKeyFrameList(1)->front().sampleKeyTime, 48);
    EXPECT_EQ(wave->GetKeyFrameList(2)->front().sampleKeyTime, 999);
}

TEST(WaveFormKeyFrames, StepsHoldTheFramesAsTheListHasThem) {
    WaveFormRef wave = StereoRamp(48'000);
    CVolumeKeyFrame a{0, 0, 0.5f};
    ASSERT_TRUE(wave->InsertKeyFrame(4, a, false));  // an empty list: the frame goes to the head
    CVolumeKeyFrame b{1'000'000, 0, 0.7f};
    ASSERT_TRUE(wave->InsertKeyFrame(9, b, false));  // past the end: it follows the last frame
    // A step keeps the index really used: -1 for the head, and 0 where 9 was limited to the only
    // frame.
    EXPECT_EQ(wave->GetEditNode(0)->nKeyIndex, -1);
    EXPECT_EQ(wave->GetEditNode(1)->nKeyIndex, 0);
    EXPECT_EQ(wave->GetEditNode(1)->nRedoType, BV_EDIT_WAVE_VOLUME_KEY_ADD);
    EXPECT_EQ(wave->GetEditNode(1)->nUndoType, BV_EDIT_WAVE_VOLUME_KEY_DELETE);
    EXPECT_EQ(wave->GetEditNode(1)->keyFrame, (CVolumeKeyFrame{1'000'000, 4800, 0.7f}));

    CVolumeKeyFrame moved{2'000'000, 0, 0.9f};
    // Mind the flag: an insert records a step on false, SetKeyFrame and ClearBalanceFrame on true.
    ASSERT_TRUE(wave->SetKeyFrame(1, moved, true));
    const WaveEditNode& set = *wave->GetEditNode(2);
    EXPECT_EQ(set.keyFrame, (CVolumeKeyFrame{2'000'000, 9600, 0.9f}));
    EXPECT_EQ(set.keyFramePrev, (CVolumeKeyFrame{1'000'000, 4800, 0.7f}));

    // The step keeps the frame found in the list, not the empty one passed here, so that an undo
    // can put it back.
    ASSERT_TRUE(wave->DeleteKeyFrame(1, CVolumeKeyFrame{}));
    EXPECT_EQ(wave->GetEditNode(3)->keyFrame, (CVolumeKeyFrame{2'000'000, 9600, 0.9f}));
    EXPECT_EQ(wave->GetEditNode(3)->nRedoType, BV_EDIT_WAVE_VOLUME_KEY_DELETE);

    CBalanceFrame left{0, 0, 0.2f};
    CBalanceFrame right{2'000'000, 0, 1.8f};
    CBalanceFrame end{10'000'000, 0, 0.9f};
    ASSERT_TRUE(wave->InsertBalanceFrame(0, left, true));
    ASSERT_TRUE(wave->InsertBalanceFrame(0, right, true));
    ASSERT_TRUE(wave->InsertBalanceFrame(1, end, true));
    ASSERT_TRUE(wave->ClearBalanceFrame(true));
    const WaveEditNode& clear = *wave->GetEditNode(4);
    EXPECT_EQ(clear.nRedoType, BV_EDIT_WAVE_BALANCE_KEYS_ENDS);
    EXPECT_EQ(clear.pSavedBalanceKeys,
              (BalanceFrames{{0, 0, 0.2f}, {2'000'000, 9600, 1.8f}, {10'000'000, 47'999, 0.9f}}));
    EXPECT_EQ(*wave->GetBalanceFrameList(-1), (BalanceFrames{{0, 0, 1.0f}, {10'000'000, 47'999, 1.0f}}));
    ASSERT_TRUE(wave->ClearBalanceFrame(false));
    EXPECT_EQ(wave->GetEditNodeCount(), 5);
    // A clear leaves two neutral frames; with no frames at all it fails.
    wave->GetEnvelopes().balance.Clear();
    EXPECT_FALSE(wave->ClearBalanceFrame(true));
}

TEST(WaveFormKeyFrames, StoredCopies) {
    WaveFormRef wave = RampWithEnds();
    ASSERT_TRUE(wave->StoreKeyFrame(kSnapshotCopy));
    ASSERT_TRUE(wave->ClearKeyFrame(false));
    wave->GetEnvelopes().volume.Clear();
    ASSERT_TRUE(wave->RestoreKeyFrame(kSnapshotCopy));
    EXPECT_EQ(wave->GetKeyFrameList(-1)->size(), 2u);
    VolumeKeyFrames copy{{1, 1, 1.0f}};
    // This appends, 1 + 2 = 3 frames, whereas UpdateKeyFrameList replaces, or the list would grow
    // to five.
    wave->CopyKeyFrame(&copy);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_FALSE(wave->UpdateKeyFrameList(nullptr));
    ASSERT_TRUE(wave->UpdateKeyFrameList(&copy));
    EXPECT_EQ(wave->GetKeyFrameList(-1)->size(), 3u);
    EXPECT_TRUE(wave->IsKeyFrameChanged());
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(WaveFormKeyFrames, FramesMayBeDraggedWhilePlaybackReadsThem) {
    WaveFormRef wave = RampWithEnds();
    std::atomic<bool> stop = false;
    std::thread playback([&] {
        std::vector<float> left(512), right(512);
        float* planes[] = {left.data(), right.data()};
        // The 4,096 bytes are 512 frames of two floats, and a start below 47,000 keeps the block
        // inside the 48,000 samples.
        for (int64_t start = 0; !stop; start = (start + 512) % 47'000) {
            uint32_t read = 0;
            ASSERT_TRUE(SUCCEEDED(wave->FillBufferWithKeyFrame(planes, start, 4096, &read, kAllChannels)));
            for (const float sample : left)
                ASSERT_LE(std::abs(sample), 1.0f);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        CVolumeKeyFrame frame{(i % 90 + 1) * 100'000, 0, 2.5f};
        ASSERT_TRUE(wave->InsertKeyFrame(0, frame, true));
        ASSERT_TRUE(wave->UpdateKeyFrame(0.5f, true, true, {1}));
        // The insert put its frame at index 1, so that one is deleted. Two of three stay, and the
        // list grows while playback reads it.
        if (i % 3 == 0) {
            ASSERT_TRUE(wave->DeleteKeyFrame(1, frame));
        }
    }
    // The reader loops until this is set, so it must come before the join.
    stop = true;
    playback.join();
}

}  // namespace
}  // namespace brevasco::test
