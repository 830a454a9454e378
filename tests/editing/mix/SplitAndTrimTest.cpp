// Trimming and splitting clips, and placing clips into a point or a range.
#include <brevasco/commands/TransitionCommands.h>

#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Trims, splits and places clips by command and checks both the resulting placements and that a
// refused command changes nothing. The helpers fill a command's struct, send it and hand back
// success or the clip that the command wrote into the struct. Placing builds on this with a
// second, 2 s waveform and covers inserts at a point and placements over a range.
// PlacingOverStretched then runs each kind of cut on a clip played at another speed, through undo
// and redo. Times count in units of 100 ns, and a trim-out is the end of the played part, not an
// amount cut off.
class SplitAndTrim : public MixFixture {
protected:
    SplitAndTrim() {
        OpenSource();
        AddTrack(0);
        AddTrack(1, 0.5f);
    }

    bool Trim(CWaveFormObj* clip, int64_t in, int64_t out, uint32_t side, int32_t track = 0) {
        TrimWaveObjInfo info{clip, track, in, out, side};
        return host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
    }

    /// Command 83; the right part, or null.
    CWaveFormObj* SplitTrim(CWaveFormObj* clip, int64_t in, int64_t split, int32_t track = 0) {
        SplitTrimWaveObjInfo info{clip, track, in, split};
        // The struct's clip is the one passed in until the command replaces it with the right
        // part, so it is read only after success.
        return host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, info) ? dynamic_cast<CWaveFormObj*>(info.pWaveFormObj) : nullptr;
    }
};

TEST_F(SplitAndTrim, TrimsMoveTheStartWithTheTrimInAndStayInsideTheSource) {
    CWaveFormObj* a = AddClip(0, 0);
    EXPECT_TRUE(Trim(a, 2 * kSecond, kTen, BV_TRIM_FRONT));
    EXPECT_EQ(PlacementOf(a), (Placement{2 * kSecond, 2 * kSecond, kTen}));
    // Only the trim of the named side is applied: the 0 passed as trim-in is ignored and the 2 s
    // from before stays.
    EXPECT_TRUE(Trim(a, 0, 8 * kSecond, BV_TRIM_END));
    EXPECT_EQ(PlacementOf(a), (Placement{2 * kSecond, 2 * kSecond, 8 * kSecond}));
    // The clip starts at 2 s and plays 8 - 2 = 6 s, so the track ends at 8 s.
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 8 * kSecond);

    struct Case {
        const char* name;
        int64_t in;
        int64_t out;
        uint32_t side;
    };
    // Every case runs on the same clip, so one that got through would also spoil the placement
    // that the later cases compare with.
    for (const Case& bad : {
             Case{"side 3", 0, kTen, 3},
             Case{"beyond the source", 0, kTen + 1, BV_TRIM_END},
             Case{"negative", -1, kTen, BV_TRIM_FRONT},
             Case{"empty", kSecond, kSecond, BV_TRIM_END},
             // The front alone would pass, but with the kept trim-out of 8 s the pair is reversed.
             Case{"reversed once applied", 9 * kSecond, kTen, BV_TRIM_FRONT},
         }) {
        SCOPED_TRACE(bad.name);
        EXPECT_FALSE(Trim(a, bad.in, bad.out, bad.side));
        EXPECT_EQ(PlacementOf(a), (Placement{2 * kSecond, 2 * kSecond, 8 * kSecond}));
    }
    EXPECT_FALSE(Trim(a, 0, kTen, BV_TRIM_END, 1));  // not on that track
}

TEST_F(SplitAndTrim, AFrontTrimToTheEndOfTheClipBeforeRemovesTheirTransition) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    // B starts 2 s earlier, into A, where a transition joins them.
    ASSERT_TRUE(Trim(b, 2 * kSecond, kTen, BV_TRIM_FRONT));
    // B goes from 12 s to 10 s while its trim-in stays at 2 s; trimming the front back to 0 then
    // pulls its start to 8 s, 2 s into A.
    kernel.FindTrack(0)->FixTrackObjPosition(0, -2 * kSecond, a);
    ASSERT_EQ(b->GetObjPosition(), 10 * kSecond);
    ASSERT_TRUE(Trim(b, 0, kTen, BV_TRIM_FRONT));
    ASSERT_EQ(b->GetObjPosition(), 8 * kSecond);
    const int32_t id = Link(0, a, b);

    // B now starts at 8 s + 2 s - 1, which still overlaps A by one unit, enough to keep the
    // transition. The next trim puts B exactly at 10 s, where nothing overlaps.
    EXPECT_TRUE(Trim(b, 2 * kSecond - 1, kTen, BV_TRIM_FRONT));  // one unit short of A's end
    EXPECT_EQ(b->GetFrontOverlapID(), id);
    EXPECT_TRUE(Trim(b, 2 * kSecond, kTen, BV_TRIM_FRONT));
    EXPECT_EQ(b->GetFrontOverlapID(), -1);
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
}

TEST_F(SplitAndTrim, ASplitGivesTheRightPartTheRestAndTheTransitionAtTheEnd) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    const int32_t id = Link(0, a, b);
    CWaveFormObj* right = SplitTrim(a, 0, 4 * kSecond);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 4 * kSecond}));
    EXPECT_EQ(PlacementOf(right), (Placement{4 * kSecond, 4 * kSecond, kTen}));
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    // The entry keeps its id but must name the right part as its front clip, since A now ends at 4
    // s and no longer reaches B.
    EXPECT_EQ(right->GetEndOverlapID(), id);
    OverlapRecord overlap;
    ASSERT_TRUE(kernel.FindTrack(0)->GetOverlapTrackInfoByID(id, overlap));
    EXPECT_EQ(overlap.pFrontObj, right);
    EXPECT_EQ(overlap.pEndObj, b);
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 4 * kSecond, kTen}));
}

TEST_F(SplitAndTrim, ASplitThatLeavesAPartEmptyIsRefusedWithNothingChanged) {
    CWaveFormObj* a = AddClip(0, 0);
    // Puts the trim-out at 6 s, apart from the source's end at 10 s, so that the cases can tell
    // the two limits apart.
    ASSERT_TRUE(Trim(a, 0, 6 * kSecond, BV_TRIM_END));
    struct Case {
        const char* name;
        int64_t in;
        int64_t split;
        int32_t track;
    };
    for (const Case& bad : {
             // The left part would run from 2 s to 2 s and play nothing.
             Case{"at the trim-in", 2 * kSecond, 2 * kSecond, 0},
             Case{"beyond the source", 0, kTen + 1, 0},
             // Within the source, but beyond the clip's trim-out: the right part would run backwards.
             Case{"beyond the trim-out", 0, 8 * kSecond, 0},
             Case{"at the trim-out", 0, 6 * kSecond, 0},
             Case{"on another track", 0, 3 * kSecond, 1},
         }) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(SplitTrim(a, bad.in, bad.split, bad.track), nullptr);
        EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 6 * kSecond}));
        EXPECT_EQ(Starts(0).size(), 1u);
    }
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

// Base for tests that place a clip among others. The placed clip is mostly 2 s long, so the push
// it causes is easy to tell from the 10 s of the other clips.
class Placing : public SplitAndTrim {
protected:
    Placing() : shortWave(OpenSource(2)) {}

    /// Command 84 with a new clip of the open waveform `wave`.
    bool InsertInto(CWaveFormObj* clip, int64_t position, int64_t split, int64_t rightIn, int32_t wave,
                    CWaveFormObj** right = nullptr, IWaveFormObj* place = nullptr) {
        InsertEmptyDurationInfo info;
        // Null makes a new clip from the waveform index; otherwise the given clip is moved, and it
        // must lie on a track.
        info.pWaveFormObj = place;
        info.pSplitObj = clip;
        info.nTrackID = 0;
        info.nWaveIndex = wave;
        // The position is a time on the track, while the split point and the right trim-in are
        // times within the clip. For a clip that starts at 10 s with no trim-in, a split point of
        // 4 s lies at 14 s on the track.
        info.llPosition = position;
        info.llSplitPoint = split;
        info.llRightTrimIn = rightIn;
        const bool done = host.Send(BV_CMD_INSERT_EMPTY_DURATION, info);
        // Filled even when the command is refused, so callers check for success before they use it
        // as the right part.
        if (right)
            *right = dynamic_cast<CWaveFormObj*>(info.pSplitObj);
        return done;
    }

    SplitWaveObjInfo Range(int64_t start, int64_t end, int32_t wave) const {
        SplitWaveObjInfo info;
        info.nTrackID = 0;
        info.nWaveIndex = wave;
        info.llRangeStart = start;
        info.llRangeEnd = end;
        // No neighbour is named here, so neither is trimmed. A test that wants that sets the clip
        // and its trim afterwards.
        info.llLeftTrimOut = -1;
        info.llRightTrimIn = -1;
        return info;
    }

    // Index 1 in the open list: the base constructor runs first and opens the 10 s waveform as
    // index 0.
    const int32_t shortWave;
};

TEST_F(Placing, AnInsertSplitsTheClipAndPushesTheRightPartAndTheLaterClips) {
    CWaveFormObj* a = AddClip(0, 0);
    AddClip(0, kTen);
    CWaveFormObj* right = nullptr;
    ASSERT_TRUE(InsertInto(a, 4 * kSecond, 4 * kSecond, 4 * kSecond, shortWave, &right));
    ASSERT_NE(right, a);
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 4 * kSecond}));
    // The right part moves by the 2 s placed, from 4 s to 6 s, but still plays its source from 4
    // s. The later clip goes from 10 s to 12 s.
    EXPECT_EQ(PlacementOf(right), (Placement{6 * kSecond, 4 * kSecond, kTen}));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 4 * kSecond, 6 * kSecond, 12 * kSecond}));
}

TEST_F(Placing, AnInsertIntoASlowedClipMayCutBeyondTheSourceDuration) {
    CWaveFormObj* a = AddClip(0, 0);
    // Set on the clip directly, past the commands, so the track's length has to be updated by
    // hand. The ratio is 10 s of source over 20 s of track, or 0.5.
    a->SetTrimOutTime(2 * kTen);  // plays its 10 s at half speed
    kernel.FindTrack(0)->UpdateTrackLength();
    ASSERT_EQ(a->GetStretchRatio(), 0.5);
    CWaveFormObj* right = nullptr;
    // Trims count in slowed time: 15 s here is 7.5 s of source. A limit taken from the 10 s source
    // would wrongly refuse the cut; the usable length is 10 / 0.5 = 20 s.
    ASSERT_TRUE(InsertInto(a, 15 * kSecond, 15 * kSecond, 15 * kSecond, shortWave, &right));
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 15 * kSecond}));
    EXPECT_EQ(PlacementOf(right), (Placement{17 * kSecond, 15 * kSecond, 2 * kTen}));
    EXPECT_FALSE(InsertInto(a, 0, 2 * kTen + 1, 0, shortWave));  // beyond the usable length
}

TEST_F(Placing, ARefusedInsertLeavesTheClipWhole) {
    CWaveFormObj* a = AddClip(0, 0);
    struct Case {
        const char* name;
        int64_t split;
        int64_t rightIn;
        int32_t wave;
    };
    // Each refusal has to come before the clip is cut. Only waveforms 0 and 1 are open, and the
    // other two cases leave an empty left part (0 to 0) or right part (10 s to 10 s).
    for (const Case& bad : {
             Case{"no waveform to place", 4 * kSecond, 4 * kSecond, 7},
             Case{"split at the trim-in", 0, 0, shortWave},
             Case{"right part from its trim-out", 4 * kSecond, kTen, shortWave},
         }) {
        SCOPED_TRACE(bad.name);
        EXPECT_FALSE(InsertInto(a, 4 * kSecond, bad.split, bad.rightIn, bad.wave));
        EXPECT_EQ(PlacementOf(a), (Placement{0, 0, kTen}));
        EXPECT_EQ(Starts(0), (std::vector<int64_t>{0}));
    }
    // A clip to move must lie on its track.
    const std::unique_ptr<CWaveFormObj> loose(a->Clone());
    // Waveform 0 is open, so the loose clip alone is the reason for the refusal.
    EXPECT_FALSE(InsertInto(a, 4 * kSecond, 4 * kSecond, 4 * kSecond, 0, nullptr, loose.get()));
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, kTen}));
}

TEST_F(Placing, AnInsertWhereNoGapCanOpenIsRefused) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    // The order matters, because slowing A is not taken back. In the first round B's left part
    // would end at 14 s, past the point at 13 s; in the second the point matches the split, but A
    // reaches to 20 s.
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "A slowed to 20 s lies across the point" : "the point lies inside the left part");
        if (across) {
            a->SetTrimOutTime(2 * kTen);
            kernel.FindTrack(0)->UpdateTrackLength();
        }
        EXPECT_FALSE(InsertInto(b, across ? 14 * kSecond : 13 * kSecond, 4 * kSecond, 4 * kSecond, shortWave));
        EXPECT_EQ(PlacementOf(a), (Placement{0, 0, across ? 2 * kTen : kTen}));
        EXPECT_EQ(PlacementOf(b), (Placement{kTen, 0, kTen}));
        EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen}));
    }
}

TEST_F(Placing, ARangeOverWholeClipsRemovesThemWithTheirTransitions) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    CWaveFormObj* c = AddClip(0, 2 * kTen);
    CWaveFormObj* d = AddClip(0, 3 * kTen);
    Link(0, a, b);
    Link(0, b, c);
    Link(0, c, d);
    // The range runs from 10 s to 30 s and holds B and C whole. Each of the three transitions has
    // at least one of them at an end, so none may stay.
    SplitWaveObjInfo info = Range(kTen, 3 * kTen, shortWave);
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    EXPECT_FALSE(b->IsOnTrack());
    EXPECT_FALSE(c->IsOnTrack());
    // D keeps its start at 30 s although the new clip fills only 2 s of the range.
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 3 * kTen}));
    // No overlap may name a clip that is off the track.
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(d->GetFrontOverlapID(), -1);
}

TEST_F(Placing, TrimmedNeighboursLoseTheTransitionsThatNoLongerOverlap) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    ASSERT_TRUE(Trim(b, 0, kTen, BV_TRIM_FRONT));
    // Moved directly on the clip, which makes a real overlap from 9 s to 10 s for the transition
    // to cover.
    b->SetObjPosition(9 * kSecond);  // overlaps A by 1 s
    const int32_t kept = Link(0, a, b);
    SplitWaveObjInfo info = Range(5 * kSecond, 7 * kSecond, shortWave);
    info.pLeftObj = a;
    // A will end at 5 s, 4 s before B starts, so the transition between them has nothing left to
    // join.
    info.llLeftTrimOut = 5 * kSecond;
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 5 * kSecond}));
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(b->GetFrontOverlapID(), -1);
    OverlapRecord overlap;
    EXPECT_FALSE(kernel.FindTrack(0)->GetOverlapTrackInfoByID(kept, overlap));
}

TEST_F(Placing, ARangeInsideAClipSplitsItAroundThePlacedClip) {
    CWaveFormObj* a = AddClip(0, 0);
    SplitWaveObjInfo info = Range(3 * kSecond, 5 * kSecond, shortWave);
    info.pLeftObj = a;
    info.llLeftTrimOut = 3 * kSecond;
    // The left part ends at 3 s and the right one begins at 5 s, so the 2 s of A between them go.
    // The placed clip fills them exactly and nothing is pushed.
    info.llSplitPoint = 5 * kSecond;
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    auto* right = dynamic_cast<CWaveFormObj*>(info.pRightObj);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, 3 * kSecond}));
    EXPECT_EQ(PlacementOf(right), (Placement{5 * kSecond, 5 * kSecond, kTen}));
    EXPECT_EQ(PlacementOf(dynamic_cast<CWaveFormObj*>(info.pWaveFormObj)), (Placement{3 * kSecond, 0, 2 * kSecond}));

    SplitWaveObjInfo reversed = Range(3 * kSecond, 5 * kSecond, shortWave);
    reversed.pLeftObj = right;
    reversed.llLeftTrimOut = 6 * kSecond;
    reversed.llSplitPoint = kTen;  // the right part would start at its own trim-out
    EXPECT_FALSE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, reversed));
    EXPECT_EQ(PlacementOf(right), (Placement{5 * kSecond, 5 * kSecond, kTen}));
}

// Both checks concern clips other than A, yet A is named for a trim to 3 s; they must come before
// that trim or A would be left shortened.
TEST_F(Placing, ARefusedRangePlacementTrimsNothing) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(1, 0);
    const std::unique_ptr<CWaveFormObj> loose(a->Clone());
    SplitWaveObjInfo info = Range(3 * kSecond, 5 * kSecond, shortWave);
    info.pLeftObj = a;
    info.llLeftTrimOut = 3 * kSecond;
    info.pWaveFormObj = loose.get();  // on no track
    EXPECT_FALSE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    // Asks for a new clip again, so that the second refusal comes from the right neighbour and not
    // from the loose clip.
    info.pWaveFormObj = nullptr;
    info.pRightObj = b;  // on another track
    EXPECT_FALSE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    EXPECT_EQ(PlacementOf(a), (Placement{0, 0, kTen}));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0}));
}

TEST_F(Placing, TheClipboardIsPlacedAsACopyThatFollowsTheTrackVolume) {
    AddClip(0, 0);
    CWaveFormObj* b = AddClip(1, 0);
    WaveObjOnTrack copy{b, 1};
    ASSERT_TRUE(host.Send(BV_CMD_COPY_WAVE_OBJ, copy));
    CWaveFormObj* clipboard = kernel.m_tracks->m_pClipClipboard.get();
    SplitWaveObjInfo info = Range(kTen, 2 * kTen, 0);
    // The clipboard is on no track, which gets any other clip refused. It is accepted because a
    // copy is placed, and it stays off the track, ready for another paste.
    info.pWaveFormObj = clipboard;
    ASSERT_TRUE(host.Send(BV_CMD_SPLIT_WAVE_OBJ, info));
    auto* placed = dynamic_cast<CWaveFormObj*>(info.pWaveFormObj);
    EXPECT_NE(placed, clipboard);
    EXPECT_FALSE(clipboard->IsOnTrack());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen}));
    // From track 1 at 0.5 back to unity on track 0.
    EXPECT_THAT(Volumes(placed), testing::Each(testing::FloatEq(1.0f)));
}

/// Everything a clip keeps of where it is and how much of its source it plays.
struct StoredTrims {
    // The first pair of trims is in time as played, the 1X pair in the source's own time. At 10/7
    // speed a trim-out of 7 s stands beside one of 10 s at 1X.
    int64_t start, in, out, in1X, out1X;
    bool operator==(const StoredTrims&) const = default;
};

StoredTrims StoredTrimsOf(const CWaveFormObj* clip) {
    return {clip->GetObjPosition(), clip->GetObjTrimInRaw(), clip->GetObjTrimOutRaw(), clip->GetTrimInTime1X(),
            clip->GetTrimOutTime1X()};
}

void PrintTo(const StoredTrims& t, std::ostream* out) {
    *out << "at " << t.start << ", " << t.in << "-" << t.out << ", at 1X " << t.in1X << "-" << t.out1X;
}

// The values index the name table in CutName, so both must keep the same order.
enum class CutOfStretched { Trim, Split, Insert, RangeInside, RangeOverTheEnd };

std::string CutName(const testing::TestParamInfo<CutOfStretched>& info) {
    constexpr const char* kNames[] = {"Trim", "Split", "Insert", "RangeInside", "RangeOverTheEnd"};
    return kNames[static_cast<int>(info.param)];
}

class PlacingOverStretched : public Placing, public testing::WithParamInterface<CutOfStretched> {
protected:
    /// The edit of the case on clip `a`, 0.1 ms into it: the shorter the left part, the more its ratio rounds.
    bool Cut(CWaveFormObj* a) {
        // At 1X this is 1'000 * 10 / 7 = 1'428.57, which a whole number cannot hold. With 1'428
        // the ratio becomes 1.428, and 10 s of source would come back as about 7.003 s instead of
        // 7 s.
        constexpr int64_t at = 1'000;
        switch (GetParam()) {
            case CutOfStretched::Trim:
                return Trim(a, 0, at, BV_TRIM_END);
            case CutOfStretched::Split:
                return SplitTrim(a, 0, at) != nullptr;
            case CutOfStretched::Insert:
                return InsertInto(a, at, at, at, shortWave);
            case CutOfStretched::RangeInside:
            case CutOfStretched::RangeOverTheEnd: {
                const bool inside = GetParam() == CutOfStretched::RangeInside;
                // The first range ends within the clip, which needs a split point for the part
                // after it. The second runs to 10 s, past the clip's end at 7 s, so the clip only
                // loses its tail.
                SplitWaveObjInfo info = Range(at, inside ? at + kSecond : kTen, shortWave);
                info.pLeftObj = a;
                info.llLeftTrimOut = at;
                if (inside)
                    info.llSplitPoint = at + kSecond;
                return host.Send(BV_CMD_SPLIT_WAVE_OBJ, info);
            }
        }
        return false;
    }
};

// A clip played at a speed whose trims at 1X round: trimming it, cutting it in two or trimming it as a neighbour passes
// its trims through that ratio, and undo must give back its own trims, not ones computed back from the rounded ratio.
TEST_P(PlacingOverStretched, UndoGivesTheClipItsTrimsBackExactlyAndRedoCutsItAgain) {
    CWaveFormObj* a = AddClip(0, 0);
    // Ten seconds of source over seven of track: a ratio of 10/7.
    WaveObjEdgeStretchInfo stretch{a, 0, 0, 7 * kSecond, BV_EDGE_END};
    // The command sent here stretches the clip's end edge to 7 s; the check below makes sure of
    // it, since an unstretched clip would round nothing.
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    const StoredTrims before = StoredTrimsOf(a);
    ASSERT_EQ(before, (StoredTrims{0, 0, 7 * kSecond, 0, kTen}));

    ASSERT_TRUE(Cut(a));
    const StoredTrims after = StoredTrimsOf(a);
    // Without a real change the comparison after undo would pass for nothing.
    ASSERT_NE(after, before);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(StoredTrimsOf(a), before);
    // Compared exactly on purpose: the ratio equals this quotient only if it comes from the
    // unrounded 10 s and 7 s.
    EXPECT_EQ(a->GetStretchRatio(), 10.0 / 7.0);
    EXPECT_EQ(a->GetObjDuration(true), 7 * kSecond);
    EXPECT_EQ(a->GetTrimOutTime(), 7 * kSecond);
    // The right part and the placed clip, where the cut made them, are off the track again.
    EXPECT_EQ(Starts(0).size(), 1u);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(StoredTrimsOf(a), after);
}

// A new kind of cut needs a value here as well as in the enum, the name table and the switch in
// Cut.
INSTANTIATE_TEST_SUITE_P(Cuts, PlacingOverStretched,
                         testing::Values(CutOfStretched::Trim, CutOfStretched::Split, CutOfStretched::Insert,
                                         CutOfStretched::RangeInside, CutOfStretched::RangeOverTheEnd),
                         CutName);

}  // namespace
}  // namespace brevasco::test
