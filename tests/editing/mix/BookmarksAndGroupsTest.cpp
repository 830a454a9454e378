// The project's bookmarks with their undo and redo, and track groups.
#include <brevasco/IBrevasco.h>

#include <cwchar>

#include "editing/history/MixHistoryState.h"
#include "editing/mix/ArrangementState.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Checks the project's bookmark list and its track groups: edits go straight to the kernel, undo
// and redo go through the host, and the result is read from the kernel's own state. The bookmark
// list stays sorted by time, an accepted edit makes a history step, and a refused one leaves the
// list as it was. The group tests run on the plain MixFixture and read a group's track IDs through
// IdsOf. Undo takes back the latest step first, so the order of edits within a test matters.
class ProjectBookmarks : public MixFixture {
protected:
    std::vector<int64_t> Times() const {
        std::vector<int64_t> times;
        for (const WaveBookmark& bookmark : kernel.m_arrangement->m_ProjectBookmarks)
            times.push_back(bookmark.cnsTime);
        return times;
    }

    std::vector<std::wstring> Names() const {
        std::vector<std::wstring> names;
        for (const WaveBookmark& bookmark : kernel.m_arrangement->m_ProjectBookmarks)
            names.emplace_back(bookmark.description);
        return names;
    }

    static WaveBookmark At(int64_t time, const wchar_t* name = L"") {
        WaveBookmark bookmark;
        bookmark.cnsTime = time;
        std::wcsncpy(bookmark.description, name, MAX_PATH - 1);
        return bookmark;
    }

    // AddBookmark writes the insertion index into the struct it is given, so it gets a local copy
    // and the index is kept in lastIndex. After a refusal lastIndex holds whatever the struct then
    // has.
    HRESULT Add(int64_t time, const wchar_t* name = L"") {
        WaveBookmark bookmark = At(time, name);
        const HRESULT hr = kernel.AddBookmark(&bookmark, BV_BOOKMARK_PROJECT);
        lastIndex = bookmark.index;
        return hr;
    }

    // The history index points at the latest step still applied, so adding one gives the number of
    // steps that can be undone, and -1 gives 0.
    size_t Steps() const { return static_cast<size_t>(kernel.m_history->m_nMixEditIndex + 1); }
    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }

    int32_t lastIndex = -1;
};

TEST_F(ProjectBookmarks, AddsKeepTheListInOrderAndRefuseEqualPositionsAndTheHundredth) {
    EXPECT_EQ(Add(300), S_OK);
    EXPECT_EQ(Add(100), S_OK);
    EXPECT_EQ(lastIndex, 0);
    EXPECT_EQ(Add(200), S_OK);
    EXPECT_EQ(lastIndex, 1);
    EXPECT_EQ(Times(), (std::vector<int64_t>{100, 200, 300}));
    EXPECT_EQ(Add(200), 1);
    // Three bookmarks are in the list, and 96 more at 400 to 9900 make 99. Position 1 is free, so
    // the add after the loop is refused by the count alone. The refusal code 1 would pass a
    // SUCCEEDED test, so it must be compared exactly.
    for (int64_t t = 4; t <= 99; ++t)
        ASSERT_EQ(Add(t * 100), S_OK);
    EXPECT_EQ(Add(1), 1);
    EXPECT_EQ(Steps(), 51u);  // the history keeps its last records only
    EXPECT_EQ(kernel.AddBookmark(nullptr, BV_BOOKMARK_PROJECT), 1);
    WaveBookmark other = At(5);
    EXPECT_EQ(kernel.AddBookmark(&other, 7), 1);
    EXPECT_EQ(kernel.GetBookmarkList(BV_BOOKMARK_WAVEFORM), nullptr);
    EXPECT_EQ(kernel.AddBookmark(&other, BV_BOOKMARK_WAVEFORM), E_FAIL);
}

TEST_F(ProjectBookmarks, RemovingByUnsortedOrRepeatedIndicesIsUndoneAndRedoneWhole) {
    for (int64_t t : {100, 200, 300})
        ASSERT_EQ(Add(t), S_OK);
    // Both index lists name the bookmarks at 100 and 300. A removal that erased index 0 first and
    // then used 2 on the shortened list would go wrong, as would one that took the repeated 0
    // twice. The undo at the end of a pass brings back the three bookmarks for the next one.
    for (const std::vector<int32_t>& indices : {std::vector<int32_t>{2, 0}, std::vector<int32_t>{0, 2, 0}}) {
        ASSERT_EQ(kernel.RemoveBookmarks(indices.data(), static_cast<uint32_t>(indices.size()), BV_BOOKMARK_PROJECT),
                  S_OK);
        EXPECT_EQ(Times(), (std::vector<int64_t>{200}));
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Times(), (std::vector<int64_t>{100, 200, 300}));
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Times(), (std::vector<int64_t>{200}));
        ASSERT_TRUE(Undo());
    }
    ASSERT_TRUE(Redo());

    // One bookmark is left, so index 0 is valid and 1 is not. The whole call is refused, with no
    // removal and no history step.
    const int32_t outside[] = {0, 1};
    const size_t steps = Steps();
    EXPECT_EQ(kernel.RemoveBookmarks(outside, 2, BV_BOOKMARK_PROJECT), E_FAIL);
    EXPECT_EQ(kernel.RemoveBookmarks(nullptr, 0, BV_BOOKMARK_PROJECT), E_FAIL);
    EXPECT_EQ(Times(), (std::vector<int64_t>{200}));
    EXPECT_EQ(Steps(), steps);
}

TEST_F(ProjectBookmarks, AChangeToAnOccupiedPositionUndoesWithoutTouchingTheOtherBookmark) {
    ASSERT_EQ(Add(100, L"a"), S_OK);
    ASSERT_EQ(Add(200, L"b"), S_OK);
    ASSERT_EQ(Add(300, L"c"), S_OK);
    WaveBookmark moved = At(250, L"a2");
    ASSERT_EQ(kernel.ModifyBookmark(0, &moved, BV_BOOKMARK_PROJECT), S_OK);
    EXPECT_EQ(Times(), (std::vector<int64_t>{200, 250, 300}));
    // The record holds the new index in llKey and the old one in llValue1: moving from 100 to 250
    // passes 200, so index 0 becomes 1.
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.back()->llKey, 1);
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.back()->llValue1, 0);

    // Onto b's position: the changed bookmark goes after b, and undo and redo name it, not b.
    WaveBookmark onto = At(200, L"c2");
    // Index 2 is c, at 300. Its new time equals b's, so an undo that searched by time could pick
    // b.
    ASSERT_EQ(kernel.ModifyBookmark(2, &onto, BV_BOOKMARK_PROJECT), S_OK);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b", L"c2", L"a2"}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b", L"a2", L"c"}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b", L"c2", L"a2"}));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_EQ(kernel.ModifyBookmark(3, &onto, BV_BOOKMARK_PROJECT), E_FAIL);
}

TEST_F(ProjectBookmarks, UndoingARemovalOfEqualPositionsPutsThemBackInOrder) {
    // Bookmarks of one position come about through changes; a removal of two of them comes back as it was.
    ASSERT_EQ(Add(100, L"a"), S_OK);
    ASSERT_EQ(Add(200, L"b"), S_OK);
    ASSERT_EQ(Add(300, L"c"), S_OK);
    WaveBookmark a = At(200, L"a2");
    WaveBookmark c = At(200, L"c2");
    ASSERT_EQ(kernel.ModifyBookmark(0, &a, BV_BOOKMARK_PROJECT), S_OK);
    ASSERT_EQ(kernel.ModifyBookmark(2, &c, BV_BOOKMARK_PROJECT), S_OK);
    // Equal times keep the order of arrival: a2 went in after b, and c2 after a2.
    ASSERT_EQ(Names(), (std::vector<std::wstring>{L"b", L"a2", L"c2"}));
    const int32_t last[] = {1, 2};
    ASSERT_EQ(kernel.RemoveBookmarks(last, 2, BV_BOOKMARK_PROJECT), S_OK);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"b"}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Times(), (std::vector<int64_t>{200, 200, 200}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Times(), (std::vector<int64_t>{200}));
}

using TrackGroups = MixFixture;

// Gives {-1} for a group that is not in the list, so a missing group differs from one with no
// tracks. The check uses EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<int32_t> IdsOf(CBrevasco& kernel, const wchar_t* group) {
    std::vector<TrackGroupEntry> groups;
    EXPECT_TRUE(kernel.GetTrackGroups(groups));
    for (const TrackGroupEntry& entry : groups) {
        if (std::wcscmp(entry.TrackGroupId, group) == 0)
            return entry.vecTrackIds;
    }
    return {-1};
}

TEST_F(TrackGroups, AddingSortsAndKeepsRepeatsRemovingTakesEveryOccurrence) {
    ASSERT_TRUE(kernel.AddToTrackGroup(L"g", {4}));
    ASSERT_TRUE(kernel.AddToTrackGroup(L"g", {5, 3}));
    EXPECT_EQ(IdsOf(kernel, L"g"), (std::vector<int32_t>{3, 4, 5}));
    ASSERT_TRUE(kernel.AddToTrackGroup(L"g", {4}));
    EXPECT_EQ(IdsOf(kernel, L"g"), (std::vector<int32_t>{3, 4, 4, 5}));
    ASSERT_TRUE(kernel.RemoveFromTrackGroup(L"g", {4}));
    EXPECT_EQ(IdsOf(kernel, L"g"), (std::vector<int32_t>{3, 5}));
    EXPECT_FALSE(kernel.AddToTrackGroup(nullptr, {1}));
    EXPECT_FALSE(kernel.AddToTrackGroup(L"h", {}));
    EXPECT_FALSE(kernel.RemoveFromTrackGroup(L"g", {}));
}

TEST_F(TrackGroups, AGroupMadeByAddingOrRemovingCarriesItsId) {
    ASSERT_TRUE(kernel.AddToTrackGroup(L"made", {1}));
    // Removing from a group that does not exist succeeds and creates it. The list comes sorted by
    // ID, so "empty" precedes "made" although it was added later.
    ASSERT_TRUE(kernel.RemoveFromTrackGroup(L"empty", {1}));
    std::vector<TrackGroupEntry> groups;
    ASSERT_TRUE(kernel.GetTrackGroups(groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_STREQ(groups[0].TrackGroupId, L"empty");
    EXPECT_STREQ(groups[1].TrackGroupId, L"made");
}

TEST_F(TrackGroups, RemovingATrackFromItsGroupsTouchesOnlyTheFirst) {
    ASSERT_TRUE(kernel.AddToTrackGroup(L"b", {7}));
    ASSERT_TRUE(kernel.AddToTrackGroup(L"a", {7, 7}));
    // Group a comes first by ID although b was made earlier. One of its two 7s goes and b keeps
    // its own, whereas RemoveFromTrackGroup takes out repeats as well.
    kernel.RemoveFromTrackGroups(7);
    EXPECT_EQ(IdsOf(kernel, L"a"), (std::vector<int32_t>{7}));
    EXPECT_EQ(IdsOf(kernel, L"b"), (std::vector<int32_t>{7}));
}

TEST_F(TrackGroups, ReplacingTheListAsACommandIsUndone) {
    ASSERT_TRUE(kernel.AddToTrackGroup(L"old", {1}));
    TrackGroupEntry entry;
    std::wcscpy(entry.TrackGroupId, L"new");
    entry.vecTrackIds = {2, 3};
    ASSERT_TRUE(kernel.SetTrackGroupList({entry}, true));
    EXPECT_EQ(IdsOf(kernel, L"new"), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(IdsOf(kernel, L"old"), (std::vector<int32_t>{-1}));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(IdsOf(kernel, L"old"), (std::vector<int32_t>{1}));
    EXPECT_EQ(IdsOf(kernel, L"new"), (std::vector<int32_t>{-1}));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(IdsOf(kernel, L"new"), (std::vector<int32_t>{2, 3}));
}

TEST_F(TrackGroups, HidingATrackTakesItOutOfItsFirstGroupUntilUndone) {
    OpenSource();
    CWaveTrack* track = AddTrack(0);
    AddTrack(1);
    AddClip(0, 0);
    // The first group lists the track twice: hiding takes out both, and undo puts both back.
    ASSERT_TRUE(kernel.AddToTrackGroup(L"a", {0, 1, 0}));
    ASSERT_TRUE(kernel.AddToTrackGroup(L"b", {0}));
    TrackVisibility hide{0, true, false, false};
    std::vector<TrackVisibility*> items{&hide};
    ASSERT_TRUE(host.Send(BV_CMD_HIDE_MIXER_TRACK, &items));
    EXPECT_TRUE(track->IsHide());
    EXPECT_EQ(IdsOf(kernel, L"a"), (std::vector<int32_t>{1}));
    EXPECT_EQ(IdsOf(kernel, L"b"), (std::vector<int32_t>{0}));
    // The only clip lies on the hidden track, so the project has no length until undo shows the
    // track again.
    EXPECT_EQ(kernel.GetProjectLength(), 0);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_FALSE(track->IsHide());
    // The group was entered as {0, 1, 0} and is kept sorted, so undo gives {0, 0, 1}.
    EXPECT_EQ(IdsOf(kernel, L"a"), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_EQ(kernel.m_tracks->m_pMasterTrack->GetLength(), kTen);
}

}  // namespace
}  // namespace brevasco::test
