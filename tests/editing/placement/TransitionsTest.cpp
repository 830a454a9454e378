#include <gtest/gtest.h>

#include "tests/editing/placement/PlacementSupport.h"

namespace brevasco::test {
namespace {

class TransitionsTest : public PlacementFixture {};

// A clip placed over the tail of another joins it with a transition; an overwrite that covers it takes the
// transition along, and undo and redo bring back the whole arrangement.
TEST_F(TransitionsTest, OverwriteOfATransitionIsUndoneWhole) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(a);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
    IWaveFormObj* front = nullptr;
    IWaveFormObj* end = nullptr;
    ASSERT_TRUE(kernel.GetOverlapClips(0, 0, &front, &end));
    EXPECT_EQ(front, a);
    EXPECT_EQ(end, b);
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 180'000'000);

    CWaveFormObj* x = AddClip(1, 0);
    ASSERT_EQ(Overwrite(0, {x}, 80'000'000), S_OK);
    EXPECT_EQ(EndOf(*a), 80'000'000);
    EXPECT_FALSE(kernel.FindTrack(0)->Contains(b));
    EXPECT_TRUE(kernel.FindTrack(0)->Contains(x));
    EXPECT_TRUE(kernel.FindTrack(1)->Clips().empty());
    EXPECT_FALSE(kernel.GetOverlapClips(0, 0, &front, &end));
    EXPECT_EQ(a->GetEndOverlapID(), -1);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Placements(0), (std::vector<Placement>{{0, 0, kTen}, {80'000'000, 0, kTen}}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
    EXPECT_EQ(Starts(1), std::vector<int64_t>{0});

    ASSERT_TRUE(Redo());
    EXPECT_EQ(EndOf(*a), 80'000'000);
    EXPECT_DOUBLE_EQ(a->GetStretchRatio(), 1.0);
    EXPECT_TRUE(Links(0).empty());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 80'000'000}));

    // Back to the start: the transition's own step goes too, and comes back.
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_TRUE(Links(0).empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
}

TEST_F(TransitionsTest, OverwriteOntoAMissingTrackMovesNothing) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* x = AddClip(1, 0);
    const size_t records = kernel.m_history->m_MixEditNodes.size();
    EXPECT_EQ(Overwrite(9, {x}, 80'000'000), E_FAIL);
    EXPECT_EQ(Overwrite(0, {x, nullptr}, 0), E_FAIL);
    EXPECT_EQ(kernel.WaveformObjGroupOverwrite(nullptr), E_UNEXPECTED);
    EXPECT_TRUE(kernel.FindTrack(1)->Contains(x));
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, kTen}));
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.size(), records);
}

// The cases of a run over the clips of its destination, each with what the overwrite leaves on track 0.
TEST_F(TransitionsTest, OverwriteCutsSplitsAndRemoves) {
    struct Case {
        const char* name;
        int64_t under;  // start of the clip on track 0
        int64_t runAt;  // where the 10 s clip lands
        std::vector<Placement> after;
    };
    const Case cases[] = {
        {"ends at the run", 0, kTen, {{0, 0, kTen}, {kTen, 0, kTen}}},
        {"tail cut", 0, 4 * kSecond, {{0, 0, 4 * kSecond}, {4 * kSecond, 0, kTen}}},
        {"head cut", 4 * kSecond, 0, {{0, 0, kTen}, {kTen, 6 * kSecond, kTen}}},
        {"covered", 0, 0, {{0, 0, kTen}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddClip(0, c.under);
        CWaveFormObj* x = AddClip(1, 0);
        ASSERT_EQ(Overwrite(0, {x}, c.runAt), S_OK);
        EXPECT_EQ(Placements(0), c.after);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Placements(0), (std::vector<Placement>{{c.under, 0, kTen}}));
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Placements(0), c.after);
        ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
        AddTrack(0);
        AddTrack(1);
    }
}

// A clip that covers the run is split; its end transition now starts from the tail piece.
TEST_F(TransitionsTest, SplitHandsTheEndTransitionToTheTail) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    CWaveFormObj* x = AddClip(1, 0);
    x->SetTrimRange(0, 2 * kSecond);
    ASSERT_EQ(Overwrite(0, {x}, 2 * kSecond), S_OK);
    const std::vector<CWaveFormObj*> clips = kernel.FindTrack(0)->Clips();
    ASSERT_EQ(clips.size(), 4u);
    CWaveFormObj* tail = clips[2];
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 2 * kSecond}));
    EXPECT_EQ(PlacementOf(tail), (Placement{4 * kSecond, 4 * kSecond, kTen}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, tail, b, 4}}));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(Placements(0), (std::vector<Placement>{{0, 0, kTen}, {80'000'000, 0, kTen}}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(kernel.FindTrack(0)->Clips().size(), 4u);
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, tail, b, 4}}));
}

// Two clips joined by a transition keep it, under an id of their new track, and lose it there on undo.
TEST_F(TransitionsTest, InnerTransitionMovesWithItsClips) {
    CWaveFormObj* a = AddClip(1, 0);
    ASSERT_TRUE(PlaceNew(1, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(1, 1);
    ASSERT_EQ(Overwrite(0, {a, b}, 0), S_OK);
    EXPECT_TRUE(kernel.FindTrack(1)->Overlaps().empty());
    ASSERT_EQ(Links(0).size(), 1u);
    EXPECT_EQ(Links(0)[0].front, a);
    EXPECT_EQ(Links(0)[0].end, b);
    EXPECT_EQ(a->GetEndOverlapID(), Links(0)[0].id);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Links(1), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    EXPECT_EQ(Starts(1), (std::vector<int64_t>{0, 80'000'000}));
}

TEST_F(TransitionsTest, PlacementCreatesBothTransitionsAndCoversWhatLiesInside) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* inside = AddClip(0, kTen);
    inside->SetTrimRange(0, kSecond);
    ASSERT_EQ(Starts(0), (std::vector<int64_t>{0, kTen}));
    CWaveFormObj* c = AddClip(0, 16 * kSecond);
    ASSERT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 16 * kSecond}));
    Link(0, inside, c);  // a transition that the covered clip takes with it

    ASSERT_TRUE(PlaceNew(0, 8 * kSecond, 4, 4));
    CWaveFormObj* placed = ClipAt(0, 1);
    EXPECT_FALSE(kernel.FindTrack(0)->Contains(inside));
    const std::vector<OverlapView> links = Links(0);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].front, a);
    EXPECT_EQ(links[0].end, placed);
    EXPECT_EQ(links[1].front, placed);
    EXPECT_EQ(links[1].end, c);
    EXPECT_EQ(links[1].id, links[0].id + 1);
    EXPECT_EQ(c->GetFrontOverlapID(), links[1].id);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 16 * kSecond}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, inside, c, 0}}));
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Links(0), links);
}

TEST_F(TransitionsTest, FrontTypeZeroLeavesTheNeighbourAlone) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 8 * kSecond, 0));
    EXPECT_TRUE(Links(0).empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, kTen}));
}

// The component accepts no overlap shorter than a tenth of a second unless the type is 4; a refusal moves nothing.
TEST_F(TransitionsTest, RefusedOverlapChangesNothing) {
    AddClip(0, 0);
    CWaveFormObj* moved = AddClip(1, 0);
    const size_t records = kernel.m_history->m_MixEditNodes.size();
    EXPECT_FALSE(PlaceMoved(moved, 1, 0, kTen - kSecond / 20, 2));
    EXPECT_TRUE(kernel.FindTrack(1)->Contains(moved));
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.size(), records);
    EXPECT_TRUE(PlaceMoved(moved, 1, 0, kTen - kSecond / 20, 4));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen - kSecond / 20}));
}

TEST_F(TransitionsTest, BadPlacementsAreRefused) {
    CWaveFormObj* a = AddClip(0, 0);
    EXPECT_FALSE(PlaceNew(9, 0, 4));
    EXPECT_FALSE(PlaceNew(-1, 0, 4));
    EXPECT_FALSE(PlaceMoved(a, 1, 0, kSecond, 4));  // not on track 1
    TransitionMoveInfo preview;
    preview.nDstTrackID = 0;
    preview.bPreview = true;  // without a preview state
    EXPECT_FALSE(host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, preview));
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});
    EXPECT_FALSE(kernel.GetOverlapClips(0, 0, nullptr, nullptr));
    EXPECT_FALSE(kernel.GetOverlapClips(5, 0, nullptr, nullptr));
}

// Moving a clip on its own track with the same front neighbour keeps the overlap's id and instance.
TEST_F(TransitionsTest, SameNeighbourReusesTheOverlap) {
    AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    const TransitionPtr instance = kernel.FindTrack(0)->GetOverlapInfo(0);
    ASSERT_TRUE(PlaceMoved(b, 0, 0, 70'000'000, 4));
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
    EXPECT_EQ(kernel.FindTrack(0)->GetOverlapInfo(0), instance);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(b->GetObjPosition(), 80'000'000);
    EXPECT_EQ(b->GetFrontOverlapID(), 0);
}

// Changing both sides to type 4 needs the other overlap; undo brings back both halves.
TEST_F(TransitionsTest, EditOverlapOnBothSides) {
    AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    OverlapEditInfo edit;
    edit.nTrackID = 0;
    edit.pWaveFormObj = b;
    edit.bBothSides = true;
    edit.settings.Type = 4;
    edit.settings.RepeatCount = 7;
    EXPECT_FALSE(host.Send(BV_CMD_EDIT_OVERLAP, edit));  // b has no end overlap
    AuTranConfig settings;
    ASSERT_TRUE(kernel.GetOverlapSettings(0, 0, &settings));
    EXPECT_EQ(settings.RepeatCount, AuTranConfig{}.RepeatCount);

    AddClip(0, 170'000'000);
    CWaveFormObj* c = ClipAt(0, 2);
    Link(0, b, c);
    ASSERT_TRUE(host.Send(BV_CMD_EDIT_OVERLAP, edit));
    for (const int32_t id : {b->GetFrontOverlapID(), b->GetEndOverlapID()}) {
        ASSERT_TRUE(kernel.GetOverlapSettings(0, id, &settings));
        EXPECT_EQ(settings.RepeatCount, 7u);
    }
    ASSERT_TRUE(Undo());
    for (const int32_t id : {b->GetFrontOverlapID(), b->GetEndOverlapID()}) {
        ASSERT_TRUE(kernel.GetOverlapSettings(0, id, &settings));
        EXPECT_EQ(settings.RepeatCount, AuTranConfig{}.RepeatCount);
    }
    ASSERT_TRUE(Redo());
    ASSERT_TRUE(kernel.GetOverlapSettings(0, b->GetEndOverlapID(), &settings));
    EXPECT_EQ(settings.RepeatCount, 7u);
}

// Shortening a clip from its end until it meets the next clip's start ends their transition; one unit less keeps it.
TEST_F(TransitionsTest, EdgeStretchDropsOnlyAnEndedOverlap) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    ASSERT_TRUE(PlaceNew(0, 170'000'000, 4));
    WaveObjEdgeStretchInfo stretch{a, 0, 0, 80'000'001, BV_EDGE_END};
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    stretch.llEnd = 80'000'000;
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(EndOf(*a), 80'000'000);
    EXPECT_EQ(b->GetEndOverlapID(), 1);  // the other transition of b stays

    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->GetEndOverlapID(), 0);
    EXPECT_EQ(b->GetEndOverlapID(), 1);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(b->GetFrontOverlapID(), -1);
    EXPECT_EQ(b->GetEndOverlapID(), 1);
}

TEST_F(TransitionsTest, RestoreWithoutPreviewAnswersTrue) {
    EXPECT_TRUE(kernel.RestoreTransitionPreview(false));
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));
}

}  // namespace
}  // namespace brevasco::test
