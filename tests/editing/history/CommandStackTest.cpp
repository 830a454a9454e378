// The command stack and the registered commands whose bodies the history holds.
#include <brevasco/commands/TrackCommands.h>

#include "editing/history/AppCommands.h"
#include "tests/editing/history/HistorySupport.h"

namespace brevasco::test {
namespace {

/// Counts its runs, and whether it is still alive.
class CountingCommand final : public AppCommand {
public:
    // The counter is held by reference and must outlive the stack that owns the commands, so the
    // test declares it first.
    explicit CountingCommand(int& alive) : m_alive(alive) { ++m_alive; }
    ~CountingCommand() override { --m_alive; }
    bool Execute() override { return true; }
    bool Undo(bool) override { return true; }

private:
    int& m_alive;
};

TEST(AppCommandMgr, MarkersMoveBetweenTheStacksAndTheLimitTakesCommandsOlderThanTheOldestMarker) {
    int alive = 0;
    AppCommandMgr stack;
    EXPECT_FALSE(stack.Undo(false));
    stack.AddCommand(std::make_unique<CountingCommand>(alive));
    // A null command is a marker: it takes a place in the stack and in its counts but has nothing
    // to run.
    stack.AddCommand(nullptr);
    stack.AddCommand(std::make_unique<CountingCommand>(alive));
    stack.AddCommand(nullptr);
    EXPECT_FALSE(stack.Undo(false));  // a marker
    EXPECT_EQ(stack.RedoCount(), 1u);
    // Moving a marker answers false like an empty stack does, yet it does move: the undo stack is
    // back to four entries.
    EXPECT_FALSE(stack.Redo());
    EXPECT_EQ(stack.UndoCount(), 4u);

    // From command, marker, command, marker this takes the first two, so one command stays alive
    // with the marker after it.
    stack.RemoveOldestUndo();
    EXPECT_EQ(stack.UndoCount(), 2u);
    EXPECT_EQ(alive, 1);
    // The marker on top comes off first, and only the next undo runs the command.
    EXPECT_FALSE(stack.Undo(false));
    EXPECT_TRUE(stack.Undo(false));
    EXPECT_TRUE(stack.IsRedoCommand());

    // An add deletes the commands that could be redone.
    stack.AddCommand(nullptr);
    // Adding a marker is enough to delete them; it needn't be a real command.
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(stack.CanRedo());
}

using RegisteredCommands = MixHistoryFixture;

TEST_F(RegisteredCommands, ShowingInactiveVersionsChangesOnlyTheReportedFlag) {
    std::vector<uint8_t> flags;
    host.onMessage = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_TRACK_UPDATE) {
            const auto* view = reinterpret_cast<const ITrackUpdateInfo*>(message.value);
            EXPECT_EQ(view->GetEditType(), uint32_t{BV_EDIT_SHOW_HIDE_INACTIVE_ALT_TRACKS});
            EXPECT_EQ(view->GetTrackID(), 1u);
            flags.push_back(view->GetNodeFlag());
        }
    };
    ShowInactiveAltTracksInfo show{1, false, true};
    ASSERT_TRUE(host.Send(BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS, show));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Redo());
    // Undo reports the flag from before the command and redo the one after it.
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 0, 1}));
    // Only the command itself announces a history change here; the undo and the redo add none.
    EXPECT_EQ(host.Count(BV_NOTIFY_MIX_HISTORY_CHANGED), 1u);
}

TEST_F(RegisteredCommands, ASpatialChangeWithoutAClipIsStillReported) {
    WaveObjSpatialAudioInfo spatial;
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO, spatial));
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO));  // no record either
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].editType, uint32_t{BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO});
    EXPECT_EQ(updates[0].clip, nullptr);
    // The change without a clip is in the history too, and undoing it must succeed with nothing to
    // restore.
    EXPECT_TRUE(Undo());
}

TEST_F(RegisteredCommands, ASpatialChangeKeepsItsClipAliveAfterTheClipIsGone) {
    WaveFormObjRef clip(NewClip());
    clips.clear();  // `clip` is now its only holder
    WaveObjSpatialAudioInfo spatial{clip.get(), {}};
    spatial.change.fGain = 0.75f;
    spatial.change.fGainBefore = 0.25f;
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO, spatial));
    // After the reset below, the command in the history is the clip's only holder, so this raw
    // pointer is good only while that command stays there.
    CWaveFormObj* kept = clip.get();
    clip.reset();
    ASSERT_TRUE(Undo());
    // The value comes from the record's fGainBefore, which the caller fills in.
    EXPECT_FLOAT_EQ(kept->GetSpatialAudioGain(), 0.25f);
}

TEST_F(RegisteredCommands, ANewVersionOfATrackIsShownUnderItsIdAndUndoBringsTheOldOneBack) {
    CWaveFormObj* clip = NewClip();
    ASSERT_TRUE(Track(0).AddTrackObj(clip, 0));
    // Versions trade ids, so the test tells them apart by address.
    CWaveTrack* old = &Track(0);
    const uint32_t inactive = (0x10000u << 8) | 1;

    NewAltTrackInfo info{0, 0};
    ASSERT_TRUE(host.Send(BV_CMD_DUPLICATE_ALT_TRACK, info));
    CWaveTrack* made = &Track(0);
    ASSERT_NE(made, old);
    EXPECT_EQ(made->GetWaveFormObjCount(), 1u);  // a copy of the clips
    EXPECT_STREQ(made->GetAltTrackName(), L"B");
    EXPECT_EQ(kernel.FindTrack(inactive), old);
    // The old version gets the name A only now that there are two; undo takes the name away again.
    EXPECT_STREQ(old->GetAltTrackName(), L"A");
    EXPECT_EQ(old->GetTrackID(), inactive);
    // The list counts the shown version along with the inactive one.
    EXPECT_EQ(kernel.m_tracks->m_AltTrackLists.at(0).size(), 2u);
    uint32_t index = 0;
    // The update names the version now showing by its index in the list: 0 for the old one after
    // undo, 1 for the made one after redo.
    host.onMessage = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_TRACK_UPDATE)
            index = reinterpret_cast<const ITrackUpdateInfo*>(message.value)->GetTargetTrackID();
    };
    ASSERT_TRUE(Undo());
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(&Track(0), old);
    EXPECT_EQ(old->GetTrackID(), 0u);
    EXPECT_STREQ(old->GetAltTrackName(), L"");
    EXPECT_EQ(kernel.FindTrack(inactive), nullptr);
    EXPECT_FALSE(kernel.m_tracks->m_AltTrackLists.contains(0));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(&Track(0), made);

    // Dropping the command leaves the version it made to the track map, which still shows it.
    kernel.ClearMixHistory();
    // Reads the track after its command is gone, which would fail if the command still owned and
    // freed it.
    EXPECT_EQ(Track(0).GetTrackID(), 0u);
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 1u);
}

}  // namespace
}  // namespace brevasco::test
