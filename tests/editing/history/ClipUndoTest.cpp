// Undo and redo of the clip commands, step by step against the arrangement each step left.
#include <brevasco/MixEditRecords.h>
#include <brevasco/TrackUpdateInfo.h>
#include <brevasco/commands/TransitionCommands.h>

#include <algorithm>
#include <map>
#include <string>

#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

/// Every track's clips in order, and its overlaps with the starts of their two clips.
struct Arrangement {
    std::map<uint32_t, std::vector<Placement>> clips;
    std::map<uint32_t, std::vector<std::pair<int64_t, int64_t>>> overlaps;
    bool operator==(const Arrangement&) const = default;
};

void PrintTo(const Arrangement& arrangement, std::ostream* out) {
    for (const auto& [id, clips] : arrangement.clips) {
        *out << "\n  track " << id << ":";
        for (const Placement& clip : clips)
            *out << " {" << clip.start << ", " << clip.trimIn << ".." << clip.trimOut << "}";
        for (const auto& [front, end] : arrangement.overlaps.at(id))
            *out << " overlap(" << front << ", " << end << ")";
    }
}

class ClipUndo : public MixFixture {
protected:
    ClipUndo() {
        OpenSource();
        AddTrack(0);
        AddTrack(1, 0.5f);
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_TRACK_UPDATE)
                types.push_back(reinterpret_cast<const ITrackUpdateInfo*>(message.value)->GetEditType());
        };
        start = Now();
    }

    /// Sets a clip's trims and start as an earlier edit might have left them.
    void Lay(CWaveFormObj* clip, int64_t start, int64_t trimIn, int64_t trimOut) {
        clip->SetTrimRange(trimIn, trimOut);
        clip->SetObjPosition(start);
        kernel.FindTrack(clip->GetTrackID())->UpdateTrackLength();
    }

    /// Makes what the test has set up so far the start of the history.
    void StartHere() {
        kernel.ClearMixHistory();
        start = Now();
    }
    ~ClipUndo() override { host.onMessage = nullptr; }

    Arrangement Now() const {
        Arrangement now;
        for (const auto& [id, track] : kernel.m_tracks->m_TrackMap) {
            for (const CWaveFormObj* clip : track->Clips())
                now.clips[id].push_back(PlacementOf(clip));
            auto& overlaps = now.overlaps[id];
            for (const OverlapRecord& overlap : track->Overlaps())
                overlaps.emplace_back(overlap.pFrontObj->GetObjPosition(), overlap.pEndObj->GetObjPosition());
        }
        return now;
    }

    /// Runs the edit, which must succeed, and keeps the arrangement it leaves.
    template <class Edit>
    void Step(Edit edit) {
        ASSERT_TRUE(edit());
        steps.push_back(Now());
    }

    /// Undoes every step and redoes them all, comparing each state with the one that the edits left.
    void UndoAndRedoAll() {
        for (size_t i = steps.size(); i-- > 0;) {
            SCOPED_TRACE("undo of step " + std::to_string(i));
            ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
            EXPECT_EQ(Now(), i > 0 ? steps[i - 1] : start);
        }
        EXPECT_FALSE(host.Send(BV_CMD_MIX_UNDO));
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE("redo of step " + std::to_string(i));
            ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
            EXPECT_EQ(Now(), steps[i]);
        }
        EXPECT_FALSE(host.Send(BV_CMD_MIX_REDO));
    }

    bool Move(CWaveFormObj* clip, int32_t from, int32_t to, int64_t start) {
        MoveWaveObjInfo info{clip, from, to, start};
        return host.Send(BV_CMD_MOVE_WAVE_OBJ, info);
    }

    Arrangement start;
    std::vector<Arrangement> steps;
    std::vector<uint32_t> types;
};

TEST_F(ClipUndo, PlacingMovingSplittingAndTrimmingAreUndoneAndRedoneStepByStep) {
    CWaveFormObj* a = nullptr;
    CWaveFormObj* b = nullptr;
    Step([&] { return (a = AddClip(0, 0)) != nullptr; });
    Step([&] { return (b = AddClip(0, 5 * kSecond)) != nullptr; });
    EXPECT_EQ(b->GetObjPosition(), kTen);

    CWaveFormObj* c = AddClip(0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 2 * kTen}));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen}));
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 2 * kTen);
    EXPECT_EQ(Now(), steps.back());

    ASSERT_TRUE(Move(b, 0, 1, kTen));
    for (float volume : Volumes(b))
        EXPECT_FLOAT_EQ(volume, 0.5f);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    for (float volume : Volumes(b))
        EXPECT_FLOAT_EQ(volume, 1.0f);
    EXPECT_EQ(Now(), steps.back());

    CWaveFormObj* right = nullptr;
    Step([&] {
        SplitTrimWaveObjInfo info{a, 0, 0, 4 * kSecond};
        const bool done = host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, info);
        right = dynamic_cast<CWaveFormObj*>(info.pWaveFormObj);
        return done;
    });
    EXPECT_EQ(PlacementOf(right), (Placement{4 * kSecond, 4 * kSecond, kTen}));
    Step([&] {
        TrimWaveObjInfo info{right, 0, 6 * kSecond, kTen, BV_TRIM_FRONT};
        return host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
    });
    EXPECT_EQ(right->GetObjPosition(), 6 * kSecond);

    const Arrangement before = Now();
    EXPECT_FALSE(Move(b, 0, 9, 0));
    EXPECT_EQ(Now(), before);

    UndoAndRedoAll();
}

TEST_F(ClipUndo, TrimInsertCutPasteAndDeleteBringBackTheTransitionsTheyTook) {
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    CWaveFormObj* c = AddClip(0, 2 * kTen);
    CWaveFormObj* x = AddClip(1, 0);
    ASSERT_TRUE(a && b && c && x);
    // B reaches 2 s into A and C 2 s into B, each joined by a transition.
    Lay(b, 8 * kSecond, 2 * kSecond, kTen);
    Lay(c, 14 * kSecond, 2 * kSecond, kTen);
    Link(0, a, b);
    Link(0, b, c);
    StartHere();

    // B's front trim ends its transition with A, and only that one.
    Step([&] {
        TrimWaveObjInfo trim{b, 0, 4 * kSecond, kTen, BV_TRIM_FRONT};
        return host.Send(BV_CMD_TRIM_WAVE_OBJ, trim);
    });
    EXPECT_EQ(kernel.FindTrack(0)->Overlaps().size(), 1u);
    // The clip from track 1 goes 3 s into C, whose right part moves on behind it.
    Step([&] {
        InsertEmptyDurationInfo insert;
        insert.pWaveFormObj = x;
        insert.pSplitObj = c;
        insert.nTrackID = 0;
        insert.llPosition = 17 * kSecond;
        insert.llSplitPoint = 5 * kSecond;
        insert.llRightTrimIn = 5 * kSecond;
        return host.Send(BV_CMD_INSERT_EMPTY_DURATION, insert);
    });
    EXPECT_EQ(x->GetObjPosition(), 17 * kSecond);
    Step([&] {
        WaveObjOnTrack cut{a, 0};
        return host.Send(BV_CMD_CUT_WAVE_OBJ, cut);
    });
    Step([&] {
        PasteWaveObjInfo paste{nullptr, 1, 0};
        return host.Send(BV_CMD_PASTE_WAVE_OBJ, paste);
    });
    Step([&] {
        WaveObjOnTrack remove{b, 0};
        return host.Send(BV_CMD_DELETE_WAVE_OBJ, remove);
    });
    UndoAndRedoAll();
}

TEST_F(ClipUndo, APlacementOverARangeGivesBackTheClipsAndTransitionsItCovered) {
    const int32_t longWave = OpenSource(20);
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, kTen);
    CWaveFormObj* c = AddClip(0, 2 * kTen);
    ASSERT_TRUE(a && b && c);
    Link(0, b, c);
    StartHere();
    // From 5 s into A to 5 s into C: B is covered, A and C are trimmed to the range.
    Step([&] {
        SplitWaveObjInfo place;
        place.pLeftObj = a;
        place.pRightObj = c;
        place.nTrackID = 0;
        place.nWaveIndex = longWave;
        place.llRangeStart = 5 * kSecond;
        place.llRangeEnd = 25 * kSecond;
        place.llLeftTrimOut = 5 * kSecond;
        place.llRightTrimIn = 5 * kSecond;
        return host.Send(BV_CMD_SPLIT_WAVE_OBJ, place);
    });
    EXPECT_FALSE(b->IsOnTrack());
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    // Into A, cut in two around the placed clip.
    Step([&] {
        SplitWaveObjInfo place;
        place.pLeftObj = a;
        place.nTrackID = 0;
        place.nWaveIndex = 0;
        place.llRangeStart = kSecond;
        place.llRangeEnd = 2 * kSecond;
        place.llLeftTrimOut = kSecond;
        place.llSplitPoint = 2 * kSecond;
        place.llRightTrimIn = 2 * kSecond;
        return host.Send(BV_CMD_SPLIT_WAVE_OBJ, place);
    });
    UndoAndRedoAll();
}

// Two clips that share a start, the second of them taken away by an edit: undo puts it back behind the first,
// where it was, although the track's start order alone would put it ahead.
class TiedClipUndo : public ClipUndo, public testing::WithParamInterface<std::string> {
protected:
    TiedClipUndo() {
        first = AddClip(0, 0);
        second = AddClip(0, kTen);
        Lay(second, 0, kSecond, 4 * kSecond);
        StartHere();
    }

    /// Takes the second clip off track 0 with the edit that the parameter names.
    bool TakeSecondAway() {
        const std::string& edit = GetParam();
        WaveObjOnTrack entry{second, 0};
        PlaceInfo place{second, 0, 1, 0};
        const std::vector<PlaceInfo*> moves{&place};
        if (edit == "move")
            return Move(second, 0, 1, 0);
        if (edit == "delete" || edit == "cut")
            return host.Send(edit == "cut" ? BV_CMD_CUT_WAVE_OBJ : BV_CMD_DELETE_WAVE_OBJ, entry);
        if (edit == "group delete") {
            std::vector<WaveObjOnTrack*> group{&entry};
            return kernel.DeleteWaveFormObjGroup(&group) == S_OK;
        }
        if (edit == "overwrite") {
            std::vector<IWaveFormObj*> clips{second};
            WaveObjGroupInfo group;
            group.mapWaveFormVector[1] = &clips;
            return kernel.WaveformObjGroupOverwrite(&group) == S_OK;
        }
        if (edit == "drop")
            return kernel.MoveWaveFormObjGroup(&moves, false, false) == S_OK;
        if (edit == "drag and drop") {
            // A step of a drag, which records nothing, then the drop that records it.
            if (kernel.PlaceWaveFormObjOverwrite(&place) != S_OK)
                return false;
            place.nSourceTrackId = 1;
            return kernel.MoveWaveFormObjGroup(&moves, false, true) == S_OK;
        }
        if (edit == "transition") {
            TransitionMoveInfo info;
            info.nMode = BV_CLIP_FROM_TRACK;
            info.pWaveFormObj = second;
            info.nSrcTrackID = 0;
            info.nDstTrackID = 1;
            return host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
        }
        SplitWaveObjInfo over;  // a new clip over both
        over.nTrackID = 0;
        over.llRangeStart = 0;
        over.llRangeEnd = kTen;
        return host.Send(BV_CMD_SPLIT_WAVE_OBJ, over);
    }

    CWaveFormObj* first = nullptr;
    CWaveFormObj* second = nullptr;
};

TEST_P(TiedClipUndo, TheClipComesBackBehindTheOneThatSharesItsStart) {
    ASSERT_TRUE(first && second);
    ASSERT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{first, second}));
    Step([&] { return TakeSecondAway(); });
    UndoAndRedoAll();
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{first, second}));
}

INSTANTIATE_TEST_SUITE_P(Edits, TiedClipUndo,
                         testing::Values("move", "delete", "cut", "group delete", "overwrite", "drop", "drag and drop",
                                         "transition", "place over"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// An edit that moves the first clip's start behind the second's: undo gives it its start back, and its place ahead
// of the second.
TEST_F(ClipUndo, UndoOfAMovedStartGivesBackTheOrderOfClipsThatShareIt) {
    for (const bool stretch : {false, true}) {
        SCOPED_TRACE(stretch ? "edge stretch" : "front trim");
        const int64_t start = stretch ? 5 * kTen : 0;  // clear of the clips of the case before
        CWaveFormObj* first = AddClip(0, start);
        CWaveFormObj* second = AddClip(0, start + kTen);
        ASSERT_TRUE(first && second);
        Lay(second, start, kSecond, 4 * kSecond);
        StartHere();
        steps.clear();
        Step([&] {
            if (stretch) {
                WaveObjEdgeStretchInfo info{first, 0, start + 2 * kSecond, start + kTen, BV_EDGE_FRONT};
                return host.Send(BV_CMD_REMOVE_TRANSITION, info);
            }
            TrimWaveObjInfo trim{first, 0, 2 * kSecond, kTen, BV_TRIM_FRONT};
            return host.Send(BV_CMD_TRIM_WAVE_OBJ, trim);
        });
        EXPECT_EQ(first->GetObjPosition(), start + 2 * kSecond);
        UndoAndRedoAll();
        ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
        const std::vector<CWaveFormObj*> clips = kernel.FindTrack(0)->Clips();
        const auto at = std::find(clips.begin(), clips.end(), first);
        ASSERT_TRUE(at != clips.end() && at + 1 != clips.end());
        EXPECT_EQ(at[1], second);
    }
}

}  // namespace
}  // namespace brevasco::test
