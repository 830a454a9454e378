/*
 * Checks the bookkeeping that records which sample ranges of each cache file are used, where they
 * land once packed together, and which source a cache file came from. Ranges are merged as they
 * are added, and the translation then works on the merged ranges.
 */
#include <gmock/gmock.h>

#include "core/storage/TempFileMapHandler.h"

namespace brevasco::test {
namespace {

using Ranges = std::vector<std::pair<int64_t, int64_t>>;

TEST(TempFileMap, MergesRangesThatOverlapOrTouch) {
    // Each case gives the ranges added, the merged result and the number of indexes. Both ends are
    // inclusive: {0, 8}, {10, 20} and {22, 30} count 9 + 11 + 9 = 29 and stay apart because 9 and
    // 21 are missing.
    const std::tuple<Ranges, Ranges, int64_t> cases[] = {
        {{{0, 99}, {100, 199}}, {{0, 199}}, 200},
        {{{0, 99}, {150, 199}, {100, 149}}, {{0, 199}}, 200},
        {{{10, 20}, {10, 20}, {12, 13}}, {{10, 20}}, 11},
        {{{10, 20}, {22, 30}, {0, 8}}, {{0, 8}, {10, 20}, {22, 30}}, 29},
        {{{10, 20}, {30, 40}, {60, 60}, {5, 45}}, {{5, 45}, {60, 60}}, 42},
    };
    for (const auto& [added, merged, total] : cases) {
        CTempFileMapHandler map;
        // Adds one index under another path, hence total + 1 below. The map is ordered by path, so
        // "a" still comes first.
        map.AddIndexRange(L"b", 0, 0);
        for (const auto& [first, last] : added)
            EXPECT_EQ(map.AddIndexRange(L"a", first, last), S_OK);
        EXPECT_EQ(map.AddIndexRange(L"a", -1, 500), E_FAIL);
        EXPECT_EQ(map.AddIndexRange(L"a", 500, 499), E_FAIL);
        const auto& ranges = map.GetIndexMapBegin()->second.ranges;
        EXPECT_EQ(Ranges(ranges.begin(), ranges.end()), merged);
        EXPECT_EQ(map.CalcSpecDataDuration(L"a"), total);
        EXPECT_EQ(map.GetTotalIndexCount(), total + 1);
    }
}

TEST(TempFileMap, TranslatesIndexesIntoThePackFile) {
    CTempFileMapHandler map;
    map.AddIndexRange(L"a", 100, 199);
    map.AddIndexRange(L"a", 300, 399);
    const auto translate = [&](const wchar_t* path, int64_t first, int64_t last) {
        const HRESULT hr = map.CalcNewIndexMap(path, first, last);
        return std::tuple(hr, first, last);
    };
    // The ranges are packed one after the other: 100 to 199 becomes 0 to 99 and 300 to 399 becomes
    // 100 to 199, so 320 lands at 100 + 20 = 120.
    EXPECT_EQ(translate(L"a", 100, 199), std::tuple(S_OK, 0, 99));
    EXPECT_EQ(translate(L"a", 320, 350), std::tuple(S_OK, 120, 150));
    EXPECT_EQ(translate(L"a", 250, 260), std::tuple(E_FAIL, 250, 260));
    // Both ends are stored, but the gap between them is not. A failed call leaves the indexes as
    // they were, and paths are case-sensitive.
    EXPECT_EQ(translate(L"a", 150, 320), std::tuple(E_FAIL, 150, 320));
    EXPECT_EQ(translate(L"A", 100, 199), std::tuple(E_FAIL, 100, 199));
}

TEST(TempFileMap, KeepsTheFirstCompleteSourceOfAFile) {
    CTempFileMapHandler map;
    // A source without a channel index is not kept, so it does not block the complete one that
    // follows.
    EXPECT_EQ(map.AddTemp2SrcData(L"a", {L"one.wav", -1}), E_FAIL);
    EXPECT_EQ(map.AddTemp2SrcData(L"a", {L"one.wav", 0}), S_OK);
    EXPECT_EQ(map.AddTemp2SrcData(L"a", {L"two.wav", 1}), S_FALSE);
    auto position = map.GetTemp2SrcEnd();
    ASSERT_TRUE(map.FindTemp2SrcData(L"a", position));
    EXPECT_EQ(position->second.referSrc, L"one.wav");
    // Stepping off the only entry still succeeds; just the call made at the end fails.
    EXPECT_TRUE(map.NextTemp2SrcEntry(position));
    EXPECT_FALSE(map.NextTemp2SrcEntry(position));
    map.ClearAll();
    EXPECT_FALSE(map.FindTemp2SrcData(L"a", position));
}

}  // namespace
}  // namespace brevasco::test
