/*
 * Drives a CMasterTrack directly, with hand-made blocks and envelopes in place of a mix. SetMode
 * picks whether constant values or envelopes count, and Block sends samples through EvalKeyFrameEx
 * and hands back what became of them. The other tests edit envelopes and read them back as frame
 * lists, or evaluate them at a sample position. Envelope times are in units of kTimePerSecond
 * while positions are in samples, so a test that evaluates an envelope calls Init first to give
 * the master a rate.
 */
#include <gmock/gmock.h>

#include "model/master/MasterTrack.h"
#include "tests/effects/TestEffects.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

constexpr MixOutputFormat kStereo{2, 44'100, 32, kNoSurround, false};

/// Runs one block of constant samples through the master's volume and balance.
std::pair<float, float> Block(CMasterTrack& master, float sample, int32_t channels = 2, int64_t start = 0) {
    std::vector<float> left(64, sample), right(64, sample);
    float* planes[] = {left.data(), right.data()};
    // The planes are changed in place. The second argument is the bytes of one frame and the last
    // the bytes of the block: 8 and 512 for stereo, 4 and 256 for mono. With one channel the right
    // plane is not handed over, so the second value returned is just the input.
    EXPECT_EQ(master.EvalKeyFrameEx(std::span(planes).first(channels), channels * 4, start, 64 * channels * 4), S_OK);
    return {left[63], right[63]};
}

void SetMode(CMasterTrack& master, uint32_t mode, float volume = 1.0f, float balance = 1.0f) {
    const MasterKeyFrameMode record{5, mode, volume, balance, 0};
    ASSERT_TRUE(master.SetKeyFrameMode(&record));
}

TEST(MasterTrack, VolumeAndBalanceOfABlock) {
    CMasterTrack master;
    ASSERT_TRUE(master.Init(kStereo));
    master.GetKeyFrames().Assign({{0, 0, 0.5f}, {100 * kTimePerSecond, 0, 0.5f}});

    // With an envelope of 0.5 in place, an unchanged 0.6 shows that neither this mode nor the
    // recording one applies it.
    SetMode(master, KEY_FRAME_MODE_IDLE);
    EXPECT_EQ(Block(master, 0.6f), std::pair(0.6f, 0.6f));
    SetMode(master, KEY_FRAME_MODE_RECORD_VOLUME, 1.0f);
    EXPECT_EQ(Block(master, 0.6f), std::pair(0.6f, 0.6f));
    SetMode(master, KEY_FRAME_MODE_ENVELOPES);
    EXPECT_EQ(Block(master, 0.6f), std::pair(0.3f, 0.3f));

    master.GetKeyFrames().Clear();
    // The master works on the sum of the tracks, which keeps what lies above full scale.
    SetMode(master, KEY_FRAME_MODE_CONSTANT_VOLUME, 2.0f);
    EXPECT_EQ(Block(master, 0.6f), std::pair(1.2f, 1.2f));

    // The balance scales only its side.
    master.GetKeyFrames().Assign({{0, 0, 2.0f}, {100 * kTimePerSecond, 0, 2.0f}});
    // The volume envelope still counts in this mode: 0.6 x 2.0 = 1.2 on both sides. A balance of
    // 1.5 leaves the left at that and takes the right down to 2 - 1.5 = 0.5 of it, 0.6.
    SetMode(master, KEY_FRAME_MODE_CONSTANT_BALANCE, 1.0f, 1.5f);
    const auto [left, right] = Block(master, 0.6f);
    EXPECT_FLOAT_EQ(left, 1.2f);
    EXPECT_FLOAT_EQ(right, 0.6f);

    // A mono master has no balance envelope, but a constant balance scales it.
    master.GetKeyFrames().Clear();
    master.GetBalanceFrames().Assign({{0, 0, 0.5f}, {100 * kTimePerSecond, 0, 0.5f}});
    SetMode(master, KEY_FRAME_MODE_ENVELOPES);
    EXPECT_EQ(Block(master, 0.6f, 1).first, 0.6f);
    SetMode(master, KEY_FRAME_MODE_CONSTANT_BALANCE, 1.0f, 0.5f);
    EXPECT_EQ(Block(master, 0.6f, 1).first, 0.3f);

    float* none[] = {nullptr};
    EXPECT_EQ(master.EvalKeyFrameEx({}, 8, 0, 64), E_UNEXPECTED);
    EXPECT_EQ(master.EvalKeyFrameEx(none, 4, 0, 64), E_UNEXPECTED);
}

TEST(MasterTrack, ABlockBeforeAnEnvelopeThatChangesLaterIsLeftAlone) {
    CMasterTrack master;
    ASSERT_TRUE(master.Init(kStereo));
    // 1.0 up to 10 s, then down to 0.5 at 20 s; the block is 1 s in.
    master.GetKeyFrames().Assign({{0, 0, 1.0f}, {10 * kTimePerSecond, 0, 1.0f}, {20 * kTimePerSecond, 0, 0.5f}});
    // Frame 44,100 lies where the envelope is a flat 1.0, so the samples must come back bit for
    // bit, above full scale too. At 15 s the envelope is halfway down, near 0.75.
    EXPECT_EQ(Block(master, 1.5f, 2, 44'100), std::pair(1.5f, 1.5f));
    EXPECT_LT(Block(master, 1.0f, 2, 15 * 44'100).first, 1.0f);
}

TEST(MasterTrack, FramesArePlacedByTheirTimes) {
    CMasterTrack master;
    ASSERT_TRUE(master.Init(kStereo));
    CVolumeKeyFrame first{0, 55, 0.0f};
    CVolumeKeyFrame second{kTimePerSecond, 77, 1.0f};
    ASSERT_TRUE(master.InsertKeyFrame(0, first));
    // Index 5 is past the end of a list of one, and the frame still goes in, as frame 1. Inserting
    // also zeroes sampleKeyTime in the caller's own frame, where first and second held 55 and 77.
    ASSERT_TRUE(master.InsertKeyFrame(5, second));
    EXPECT_EQ(first.sampleKeyTime, 0);
    EXPECT_EQ(second.sampleKeyTime, 0);
    EXPECT_FLOAT_EQ(master.EvalKeyFrame(22'050), 0.5f);
    EXPECT_EQ(master.EvalKeyFrame(44'100), 1.0f);
    EXPECT_FALSE(master.InsertKeyFrame(-1, first));
    EXPECT_FALSE(master.ModifyKeyFrame(2, first));
    ASSERT_TRUE(master.ModifyKeyFrame(1, {2 * kTimePerSecond, 9, 0.25f}));
    EXPECT_EQ(master.GetKeyFrames().Frames()[1], (CVolumeKeyFrame{2 * kTimePerSecond, 0, 0.25f}));
    EXPECT_TRUE(master.DeleteKeyFrame(0));
    EXPECT_FALSE(master.DeleteKeyFrame(1));
}

TEST(MasterTrack, ANewFormatBeforeAMixRunChangesWhereFramesFall) {
    TestEffects effects;
    CMasterTrack master;
    ASSERT_TRUE(master.Init(kStereo));
    ASSERT_TRUE(master.AddDSPTrack(TestEffectManager::kNegate, false, -1));
    master.GetKeyFrames().Assign({{0, 0, 0.0f}, {kTimePerSecond, 0, 1.0f}});
    ASSERT_TRUE(master.BeginProcess({2, 48'000, 32, kNoSurround, false}));
    EXPECT_EQ(master.GetSampleRate(), 48'000u);
    // 24,000 frames are 0.5 s at the new rate; at the old 44,100 Hz they would be 0.544 s and give
    // 0.544.
    EXPECT_FLOAT_EQ(master.EvalKeyFrame(24'000), 0.5f);
    EXPECT_EQ(master.GetTrackCount(), 1u);
}

TEST(MasterTrack, EnvelopesFitTheLength) {
    CMasterTrack master;
    master.GetKeyFrames().Assign({{0, 0, 1.0f}, {10'000'000, 0, 0.5f}, {40'000'000, 0, 0.7f}, {50'000'000, 0, 0.9f}});
    master.SetLength(30'000'000);
    master.FitKeyFrameToLength();
    VolumeKeyFrames frames;
    ASSERT_TRUE(master.GetKeyFrameList(frames));
    // The frame at 40,000,000 is dropped and the last one is pulled back to the new length with
    // its own 0.9, not with the value that the curve had there.
    EXPECT_EQ(frames, (VolumeKeyFrames{{0, 0, 1.0f}, {10'000'000, 0, 0.5f}, {30'000'000, 0, 0.9f}}));

    master.GetBalanceFrames().Assign({{5, 0, 0.3f}});
    ASSERT_TRUE(master.SetTrackVolume(0.5f));
    // Even a length of 0 leaves two frames, both at time 0: the volume at the 0.5 just set, the
    // balance at a neutral 1.0 with its old 0.3 gone.
    master.SetLength(0);
    master.FitKeyFrameToLength();
    EXPECT_EQ(master.GetKeyFrames().Frames(), (VolumeKeyFrames{{0, 0, 0.5f}, {0, 0, 0.5f}}));
    EXPECT_EQ(master.GetBalanceFrames().Frames(), (BalanceFrames{{0, 0, 1.0f}, {0, 0, 1.0f}}));
}

TEST(MasterTrack, StoredCopiesAndModes) {
    CMasterTrack master;
    master.GetBalanceFrames().Assign({{0, 0, 0.5f}});
    master.GetKeyFrames().Assign({{0, 0, 0.7f}});
    ASSERT_TRUE(master.StoreBalanceFrame(kDragCopy));
    master.GetKeyFrames().Clear();
    master.GetBalanceFrames().Clear();
    master.GetKeyFrames().Assign({{1, 0, 0.9f}});
    EXPECT_TRUE(master.RestoreKeyFrame(kDragCopy));  // the volume copy is empty and leaves the envelope
    EXPECT_EQ(master.GetKeyFrames().Frames(), (VolumeKeyFrames{{1, 0, 0.9f}}));
    EXPECT_EQ(master.GetBalanceFrames().Frames(), (BalanceFrames{{0, 0, 0.5f}}));
    master.ClearStoredKeyFrame(kDragCopy);
    EXPECT_FALSE(master.RestoreKeyFrame(kDragCopy));

    SetMode(master, KEY_FRAME_MODE_CONSTANT_VOLUME, 0.25f, 1.5f);
    MasterKeyFrameMode mode;
    EXPECT_EQ(master.GetKeyFrameMode(&mode), &mode);
    EXPECT_EQ(mode.nTrackId, uint32_t{BV_MASTER_TRACK_ID});
    EXPECT_EQ(mode.nMode, KEY_FRAME_MODE_CONSTANT_VOLUME);
    EXPECT_EQ(mode.nReserved, 0u);
    EXPECT_FALSE(master.SetKeyFrameMode(nullptr));

    master.SetLength(50);
    master.ClearAllKeyFrame();
    EXPECT_EQ(master.GetLength(), 0);
    EXPECT_TRUE(master.GetKeyFrames().Frames().empty());
    TrackPanner panner;
    // A changed gain makes sure that the neutral panner comes from the call and not from what was
    // handed in.
    panner.fGain[3] = 0.0f;
    EXPECT_EQ(*master.GetDefaultChannelGain(&panner), TrackPanner{});
}

TEST(MasterTrack, WithoutAChain) {
    CMasterTrack master;
    EXPECT_EQ(master.GetTrackDSPID(0), UINT32_MAX);
    EXPECT_EQ(master.GetTrackType(0), 4u);
    EXPECT_EQ(master.GetTrackCount(), 0u);
    float sample = 0.5f;
    float* planes[] = {&sample};
    uint32_t bytes = 4;
    EXPECT_EQ(master.ProcessData(0, planes, 4, planes, &bytes, true, 0.0f), E_FAIL);
    ASSERT_TRUE(master.Init(kStereo));
    EXPECT_FALSE(master.Init(kStereo));
    EXPECT_EQ(master.GetSampleRate(), 44'100u);
    EXPECT_TRUE(master.SyncEffectList());
    EXPECT_TRUE(master.GetEffectList().empty());
}

}  // namespace
}  // namespace brevasco::test
