// Replaying records of clip placement as the history holds them, beyond what the clip commands record today.
#include "tests/editing/history/HistorySupport.h"

namespace brevasco::test {
namespace {

using MixReplay = MixHistoryFixture;

// Builds the key frame states for the move of one clip: `before` belongs to the track it left and
// `after` to the one it reached. The vector is allocated with new because the node takes a plain
// pointer, and it goes into the history with the node.
std::vector<KeyFrameUpdateInfo>* MoveStates(int32_t from, float fromVolume, int32_t to, float toVolume) {
    auto* states = new std::vector<KeyFrameUpdateInfo>(1);
    KeyFrameUpdateInfo& state = states->front();
    // The clip's own frame is at 1.0 before and 0.5 after, so a check of that one value tells
    // which side was replayed.
    state.before = {from, fromVolume, std::make_unique<VolumeKeyFrames>(VolumeKeyFrames{{0, 0, 1.0f}}), nullptr};
    state.after = {to, toVolume, std::make_unique<VolumeKeyFrames>(VolumeKeyFrames{{0, 0, 0.5f}}), nullptr};
    return states;
}

TEST_F(MixReplay, AMoveGivesEachTrackItsOwnSidesVolumeInBothDirections) {
    CWaveFormObj* clip = NewClip();
    // A record describes an edit that has already happened. The clip is therefore placed where the
    // move ended, on track 1 at one second, before the record is added.
    ASSERT_TRUE(Track(1).AddTrackObj(clip, kSecond));
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_MOVE_WAVE_OBJ;
    node.pWaveFormObj = clip;
    // Track 0 is where the clip came from and llValue1 names track 1, where it went; llValue2
    // repeats its place there.
    node.llKey = 0;
    node.llValue1 = 1;
    node.llValue2 = kSecond;
    node.llValue3 = 0;
    node.pVolumeStates = MoveStates(0, 0.8f, 1, 0.5f);
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));

    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        // Both volumes are reset in each round, so that the values left by the undo cannot satisfy
        // the checks after the redo.
        Track(0).SetVolume(1.0f);
        Track(1).SetVolume(1.0f);
        ASSERT_TRUE(undo ? Undo() : Redo());
        // The track volumes do not swap with the direction: track 0 gets 0.8 and track 1 gets 0.5
        // after the undo and after the redo alike. The clip's key frames and its track do depend
        // on the direction.
        EXPECT_FLOAT_EQ(Track(0).GetVolume(), 0.8f);
        EXPECT_FLOAT_EQ(Track(1).GetVolume(), 0.5f);
        EXPECT_FLOAT_EQ(clip->GetObjKeyFrames()->front().volume, undo ? 1.0f : 0.5f);
        EXPECT_EQ(clip->GetTrackID(), undo ? 0u : 1u);
    }
}

TEST_F(MixReplay, ARecordWithoutKeyFrameStatesLeavesVolumesAndKeyFramesAlone) {
    CWaveFormObj* clip = NewClip();
    const VolumeKeyFrames frames = *clip->GetObjKeyFrames();
    ASSERT_TRUE(Track(1).AddTrackObj(clip, 0));
    // 0.7 makes a volume that the replay writes by mistake visible in the check at the end.
    Track(0).SetVolume(0.7f);
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_MOVE_WAVE_OBJ;
    node.pWaveFormObj = clip;
    node.llValue1 = 1;
    node.pVolumeStates = new std::vector<KeyFrameUpdateInfo>;  // a paste whose source track was gone
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Redo());
    EXPECT_FLOAT_EQ(Track(0).GetVolume(), 0.7f);
    EXPECT_EQ(*clip->GetObjKeyFrames(), frames);
}

TEST_F(MixReplay, ProcessedClipsAreAddedAndRemovedAsPastedOnes) {
    CWaveFormObj* clip = NewClip();
    ASSERT_TRUE(Track(0).AddTrackObj(clip, 2 * kSecond));
    MixEditNode node;
    node.nRedoType = BV_EDIT_ADD_PROCESSED_WAVE_OBJS;
    node.nUndoType = BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS;
    node.pWaveFormObj = clip;
    // The redo places the clip by this value, so it has to match the position at which the clip
    // was added above.
    node.llValue1 = 2 * kSecond;
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));
    ASSERT_TRUE(Undo());
    EXPECT_FALSE(Track(0).Contains(clip));
    EXPECT_FALSE(clip->IsOnTrack());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(clip->GetObjPosition(), 2 * kSecond);
    EXPECT_TRUE(clip->IsOnTrack());
    const std::vector<uint32_t> seen{BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS, BV_EDIT_ADD_PROCESSED_WAVE_OBJS};
    EXPECT_EQ(SeenTypes(), seen);
}

TEST_F(MixReplay, UndoingAPlacementWithoutASplitKeepsTheLeftNeighboursTransition) {
    CWaveFormObj* left = NewClip(2.0);
    CWaveFormObj* next = NewClip(2.0);
    CWaveFormObj* placed = NewClip();
    ASSERT_TRUE(Track(0).AddTrackObj(left, 0));
    ASSERT_TRUE(Track(0).AddTrackObj(next, 15'000'000));
    // The transition belongs to the track, and the left clip refers to it by this id. Both ends
    // are checked after the undo, since a removed transition could leave either one behind.
    const int32_t id = Track(0).AddOverlapTrackInfo(left, next, AuTranConfig{});
    // The placement trimmed the left neighbour's end by nothing that mattered, and cut no clip in two.
    ASSERT_TRUE(Track(0).AddTrackObj(placed, 5 * kSecond));
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_SPLIT_WAVE_OBJ;
    // The placed clip is the subject of the record and the left neighbour is the second clip,
    // whose end the undo sets back. That step must not take the neighbour's transition away.
    node.pWaveFormObj = placed;
    node.pWaveFormObj2 = left;
    node.llKey = -1;
    node.llValue1 = 0;
    node.llValue2 = 5 * kSecond;
    node.llValue4 = 2 * kSecond;
    node.llValue5 = -1;
    node.pTimeValues = new std::vector<int64_t>{2 * kSecond, 0};
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));

    ASSERT_TRUE(Undo());
    EXPECT_FALSE(Track(0).Contains(placed));
    EXPECT_EQ(left->GetEndOverlapID(), id);
    OverlapRecord overlap;
    ASSERT_TRUE(Track(0).GetOverlapTrackInfoByID(id, overlap));
    EXPECT_EQ(overlap.pFrontObj, left);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(placed->GetObjPosition(), 5 * kSecond);
    EXPECT_EQ(left->GetEndOverlapID(), id);
}

TEST_F(MixReplay, TheMasterTrackFollowsTheProjectLengthThroughUndoAndRedo) {
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    CWaveFormObj* clip = NewClip(2.0);
    ASSERT_TRUE(Track(0).AddTrackObj(clip, 0));
    MixEditNode node;
    node.nRedoType = BV_EDIT_ADD_WAVE_OBJ;
    node.nUndoType = BV_EDIT_REMOVE_WAVE_OBJ;
    node.pWaveFormObj = clip;
    // This has to run before the record is added, as it writes into the node that is then moved
    // away. It also brings the master to the new project length and notifies the host once.
    ASSERT_TRUE(kernel.SaveMasterStateToEditNode(node));
    EXPECT_TRUE(node.bNodeFlag);
    EXPECT_EQ(host.Count(BV_NOTIFY_MASTER_TRACK_CHANGED), 1u);
    EXPECT_EQ(master.GetLength(), 2 * kSecond);
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));

    ASSERT_TRUE(Undo());
    // The undo takes the one clip off the track, so the project has no length left for the master
    // to follow.
    EXPECT_EQ(master.GetLength(), 0);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(master.GetLength(), 2 * kSecond);

    // An edit that leaves the length keeps no master state.
    MixEditNode same;
    ASSERT_TRUE(kernel.SaveMasterStateToEditNode(same));
    EXPECT_FALSE(same.bNodeFlag);
    // Still one notification in total: neither the undo, nor the redo, nor the call that found the
    // length unchanged sent another.
    EXPECT_EQ(host.Count(BV_NOTIFY_MASTER_TRACK_CHANGED), 1u);
}

TEST_F(MixReplay, RecordsThatThisEngineCannotReplayFailWithoutATrackUpdate) {
    // The records are bare, with no clip, items or states. A dialog repair that carries its items
    // does replay, as ARepairStretchesTheKeyFramesAndItsUndoStretchesThemBack shows in the source
    // replay tests.
    for (const uint32_t type : {BV_EDIT_ADD_VOLUME_KEY, BV_EDIT_EFFECT_CHAIN, BV_EDIT_DIALOG_REPAIR}) {
        SCOPED_TRACE(type);
        AddPlainRecord(type);
        // Cleared for each type, so that an update seen below can come from this undo alone.
        updates.clear();
        EXPECT_FALSE(Undo());
        EXPECT_TRUE(updates.empty());
    }
}

}  // namespace
}  // namespace brevasco::test
