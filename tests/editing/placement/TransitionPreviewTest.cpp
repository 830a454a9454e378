#include <gtest/gtest.h>

#include "tests/editing/placement/PlacementSupport.h"

namespace brevasco::test {
namespace {

class TransitionPreviewTest : public PlacementFixture {
protected:
    /// Command 114 as a preview step, or as the commit, of a new clip of the open waveform.
    bool Step(int32_t track, int64_t start, uint32_t frontType, bool preview) {
        TransitionMoveInfo info;
        info.nMode = BV_CLIP_FROM_OPEN_WAVE;
        info.nWaveIndex = 0;
        info.nDstTrackID = track;
        info.llStart = start;
        info.front.Type = frontType;
        info.bPreview = preview;
        return host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
    }

    size_t Records() const { return kernel.m_history->m_MixEditNodes.size(); }
};

// A preview step covers a clip and takes its transition along; putting it back restores both once, however often
// the host asks, and nothing reaches the history.
TEST_F(TransitionPreviewTest, RestorePutsBackCoveredClipsAndTheirOverlapsOnce) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* x = ClipAt(0, 1);
    const size_t records = Records();

    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    auto* clip = dynamic_cast<CWaveFormObj*>(kernel.GetTransitionPreviewClip());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, clip}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{1, a, clip, 4}}));
    EXPECT_EQ(Records(), records);

    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(kernel.RestoreTransitionPreview(false));
        EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, x}));
        EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, x, 4}}));
        EXPECT_EQ(a->GetEndOverlapID(), 0);
        EXPECT_EQ(x->GetFrontOverlapID(), 0);
    }
    // A second step after a restore starts from the tracks as they were.
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, x}));
    EXPECT_EQ(kernel.GetTransitionPreviewClip(), nullptr);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(Records(), records);
}

// Each step of a new clip adds the track's volume to its key frames; the restore takes it out again, so the commit
// adds it once.
TEST_F(TransitionPreviewTest, NewClipOnAQuietTrackKeepsItsVolumeThroughPreviewAndCommit) {
    AddTrack(2, 0.5f);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 2, nullptr, false));
    auto* clip = dynamic_cast<CWaveFormObj*>(kernel.GetTransitionPreviewClip());
    ASSERT_TRUE(clip);
    const std::vector<float> before = Volumes(clip);
    ASSERT_FALSE(before.empty());
    for (const int64_t start : {int64_t{0}, kSecond, 2 * kSecond}) {
        ASSERT_TRUE(Step(2, start, 4, true));
        EXPECT_FALSE(kernel.RestoreTransitionPreview(false));
        EXPECT_EQ(Volumes(clip), before);
    }
    ASSERT_TRUE(Step(2, kSecond, 4, true));  // left in force: the commit puts it back first
    const size_t records = Records();
    ASSERT_TRUE(Step(2, kSecond, 4, false));
    EXPECT_EQ(Records(), records + 1);
    ASSERT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{clip});
    EXPECT_EQ(clip->GetObjPosition(), kSecond);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(Volumes(clip)[i], before[i] - 0.5f);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));  // the commit ended the preview

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(kernel.FindTrack(2)->Clips().empty());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{clip});
}

// A moved clip goes back to its own track, start, overlaps and key frames.
TEST_F(TransitionPreviewTest, MovedClipReturnsToItsTrack) {
    AddTrack(2, 0.5f);
    CWaveFormObj* a = AddClip(1, 0);
    ASSERT_TRUE(PlaceNew(1, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(1, 1);
    const std::vector<float> before = Volumes(b);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 1, 2, b, false));
    TransitionMoveInfo info;
    info.nMode = BV_CLIP_FROM_TRACK;
    info.pWaveFormObj = b;
    info.nSrcTrackID = 1;
    info.nDstTrackID = 2;
    info.llStart = kSecond;
    info.front.Type = 4;
    info.bPreview = true;
    ASSERT_TRUE(host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info));
    EXPECT_EQ(kernel.FindTrack(1)->Clips(), std::vector<CWaveFormObj*>{a});
    EXPECT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{b});
    EXPECT_NE(Volumes(b), before);

    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(kernel.FindTrack(1)->Clips(), (std::vector<CWaveFormObj*>{a, b}));
    EXPECT_EQ(b->GetObjPosition(), 80'000'000);
    EXPECT_EQ(Links(1), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_TRUE(kernel.FindTrack(2)->Clips().empty());
    EXPECT_EQ(Volumes(b), before);
}

// A step needs a state for a placement of the same kind; otherwise nothing changes.
TEST_F(TransitionPreviewTest, StepWithoutAMatchingStateIsRefused) {
    CWaveFormObj* a = AddClip(0, 0);
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 0, 0, a, true));  // overlaps only
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_CLIPBOARD, -1, -1, 0, nullptr, false));  // no clipboard
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), std::vector<CWaveFormObj*>{a});
}

// Overlap settings previewed in place come back on a restore.
TEST_F(TransitionPreviewTest, OverlapSettingsComeBack) {
    AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 0, 0, b, true));
    OverlapEditInfo edit;
    edit.nTrackID = 0;
    edit.pWaveFormObj = b;
    edit.settings.Type = 4;
    edit.settings.RepeatCount = 7;
    edit.bPreview = true;
    const size_t records = Records();
    ASSERT_TRUE(host.Send(BV_CMD_EDIT_OVERLAP, edit));
    AuTranConfig settings;
    ASSERT_TRUE(kernel.GetOverlapSettings(0, 0, &settings));
    EXPECT_EQ(settings.RepeatCount, 7u);
    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    ASSERT_TRUE(kernel.GetOverlapSettings(0, 0, &settings));
    EXPECT_EQ(settings.RepeatCount, AuTranConfig{}.RepeatCount);
    EXPECT_EQ(Records(), records);
}

// Closing all tracks ends the preview without a restore: nothing is put onto the new, empty mix.
TEST_F(TransitionPreviewTest, ClosingTheTracksEndsThePreview) {
    AddClip(0, 80'000'000);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    EXPECT_EQ(kernel.GetTransitionPreviewClip(), nullptr);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));
    AddTrack(0);
    EXPECT_TRUE(kernel.FindTrack(0)->Clips().empty());
}

}  // namespace
}  // namespace brevasco::test
