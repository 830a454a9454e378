/*
 * Checks how a wave track holds, moves and releases its clips, and what it keeps beside them, such
 * as mode flags, overlap records, length and meter blocks. The tests build short clips with one
 * helper, hand them to a track, run an operation and often compare the layout in whole seconds. A
 * clip pointer stays usable after the handover only while the track, or a reference the test
 * added, keeps the clip alive. Tests that delete a clip from its track therefore add a reference
 * first and release it at the end.
 */
#include <gtest/gtest.h>

#include "components/transition/IZVAuTran.h"
#include "model/track/WaveTrack.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

// At 100 samples a second, a clip of 10 s takes only 1,000 samples.
constexpr uint32_t kRate = 100;

/// A clip of `seconds` seconds, owned by the test until a track takes it.
CWaveFormObj* ClipOf(int64_t seconds) {
    // release() hands on the one reference without dropping it, so a track or a WaveFormObjRef has
    // to take it over.
    return MakeClip({Constant(static_cast<size_t>(seconds * kRate), 0.1f)}, kRate).release();
}

/// Starts and ends of the clips, in seconds.
std::vector<std::pair<int64_t, int64_t>> Layout(const CWaveTrack& track) {
    std::vector<std::pair<int64_t, int64_t>> layout;
    // The division drops fractions of a second, so tests that compare layouts must place and move
    // clips by whole seconds.
    for (const CWaveFormObj* clip : track.Clips())
        layout.emplace_back(clip->GetObjPosition() / kSecond,
                            (clip->GetObjPosition() + clip->GetObjDuration(true)) / kSecond);
    return layout;
}

using Layouts = std::vector<std::pair<int64_t, int64_t>>;

TEST(Track, StartsWithItsDefaults) {
    CWaveTrack track(0);
    EXPECT_STREQ(track.GetTrackName(), L"Track 1");
    EXPECT_EQ(track.GetVolume(), 1.0f);
    EXPECT_TRUE(track.IsEnable());
    EXPECT_EQ(track.GetPanner(), TrackPanner{});
    EXPECT_EQ(track.GetPanner().fZ, 1.0f);
    // The flags are replaced as a set, not added: 0x000C turns on solo and mute, and 0x0004
    // afterwards keeps solo but clears mute.
    track.SetTrackMode(0x000C);
    EXPECT_TRUE(track.IsSolo());
    EXPECT_TRUE(track.IsMute());
    track.SetTrackMode(0x0004);
    EXPECT_TRUE(track.IsSolo());
    EXPECT_FALSE(track.IsMute());
    EXPECT_FALSE(track.SetPanner(nullptr));
    EXPECT_FALSE(track.SetKeyFrameMode(nullptr));
    MasterKeyFrameMode mode{7, KEY_FRAME_MODE_CONSTANT_VOLUME, 0.5f, 1.0f, 42};
    EXPECT_TRUE(track.SetKeyFrameMode(&mode));
    EXPECT_EQ(track.GetKeyFrameMode().fVolume, 0.5f);
    // The reserved field must read 0 after the call, while the volume arrives as given.
    EXPECT_EQ(track.GetKeyFrameMode().nReserved, 0u);
}

TEST(Track, KeepsItsClipsInStartOrder) {
    CWaveTrack track(5);
    CWaveFormObj* later = ClipOf(2);
    CWaveFormObj* first = ClipOf(2);
    CWaveFormObj* same = ClipOf(2);
    ASSERT_TRUE(track.AddTrackObj(later, 10 * kSecond));
    ASSERT_TRUE(track.AddTrackObj(first, 0));
    ASSERT_TRUE(track.AddTrackObj(same, 0));
    EXPECT_EQ(track.GetWaveFormObj(0), same);  // added last, so ahead of the other at 0
    EXPECT_EQ(track.GetWaveFormObj(1), first);
    EXPECT_EQ(track.GetWaveFormObj(2), later);
    EXPECT_EQ(track.GetWaveFormObj(-1), nullptr);
    EXPECT_EQ(track.GetWaveFormObj(3), nullptr);
    EXPECT_EQ(later->GetTrackID(), 5u);
    // Still 1, because the track took over the reference that ClipOf released and added none of
    // its own.
    EXPECT_EQ(later->GetRefCount(), 1);
    EXPECT_EQ(track.GetDuration(), 12 * kSecond);
    EXPECT_FALSE(track.AddTrackObj(nullptr, 0));
}

TEST(Track, TheLengthIsTheLatestEndOfAnyClip) {
    CWaveTrack track(0);
    track.AddTrackObj(ClipOf(20), 0);
    track.AddTrackObj(ClipOf(2), 5 * kSecond);  // inside the first
    // The clips end at 20 s and 7 s. Taking the end of the clip that starts last would give 7 s,
    // so the ends have to be compared.
    EXPECT_EQ(track.GetDuration(), 20 * kSecond);
}

// A new clip that would run into the next one pushes it along by the new clip's full length, not
// just by the overlap: 5 s at 12 s would reach 17 s, 2 s into the clip at 15 s, and that clip goes
// to 20 s. A start inside a clip, as at 4 s, moves to that clip's end at 10 s; the new clip then
// fits exactly up to 15 s and nothing shifts.
TEST(Track, InsertModeMakesRoomForTheWholeNewClip) {
    const struct {
        int64_t start;
        Layouts layout;
        bool shifted;
        int64_t shift;
    } cases[] = {
        {12, {{0, 10}, {12, 17}, {20, 35}}, true, 5},
        {4, {{0, 10}, {10, 15}, {15, 30}}, false, 0},  // ends exactly where the next starts
        {40, {{0, 10}, {15, 30}, {40, 45}}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        CWaveTrack track(0);
        track.AddTrackObj(ClipOf(10), 0);
        track.AddTrackObj(ClipOf(15), 15 * kSecond);
        // Both outputs start with values that are wrong for the case, so the call has to write
        // them even when nothing shifts.
        bool shifted = !c.shifted;
        int64_t shift = -1;
        ASSERT_TRUE(track.AddTrackObjEx(ClipOf(5), c.start * kSecond, &shifted, &shift));
        EXPECT_EQ(Layout(track), c.layout);
        EXPECT_EQ(shifted, c.shifted);
        EXPECT_EQ(shift, c.shift * kSecond);
    }
}

// Time can be inserted at 10 s because one clip ends and the next begins there; only the later one
// moves. At 5 s the first clip would be cut, so the call fails and leaves the layout alone.
// Removal follows the same rule: 10 s to 15 s is a gap by then, while 5 s to 10 s is covered by a
// clip.
TEST(Track, EmptyTimeIsInsertedOrRemovedOnlyWhereNoClipLies) {
    CWaveTrack track(0);
    track.AddTrackObj(ClipOf(10), 0);
    track.AddTrackObj(ClipOf(10), 10 * kSecond);
    EXPECT_FALSE(track.AddEmptyDuration(5 * kSecond, kSecond));
    EXPECT_EQ(Layout(track), (Layouts{{0, 10}, {10, 20}}));
    EXPECT_TRUE(track.AddEmptyDuration(10 * kSecond, 5 * kSecond));
    EXPECT_EQ(Layout(track), (Layouts{{0, 10}, {15, 25}}));
    EXPECT_TRUE(track.DeleteEmptyDuration(10 * kSecond, 5 * kSecond));
    EXPECT_EQ(Layout(track), (Layouts{{0, 10}, {10, 20}}));
    EXPECT_FALSE(track.DeleteEmptyDuration(5 * kSecond, 5 * kSecond));
}

TEST(Track, DeletingAClipKeepsItForUndo) {
    CWaveTrack track(0);
    CWaveFormObj* a = ClipOf(10);
    CWaveFormObj* b = ClipOf(10);
    track.AddTrackObj(a, 0);
    track.AddTrackObj(b, 20 * kSecond);
    WaveFormObjRef stranger(ClipOf(1));
    // A clip that is not in the track is refused with its count unchanged; otherwise stranger
    // would later release a reference it no longer has.
    EXPECT_FALSE(track.DeleteTrackObj(stranger.get()));
    EXPECT_EQ(stranger->GetRefCount(), 1);
    a->AddRef();  // as an undo record would
    // The later clip closes up by the 5 s given, from 20 s to 15 s. The track lets go of its
    // reference, so the count of a falls from 2 to 1.
    EXPECT_TRUE(track.DeleteTrackObj(a, true, 5 * kSecond));
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(Layout(track), (Layouts{{15, 25}}));
    WaveFormObjRef::ReleaseWaveFormObj(a);
}

// Each case deletes the second clip and moves later ones back by the gap. In the first, the clip
// at 36 s goes to 31 s, so the latest end falls from 41 s to 36 s; in the second, the 40 s clip
// then ends last. In the fourth, the third clip moves from 15 s to 0 and ties with the first, so
// both are reported.
TEST(Track, ClosingAGapMovesTheLengthAndFindsTheTiesItMakes) {
    const struct {
        const char* what;
        Layouts clips;  // start and length
        int64_t gap;    // when the second clip goes
        Layouts layout;
        int64_t length;
        size_t tied;
    } cases[] = {
        {"the latest end moves", {{0, 30}, {31, 5}, {36, 5}}, 5, {{0, 30}, {31, 36}}, 36, 0},
        {"a long clip ahead keeps it", {{0, 40}, {31, 5}, {36, 5}}, 5, {{0, 40}, {31, 36}}, 40, 0},
        {"the clip that goes had it", {{0, 10}, {20, 10}}, 10, {{0, 10}}, 10, 0},
        {"a later clip comes to share a start", {{0, 10}, {10, 5}, {15, 5}}, 15, {{0, 10}, {0, 5}}, 10, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CWaveTrack track(0);
        std::vector<CWaveFormObj*> clips;
        for (const auto& [start, length] : c.clips) {
            clips.push_back(ClipOf(length));
            ASSERT_TRUE(track.AddTrackObj(clips.back(), start * kSecond));
        }
        // As after any command: the length counted and the ties looked for.
        ASSERT_TRUE(track.UpdateTrackLength());
        ASSERT_TRUE(track.TiedClips().empty());
        // The track drops its reference in the deletion, so this one keeps the clip alive until
        // the release at the end of the case.
        clips[1]->AddRef();
        ASSERT_TRUE(track.DeleteTrackObj(clips[1], true, c.gap * kSecond));
        EXPECT_EQ(Layout(track), c.layout);
        EXPECT_EQ(track.GetDuration(), c.length * kSecond);
        EXPECT_EQ(track.TiedClips().size(), c.tied);
        WaveFormObjRef::ReleaseWaveFormObj(clips[1]);
    }
}

TEST(Track, OverlapIdsStartAtZeroAndTheClipsKnowThem) {
    CWaveTrack track(0);
    CWaveFormObj* a = ClipOf(10);
    CWaveFormObj* b = ClipOf(10);
    CWaveFormObj* c = ClipOf(10);
    track.AddTrackObj(a, 0);
    track.AddTrackObj(b, 8 * kSecond);
    track.AddTrackObj(c, 16 * kSecond);
    const AuTranConfig config;
    // Ids chosen by the track start at 0, so 0 is a real overlap and only -1 means none.
    EXPECT_EQ(track.AddOverlapTrackInfo(a, b, config), 0);
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
    track.AddOverlapTrackInfo(7, b, c, config, {});
    // The new id follows the 7 given by hand above; counting the records would give 2. It also
    // replaces 0 as the end overlap of a.
    EXPECT_EQ(track.AddOverlapTrackInfo(a, c, config), 8);

    OverlapRecord front;
    OverlapRecord end;
    ASSERT_TRUE(track.GetOverlapTrackInfoByObj(b, front, end));
    EXPECT_EQ(front.nOverlapId, 0);
    EXPECT_EQ(end.nOverlapId, 7);
    EXPECT_EQ(end.pEndObj, c);

    AuTranConfig changed;
    changed.Type = 4;
    // Clips without an overlap carry -1, so an update or removal by that id must match no record.
    EXPECT_FALSE(track.UpdateOverlapTrackInfoByID(-1, changed));
    EXPECT_FALSE(track.UpdateOverlapTrackInfoByID(-1, a, b));
    EXPECT_TRUE(track.UpdateOverlapTrackInfoByID(7, changed));
    track.RemoveOverlapTrackInfoByID(-1, true);
    track.RemoveTrackObjOverlap(b);
    EXPECT_EQ(b->GetFrontOverlapID(), -1);
    EXPECT_EQ(b->GetEndOverlapID(), -1);
    // Removing the overlaps of b drops records 0 and 7. Record 0 also belonged to a, but a has
    // since been given 8, so its end id must not be reset along with that record.
    EXPECT_EQ(a->GetEndOverlapID(), 8);  // the last one given to a
    EXPECT_EQ(track.Overlaps().size(), 1u);
}

TEST(Track, ACloneHasOwnClipsAndSharesTheTransitions) {
    CWaveTrack track(0);
    CWaveFormObj* a = ClipOf(10);
    CWaveFormObj* b = ClipOf(10);
    track.AddTrackObj(a, 0);
    track.AddTrackObj(b, 8 * kSecond);
    auto transition = TransitionPtr(CreateZVAuTranInstance().release());
    track.AddOverlapTrackInfo(3, a, b, AuTranConfig{}, transition);
    CWaveTrack copy(1);
    // The copy gets clips and audio of its own, while overlap 3 keeps its id and leads to the very
    // same transition object.
    ASSERT_TRUE(track.CloneTo(&copy));
    ASSERT_EQ(copy.GetWaveFormObjCount(), 2u);
    auto* clone = static_cast<CWaveFormObj*>(copy.GetWaveFormObj(1));
    EXPECT_NE(clone, b);
    EXPECT_NE(clone->GetWaveForm(), b->GetWaveForm());
    EXPECT_EQ(clone->GetFrontOverlapID(), 3);
    EXPECT_EQ(copy.GetOverlapInfo(3), transition);
    EXPECT_EQ(copy.GetDuration(), track.GetDuration());
}

TEST(Track, TheMeterSummaryFoldsTheBlocksUpToThePosition) {
    CWaveTrack track(0);
    for (int64_t block = 0; block < 3; ++block) {
        CDShowSampleInfo info;
        info.llFirstSample = block * 100;
        info.llEndSample = block * 100 + 99;
        info.peaks.channel[0] = {-0.1f * static_cast<float>(block + 1), 0.2f * static_cast<float>(block + 1)};
        track.Meter().Append(info);
    }
    // Position 150 lies in the second block, so the first two are folded and the third, which
    // starts at 200, is left out. The fold takes extremes: the maximum is 0.4, where a sum would
    // give 0.6.
    const ChannelPeaks peaks = track.GetSampleInfoSummary(150, METER_MODE_PLAY);
    EXPECT_FLOAT_EQ(peaks.channel[0].minimum, -0.2f);
    EXPECT_FLOAT_EQ(peaks.channel[0].maximum, 0.4f);
    // The first block is forgotten; the one that covers 150 stays.
    EXPECT_FLOAT_EQ(track.GetSampleInfoSummary(120, METER_MODE_PLAY).channel[0].maximum, 0.4f);
    // A mode that is not supported gives empty peaks, even for a position that a block covers.
    EXPECT_EQ(track.GetSampleInfoSummary(150, 3), ChannelPeaks{});
}

}  // namespace
}  // namespace brevasco::test
