// What the host reads of a record through the track-update view.
#include "editing/history/TrackUpdateInfo.h"

#include <brevasco/EditTypes.h>
#include <gtest/gtest.h>

#include "editing/history/OperationHelper.h"
#include "model/mix/MixEditNode.h"

namespace brevasco::test {
namespace {

// Builds edit records by hand, wraps each in a view for undo or for redo, and checks what the
// accessors hand to the host. No kernel takes part: a test fills a MixEditNode, picks the
// direction with the second constructor argument and reads the answers. The view works on the
// caller's record, so a change made to the record after the view was built shows in its answers,
// and the record must live as long as the view is read. Lists that a test allocates with new are
// freed by that test.
TEST(TrackUpdateInfo, WithoutARecordEveryAccessorGivesItsNeutralAnswer) {
    const CTrackUpdateInfo view(nullptr, true);
    EXPECT_TRUE(view.IsUndo());
    EXPECT_EQ(view.GetEditType(), 0u);
    EXPECT_STREQ(view.GetVideoPathBefore(), L"");
    EXPECT_STREQ(view.GetVideoPathAfter(), L"");
    EXPECT_TRUE(view.GetVideoFlag1());
    EXPECT_TRUE(view.GetVideoFlag2());
    bool closed = true;
    int64_t length = 7;
    // The call fails without a record and must leave both outputs alone. They start at true and 7,
    // so a write of false or 0 would show.
    EXPECT_FALSE(view.GetGapInfo(&closed, &length));
    EXPECT_TRUE(closed);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(view.GetUpdatedTrackCount(), 0u);
    EXPECT_EQ(view.GetUpdatedTrackID(0), UINT32_MAX);
    EXPECT_EQ(view.GetAddedWaveFormObj(0), nullptr);
}

TEST(TrackUpdateInfo, PositionsAndGapsAreReadFromTheFieldsOfTheRecordsType) {
    // A move, and the placements into a point or a range, name the destination track before the new start.
    for (const uint32_t type : {BV_EDIT_MOVE_WAVE_OBJ, BV_EDIT_INSERT_EMPTY_DURATION, BV_EDIT_SPLIT_WAVE_OBJ}) {
        SCOPED_TRACE(type);
        MixEditNode move;
        move.nRedoType = move.nUndoType = type;
        move.llValue1 = 3;
        move.llValue2 = 200;
        move.llValue3 = 100;
        move.llValue4 = 1;
        move.llValue5 = 50;
        const CTrackUpdateInfo moved(&move, false);
        EXPECT_EQ(moved.GetNewPosition(), 200);
        EXPECT_EQ(moved.GetOldPosition(), 100);
        EXPECT_EQ(moved.GetTargetTrackID(), 3u);
        bool closed = false;
        int64_t length = 0;
        EXPECT_TRUE(moved.GetGapInfo(&closed, &length));
        if (type != BV_EDIT_SPLIT_WAVE_OBJ) {
            EXPECT_TRUE(closed);
            EXPECT_EQ(length, 50);
        }
    }
    MixEditNode add;
    add.nRedoType = BV_EDIT_ADD_WAVE_OBJ;
    add.nUndoType = BV_EDIT_REMOVE_WAVE_OBJ;
    add.llValue1 = 400;
    add.llValue2 = 0;
    add.llValue3 = 25;
    bool closed = false;
    int64_t length = 0;

    // The two directions differ here: undo reports the removal type and redo the add type. This
    // pair keeps its values elsewhere than a move does: the position 400 is in llValue1, the
    // closed flag in llValue2 and the length 25 in llValue3.
    const CTrackUpdateInfo undone(&add, true);
    EXPECT_EQ(undone.GetEditType(), uint32_t{BV_EDIT_REMOVE_WAVE_OBJ});
    EXPECT_EQ(CTrackUpdateInfo(&add, false).GetEditType(), uint32_t{BV_EDIT_ADD_WAVE_OBJ});
    EXPECT_EQ(undone.GetNewPosition(), 400);
    EXPECT_TRUE(undone.GetGapInfo(&closed, &length));
    EXPECT_FALSE(closed);
    EXPECT_EQ(length, 25);
}

TEST(TrackUpdateInfo, UpdatedTracksAreEachKeyFrameTrackOnceOrEveryHiddenTrack) {
    MixEditNode keys;
    keys.nRedoType = keys.nUndoType = BV_EDIT_VOLUME_KEYS_SET;
    keys.pVolumeStates = new std::vector<KeyFrameUpdateInfo>(4);
    const int32_t ids[] = {3, 5, 3, 99'999};
    for (size_t i = 0; i < 4; ++i)
        (*keys.pVolumeStates)[i].before.nTrackId = ids[i];
    const CTrackUpdateInfo view(&keys, false);
    // The four states name tracks 3, 5, 3 and 99999, and the second 3 adds nothing, so the count
    // is 3 and index 3 is already out of range.
    ASSERT_EQ(view.GetUpdatedTrackCount(), 3u);
    EXPECT_EQ(view.GetUpdatedTrackID(0), 3u);
    EXPECT_EQ(view.GetUpdatedTrackID(1), 5u);
    EXPECT_EQ(view.GetUpdatedTrackID(2), 99'999u);
    EXPECT_EQ(view.GetUpdatedTrackID(3), UINT32_MAX);
    EXPECT_EQ(view.GetUpdatedTrackID(-1), UINT32_MAX);
    delete keys.pVolumeStates;

    MixEditNode hide;
    hide.nRedoType = hide.nUndoType = BV_EDIT_HIDE_MIXER_TRACK;
    hide.vecTrackIds = {4, 4, 2};
    const CTrackUpdateInfo hidden(&hide, true);
    // A hide record keeps repeats: {4, 4, 2} counts as 3, where the key-frame list above would
    // count 2.
    EXPECT_EQ(hidden.GetUpdatedTrackCount(), 3u);
    EXPECT_EQ(hidden.GetUpdatedTrackID(1), 4u);
}

TEST(TrackUpdateInfo, ListsAnswerOnlyForTheirTypesAndWithinTheirLength) {
    MixEditNode split;
    split.nRedoType = split.nUndoType = BV_EDIT_SPLIT_WAVE_OBJ;
    split.llValue5 = -1;
    split.vecWaveFormObj1 = {nullptr, nullptr};
    split.vecTrimInfo = {nullptr};
    const CTrackUpdateInfo view(&split, false);
    EXPECT_FALSE(view.IsWaveFormObjSplit());
    EXPECT_EQ(view.GetRemovedWaveFormObjCount(), 2u);
    EXPECT_EQ(view.GetRemovedWaveFormObj(2), nullptr);
    EXPECT_EQ(view.GetTrimInfoCount(), 0u);  // only for group placements
    EXPECT_EQ(view.GetAddedWaveFormObjCount(), 0u);
    EXPECT_EQ(view.GetModifiedWaveFormObj(0), nullptr);

    split.vecItems = new std::vector<EditNodeItem>(1);
    split.vecItems->front().nId = 6;
    EXPECT_EQ(view.GetItemCount(), 1u);
    EXPECT_EQ(view.GetEditItemID(0), 6u);
    // An item index out of range gives 0, unlike a track index, which gives UINT32_MAX.
    EXPECT_EQ(view.GetEditItemID(-1), 0u);
    delete split.vecItems;
}

}  // namespace
}  // namespace brevasco::test
