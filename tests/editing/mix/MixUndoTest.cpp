// The clip commands as steps of the mix history: undo gives back what each changed, redo does it again.
#include "editing/mix/ArrangementState.h"
#include "model/waveform/WaveForm.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Sends clip commands through the host, then walks the mix history back and forward and compares
// what the tracks hold at each stop. Undo and Redo return false once no step is left, which lets a
// test count the steps. Arrangement copies placements by value, so a snapshot taken before an edit
// still holds after later ones, while raw clip pointers show that the same objects come back.
// Track 0 plays at full volume and track 1 at half, so a change of track shows in a clip's key
// frames.
class MixUndo : public MixFixture {
protected:
    MixUndo() {
        OpenSource();
        AddTrack(0);
        AddTrack(1, 0.5f);
    }

    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }

    /// Every clip of both tracks, in order.
    std::vector<std::vector<Placement>> Arrangement() const {
        std::vector<std::vector<Placement>> tracks;
        // An empty track still gets its own empty list, so a bare mix compares equal to two empty
        // lists, not to none.
        for (const uint32_t id : {0u, 1u}) {
            tracks.emplace_back();
            for (const CWaveFormObj* clip : kernel.FindTrack(id)->Clips())
                tracks.back().push_back(PlacementOf(clip));
        }
        return tracks;
    }
};

TEST_F(MixUndo, PlacingMovingSplittingAndTrimmingUndoAndRedoStepByStep) {
    CWaveFormObj* a = AddClip(0, 0);
    // The 5 s asked for lies inside A, which fills 0 to 10 s, so B lands at A's end instead.
    CWaveFormObj* b = AddClip(0, 50'000'000);
    EXPECT_EQ(b->GetObjPosition(), 100'000'000);
    // C takes the start it asks for, and A and B each move back by its 10 s, to 10 s and 20 s.
    CWaveFormObj* c = AddClip(0, 0);
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 100'000'000, 200'000'000}));
    EXPECT_EQ(c->GetObjPosition(), 0);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 100'000'000}));
    EXPECT_EQ(a->GetObjPosition(), 0);
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 200'000'000);

    // This new edit follows an undo, so the undone add of C can no longer be redone and is missing
    // from the counts below.
    MoveWaveObjInfo move{b, 0, 1, 100'000'000};
    ASSERT_TRUE(host.Send(BV_CMD_MOVE_WAVE_OBJ, move));
    EXPECT_EQ(Volumes(b), (std::vector<float>{0.5f, 0.5f}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Volumes(b), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 100'000'000}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Volumes(b), (std::vector<float>{0.5f, 0.5f}));

    SplitTrimWaveObjInfo split{a, 0, 0, 40'000'000};
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, split));
    auto* right = dynamic_cast<CWaveFormObj*>(split.pWaveFormObj);
    ASSERT_NE(right, a);
    EXPECT_EQ(PlacementOf(right), (Placement{40'000'000, 40'000'000, 100'000'000}));
    // The start moves by as much as the trim-in: from 40'000'000 to 60'000'000 adds 20'000'000 to
    // both.
    TrimWaveObjInfo trim{right, 0, 60'000'000, 100'000'000, BV_TRIM_FRONT};
    ASSERT_TRUE(host.Send(BV_CMD_TRIM_WAVE_OBJ, trim));
    EXPECT_EQ(right->GetObjPosition(), 60'000'000);

    const auto arranged = Arrangement();
    EXPECT_EQ(arranged, (std::vector<std::vector<Placement>>{
                            {{0, 0, 40'000'000}, {60'000'000, 60'000'000, 100'000'000}},
                            {{100'000'000, 0, 100'000'000}},
                        }));
    // There is no track 9. The refusal must leave B on track 1 at its volume and must add no step,
    // or the count below would be 6.
    MoveWaveObjInfo nowhere{b, 1, 9, 0};
    EXPECT_FALSE(host.Send(BV_CMD_MOVE_WAVE_OBJ, nowhere));
    EXPECT_EQ(Arrangement(), arranged);
    EXPECT_EQ(Volumes(b), (std::vector<float>{0.5f, 0.5f}));

    int undone = 0;
    while (Undo())
        ++undone;
    EXPECT_EQ(undone, 5);  // A, B, the move, the split and the trim
    EXPECT_EQ(Arrangement(), (std::vector<std::vector<Placement>>{{}, {}}));
    int redone = 0;
    while (Redo())
        ++redone;
    EXPECT_EQ(redone, 5);
    EXPECT_EQ(Arrangement(), arranged);
    // B was taken off both tracks on the way back, so reading it here also relies on the same
    // object returning.
    EXPECT_EQ(Volumes(b), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(MixUndo, UndoOfADeleteOrCutPutsTheClipBackWithBothTransitions) {
    for (const int32_t command : {BV_CMD_DELETE_WAVE_OBJ, BV_CMD_CUT_WAVE_OBJ}) {
        SCOPED_TRACE(command);
        CWaveFormObj* a = AddClip(1, 0);
        CWaveFormObj* b = AddClip(1, kTen);
        CWaveFormObj* c = AddClip(1, 2 * kTen);
        // The clips only touch, at 10 s and 20 s, yet the entries are made directly on the track,
        // so B carries a transition on each side.
        const int32_t front = Link(1, a, b);
        const int32_t end = Link(1, b, c);
        WaveObjOnTrack info{b, 1};
        ASSERT_TRUE(host.Send(command, info));
        ASSERT_TRUE(Undo());
        EXPECT_TRUE(b->IsOnTrack());
        EXPECT_EQ(Starts(1), (std::vector<int64_t>{0, kTen, 2 * kTen}));
        EXPECT_EQ(b->GetFrontOverlapID(), front);
        EXPECT_EQ(b->GetEndOverlapID(), end);
        EXPECT_EQ(a->GetEndOverlapID(), front);
        EXPECT_EQ(c->GetFrontOverlapID(), end);
        ASSERT_TRUE(Redo());
        // The gap that B leaves stays open: C keeps its start at 20 s.
        EXPECT_EQ(Starts(1), (std::vector<int64_t>{0, 2 * kTen}));
        EXPECT_TRUE(kernel.FindTrack(1)->Overlaps().empty());
        // The second command needs empty tracks, so they are closed and added again with the ids
        // and volumes that the constructor gave them.
        ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
        AddTrack(0);
        AddTrack(1, 0.5f);
    }
}

TEST_F(MixUndo, TheVideoBeforeAnAddLivesInTheRecordUntilUndoGivesItBack) {
    // Only the engine holds the video, so giving it up before the record holds it would free it.
    kernel.m_arrangement->m_pVideoTrack = kernel.CreateWaveForm(kernel.OpenWaveForm(0));
    // A plain pointer that keeps nothing alive; the object survives the add only if the history
    // record owns it.
    CWaveForm* before = kernel.m_arrangement->m_pVideoTrack.get();
    AddWaveObjInfo info;
    wcscpy(info.video.szPathBefore, L"before.mp4");
    wcscpy(info.video.szPathAfter, L"after.mp4");
    ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, info));
    CWaveForm* after = kernel.m_arrangement->m_pVideoTrack.get();
    EXPECT_NE(after, before);
    ASSERT_TRUE(Undo());
    // An assertion that ends the test on failure, because the next line reads through the pointer
    // and must not do so if another object is in place.
    ASSERT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), before);
    EXPECT_EQ(before->GetFilePath(), L"source.wav");
    ASSERT_TRUE(Redo());
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), after);
}

TEST_F(MixUndo, UndoOfARangePlacementClosesItsPushAndGivesBackTheTransitions) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    CWaveFormObj* c = AddClip(0, 2 * kTen);
    const int32_t front = Link(0, a, b);
    const int32_t end = Link(0, b, c);
    const auto before = Arrangement();

    // A new 10 s clip in place of B, which the range covers whole.
    SplitWaveObjInfo info;
    info.nTrackID = 0;
    info.llRangeStart = kTen;
    info.llRangeEnd = 2 * kTen;
    info.llLeftTrimOut = -1;
    info.llRightTrimIn = -1;
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 2 * kTen}));
    // Another at 0, which reaches into A and so pushes every clip by its 10 s.
    SplitWaveObjInfo pushing = info;
    // The first send left the placed clip in the copied struct. Null asks for a new clip instead
    // of moving that one.
    pushing.pWaveFormObj = nullptr;
    pushing.llRangeStart = 0;
    pushing.llRangeEnd = 0;
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, pushing));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 2 * kTen, 3 * kTen}));
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());

    // Takes back only the second placement: the 10 s push closes, and the first new clip still
    // stands where B was.
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 2 * kTen}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Arrangement(), before);
    EXPECT_EQ(b->GetFrontOverlapID(), front);
    EXPECT_EQ(b->GetEndOverlapID(), end);
    EXPECT_EQ(a->GetEndOverlapID(), front);
    EXPECT_EQ(c->GetFrontOverlapID(), end);
    EXPECT_EQ(kernel.FindTrack(0)->Overlaps().size(), 2u);

    // The history now stands before both placements, so one redo repeats the older one, which
    // removes B and both of its transitions.
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(b->IsOnTrack());
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(c->GetFrontOverlapID(), -1);
}

TEST_F(MixUndo, UndoOfAnInsertJoinsTheClipAgainAndReturnsAMovedClip) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* moved = AddClip(1, 0);
    // The right part starts later in the source than the split point, so that redo must cut where the edit did.
    for (const int64_t rightIn : {4 * kSecond, 6 * kSecond}) {
        SCOPED_TRACE(rightIn);
        const auto before = Arrangement();
        // Built anew in each round, because the command writes its results into the struct.
        InsertEmptyDurationInfo info;
        info.pWaveFormObj = moved;
        info.pSplitObj = a;
        info.nTrackID = 0;
        info.llPosition = 4 * kSecond;
        info.llSplitPoint = 4 * kSecond;
        info.llRightTrimIn = rightIn;
        ASSERT_TRUE(host.Send(BV_CMD_INSERT_EMPTY_DURATION, info));
        // The right part starts at 4 s plus the 10 s of the moved clip in both rounds; a trim-in
        // of 6 s drops source but does not shift its start.
        EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 4 * kSecond, 14 * kSecond}));
        EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 4 * kSecond}));
        EXPECT_THAT(Volumes(moved), testing::Each(testing::FloatEq(1.0f)));
        const auto after = Arrangement();
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Arrangement(), before);
        EXPECT_THAT(Volumes(moved), testing::Each(testing::FloatEq(0.5f)));
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Arrangement(), after);
        // Leaves A whole and the moved clip on track 1, as the next round expects.
        ASSERT_TRUE(Undo());
    }
}

}  // namespace
}  // namespace brevasco::test
