// Versions of a track: making, showing, naming and dropping them, with undo and redo, and the project's video.
#include <gtest/gtest.h>

#include <brevasco/TrackUpdateInfo.h>

#include <string>

#include "editing/mix/ArrangementState.h"
#include "model/master/MasterTrack.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Worked out: 0x10000 << 8 is 16,777,216, and the low byte 1 marks the first inactive slot of
// track 0. The next slot adds 1, and the first one of track 1 adds 256.
constexpr uint32_t kFirstInactive = 16'777'217;  // ((0 | 0x10000) << 8) | 1

// Starts each test with one clip on track 0 and no other version, and logs the track and history
// messages in the order they arrive.
class AltTrackTest : public MixFixture {
protected:
    AltTrackTest() {
        OpenSource();
        AddTrack(0);
        clip = AddClip(0, 0);
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_TRACK_UPDATE)
                events.push_back(
                    "update " +
                    std::to_string(reinterpret_cast<const ITrackUpdateInfo*>(message.value)->GetEditType()));
            else if (message.id == BV_NOTIFY_MIX_HISTORY_CHANGED)
                events.push_back("history");
        };
    }
    // The handler writes to events, which is destroyed before the base fixture, so it must be
    // unhooked here or a message sent during teardown would reach a dead vector.
    ~AltTrackTest() override { host.onMessage = nullptr; }

    // Counts inactive versions as well as shown ones. The count starts at -1 so that a query that
    // writes nothing can't pass for an empty mix.
    int32_t TrackCount() const {
        int32_t count = -1;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_TRACK_COUNT, 0, &count));
        return count;
    }

    /// The alternative name of each entry of the track map, by id, and the clip count of each.
    std::vector<std::pair<uint32_t, std::wstring>> Versions() const {
        std::vector<std::pair<uint32_t, std::wstring>> all;
        for (const auto& [id, track] : kernel.m_tracks->m_TrackMap) {
            // The map key and the track's own id must change together when versions trade places.
            // Checking it here covers every test that reads the versions.
            EXPECT_EQ(track->GetTrackID(), id);
            all.emplace_back(id, track->GetAltTrackName());
        }
        return all;
    }

    // Compares clip pointers, not contents, so a copy of the clip doesn't pass for the original. A
    // null expected clip means the version must be empty. The id must be in the track map, as the
    // result of the lookup is used unchecked.
    bool Shows(uint32_t id, CWaveFormObj* expected) const {
        const std::vector<CWaveFormObj*> clips = kernel.FindTrack(id)->Clips();
        return expected ? clips == std::vector<CWaveFormObj*>{expected} : clips.empty();
    }

    CWaveFormObj* clip = nullptr;
    std::vector<std::string> events;
};

TEST_F(AltTrackTest, NewDuplicateSelectUndoRedo) {
    NewAltTrackInfo fresh{0, 0};
    ASSERT_TRUE(host.Send(BV_CMD_NEW_ALT_TRACK, fresh));
    EXPECT_EQ(TrackCount(), 2);
    // Id 0 belongs to whichever version is showing, not to a fixed one: the new B takes it over
    // and A, with the clip, moves to the inactive id.
    EXPECT_EQ(Versions(), (std::vector<std::pair<uint32_t, std::wstring>>{{0, L"B"}, {kFirstInactive, L"A"}}));
    EXPECT_TRUE(Shows(0, nullptr));
    EXPECT_TRUE(Shows(kFirstInactive, clip));
    // The clip now sits in a hidden version, which adds nothing to the master's length.
    EXPECT_EQ(kernel.m_tracks->m_pMasterTrack->GetLength(), 0);

    NewAltTrackInfo copy{0, 1};
    ASSERT_TRUE(host.Send(BV_CMD_DUPLICATE_ALT_TRACK, copy));
    // The version just hidden, B, takes the first inactive id and pushes A to the second.
    EXPECT_EQ(Versions(), (std::vector<std::pair<uint32_t, std::wstring>>{
                              {0, L"C"}, {kFirstInactive, L"B"}, {kFirstInactive + 1, L"A"}}));

    // The second and third values are places in the list of versions, not track ids. The list runs
    // A, B, C, so this shows A (0) in place of C (2).
    SelectAltTrackInfo select{0, 0, 2};
    ASSERT_TRUE(host.Send(BV_CMD_SELECT_ALT_TRACK, select));
    const auto selected =
        std::vector<std::pair<uint32_t, std::wstring>>{{0, L"A"}, {kFirstInactive, L"C"}, {kFirstInactive + 1, L"B"}};
    EXPECT_EQ(Versions(), selected);
    EXPECT_TRUE(Shows(0, clip));
    EXPECT_EQ(kernel.m_tracks->m_pMasterTrack->GetLength(), kTen);
    // Each command reports its track update before the history change. The check comes ahead of
    // the undos, whose messages would add to the log.
    EXPECT_EQ(events,
              (std::vector<std::string>{"update 82", "history", "update 83", "history", "update 84", "history"}));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(TrackCount(), 1);
    EXPECT_TRUE(Shows(0, clip));
    // With one version left the track has no list at all, rather than a list of one.
    EXPECT_TRUE(kernel.m_tracks->m_AltTrackLists.empty());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(Versions(), selected);
    EXPECT_TRUE(Shows(0, clip));

    // Closing the mix frees every version once, whichever holds it.
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    EXPECT_EQ(TrackCount(), 0);
}

// Showing a shorter version fits the master's envelope to the new length; undo and redo give back each side's frames.
TEST_F(AltTrackTest, UndoGivesBackTheMasterEnvelopeThatFittingCut) {
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    master.SetLength(kTen);
    master.ClearKeyFrame();
    // The three volumes differ, so a frame that is lost, moved or altered shows up when the lists
    // are compared.
    for (const auto& [time, value] : {std::pair{int64_t{0}, 1.0f}, {kTen / 2, 0.5f}, {kTen, 0.25f}}) {
        CVolumeKeyFrame frame;
        frame.cnsKeyTime = time;
        frame.volume = value;
        ASSERT_TRUE(master.InsertKeyFrame(master.GetKeyFrames().Count(), frame));
    }
    VolumeKeyFrames before;
    master.GetKeyFrameList(before);
    ASSERT_EQ(before.size(), 3u);

    NewAltTrackInfo fresh{0, 0};
    // The new version is empty, so the master shrinks from kTen to 0 and its envelope is cut to
    // fit.
    ASSERT_TRUE(host.Send(BV_CMD_NEW_ALT_TRACK, fresh));
    VolumeKeyFrames after;
    master.GetKeyFrameList(after);
    // If the fitting changed nothing, the undo check below would pass without proving anything.
    ASSERT_NE(after, before);

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    VolumeKeyFrames undone;
    master.GetKeyFrameList(undone);
    EXPECT_EQ(undone, before);
    EXPECT_EQ(master.GetLength(), kTen);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    VolumeKeyFrames redone;
    master.GetKeyFrameList(redone);
    EXPECT_EQ(redone, after);
    EXPECT_EQ(master.GetLength(), 0);
}

// Dropping the inactive versions of one track leaves those of another, and undo puts back only its own.
TEST_F(AltTrackTest, DeleteInactiveTouchesOnlyItsTrack) {
    AddTrack(1);
    NewAltTrackInfo first{0, 0};
    NewAltTrackInfo second{1, 0};
    ASSERT_TRUE(host.Send(BV_CMD_NEW_ALT_TRACK, first));
    ASSERT_TRUE(host.Send(BV_CMD_NEW_ALT_TRACK, second));
    const auto before = Versions();
    // Two tracks with a shown and an inactive version each.
    ASSERT_EQ(before.size(), 4u);

    DeleteInactiveAltTracksInfo drop{0, 0};
    ASSERT_TRUE(host.Send(BV_CMD_DELETE_INACTIVE_ALT_TRACKS, drop));
    // What remains is the shown version of both tracks and the inactive one of track 1.
    EXPECT_EQ(TrackCount(), 3);
    EXPECT_EQ(kernel.FindTrack(kFirstInactive), nullptr);
    // The track number is part of the id, here (0x10001 << 8) | 1 = 16,777,473, so inactive
    // versions of different tracks never share one.
    EXPECT_NE(kernel.FindTrack(((1u | 0x10000u) << 8) | 1u), nullptr);
    EXPECT_FALSE(kernel.m_tracks->m_AltTrackLists.contains(0));

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Versions(), before);
    // The same clip object is back, so the history must keep a dropped version alive for as long
    // as it can be undone.
    EXPECT_TRUE(Shows(kFirstInactive, clip));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(TrackCount(), 3);
}

TEST_F(AltTrackTest, RenameAndOutOfRangeIndexes) {
    NewAltTrackInfo fresh{0, 0};
    ASSERT_TRUE(host.Send(BV_CMD_NEW_ALT_TRACK, fresh));
    // Index 1 is B, the version showing since the command above, so the new name is read from
    // track id 0.
    RenameAltTrackInfo rename{0, 1};
    wcscpy(rename.szName, L"Take 2");
    wcscpy(rename.szNameBefore, L"B");
    ASSERT_TRUE(host.Send(BV_CMD_RENAME_ALT_TRACK, rename));
    EXPECT_EQ(std::wstring(kernel.FindTrack(0)->GetAltTrackName()), L"Take 2");
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(std::wstring(kernel.FindTrack(0)->GetAltTrackName()), L"B");

    // Indexes that name no version change nothing; the commands still answer true.
    const auto before = Versions();
    // The track has only indexes 0 and 1. The two selects below fail in different ways: one asks
    // for version 7 of a real track, the other names track 3, which doesn't exist.
    rename.llIndex = 5;
    SelectAltTrackInfo select{0, 7, 1};
    SelectAltTrackInfo other{3, 0, 0};
    EXPECT_TRUE(host.Send(BV_CMD_RENAME_ALT_TRACK, rename));
    EXPECT_TRUE(host.Send(BV_CMD_SELECT_ALT_TRACK, select));
    EXPECT_TRUE(host.Send(BV_CMD_SELECT_ALT_TRACK, other));
    EXPECT_EQ(Versions(), before);
}

// Command 112 with an index outside the open list neither clears the video nor loses it on undo.
TEST_F(AltTrackTest, VideoCommands) {
    VideoTrackNodeInfo add;
    add.llWaveIndex = 0;
    add.video.szPathAfter[0] = L'v';
    ASSERT_TRUE(host.Send(BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY, add));
    // Kept to compare by address: undo and redo must give back this very object, not one built
    // again from the record.
    CWaveForm* video = kernel.m_arrangement->m_pVideoTrack.get();
    ASSERT_NE(video, nullptr);

    VideoTrackNodeInfo outside;
    outside.llWaveIndex = 9;
    ASSERT_TRUE(host.Send(BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY, outside));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), video);
    // Takes back only the command with index 9. It has its own place in the history even though it
    // changed nothing, otherwise this undo would remove the video.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), video);

    ASSERT_TRUE(host.Send(BV_CMD_HIDE_MIXER_VIDEO_TRACK));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), video);
    // The hide is already undone, so this one reaches the first add and leaves the project without
    // a video.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), video);
}

}  // namespace
}  // namespace brevasco::test
