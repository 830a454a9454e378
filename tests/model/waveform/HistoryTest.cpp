/*
 * Checks the edit history of a waveform and the marks kept with it: bookmarks, fades and regions.
 * The history is a list of steps with an index on the last step done, and -1 when none is.
 * Recording a step drops those after the index and reports their cache ids in a notification,
 * which Notified collects. Adding, deleting or modifying a bookmark records a step of its own;
 * undo and redo pass the list saved in that step to OffsetBookmark, which records nothing.
 */
#include <brevasco/EditTypes.h>

#include "tests/model/waveform/WaveFormSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// An id of -1 stands for a step without a cache id, and is left out when discarded ids are
// reported.
WaveEditNode Step(uint32_t redoType, int32_t id = -1) {
    WaveEditNode step;
    step.nRedoType = redoType;
    step.nUndoType = redoType;
    step.nCacheId = id;
    return step;
}

std::vector<int64_t> TimesOf(const std::vector<WaveBookmark>& bookmarks) {
    std::vector<int64_t> times;
    for (const auto& bookmark : bookmarks)
        times.push_back(bookmark.cnsTime);
    return times;
}

WaveBookmark At(int64_t time) {
    WaveBookmark bookmark;
    bookmark.cnsTime = time;
    // Ten units of time make one sample here, so a time of 20 gives sample 2.
    bookmark.cnsSample = time / 10;
    return bookmark;
}

TEST(WaveFormHistory, AppendingDiscardsTheUndoneStepsAndReportsTheirIds) {
    Notified notified;  // outlives the waveform, which reports its ids when it goes
    WaveFormRef wave = StereoRamp(100);
    notified.Watch(*wave);
    wave->AddEditNode(Step(BV_EDIT_CUT));
    EXPECT_EQ(wave->GetEditNodeIndex(), 0);
    EXPECT_THAT(notified.messages, ElementsAre(BV_NOTIFY_WAVE_HISTORY_CHANGED));
    for (int32_t id : {-1, 9, -1, 11})
        wave->AddEditNode(Step(BV_EDIT_WAVE_VOLUME_KEY_ADD, id));
    // Undo three steps, then record a new one.
    ASSERT_TRUE(wave->SetEditNodeIndex(1));
    // Clears what the earlier calls sent, so the check below sees only the messages of the new
    // step.
    notified.messages.clear();
    wave->AddEditNode(Step(BV_EDIT_DELETE));
    EXPECT_THAT(notified.messages, ElementsAre(BV_NOTIFY_WAVE_HISTORY_CHANGED, BV_NOTIFY_WAVE_ID_LIST));
    ASSERT_EQ(notified.idLists.size(), 1u);
    // Steps 2 to 4, with the ids 9, -1 and 11, are discarded. The report runs from the newest to
    // the oldest and skips the -1.
    EXPECT_THAT(notified.idLists[0], ElementsAre(11u, 9u));
    EXPECT_EQ(wave->GetEditNodeCount(), 3);
    EXPECT_EQ(wave->GetEditNodeIndex(), 2);
}

TEST(WaveFormHistory, HoldsFiftyOneStepsAndCountsDroppedOnesAsChanges) {
    WaveFormRef wave = StereoRamp(100);
    EXPECT_FALSE(wave->IsDirty());
    for (int i = 0; i < 51; ++i)
        wave->AddEditNode(Step(BV_EDIT_CUT, i));
    EXPECT_EQ(wave->GetEditNodeCount(), 51);
    // The 52nd step pushes out the oldest, so the step with id 1 becomes step 0 and the count
    // stays at 51.
    wave->AddEditNode(Step(BV_EDIT_CUT, 51));
    EXPECT_EQ(wave->GetEditNodeCount(), 51);
    EXPECT_EQ(wave->GetEditNode(0)->nCacheId, 1);
    ASSERT_TRUE(wave->SetEditNodeIndex(-1));
    // Undoing the kept steps cannot take back the one that was dropped, so the waveform still
    // counts as changed.
    EXPECT_TRUE(wave->IsDirty());
}

TEST(WaveFormHistory, ACancelledStepIsDiscardedWhole) {
    Notified notified;  // outlives the waveform, which reports its ids when it goes
    WaveFormRef wave = StereoRamp(100);
    notified.Watch(*wave);
    wave->AddEditNode(Step(BV_EDIT_CUT, 3));
    WaveEditNode run = Step(BV_EDIT_APPLY_DSP_RANGE, 4);
    run.pOldLists[0] = std::make_shared<CVirtualWavList>(StoredList(Ramp(10)));
    // A weak pointer does not keep the lists alive, and run is moved into the history, so the test
    // holds no reference that could hide a list left behind.
    std::weak_ptr<CVirtualWavList> lists = run.pOldLists[0];
    wave->AddEditNode(std::move(run));
    ASSERT_TRUE(wave->SetEditNodeIndex(0));  // the run was undone
    // Discards from step 1 on: its id is reported, its lists are freed and nothing is left to
    // redo. Otherwise a redo could bring back a cancelled run.
    wave->ReleaseEditNodeCaches(1);
    EXPECT_EQ(wave->GetEditNodeCount(), 1);
    EXPECT_EQ(wave->GetEditNodeIndex(), 0);
    EXPECT_EQ(wave->GetEditNode(0)->nCacheId, 3);
    EXPECT_TRUE(lists.expired());
    ASSERT_EQ(notified.idLists.size(), 1u);
    EXPECT_THAT(notified.idLists[0], ElementsAre(4u));
    uint32_t command = 0;
    EXPECT_FALSE(wave->GetRedoCommandID(&command));
}

TEST(WaveFormHistory, MenuIdsOfSteps) {
    WaveFormRef wave = StereoRamp(100);
    // The 99 shows whether a call writes the id. For a bookmark step the call returns true but
    // leaves the id alone, so true does not mean that an id was set.
    uint32_t command = 99;
    EXPECT_FALSE(wave->GetUndoCommandID(&command));
    wave->AddEditNode(Step(BV_EDIT_ADD_WAVE_BOOKMARK));
    EXPECT_TRUE(wave->GetUndoCommandID(&command));
    EXPECT_EQ(command, 99u);
    wave->AddEditNode(Step(BV_EDIT_CROP_ONE_END));
    EXPECT_TRUE(wave->GetUndoCommandID(&command));
    EXPECT_EQ(command, 19u);
    EXPECT_FALSE(wave->GetRedoCommandID(&command));
    ASSERT_TRUE(wave->SetEditNodeIndex(-1));
    EXPECT_TRUE(wave->GetRedoCommandID(&command));
    EXPECT_EQ(command, 19u);  // the first step leaves the id as it was
}

TEST(WaveFormMarks, BookmarksStaySortedAndUnique) {
    WaveFormRef wave = StereoRamp(100);
    std::vector<int32_t> indices;
    for (int64_t time : {30, 10, 20}) {
        WaveBookmark bookmark = At(time);
        ASSERT_TRUE(wave->AddBookmark(&bookmark));
        indices.push_back(bookmark.index);
    }
    // Each index is the place at the time of adding: 30 enters an empty list at 0, 10 goes before
    // it at 0, and 20 goes between them at 1.
    EXPECT_THAT(indices, ElementsAre(0, 0, 1));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 20, 30));
    WaveBookmark twin = At(20);
    // A bookmark at a time already taken is refused and records no step.
    EXPECT_FALSE(wave->AddBookmark(&twin));
    EXPECT_EQ(wave->GetEditNodeCount(), 3);
    EXPECT_EQ(wave->GetEditNode(2)->nRedoType, BV_EDIT_ADD_WAVE_BOOKMARK);

    // Times from 100 up are new to the list, so none of these is refused as a twin on the way to
    // the limit.
    for (int64_t time = 100; wave->GetBookmarkList()->size() < BV_WAVE_BOOKMARK_LIMIT; ++time) {
        WaveBookmark bookmark = At(time);
        ASSERT_TRUE(wave->AddBookmark(&bookmark));
    }
    // Time 5 is still free, so the refusal can come only from the full list.
    WaveBookmark more = At(5);
    EXPECT_FALSE(wave->AddBookmark(&more));
}

TEST(WaveFormMarks, DeletingAndModifyingBookmarks) {
    WaveFormRef wave = StereoRamp(100);
    for (int64_t time : {10, 20, 30, 40, 50}) {
        WaveBookmark bookmark = At(time);
        ASSERT_TRUE(wave->AddBookmark(&bookmark));
    }
    // Index 5 is one past the last of the five bookmarks. One bad index refuses the whole call, so
    // index 1 stays too and no step is recorded.
    const int32_t outside[] = {1, 5};
    EXPECT_FALSE(wave->DeleteBookmarks(outside, 2));
    EXPECT_FALSE(wave->DeleteBookmark(-1));
    EXPECT_EQ(wave->GetEditNodeCount(), 5);
    // Order and repeats do not matter, as the indices refer to the list before the call: 1 and 3
    // are the times 20 and 40. Taken one by one, the second 3 would point past a list of three.
    const int32_t unsorted[] = {3, 1, 3};
    ASSERT_TRUE(wave->DeleteBookmarks(unsorted, 3));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 30, 50));
    // This refers into the history, so it is used only until ModifyBookmark records the next step.
    const WaveEditNode& removal = *wave->GetEditNode(5);
    EXPECT_EQ(removal.nRedoType, BV_EDIT_REMOVE_WAVE_BOOKMARK);
    EXPECT_THAT(TimesOf(removal.pBookmarks[kBeforeEdit]), ElementsAre(20, 40));

    // Undo and redo of the removal.
    ASSERT_TRUE(wave->OffsetBookmark(BV_EDIT_ADD_WAVE_BOOKMARK, &removal.pBookmarks[kBeforeEdit], 0));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 20, 30, 40, 50));
    ASSERT_TRUE(wave->OffsetBookmark(BV_EDIT_REMOVE_WAVE_BOOKMARK, &removal.pBookmarks[kBeforeEdit], 0));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 30, 50));

    // A bookmark moved onto another's time goes after it, and the step can find it there.
    WaveBookmark moved = At(50);
    moved.rulerPosition = 7;
    ASSERT_TRUE(wave->ModifyBookmark(0, &moved));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(30, 50, 50));
    EXPECT_EQ(wave->GetBookmarkList()->at(2).rulerPosition, 7);
    // The step is number 6 because the two OffsetBookmark calls recorded none. Its llStart holds
    // the new index, 2, and its llLength the old one, 0. Undo needs the new index, since two
    // bookmarks now share the time 50.
    const WaveEditNode& modify = *wave->GetEditNode(6);
    EXPECT_EQ(modify.llStart, 2);
    EXPECT_EQ(modify.llLength, 0);
    ASSERT_TRUE(wave->OffsetBookmark(BV_EDIT_MODIFY_WAVE_BOOKMARK, &modify.pBookmarks[kBeforeEdit],
                                     static_cast<int32_t>(modify.llStart)));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 30, 50));
    // A ruler position of 0 shows that the untouched bookmark stayed at 50 and the moved one, with
    // 7, was taken back.
    EXPECT_EQ(wave->GetBookmarkList()->at(2).rulerPosition, 0);
    // The list has three entries, so index 3 lies outside it. An unknown step type and a null list
    // are refused as well.
    EXPECT_FALSE(wave->OffsetBookmark(BV_EDIT_MODIFY_WAVE_BOOKMARK, &modify.pBookmarks[kBeforeEdit], 3));
    EXPECT_FALSE(wave->OffsetBookmark(7, &modify.pBookmarks[kBeforeEdit], 0));
    EXPECT_FALSE(wave->OffsetBookmark(BV_EDIT_ADD_WAVE_BOOKMARK, nullptr, 0));

    // Bookmarks stay where they are when audio is cut.
    WavListVector cut = MakeWavLists(2);
    ASSERT_TRUE(wave->CutWaveData(0, 49, cut, kAllChannels));
    EXPECT_THAT(TimesOf(*wave->GetBookmarkList()), ElementsAre(10, 30, 50));
}

TEST(WaveFormMarks, FadesFollowDeletesAndInserts) {
    WaveFormRef wave = StereoRamp(100);
    // The pointer leads to the waveform's own regions, so the checks below see each change without
    // fetching them again.
    FileRegion* regions = wave->GetFileRegions();
    regions[FILE_REGION_FADE_IN].llEnd = 20;
    regions[FILE_REGION_FADE_OUT].llStart = 8;
    regions[FILE_REGION_FADE_OUT].llEnd = 12;
    // Ten samples go in at 5, ahead of the three marks set above, so each moves by 10.
    ASSERT_TRUE(wave->OffsetFileRegions(kFollowInsert, 5, 10));
    EXPECT_EQ(regions[FILE_REGION_FADE_IN].llEnd, 30);
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llStart, 18);
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llEnd, 22);
    // Deleted before the fade-out: the fade keeps its length.
    ASSERT_TRUE(wave->OffsetFileRegions(kFollowDelete, 0, 4));
    EXPECT_EQ(regions[FILE_REGION_FADE_IN].llEnd, 25);
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llStart, 13);
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llEnd, 17);
    // Deleted inside the fade-out.
    ASSERT_TRUE(wave->OffsetFileRegions(kFollowDelete, 15, 16));
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llStart, 13);
    EXPECT_EQ(regions[FILE_REGION_FADE_OUT].llEnd, 15);
    // The fade-in end, now at 23, is itself deleted and becomes -1 instead of moving to the start
    // of the cut.
    ASSERT_TRUE(wave->OffsetFileRegions(kFollowDelete, 20, 30));
    EXPECT_EQ(regions[FILE_REGION_FADE_IN].llEnd, -1);
    EXPECT_FALSE(wave->OffsetFileRegions(3, 0, 0));
}

TEST(WaveFormMarks, RegionsAndOverlaps) {
    WaveFormRef wave = StereoRamp(100);
    const std::vector<SampleRange> regions{{0, 40}, {55, 70}};
    wave->SetRegionList(&regions);
    // Set away from 0 so that the reset by ClearRegionList can be seen.
    wave->GetRegionCursor().next = 1;
    EXPECT_EQ(wave->GetRegionList(), regions);
    wave->ClearRegionList();
    EXPECT_THAT(wave->GetRegionList(), IsEmpty());
    EXPECT_EQ(wave->GetRegionCursor().next, 0u);

    // The range tested is 50 to 60 with both ends included: 55 to 70 overlaps it, while 61 to 70
    // starts one past its end and does not.
    const struct {
        std::vector<SampleRange> ranges;
        bool overlaps;
    } cases[] = {{{{0, 40}, {55, 70}}, true}, {{{0, 40}, {61, 70}}, false}, {{}, false}};
    for (const auto& c : cases) {
        bool overlaps = !c.overlaps;
        // S_OK comes back for either answer; the answer itself goes through the pointer, which
        // holds the wrong one beforehand.
        EXPECT_EQ(wave->CheckRangeOverlap(&overlaps, 50, 60, c.ranges), S_OK);
        EXPECT_EQ(overlaps, c.overlaps);
    }
}

}  // namespace
}  // namespace brevasco::test
