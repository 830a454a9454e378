// Placing, moving, cutting, copying and pasting clips.
#include "editing/mix/ArrangementState.h"
#include "model/waveform/WaveForm.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

using ClipCommands = MixFixture;

TEST_F(ClipCommands, AddingInsideAClipPlacesAtItsEndAndPushesTheClipsItReaches) {
    OpenSource();
    AddTrack(0);
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, 5 * kSecond);  // inside A: goes to A's end
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetObjPosition(), kTen);
    CWaveFormObj* c = AddClip(0, 0);  // reaches into A: A and B move by C's duration
    EXPECT_EQ(c->GetObjPosition(), 0);
    EXPECT_EQ(a->GetObjPosition(), kTen);
    EXPECT_EQ(b->GetObjPosition(), 2 * kTen);
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 3 * kTen);
    EXPECT_TRUE(c->IsOnTrack());
    EXPECT_EQ(c->GetTrackID(), 0u);
}

TEST_F(ClipCommands, AddingTakesTheTrackVolumeIntoTheKeyFramesClampedAtZero) {
    OpenSource();
    AddTrack(0, 0.5f);
    AddTrack(1, 0.0f);
    EXPECT_EQ(Volumes(AddClip(0, 0)), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(Volumes(AddClip(1, 0)), (std::vector<float>{0.0f, 0.0f}));
    // The clip plays a copy: the open waveform keeps its key frames.
    EXPECT_EQ((*kernel.OpenWaveForm(0)->GetKeyFrameList(0))[0].volume, 1.0f);
}

TEST_F(ClipCommands, AddingRefusesAMissingTrackOrWaveformAndGivesNoClip) {
    OpenSource(1);
    AddTrack(0);
    struct Case {
        int32_t track;
        int32_t wave;
    };
    for (const Case& bad : {Case{1, 0}, Case{-1, 0}, Case{0, 1}, Case{0, -1}}) {
        IWaveFormObj* clip = reinterpret_cast<IWaveFormObj*>(1);
        AddWaveObjInfo info;
        info.ppWaveFormObj = &clip;
        info.nTrackID = bad.track;
        info.nWaveIndex = bad.wave;
        EXPECT_FALSE(host.Send(BV_CMD_ADD_WAVE_OBJ, info));
        EXPECT_EQ(clip, nullptr);
    }
    EXPECT_EQ(kernel.FindTrack(0)->GetWaveFormObjCount(), 0u);
}

}  // namespace
}  // namespace brevasco::test
