// Open waveforms that come from a clip, and the questions about tracks.
#include <gtest/gtest.h>

#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Opens, copies and removes waveforms through host commands and reads the outcome back with
// QueryInfo. Each test starts with its own engine and a two-channel clip of 4,410 frames that the
// test owns and puts on no track. Waveforms opened by command sit in the engine's list and are
// found by index; one that is removed from the list or duplicated belongs to the caller, who has
// to release it.
struct ClipFixture {
    ClipFixture() : clip(MakeClip({Ramp(4'410), Ramp(4'410, -1.0f)}, 44'100)) {}

    CBrevasco& kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    int32_t OpenCount() {
        // Starting at -1 keeps a query that writes nothing from passing for an empty list.
        int32_t count = -1;
        host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
        return count;
    }

    Host host;
    std::unique_ptr<CWaveFormObj> clip;
};

TEST(ClipWaveForms, TheClipsOwnWaveformBecomesCurrentAndEntryZero) {
    ClipFixture f;
    WaveObjRef ref{f.clip.get()};
    ASSERT_TRUE(f.host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, ref));
    IWaveForm* current = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &current);
    EXPECT_EQ(current, f.clip->GetWaveForm());
    IWaveForm* first = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &first);
    EXPECT_EQ(first, f.clip->GetWaveForm());
    // Closing it leaves the clip and its waveform alone.
    int32_t index = 0;
    EXPECT_TRUE(f.host.Send(BV_CMD_CLOSE_WAVE, index));
    EXPECT_EQ(f.clip->GetWaveForm()->GetTotalSample(), 4'410);
}

TEST(ClipWaveForms, ACopyOfTheClipsWaveformSharesItsAudio) {
    ClipFixture f;
    WaveObjRef ref{f.clip.get()};
    ASSERT_TRUE(f.host.Send(BV_CMD_NEW_WAVE_FROM_OBJ, ref));
    IWaveForm* copy = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, f.clip->GetWaveForm());
    EXPECT_EQ(copy->GetTotalSample(), 4'410);
    // The second channel is the ramp times -1, so its last frame, 4,409, shows that the copy reads
    // the clip's audio to the end.
    EXPECT_EQ(copy->GetSample(4'409, 1, false), -4'409.0f / 65'536.0f);
    IWaveForm* current = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &current);
    // Opening a copy only adds it to the list; it does not become the current waveform.
    EXPECT_EQ(current, nullptr);

    WaveObjRef none;
    EXPECT_FALSE(f.host.Send(BV_CMD_NEW_WAVE_FROM_OBJ, none));
    EXPECT_FALSE(f.host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, none));
    // The two refused commands added no entry, so the copy is still the only one.
    EXPECT_EQ(f.OpenCount(), 1);
}

TEST(ClipWaveForms, RemovingAnEntryHandsItsReferenceToTheHost) {
    ClipFixture f;
    WaveObjRef ref{f.clip.get()};
    ASSERT_TRUE(f.host.Send(BV_CMD_NEW_WAVE_FROM_OBJ, ref));
    IWaveForm* copy = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &copy);
    int32_t index = 0;
    ASSERT_TRUE(f.host.Send(BV_CMD_REMOVE_OPEN_WAVE, index));
    EXPECT_EQ(f.OpenCount(), 0);
    // The list is empty by now, so the same index 0 is refused.
    EXPECT_FALSE(f.host.Send(BV_CMD_REMOVE_OPEN_WAVE, index));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTotalSample(), 4'410);
    copy->Release();
}

TEST(ClipWaveForms, ADuplicateNeedsASourcePathAndIsTheHosts) {
    ClipFixture f;
    IWaveForm* copy = f.host.Engine().DuplicateWaveForm(f.clip->GetWaveForm());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTotalSample(), 4'410);
    EXPECT_EQ(copy->GetSample(10, 0, false), 10.0f / 65'536.0f);
    copy->Release();

    NewWaveInfo info;  // without a name, so without a source path
    ASSERT_TRUE(f.host.Send(BV_CMD_NEW_WAVE, info));
    IWaveForm* blank = nullptr;
    f.host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &blank);
    EXPECT_EQ(f.host.Engine().DuplicateWaveForm(blank), nullptr);
    EXPECT_EQ(f.host.Engine().DuplicateWaveForm(nullptr), nullptr);
}

TEST(ClipWaveForms, TracksAreFoundByTheirIds) {
    ClipFixture f;
    auto track = std::make_shared<CWaveTrack>(7);
    {
        // The map and the order list are changed under one hold of the mix lock, and the block
        // ends it before the queries start.
        const MixLock lock = f.kernel().LockMix();
        f.kernel().m_tracks->m_TrackMap.emplace(7, track);
        f.kernel().m_tracks->m_TrackOrder.push_back(track);
    }
    int32_t count = 0;
    EXPECT_TRUE(f.host.Engine().QueryInfo(BV_QUERY_TRACK_COUNT, 0, &count));
    EXPECT_EQ(count, 1);
    IWaveTrack* found = nullptr;
    // The engine writes the track through the pointer to found; the ID starts at 0, so the 7 read
    // below must come from the query.
    TrackInfoQuery query{&found, 0};
    EXPECT_TRUE(f.host.Engine().QueryInfo(BV_QUERY_TRACK_INFO, 7, &query));
    EXPECT_EQ(found, track.get());
    EXPECT_EQ(query.nTrackID, 7);
    EXPECT_FALSE(f.host.Engine().QueryInfo(BV_QUERY_TRACK_INFO, 8, &query));
    EXPECT_FALSE(f.host.Engine().IsAnyTrackSolo());
}

}  // namespace
}  // namespace brevasco::test
