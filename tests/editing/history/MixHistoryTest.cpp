// The mix history beside the command stack: appending, the limit, stepping, linked records and the modified test.
#include <brevasco/commands/TrackCommands.h>

#include "editing/wave/WaveEditorState.h"
#include "tests/editing/history/HistorySupport.h"

namespace brevasco::test {
namespace {

using MixHistory = MixHistoryFixture;

// Two placements are recorded by the fixture and a registered command runs between them, so one
// undo chain has to interleave both kinds. If records and commands were stepped separately, the
// spatial change would come back at the wrong place in the order.
TEST_F(MixHistory, RegisteredCommandsAndRecordsAreUndoneAndRedoneInTheOrderTheyHappened) {
    CWaveFormObj* a = NewClip();
    CWaveFormObj* b = NewClip();
    AddClip(a, 0, 0);
    WaveObjSpatialAudioInfo spatial{a, {}};
    spatial.change.position = {1, 2, 3};
    spatial.change.fGain = 0.5f;
    // This is the gain that undo is expected to restore, while fGain is the one for redo; the
    // checks below read 0.0 after the undos and 0.5 after the redos.
    spatial.change.fGainBefore = 0.0f;
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO, spatial));
    AddClip(b, 0, 20'000'000);
    // One notification for each of the three steps, whether it was a record or a command.
    EXPECT_EQ(host.Count(BV_NOTIFY_MIX_HISTORY_CHANGED), 3u);

    updates.clear();
    EXPECT_TRUE(Undo());
    EXPECT_TRUE(Undo());
    EXPECT_TRUE(Undo());
    EXPECT_FALSE(Undo());
    // Newest first: the placement of b, then the spatial change, then the placement of a.
    const std::vector<uint32_t> undone{BV_EDIT_REMOVE_WAVE_OBJ, BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO,
                                       BV_EDIT_REMOVE_WAVE_OBJ};
    EXPECT_EQ(SeenTypes(), undone);
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 0u);
    EXPECT_FALSE(a->IsOnTrack());
    EXPECT_EQ(a->GetSpatialAudioGain(), 0.0f);

    updates.clear();
    EXPECT_TRUE(Redo());
    EXPECT_TRUE(Redo());
    EXPECT_TRUE(Redo());
    EXPECT_FALSE(Redo());
    const std::vector<uint32_t> redone{BV_EDIT_ADD_WAVE_OBJ, BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO,
                                       BV_EDIT_ADD_WAVE_OBJ};
    EXPECT_EQ(SeenTypes(), redone);
    EXPECT_EQ(a->GetObjPosition(), 0);
    EXPECT_EQ(b->GetObjPosition(), 20'000'000);
    EXPECT_EQ(a->GetSpatialAudioGain(), 0.5f);
    EXPECT_EQ(a->GetSpatialAudioPosition()->y, 2);

    // A command after an undo leaves no record to redo onto a mix that the record does not describe.
    EXPECT_TRUE(Undo());
    // The undo before this took back the placement of b. Running a new command there drops that
    // step, so b stays off the track and just the record of a is left.
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO, spatial));
    EXPECT_FALSE(Redo());
    EXPECT_FALSE(b->IsOnTrack());
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 1u);
    EXPECT_EQ(Records(), 1u);
}

// One command comes first, then 60 placements. The history keeps 51 records, so the 52nd placement
// is the first to push out the oldest record, and the command that is older still goes with it.
TEST_F(MixHistory, TheLimitDropsTheOldestRecordsWithEveryCommandOlderThanThem) {
    ShowInactiveAltTracksInfo show{0, false, true};
    ASSERT_TRUE(host.Send(BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS, show));
    for (int i = 0; i < 60; ++i) {
        // Where the clips lie does not matter here, so they share position 0; the test counts
        // them. Each is 0.01 s at 8,000 Hz, which is 80 frames.
        AddClip(NewClip(0.01), 0, 0);
        if (i == 50) {
            // 51 records and the command, nothing dropped yet.
            EXPECT_EQ(Records(), 51u);
            EXPECT_EQ(History().m_AppCommandMgr.UndoCount(), 52u);
        }
    }
    EXPECT_EQ(Records(), 51u);
    // The index is zero-based and names the last applied record, so 51 records put it at 50; with
    // nothing applied it is -1.
    EXPECT_EQ(Index(), 50);
    int undos = 0;
    while (Undo())
        ++undos;
    // 51 and not 52: the command went when the first record was dropped, so no step is left for
    // it. Of the 60 clips, 60 - 51 = 9 stay on the track because their records are gone.
    EXPECT_EQ(undos, 51);
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 9u);
    EXPECT_FALSE(Query(BV_QUERY_CAN_UNDO));
    // Undoing as far as possible does not lead back to the empty mix, since nine clips remain. The
    // project must therefore still count as modified.
    EXPECT_TRUE(Modified());
}

TEST_F(MixHistory, AnAppendAfterUndosFreesTheUndoneRecordsAndTheirClips) {
    CWaveFormObj* kept = NewClip();
    CWaveFormObj* undone = NewClip();
    AddClip(kept, 0, 0);
    AddClip(undone, 1, 0);
    ASSERT_TRUE(Undo());
    // AddRef returns the new count, so a paired AddRef and Release reads the number of holders
    // without changing it.
    ASSERT_EQ(undone->AddRef(), 3);  // the fixture's, the record's and this one
    undone->Release();
    AddPlainRecord();
    // The append replaced the undone record, and its reference went with it. What is left is the
    // reference of the fixture and the one just taken.
    EXPECT_EQ(undone->AddRef(), 2);
    undone->Release();
    // The record of the first clip and the plain one; the plain record took the place of the
    // undone step at index 1.
    EXPECT_EQ(Records(), 2u);
    EXPECT_EQ(Index(), 1);
    EXPECT_FALSE(Query(BV_QUERY_CAN_REDO));
}

TEST_F(MixHistory, TheProjectCountsAsModifiedUntilItsSavedStateComesBack) {
    AddPlainRecord();
    AddPlainRecord();
    kernel.MarkMixHistorySaved();
    EXPECT_FALSE(Modified());
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Modified());
    ASSERT_TRUE(Redo());
    EXPECT_FALSE(Modified());

    // Back at the saved index, but through another step.
    ASSERT_TRUE(Undo());
    AddPlainRecord();
    // The saved index is 1. Undo goes to 0 and the append goes back to 1, but the step at 1 is a
    // different one. Comparing the two indexes alone would report an unmodified project.
    EXPECT_EQ(Index(), History().m_nSavedMixEditIndex);
    EXPECT_TRUE(Modified());

    kernel.MarkMixHistorySaved();
    ShowInactiveAltTracksInfo show{0, false, true};
    // This command adds no record, so the record index stays where it was saved. The modified test
    // has to notice commands by other means than that index.
    ASSERT_TRUE(host.Send(BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS, show));
    EXPECT_TRUE(Modified());
    // Undoing and redoing the command change the project as much as running it.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        // Marking the state as saved in each round makes the result depend on this one undo or
        // redo and not on the change before it.
        kernel.MarkMixHistorySaved();
        ASSERT_TRUE(undo ? Undo() : Redo());
        EXPECT_TRUE(Modified());
    }

    kernel.ClearMixHistory();
    EXPECT_FALSE(Modified());
}

// The five records put both the current and the saved index at 4. Taking out the two balance
// records at 2 and 3 must move both indexes down by two, to 2, where they still name the third
// placement.
TEST_F(MixHistory, RemovingBalanceRecordsTakesTheirMarkersAndKeepsBothIndexesOnTheirSteps) {
    AddClip(NewClip(), 0, 0);
    AddClip(NewClip(), 0, 0);
    AddPlainRecord(BV_EDIT_ADD_BALANCE_KEY);
    AddPlainRecord(BV_EDIT_BALANCE_KEYS_ADJUST);
    AddClip(NewClip(), 0, 0);
    kernel.MarkMixHistorySaved();
    EXPECT_TRUE(host.Engine().RemoveBalanceEditRecords());
    EXPECT_EQ(Records(), 3u);
    EXPECT_EQ(Index(), 2);
    // This fails if the current index is moved and the saved one is left at 4.
    EXPECT_FALSE(Modified());
    // Three undos reach the start. A marker left behind by a removed record would show as an extra
    // step here or as an undo that removes no clip.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Undo());
    EXPECT_FALSE(Query(BV_QUERY_CAN_UNDO));
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 0u);
    EXPECT_FALSE(Undo());
}

TEST_F(MixHistory, ClosingAWaveformForgetsTheStepsOfItsClipsWithTheirMarkersAndReferences) {
    CWaveFormObj* a = NewClip();
    CWaveFormObj* b = NewClip();
    // This clip shares the waveform of a. WaveFormRef takes a further reference and Detach hands
    // it to the clip, in the same way as NewClip passes on its source.
    CWaveFormObj* c = new CWaveFormObj(WaveFormRef(a->GetWaveForm()).Detach(), 0, false, true, false);
    clips.emplace_back(c);
    // The close command names a waveform by its place in this list, and the index 0 sent below
    // stands for this entry.
    kernel.m_waves->m_OpenWaveForms.emplace_back(a->GetWaveForm());
    AddClip(a, 0, 0);
    AddClip(b, 1, 0);
    // Saved after the records of a and b, at index 1; the record of c follows at 2. Closing
    // forgets the records of a and c, so the one of b becomes index 0, and the saved index must
    // follow it there.
    kernel.MarkMixHistorySaved();
    AddClip(c, 0, 0);
    // The clips leave the track directly and without a record. After this the fixture and the
    // history hold them, so the count below shows whether the history let go.
    ASSERT_TRUE(Track(0).DeleteTrackObj(a) && Track(0).DeleteTrackObj(c));

    int32_t index = 0;
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_WAVE, index));
    EXPECT_EQ(Records(), 1u);
    EXPECT_EQ(Index(), 0);
    EXPECT_FALSE(Modified());
    EXPECT_EQ(a->AddRef(), 2);  // the fixture's and this one
    a->Release();
    // The surviving step is the placement of b, whose waveform was not closed.
    EXPECT_TRUE(Undo());
    EXPECT_FALSE(Query(BV_QUERY_CAN_UNDO));
    EXPECT_EQ(Track(1).GetWaveFormObjCount(), 0u);
}

TEST_F(MixHistory, ALinkedRecordIsUndoneAndRedoneWithTheRecordAfterIt) {
    // A linked record as the very first edit is kept when the next record is appended.
    AddPlainRecord(0, MIX_CHAIN_LINKED);
    AddClip(NewClip(), 0, 0);
    ASSERT_EQ(Records(), 2u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Index(), -1);
    // Both records of the pair report their own track update: two for the undo here and two more
    // for the redo below.
    EXPECT_EQ(updates.size(), 2u);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(updates.size(), 4u);
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 1u);
}

// The linked record is the last one here, so there is no record after it to join. Undo takes back
// just this record, from index 1 to 0, and redo must not fail for want of a partner.
TEST_F(MixHistory, ALinkedRecordWithoutItsPartnerIsRedoneAlone) {
    AddClip(NewClip(), 0, 0);
    AddPlainRecord(0, MIX_CHAIN_LINKED);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Index(), 0);
    EXPECT_TRUE(Redo());
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(Track(0).GetWaveFormObjCount(), 1u);
}

TEST_F(MixHistory, DiscardingALinkedRecordLeavesTheHistoryAsItWasBeforeIt) {
    AddClip(NewClip(), 0, 0);
    AddClip(NewClip(), 1, 0);
    ASSERT_TRUE(Undo());
    // Inserted after the current record; the undone one stays behind it.
    AddPlainRecord(0, MIX_CHAIN_LINKED);
    // A linked record is inserted without freeing the undone one, unlike the unlinked append in
    // AnAppendAfterUndosFreesTheUndoneRecordsAndTheirClips. The order is now first clip, linked
    // record, undone clip.
    ASSERT_EQ(Records(), 3u);
    EXPECT_EQ(Index(), 1);

    kernel.MarkMixHistorySaved();
    uint8_t discard = 1;
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO_DISCARD, discard));
    EXPECT_EQ(Records(), 2u);
    EXPECT_EQ(Index(), 0);
    EXPECT_TRUE(Modified());  // the saved mix held the forgotten step, which no step brings back
    // The discarded step must not become a step to redo. The undone placement is still in the
    // records, and the redo below finds it there although this count is 0.
    EXPECT_EQ(History().m_AppCommandMgr.RedoCount(), 0u);
    EXPECT_TRUE(Redo());
    EXPECT_EQ(Track(1).GetWaveFormObjCount(), 1u);
    EXPECT_FALSE(Redo());
    // Without its flag the command does nothing, and says so with true.
    EXPECT_TRUE(host.Send(BV_CMD_MIX_UNDO_DISCARD));
    EXPECT_EQ(Index(), 1);
}

TEST_F(MixHistory, AStepWhoseTrackIsGoneFailsWithoutATrackUpdate) {
    AddClip(NewClip(), 1, 0);
    {
        // The map is changed under the mix lock, as AddTrack does.
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.erase(1);
    }
    updates.clear();
    EXPECT_FALSE(Undo());
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(Index(), -1);  // the index moved before the record was applied
}

TEST_F(MixHistory, AClipCanGoBackToItsStoredStateOnlyFromATrackOfTheMix) {
    CWaveFormObj* clip = NewClip();
    EXPECT_FALSE(host.Engine().IsCanJumpToEditRecord(nullptr));
    ASSERT_TRUE(AddTrack(3).AddTrackObj(clip, 0));
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    // The source still has the length that the clip stored, whatever its overlaps.
    clip->SetEndOverlapID(5);
    EXPECT_TRUE(host.Engine().IsCanJumpToEditRecord(clip));
    {
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.erase(3);
    }
    // The clip itself is unchanged since the check that gave true; taking its track out of the map
    // is what turns the answer.
    EXPECT_FALSE(host.Engine().IsCanJumpToEditRecord(clip));
}

}  // namespace
}  // namespace brevasco::test
