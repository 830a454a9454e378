// A recording that did not start leaves nothing for the host to place, open, commit or take.
#include <gtest/gtest.h>

#include <brevasco/Recording.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveTrack.h>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Both tests make a recording fail to start, then call the functions that would use its result.
// Each out-pointer is preset to a non-null address, so finding it null afterwards proves that the
// engine cleared it. The first test varies the reason for the refusal and tries to place the clip;
// the second varies the start function and tries adoption, the punch-in commit and the getters.
// Later calls that take a path pass the one given to the failed start.
TEST(RecordStart, PlacingTheClipOfAStartThatFailedFails) {
    Host host(false);
    IBrevasco& engine = host.Engine();
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    // RecordStartParam holds a pointer to this entry, so it is declared outside the loop and
    // outlives each start.
    const RecordTrackEntry entry{0, 0x3, 2, 0x3, 0x3, 0x3};
    const struct Case {
        const char* what;
        int32_t tracks;
        uint32_t device;
    } cases[] = {
        {"no track entry", 0, 0},
        {"an input that does not exist", 1, 9'999},
    };
    for (const Case& start : cases) {
        SCOPED_TRACE(start.what);
        RecordStartParam param;
        param.pszPath = L"take";
        param.nTrackCount = start.tracks;
        param.nDevice = start.device;
        // The pointer is valid even where the track count is 0, so that case is about the count
        // and not about a null list.
        param.pTracks = &entry;
        EXPECT_TRUE(FAILED(engine.StartRecordWithFormatEx(&param)));
        IWaveFormObj* clip = reinterpret_cast<IWaveFormObj*>(&param);  // anything but null
        AddWaveObjInfo placement;
        placement.ppWaveFormObj = &clip;
        placement.nTrackID = 0;
        EXPECT_TRUE(FAILED(engine.AddRecordWaveObjToTrack(param.pszPath, &placement)));
        EXPECT_EQ(clip, nullptr);
        // A clip added in spite of the failed result would show up here.
        EXPECT_EQ(track->GetWaveFormObjCount(), 0u);
    }
}

TEST(RecordStart, AfterAWaveTakeThatFailedToStartNothingIsOpenedCommittedOrHandedOut) {
    Host host(false);
    IBrevasco& engine = host.Engine();
    // The 4,800 samples are the length that must still be there after each failed take.
    IWaveForm* current = host.Import(RampWav("current.wav", 2, 48'000, 4'800));
    ASSERT_NE(current, nullptr);
    const RecordTrackEntry entry{0, 0x3, 2, 0x3, 0x3, 0x3};
    RecordStartParam param;
    param.pszPath = L"wave-take";
    param.nTrackCount = 1;
    param.nDevice = 9'999;  // no such input
    param.pTracks = &entry;
    for (const bool multitrack : {false, true}) {
        SCOPED_TRACE(multitrack ? "a take of clips" : "a take of the wave editor");
        EXPECT_TRUE(FAILED(multitrack ? engine.StartRecordWithFormatEx(&param) : engine.StartRecordWithFormat(&param)));
        int32_t open = -1;
        // The count is read after the failed start, so comparing it with openAfter shows what the
        // adoption and the commit do.
        ASSERT_TRUE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &open));

        EXPECT_TRUE(FAILED(engine.AdoptRecordWaveForm()));
        EXPECT_TRUE(FAILED(engine.CommitPunchInRecording(0)));
        int32_t openAfter = -1;
        ASSERT_TRUE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &openAfter));
        EXPECT_EQ(openAfter, open);
        IWaveForm* now = nullptr;
        ASSERT_TRUE(engine.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &now));
        EXPECT_EQ(now, current);
        EXPECT_EQ(current->GetTotalSample(), 4'800);
        uint32_t undo = 0;
        EXPECT_FALSE(current->GetUndoCommandID(&undo)) << "no step was recorded";

        auto* wave = reinterpret_cast<IWaveForm*>(&param);  // anything but null
        EXPECT_TRUE(FAILED(engine.GetRecordWaveForm(param.pszPath, &wave)));
        EXPECT_EQ(wave, nullptr);
        auto* clip = reinterpret_cast<IWaveFormObj*>(&param);
        EXPECT_TRUE(FAILED(engine.GetRecordWaveObj(param.pszPath, 0, &clip)));
        EXPECT_EQ(clip, nullptr);
        RecordedFormat format{};
        EXPECT_TRUE(FAILED(engine.GetRecordFormat(param.pszPath, &format)));
    }
}

}  // namespace
}  // namespace brevasco::test
