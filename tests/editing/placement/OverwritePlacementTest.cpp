#include <gtest/gtest.h>

#include "editing/placement/PlacementState.h"
#include "tests/editing/placement/PlacementSupport.h"

namespace brevasco::test {
namespace {

class OverwritePlacementTest : public PlacementFixture {
protected:
    /// A clip of `seconds` on track 1 at `start`.
    CWaveFormObj* Short(int64_t seconds, int64_t start = 0) {
        CWaveFormObj* clip = AddClip(1, start);
        clip->SetTrimRange(0, seconds * kSecond);
        kernel.FindTrack(1)->UpdateTrackLength();
        return clip;
    }

    HRESULT Drag(CWaveFormObj* clip, int32_t from, int32_t to, int64_t start) {
        PlaceInfo place{clip, from, to, start};
        return kernel.PlaceWaveFormObjOverwrite(&place);
    }

    HRESULT Drop(CWaveFormObj* clip, int32_t from, int32_t to, int64_t start, bool useDrag, bool placeOnly = false) {
        PlaceInfo place{clip, from, to, start};
        const std::vector<PlaceInfo*> moves{&place};
        return kernel.MoveWaveFormObjGroup(&moves, placeOnly, useDrag);
    }
};

// A drag that splits a clip, then a drop that takes the drag over: one step, undone and redone whole.
TEST_F(OverwritePlacementTest, DragSplitsAndTheDropRecordsIt) {
    CWaveFormObj* k = AddClip(0, 0);
    CWaveFormObj* x = Short(2);
    ASSERT_EQ(Drag(x, 1, 0, 4 * kSecond), S_OK);
    EXPECT_EQ(
        Placements(0),
        (std::vector<Placement>{{0, 0, 4 * kSecond}, {4 * kSecond, 0, 2 * kSecond}, {6 * kSecond, 6 * kSecond, kTen}}));
    ASSERT_EQ(kernel.GetLastAddedObjs()->size(), 1u);
    EXPECT_EQ(kernel.GetLastAddedObjs()->front(), ClipAt(0, 2));
    ASSERT_EQ(kernel.GetLastTrimInfos()->size(), 1u);
    const TrimInfo& trim = *kernel.GetLastTrimInfos()->front();
    EXPECT_EQ(trim.pWaveFormObj, k);
    EXPECT_EQ(trim.llTrimOutBefore, kTen);
    EXPECT_EQ(trim.llTrimOutAfter, 4 * kSecond);

    ASSERT_EQ(Drop(x, 0, 0, 4 * kSecond, true), S_OK);
    EXPECT_EQ(kernel.FindTrack(0)->Clips().size(), 3u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Placements(0), (std::vector<Placement>{{0, 0, kTen}}));
    EXPECT_EQ(Placements(1), (std::vector<Placement>{{0, 0, 2 * kSecond}}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(
        Placements(0),
        (std::vector<Placement>{{0, 0, 4 * kSecond}, {4 * kSecond, 0, 2 * kSecond}, {6 * kSecond, 6 * kSecond, kTen}}));
}

// Each step of a drag replaces the last-placement lists; the drag lists keep everything. A clip cut twice comes
// back whole, and a split-off clip that a later step covers leaves no ghost.
TEST_F(OverwritePlacementTest, TwoDragStepsAreUndoneAsOne) {
    CWaveFormObj* k = AddClip(0, 0);
    CWaveFormObj* x = Short(2);
    ASSERT_EQ(Drag(x, 1, 0, 4 * kSecond), S_OK);  // splits k
    ASSERT_EQ(Drag(x, 0, 0, 7 * kSecond), S_OK);  // splits the split-off clip
    ASSERT_EQ(Drag(x, 0, 0, 2 * kSecond), S_OK);  // cuts k again
    EXPECT_TRUE(kernel.GetLastAddedObjs()->empty());
    EXPECT_EQ(kernel.GetLastTrimInfos()->size(), 1u);
    ASSERT_EQ(Drag(x, 0, 0, 8 * kSecond), S_OK);  // covers the second split-off clip
    ASSERT_EQ(kernel.GetLastRemovedObjs()->size(), 1u);
    const std::vector<Placement> dropped{
        {0, 0, 2 * kSecond}, {6 * kSecond, 6 * kSecond, 7 * kSecond}, {8 * kSecond, 0, 2 * kSecond}};
    EXPECT_EQ(Placements(0), dropped);
    CWaveFormObj* first = ClipAt(0, 1);

    ASSERT_EQ(Drop(x, 0, 0, 8 * kSecond, true), S_OK);
    const MixEditNode& record = *kernel.m_history->m_MixEditNodes.back();
    EXPECT_TRUE(record.vecWaveFormObj1.empty());
    EXPECT_EQ(record.vecWaveFormObj2, std::vector<CWaveFormObj*>{first});
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Placements(0), (std::vector<Placement>{{0, 0, kTen}}));
    EXPECT_EQ(k->GetTrimInTime1X(), 0);
    EXPECT_TRUE(kernel.FindTrack(1)->Contains(x));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Placements(0), dropped);
}

// A split-off clip takes over the transition at the end of the clip it came from; when a later step covers it, the
// transition leaves with it, and no redo brings back a transition that names a clip off the track.
TEST_F(OverwritePlacementTest, ATransitionHandedToACoveredSplitOffClipStaysGone) {
    CWaveFormObj* k = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    CWaveFormObj* x = Short(5);
    ASSERT_EQ(Drag(x, 1, 0, kSecond), S_OK);  // k keeps [0, 1 s); the split-off clip [6 s, 10 s) ends in b
    CWaveFormObj* tail = ClipAt(0, 2);
    ASSERT_EQ(Links(0), (std::vector<OverlapView>{{0, tail, b, 4}}));
    ASSERT_EQ(Drag(x, 0, 0, 6 * kSecond), S_OK);  // covers the split-off clip
    ASSERT_TRUE(Links(0).empty());
    ASSERT_EQ(Drop(x, 0, 0, 6 * kSecond, true), S_OK);
    // A later drag lets go of what the last one held.
    CWaveFormObj* y = Short(1, 50 * kSecond);
    ASSERT_EQ(Drag(y, 1, 1, 60 * kSecond), S_OK);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Undo());
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, k, b, 4}}));
        ASSERT_TRUE(Redo());
        ASSERT_TRUE(Redo());
        EXPECT_TRUE(Links(0).empty());
        EXPECT_EQ(b->GetFrontOverlapID(), -1);
        EXPECT_FALSE(kernel.GetOverlapClips(0, 0, nullptr, nullptr));
    }
}

// A drop without the drag lists overwrites itself: a covered clip and its transition leave, a head is cut.
TEST_F(OverwritePlacementTest, DropOverwritesAndTakesTransitionsAlong) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    CWaveFormObj* x = Short(10);
    ASSERT_EQ(Drop(x, 1, 0, 0, false), S_OK);
    EXPECT_FALSE(kernel.FindTrack(0)->Contains(a));
    EXPECT_EQ(PlacementOf(b), (Placement{kTen, 20'000'000, kTen}));
    EXPECT_FALSE(kernel.GetOverlapClips(0, 0, nullptr, nullptr));
    EXPECT_EQ(b->GetFrontOverlapID(), -1);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(PlacementOf(b), (Placement{80'000'000, 0, kTen}));
    ASSERT_TRUE(Redo());
    EXPECT_TRUE(Links(0).empty());
    EXPECT_EQ(b->GetFrontOverlapID(), -1);

    // Placing only: undo takes the clip off its new track and leaves it there.
    CWaveFormObj* y = Short(1, 50 * kSecond);
    ASSERT_EQ(Drop(y, 1, 0, 30 * kSecond, false, true), S_OK);
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(kernel.FindTrack(0)->Contains(y));
    EXPECT_FALSE(kernel.FindTrack(1)->Contains(y));
}

TEST_F(OverwritePlacementTest, MissingTargetsMoveNothing) {
    AddClip(0, 0);
    CWaveFormObj* x = Short(2);
    const size_t records = kernel.m_history->m_MixEditNodes.size();
    EXPECT_EQ(Drag(x, 1, 9, 0), E_UNEXPECTED);
    EXPECT_EQ(Drop(x, 1, 9, 0, false), E_UNEXPECTED);
    EXPECT_EQ(kernel.PlaceWaveFormObjOverwrite(nullptr), E_UNEXPECTED);
    EXPECT_EQ(kernel.MoveWaveFormObjGroup(nullptr, false, false), E_UNEXPECTED);
    EXPECT_TRUE(kernel.FindTrack(1)->Contains(x));
    EXPECT_EQ(Placements(0), (std::vector<Placement>{{0, 0, kTen}}));
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.size(), records);
}

// Closing the mix ends a drag: its lists name no clip of the mix that went.
TEST_F(OverwritePlacementTest, ClosingTheMixEmptiesTheDragLists) {
    AddClip(0, 0);
    CWaveFormObj* x = Short(2);
    ASSERT_EQ(Drag(x, 1, 0, 4 * kSecond), S_OK);
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    EXPECT_TRUE(kernel.GetLastAddedObjs()->empty());
    EXPECT_TRUE(kernel.GetLastTrimInfos()->empty());
    EXPECT_TRUE(kernel.m_placement->m_drag.trims.empty());
    EXPECT_TRUE(kernel.m_placement->m_drag.added.empty());
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

class ClipDeletionTest : public PlacementFixture {};

// Deleting a group takes the transitions that name its clips along; undo brings back both, redo takes them again.
TEST_F(ClipDeletionTest, GroupDeletionWithTransitions) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    CWaveFormObj* c = AddClip(1, 0);
    WaveObjOnTrack first{b, 0};
    WaveObjOnTrack second{c, 1};
    const std::vector<WaveObjOnTrack*> group{&first, &second};
    ASSERT_EQ(kernel.DeleteWaveFormObjGroup(&group), S_OK);
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_TRUE(Starts(1).empty());
    EXPECT_TRUE(Links(0).empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 80'000'000}));
    EXPECT_EQ(Starts(1), std::vector<int64_t>{0});
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_EQ(a->GetEndOverlapID(), -1);
}

// A bad entry anywhere in the group refuses the whole call before any clip leaves.
TEST_F(ClipDeletionTest, ABadEntryDeletesNothing) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* c = AddClip(1, 0);
    WaveObjOnTrack good{a, 0};
    WaveObjOnTrack wrongTrack{c, 0};
    WaveObjOnTrack noTrack{c, 9};
    const size_t records = kernel.m_history->m_MixEditNodes.size();
    for (WaveObjOnTrack* bad : {&wrongTrack, &noTrack}) {
        const std::vector<WaveObjOnTrack*> group{&good, bad};
        EXPECT_NE(kernel.DeleteWaveFormObjGroup(&group), S_OK);
    }
    EXPECT_EQ(kernel.DeleteWaveFormObjGroup(nullptr), E_UNEXPECTED);
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_EQ(Starts(1), std::vector<int64_t>{0});
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.size(), records);
}

}  // namespace
}  // namespace brevasco::test
