// A track's mute and solo as the host reads them back, and what closing all tracks leaves.
#include <gtest/gtest.h>

#include <brevasco/WaveTrack.h>
#include <brevasco/commands/TrackCommands.h>

#include <vector>

#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// The tests send track commands and check the state that the host can read back. The first
// switches mute and solo on and off and compares the whole mode word and both flags after every
// command. The second puts two tracks in a group, closes all tracks and reads the group list
// again.
TEST(TrackState, MuteAndSoloShowAtOnceInTheModeWordWhoseOtherBitsStay) {
    Host host;
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    // One bit in each byte of the word, so a command that overwrote either byte would be noticed.
    constexpr uint16_t kHostBits = 0x0101;
    track->SetTrackMode(kHostBits);
    struct Step {
        int32_t command;
        bool flag;
        uint16_t mode;
    };
    // Each expected word builds on the step before, so the order matters: mute is cleared while
    // solo is still on.
    const Step steps[] = {
        {BV_CMD_SET_TRACK_MUTE, true, kHostBits | BV_TRACK_MODE_MUTE},
        {BV_CMD_SET_TRACK_SOLO, true, kHostBits | BV_TRACK_MODE_MUTE | BV_TRACK_MODE_SOLO},
        {BV_CMD_SET_TRACK_MUTE, false, kHostBits | BV_TRACK_MODE_SOLO},
        {BV_CMD_SET_TRACK_SOLO, false, kHostBits},
    };
    for (const Step& step : steps) {
        TrackFlagInfo info{0, step.flag};
        ASSERT_TRUE(host.Send(step.command, info));
        EXPECT_EQ(track->GetTrackMode(), step.mode);
        EXPECT_EQ(track->IsMute(), (step.mode & BV_TRACK_MODE_MUTE) != 0);
        EXPECT_EQ(track->IsSolo(), (step.mode & BV_TRACK_MODE_SOLO) != 0);
    }
}

TEST(TrackState, ClosingAllTracksDropsTheirGroups) {
    Host host;
    for (uint32_t id = 0; id < 2; ++id) {
        IWaveTrack* track = nullptr;
        AddTrackInfo add{&track, id};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    }
    TrackGroupEntry group;
    group.TrackGroupId[0] = L'g';
    group.vecTrackIds = {0, 1};
    // The group must have been accepted, or an empty list at the end would prove nothing.
    ASSERT_TRUE(host.Engine().SetTrackGroupList({group}, false));
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    std::vector<TrackGroupEntry> left;
    host.Engine().GetTrackGroups(left);
    EXPECT_TRUE(left.empty());
}

}  // namespace
}  // namespace brevasco::test
