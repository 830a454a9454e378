// A recording onto a track that did not start leaves nothing for the host to place.
#include <gtest/gtest.h>

#include <brevasco/Recording.h>
#include <brevasco/WaveTrack.h>

#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

TEST(RecordStart, PlacingTheClipOfAStartThatFailedFails) {
    Host host(false);
    IBrevasco& engine = host.Engine();
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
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
        param.pTracks = &entry;
        EXPECT_TRUE(FAILED(engine.StartRecordWithFormatEx(&param)));
        IWaveFormObj* clip = reinterpret_cast<IWaveFormObj*>(&param);  // anything but null
        AddWaveObjInfo placement;
        placement.ppWaveFormObj = &clip;
        placement.nTrackID = 0;
        EXPECT_TRUE(FAILED(engine.AddRecordWaveObjToTrack(param.pszPath, &placement)));
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(track->GetWaveFormObjCount(), 0u);
    }
}

}  // namespace
}  // namespace brevasco::test
