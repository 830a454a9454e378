// The change set of one edit of the mix.
#include "editing/history/OperationHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

// Four clips, each held by one reference of the fixture, are what the tests feed to a helper. Any
// further reference found on a clip must therefore belong to the helper.
class OperationHelper : public testing::Test {
protected:
    CWaveFormObj* Clip(size_t i) { return clips[i].get(); }
    /// The references held by others than the test.
    static int32_t References(CWaveFormObj* clip) {
        // AddRef returns the new count. Two are taken off, the fixture's own reference and the one
        // just added, so a clip that no helper holds gives 0.
        const int32_t count = clip->AddRef() - 2;
        clip->Release();
        return count;
    }

    std::vector<WaveFormObjRef> clips = [] {
        std::vector<WaveFormObjRef> made;
        for (int i = 0; i < 4; ++i)
            made.emplace_back(MakeClip({Constant(100, 0.5f)}, 8'000).release());
        return made;
    }();
};

TEST_F(OperationHelper, AClipAddedAndDeletedInOneEditLeavesNoTraceAndNoReference) {
    CGOperationHelper helper;
    CWaveFormObj* clip = Clip(0);
    EXPECT_TRUE(helper.AddAddedWaveFormObj(clip));
    // Recording an added clip also records its after-state, with no separate call.
    EXPECT_TRUE(helper.IsHasPostWaveFormObjInfo(clip));
    // The deletion cancels the addition. The clip did not exist before the edit, so it must not be
    // listed as deleted either.
    EXPECT_TRUE(helper.AddDeletedWaveFormObj(clip));
    EXPECT_FALSE(helper.IsAddedWaveFormObj(clip));
    EXPECT_FALSE(helper.IsDeletedWaveFormObj(clip));
    EXPECT_FALSE(helper.IsHasPostWaveFormObjInfo(clip));
    EXPECT_EQ(References(clip), 0);
    EXPECT_FALSE(helper.AddDeletedWaveFormObj(nullptr));

    EXPECT_TRUE(helper.AddDeletedWaveFormObj(Clip(1)));
    // A repeated deletion is accepted with true, but the clip is listed once.
    EXPECT_TRUE(helper.AddDeletedWaveFormObj(Clip(1)));
    // The result lists are read after Finalize, which ends the recording.
    helper.Finalize();
    EXPECT_EQ(helper.GetDeletedWaveFormObjCount(), 1u);
    EXPECT_EQ(helper.GetDeletedWaveFormObj(-1), nullptr);
}

TEST_F(OperationHelper, TheFirstBeforeStateAndTheLastAfterStateAreKept) {
    CGOperationHelper helper;
    CWaveFormObj* clip = Clip(0);
    clip->SetObjPosition(100);
    EXPECT_TRUE(helper.AddOriWaveFormObjInfo(clip));
    EXPECT_TRUE(helper.AddPostWaveFormObjInfo(clip));
    clip->SetObjPosition(200);
    // The second before-state is accepted with true and then ignored, so position 100 stays. The
    // after-state of the same round replaces the earlier one and gives 200.
    EXPECT_TRUE(helper.AddOriWaveFormObjInfo(clip));
    EXPECT_TRUE(helper.AddPostWaveFormObjInfo(clip));
    helper.Finalize();
    ASSERT_EQ(helper.GetModifiedWaveFormObjCount(), 1u);
    const ModifiedClipEntry* entry = helper.GetModifiedWaveFormObj(0);
    EXPECT_EQ(entry->pWaveFormObj, clip);
    EXPECT_EQ(entry->pBefore->llPosition, 100);
    EXPECT_EQ(entry->pAfter->llPosition, 200);

    // Without after-states nothing counts as modified.
    CGOperationHelper before;
    EXPECT_TRUE(before.AddOriWaveFormObjInfo(Clip(1)));
    before.Finalize();
    EXPECT_EQ(before.GetModifiedWaveFormObjCount(), 0u);
}

TEST_F(OperationHelper, ResultListsKeepTheOrderOfRecordingWhateverTheAddresses) {
    std::vector<CWaveFormObj*> order;
    for (size_t i = 0; i < clips.size(); ++i)
        order.push_back(Clip(i));
    // From the highest address down, the reverse of what a set of pointers would give.
    std::ranges::sort(order, std::greater<>());
    CGOperationHelper helper;
    for (CWaveFormObj* clip : order) {
        helper.AddAddedWaveFormObj(clip);
        helper.AddSelectedWaveFormObj(clip);
    }
    // Selections are not made unique: the four clips and this repeat give five entries.
    helper.AddSelectedWaveFormObj(order[0]);
    helper.Finalize();
    ASSERT_EQ(helper.GetAddedWaveFormObjCount(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(helper.GetAddedWaveFormObj(static_cast<int32_t>(i)), order[i]);
    EXPECT_EQ(helper.GetSelectedWaveFormObjCount(), order.size() + 1);
    EXPECT_EQ(References(order[0]), 4);  // the added list, the after-state and two selections
}

TEST_F(OperationHelper, OverlapStatesAreRecordedOnceAndCancelWhenAddedAndDeleted) {
    CGOperationHelper helper;
    OverlapRecord overlap;
    overlap.nOverlapId = 4;
    EXPECT_TRUE(helper.AddOriOverlapInfo(2, 4, overlap));
    // Unlike the calls for clips, a repeated before-state of an overlap is refused with false.
    EXPECT_FALSE(helper.AddOriOverlapInfo(2, 4, overlap));
    EXPECT_TRUE(helper.AddPostOverlapInfo(2, 4, overlap));

    EXPECT_TRUE(helper.AddAddedOverlapID(3, 9));
    EXPECT_FALSE(helper.AddAddedOverlapID(3, 9));
    EXPECT_TRUE(helper.AddPostOverlapInfo(3, 9, overlap));
    // Deleting overlap 9 takes back its addition and its after-state, and no deletion is listed.
    EXPECT_TRUE(helper.AddDeletedOveralpID(3, 9));
    // The map of additions still exists but has lost its key 3, whereas the map of deletions was
    // not created at all and is null.
    EXPECT_FALSE(helper.GetAddedOverlapIDs()->contains(3));
    EXPECT_FALSE(helper.IsHasPostOverlapInfo(3, 9));
    EXPECT_EQ(helper.GetDeletedOverlapIDs(), nullptr);

    helper.Finalize();
    ASSERT_NE(helper.GetModifiedOverlapIDs(), nullptr);
    // Overlap 4 has a before-state and an after-state, which makes it modified. Overlap 9 lost its
    // after-state above and does not appear.
    EXPECT_EQ(*helper.GetModifiedOverlapIDs(), (OverlapIdMap{{2, {4}}}));
}

}  // namespace
}  // namespace brevasco::test
