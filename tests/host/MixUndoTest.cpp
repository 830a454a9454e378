// Undo and redo of the mix as a host drives them: clips, registered commands and the history's limit.
#include <gtest/gtest.h>

#include <brevasco/TrackUpdateInfo.h>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Sends edits, undo and redo to an engine with one track and checks which track updates come back.
// The constructor prepares the track and a source file, then installs a callback that collects the
// edit type of each track update in a shared list. Step empties that list, sends one command and
// returns the list with the command's result, so a test can compare a whole undo or redo in one
// line. A test has to add its clips before it steps through the history.
class MixUndo : public testing::Test {
protected:
    MixUndo() {
        AddAudioFileInfo file;
        RampWav("source.wav", 1, 8'000, 8'000).copy(file.szPath, MAX_PATH - 1);
        file.llStart = BV_TIME_NOT_GIVEN;
        file.llEnd = BV_TIME_NOT_GIVEN;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_AUDIO_FILE, file));
        AddTrackInfo info{&track, 0};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        // Installed after the track exists, so the setup leaves nothing in the list. The edit type
        // is read during the callback and the pointer in the message is not kept.
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_TRACK_UPDATE)
                types.push_back(reinterpret_cast<const ITrackUpdateInfo*>(message.value)->GetEditType());
        };
        host.ClearMessages();
    }
    // The callback captures this fixture, and the list it fills is destroyed before the host.
    // Without the reset, a track update sent while the engine goes away would write to a dead
    // vector.
    ~MixUndo() override { host.onMessage = nullptr; }

    IWaveFormObj* AddClip(int64_t start) {
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo info;
        info.ppWaveFormObj = &clip;
        info.llStart = start;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, info));
        return clip;
    }

    bool SetSpatial(IWaveFormObj* clip) {
        WaveObjSpatialAudioInfo spatial{clip, {}};
        spatial.change.fGain = 0.5f;
        return host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO, spatial);
    }

    /// The edit types of the track updates that `command` sent, and whether it succeeded.
    std::pair<bool, std::vector<uint32_t>> Step(int32_t command) {
        types.clear();
        const bool done = host.Send(command);
        return {done, types};
    }

    Host host;
    IWaveTrack* track = nullptr;
    std::vector<uint32_t> types;
};

TEST_F(MixUndo, ClipsAndACommandOnThemAreUndoneAndRedoneInTheirOrder) {
    IWaveFormObj* a = AddClip(0);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(SetSpatial(a));
    ASSERT_NE(AddClip(0), nullptr);
    // One entry for the first clip, one for the spatial command, one for the second clip. The
    // track was added before ClearMessages and is not counted.
    EXPECT_EQ(host.Count(BV_NOTIFY_MIX_HISTORY_CHANGED), 3u);

    using Seen = std::pair<bool, std::vector<uint32_t>>;
    EXPECT_EQ(Step(BV_CMD_MIX_UNDO), (Seen{true, {BV_EDIT_REMOVE_WAVE_OBJ}}));
    EXPECT_EQ(Step(BV_CMD_MIX_UNDO), (Seen{true, {BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO}}));
    EXPECT_EQ(Step(BV_CMD_MIX_UNDO), (Seen{true, {BV_EDIT_REMOVE_WAVE_OBJ}}));
    EXPECT_EQ(Step(BV_CMD_MIX_UNDO), (Seen{false, {}}));
    EXPECT_EQ(track->GetWaveFormObjCount(), 0u);
    EXPECT_EQ(Step(BV_CMD_MIX_REDO), (Seen{true, {BV_EDIT_ADD_WAVE_OBJ}}));
    EXPECT_EQ(Step(BV_CMD_MIX_REDO), (Seen{true, {BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO}}));
    EXPECT_EQ(Step(BV_CMD_MIX_REDO), (Seen{true, {BV_EDIT_ADD_WAVE_OBJ}}));
    EXPECT_EQ(track->GetWaveFormObjCount(), 2u);

    // A command after an undo: the clip that was undone stays off its track.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    // A new command after an undo drops what could be redone, so the redo below fails and only
    // clip a remains.
    ASSERT_TRUE(SetSpatial(a));
    EXPECT_FALSE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(track->GetWaveFormObjCount(), 1u);
}

TEST_F(MixUndo, TheHistoryKeepsFiftyOneStepsAndForgetsTheCommandsBeforeThem) {
    ShowInactiveAltTracksInfo show{0, false, true};
    ASSERT_TRUE(host.Send(BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS, show));
    for (int i = 0; i < 60; ++i)
        ASSERT_NE(AddClip(0), nullptr);
    int undos = 0;
    while (host.Send(BV_CMD_MIX_UNDO))
        ++undos;
    // Of the 60 clips added, 51 can be taken back, which leaves 60 - 51 = 9 on the track.
    EXPECT_EQ(undos, 51);
    EXPECT_EQ(track->GetWaveFormObjCount(), 9u);
    EXPECT_FALSE(host.Engine().QueryInfo(BV_QUERY_CAN_UNDO, 0, nullptr));
    uint8_t modified = 0;
    // Nothing is left to undo, yet the project still counts as modified, because the nine
    // remaining clips are edits that the history no longer holds.
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_PROJECT_MODIFIED, 0, &modified));
    EXPECT_EQ(modified, 1);
}

}  // namespace
}  // namespace brevasco::test
