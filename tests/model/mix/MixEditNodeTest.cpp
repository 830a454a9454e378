/*
 * Checks the starting values of a MixEditNode and the copying of track group lists, which has to
 * replace the target's entries and their id vectors.
 */
#include <gtest/gtest.h>

#include "model/mix/MixEditNode.h"

namespace brevasco::test {
namespace {

TEST(MixEditNode, StartsWithNoTypeAndNeutralPanners) {
    const MixEditNode node;
    EXPECT_EQ(node.nRedoType, UINT32_MAX);
    EXPECT_EQ(node.nUndoType, UINT32_MAX);
    EXPECT_EQ(node.nChainFlag, MIX_CHAIN_SINGLE);
    EXPECT_EQ(node.llKey, 0);
    EXPECT_EQ(node.dRatio, 1.0);
    EXPECT_EQ(node.PannerBefore, TrackPanner{});
    EXPECT_EQ(node.PannerAfter.fZ, 1.0f);
    EXPECT_EQ(node.szVideoPathBefore[0], L'\0');
    EXPECT_EQ(node.pWaveFormObj, nullptr);
    EXPECT_EQ(node.vecItems, nullptr);
    EXPECT_EQ(node.pChannelListsBefore[7], nullptr);
    EXPECT_FALSE(node.spOperationHelper);
}

TEST(MixEditNode, TrackGroupListsAreCopiedWhole) {
    std::vector<TrackGroupEntry> source(3);
    for (int32_t i = 0; i < 3; ++i) {
        source[static_cast<size_t>(i)].TrackGroupId[0] = static_cast<wchar_t>(L'a' + i);
        source[static_cast<size_t>(i)].vecTrackIds = {i, i + 1};
    }
    std::vector<TrackGroupEntry> target(1);
    AssignTrackGroupList(target, source);
    // The target starts with one entry and must grow to the source's three; entry 2 carries L'c'
    // and the ids 2 and 3.
    ASSERT_EQ(target.size(), 3u);
    EXPECT_EQ(target[2].TrackGroupId[0], L'c');
    EXPECT_EQ(target[2].vecTrackIds, (std::vector<int32_t>{2, 3}));
    // Assigning a list to itself must keep it: a copy that empties the target first would lose all
    // three entries.
    AssignTrackGroupList(target, target);
    EXPECT_EQ(target.size(), 3u);
}

}  // namespace
}  // namespace brevasco::test
