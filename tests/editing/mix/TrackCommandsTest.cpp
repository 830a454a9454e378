// Making tracks, their settings, and closing the mix.
#include "editing/mix/ArrangementState.h"
#include "model/track/MeterHistory.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

using TrackCommands = MixFixture;

// An id is accepted when it equals the current number of tracks, so id 1 is valid here only
// because track 0 was added first. The default name counts from one: id 1 gives "Track 2".
TEST_F(TrackCommands, ATrackTakesItsIndexAsIdAndItsPlaceInTheOrder) {
    CWaveTrack* first = AddTrack(0);
    CWaveTrack* before = nullptr;
    {
        IWaveTrack* made = nullptr;
        // The command hands the new track back through the address of `made`, so the pointer must
        // outlive the call. This uses the raw command because it checks the returned track itself.
        AddTrackInfo info{&made, 1};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        before = dynamic_cast<CWaveTrack*>(made);
    }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetTrackID(), 0u);
    EXPECT_STREQ(before->GetTrackName(), L"Track 2");
    ASSERT_EQ(kernel.m_tracks->m_TrackOrder.size(), 2u);
    EXPECT_EQ(kernel.m_tracks->m_TrackOrder[1].get(), before);
    EXPECT_EQ(kernel.FindTrack(0), first);
}

TEST_F(TrackCommands, AnIdThatIsTakenOrBeyondTheOrderIsRefusedAndChangesNothing) {
    AddTrack(0);
    // With one track present the next free id is 1. Id 0 is taken, 2 would leave a gap in the
    // order, and the last value is far beyond it.
    for (const uint32_t id : {0u, 2u, 0x1000000u}) {
        SCOPED_TRACE(id);
        IWaveTrack* made = nullptr;
        AddTrackInfo info{&made, id};
        EXPECT_FALSE(host.Send(BV_CMD_ADD_TRACK, info));
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(kernel.m_tracks->m_TrackMap.size(), 1u);
        EXPECT_EQ(kernel.m_tracks->m_TrackOrder.size(), 1u);
    }
    // Id 1 would be accepted here, so the missing output pointer is the sole reason for this
    // refusal.
    AddTrackInfo noOut{nullptr, 1};
    EXPECT_FALSE(host.Send(BV_CMD_ADD_TRACK, noOut));
}

TEST_F(TrackCommands, MuteSoloAndVolumeSetTheTrackAndRefuseAnUnknownOne) {
    CWaveTrack* track = AddTrack(0);
    TrackFlagInfo on{0, true};
    EXPECT_TRUE(host.Send(BV_CMD_SET_TRACK_MUTE, on));
    EXPECT_TRUE(host.Send(BV_CMD_SET_TRACK_SOLO, on));
    TrackVolumeInfo volume{0, 0.25f};
    EXPECT_TRUE(host.Send(BV_CMD_SET_TRACK_VOLUME, volume));
    EXPECT_TRUE(track->IsMute());
    EXPECT_TRUE(track->IsSolo());
    EXPECT_EQ(track->GetVolume(), 0.25f);

    // Only track 0 exists: 1 is the next unused id, and -1 checks that a negative id is refused
    // and not used as an index.
    for (const int32_t id : {1, -1}) {
        TrackFlagInfo flag{id, true};
        TrackVolumeInfo level{id, 2.0f};
        EXPECT_FALSE(host.Send(BV_CMD_SET_TRACK_MUTE, flag));
        EXPECT_FALSE(host.Send(BV_CMD_SET_TRACK_SOLO, flag));
        EXPECT_FALSE(host.Send(BV_CMD_SET_TRACK_VOLUME, level));
    }
    // Without a payload there is no track to look up, and the command must fail.
    EXPECT_FALSE(host.Send(BV_CMD_SET_TRACK_MUTE));
}

TEST_F(TrackCommands, ClosingAllTracksLeavesAnEmptyMixAndMaster) {
    OpenSource(1);
    AddTrack(0);
    AddTrack(1);
    AddClip(0, 0);
    AddClip(1, kSecond);
    // Bookmark, project flag and master key frame are all set before the close, because the checks
    // below would pass on a fresh mix even if nothing were cleared.
    kernel.m_arrangement->m_ProjectBookmarks.push_back({});
    kernel.m_arrangement->m_bProjectFlag = true;
    // This reference is read again after the close, so the master track object has to survive it
    // and lose just its contents.
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    CVolumeKeyFrame frame{0, 0, 0.5f};
    master.InsertKeyFrame(-1, frame);

    EXPECT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    EXPECT_TRUE(kernel.m_tracks->m_TrackMap.empty());
    EXPECT_TRUE(kernel.m_tracks->m_TrackOrder.empty());
    EXPECT_TRUE(kernel.m_arrangement->m_ProjectBookmarks.empty());
    EXPECT_FALSE(kernel.m_arrangement->m_bProjectFlag);
    VolumeKeyFrames frames;
    master.GetKeyFrameList(frames);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(kernel.GetProjectLength(), 0);
    // A new mix can start at id 0 again.
    EXPECT_NE(AddTrack(0), nullptr);
}

TEST_F(TrackCommands, TheProjectLastsAsLongAsItsLongestShownTrack) {
    OpenSource(1);
    AddTrack(0);
    CWaveTrack* later = AddTrack(1);
    AddClip(0, 0);
    CWaveFormObj* last = AddClip(1, 5 * kSecond);
    // Each clip lasts 1 s, so track 0 ends at 1 s and track 1 at 5 + 1 = 6 s.
    EXPECT_EQ(kernel.GetProjectLength(), 6 * kSecond);
    // A hidden track is not heard, and so does not lengthen the project.
    later->SetHide(true);
    EXPECT_EQ(kernel.GetProjectLength(), kSecond);
    later->SetHide(false);
    EXPECT_EQ(kernel.GetProjectLength(), 6 * kSecond);
    // Each track's length is brought up to date first: a clip cut short without its track being told counts as cut.
    ASSERT_TRUE(last->SetTrimRange(0, kSecond / 2));
    // The trim leaves half a second of the clip, which still starts at 5 s, giving 5.5 s.
    EXPECT_EQ(kernel.GetProjectLength(), 5 * kSecond + kSecond / 2);
}

TEST_F(TrackCommands, TheMeterOfATrackFoldsTheBlocksUpToThePlayPosition) {
    CWaveTrack* track = AddTrack(0);
    const auto block = [](int64_t first, int64_t end, float low, float high) {
        CDShowSampleInfo info{first, end, {}};
        info.peaks.channel[0] = {low, high};
        // The second channel gets half the values of the first, so swapped or shared channels
        // would show up in the results.
        info.peaks.channel[1] = {low / 2, high / 2};
        return info;
    };
    track->Meter().Append(block(0, 100, -0.25f, 0.5f));
    track->Meter().Append(block(100, 200, -0.75f, 0.25f));
    track->Meter().Append(block(200, 300, -0.1f, 0.9f));

    // Asking for the meter of an unknown track must answer default peaks without creating a map
    // entry for that id.
    const size_t tracks = kernel.m_tracks->m_TrackMap.size();
    EXPECT_EQ(kernel.GetTrackSampleInfo(7, 150, METER_MODE_PLAY), ChannelPeaks{});
    EXPECT_EQ(kernel.GetTrackSampleInfo(-1, 150, METER_MODE_PLAY), ChannelPeaks{});
    EXPECT_EQ(kernel.m_tracks->m_TrackMap.size(), tracks);

    const ChannelPeaks peaks = kernel.GetTrackSampleInfo(0, 150, METER_MODE_PLAY);
    // Position 150 lies in the second block, so the first two are folded: the low is min(-0.25,
    // -0.75) and the high max(0.5, 0.25). A high of 0.9 would mean the third block was read too
    // early.
    EXPECT_EQ(peaks.channel[0], (ChannelPeaks::Range{-0.75f, 0.5f}));
    EXPECT_EQ(peaks.channel[1], (ChannelPeaks::Range{-0.375f, 0.25f}));
    // No block filled this channel, so it keeps its default range.
    EXPECT_EQ(peaks.channel[2], ChannelPeaks::Range{});
    // The first block is forgotten; the second and third stay.
    const ChannelPeaks later = kernel.GetTrackSampleInfo(0, 250, METER_MODE_PLAY);
    // The low comes from the second block and the high from the third, so a block the play
    // position was inside at the last read still counts in the next one.
    EXPECT_EQ(later.channel[0], (ChannelPeaks::Range{-0.75f, 0.9f}));
}

}  // namespace
}  // namespace brevasco::test
