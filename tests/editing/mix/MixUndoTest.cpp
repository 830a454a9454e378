// The clip commands as steps of the mix history: undo gives back what each changed, redo does it again.
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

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
    CWaveFormObj* b = AddClip(0, 50'000'000);
    EXPECT_EQ(b->GetObjPosition(), 100'000'000);
    CWaveFormObj* c = AddClip(0, 0);
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 100'000'000, 200'000'000}));
    EXPECT_EQ(c->GetObjPosition(), 0);

    ASSERT_TRUE(Undo());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 100'000'000}));
    EXPECT_EQ(a->GetObjPosition(), 0);
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 200'000'000);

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
    TrimWaveObjInfo trim{right, 0, 60'000'000, 100'000'000, BV_TRIM_FRONT};
    ASSERT_TRUE(host.Send(BV_CMD_TRIM_WAVE_OBJ, trim));
    EXPECT_EQ(right->GetObjPosition(), 60'000'000);

    const auto arranged = Arrangement();
    EXPECT_EQ(arranged, (std::vector<std::vector<Placement>>{
                            {{0, 0, 40'000'000}, {60'000'000, 60'000'000, 100'000'000}},
                            {{100'000'000, 0, 100'000'000}},
                        }));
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
    EXPECT_EQ(Volumes(b), (std::vector<float>{0.5f, 0.5f}));
}

}  // namespace
}  // namespace brevasco::test
