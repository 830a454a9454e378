// Clip switches that change the project's length refit the master track.
#include <gtest/gtest.h>

#include "editing/mix/TrackState.h"
#include "model/master/MasterTrack.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

using ClipSwitches = MixFixture;

// Sets the master track to a wrong length before the calls it checks, so that a refit shows as a
// jump from 1 s to 3 s, while calls that do nothing leave the 1 s standing.
TEST_F(ClipSwitches, ResettingAClipsEffectRefitsTheMasterAndForgetsItsSavedLength) {
    OpenSource(1);
    AddTrack(0);
    CWaveFormObj* clip = AddClip(0, 2 * kSecond);
    ASSERT_NE(clip, nullptr);
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    master.SetLength(kSecond);
    // 5 s differs from both other lengths, so the -1 read below can only mean that the reset
    // dropped the saved value.
    master.SetSavedLength(5 * kSecond);
    clip->CreateCurrentDSP(DSP_ID_REVERSE);

    host.Engine().ResetClipDSP(clip);
    EXPECT_EQ(clip->GetCurrentDSPID(), DSP_ID_NONE);
    EXPECT_EQ(master.GetLength(), 3 * kSecond);
    EXPECT_EQ(master.GetSavedLength(), -1);

    master.SetLength(kSecond);
    host.Engine().RestoreClipTrim(clip);
    EXPECT_EQ(master.GetLength(), 3 * kSecond);

    // No clip: nothing happens.
    master.SetLength(kSecond);
    host.Engine().ResetClipDSP(nullptr);
    host.Engine().RestoreClipTrim(nullptr);
    host.Engine().SetClipApplyDSP(nullptr, true);
    host.Engine().UpdateClipRemixRegions(nullptr, false, false);
    EXPECT_EQ(master.GetLength(), kSecond);
}

}  // namespace
}  // namespace brevasco::test
