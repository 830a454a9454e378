/*
 * Checks how a timeline keeps the units of a track and the order in which its tracks run, without
 * a processor or a plug-in. The first test edits one track step by step, so its expectations build
 * on the edits before them. The second adds five tracks that differ only in a few arguments and
 * compares the running order with the order of adding.
 */
#include <gmock/gmock.h>

#include "effects/EffectTimeLine.h"

namespace brevasco::test {
namespace {

using namespace RuntimeEffectProcessor;

EffectUnit Unit(int64_t start, int64_t end, uint32_t type = kEffectTypeDSP) {
    // The default setting is a DSP one, also when another type is asked for.
    return EffectUnit{start, end, type, 1, std::make_shared<UnitSetting>(DSPUnitSetting{})};
}

std::vector<std::pair<int64_t, int64_t>> Ranges(const CRuntimeEffectTimeLine& timeline, int32_t track) {
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const EffectUnit& unit : timeline.GetTrack(track)->units)
        ranges.emplace_back(unit.llStart, unit.llEnd);
    return ranges;
}

TEST(EffectTimeLine, KeepsUnitsInOrderWithoutOverlaps) {
    CRuntimeEffectTimeLine timeline;
    ASSERT_EQ(timeline.AddTrack(kEffectTypeDSP, nullptr, 0, -1, 0, 0), S_OK);
    EXPECT_EQ(timeline.AddTrack(3, nullptr, 0, -1, 0, 0), E_NOTIMPL);
    ASSERT_EQ(timeline.AddUnit(0, 0, Unit(50, 150)), S_OK);
    EXPECT_EQ(timeline.AddUnit(0, 1, Unit(100, 200)), E_FAIL);
    EXPECT_EQ(timeline.AddUnit(0, 1, Unit(150, 200)), S_OK);
    // Ranges are half-open: 0 to 51 would share frame 50 with the unit [50, 150), while 0 to 50
    // only touches it and is taken.
    EXPECT_EQ(timeline.AddUnit(0, 0, Unit(0, 51)), E_FAIL);
    EXPECT_EQ(timeline.AddUnit(0, 0, Unit(0, 50)), S_OK);
    EXPECT_EQ(timeline.AddUnit(0, 9, Unit(300, 300)), E_FAIL);
    EXPECT_EQ(timeline.AddUnit(0, 9, Unit(-1, 300)), E_FAIL);
    EXPECT_EQ(timeline.AddUnit(0, 9, Unit(300, 400, kEffectTypeVST)), E_FAIL);
    EXPECT_THAT(Ranges(timeline, 0),
                testing::ElementsAre(std::pair<int64_t, int64_t>{0, 50}, std::pair<int64_t, int64_t>{50, 150},
                                     std::pair<int64_t, int64_t>{150, 200}));
    // Unit 1 is [50, 150) here. A start of 40 would reach into [0, 50); shrinking to [60, 140)
    // only leaves gaps, which are allowed.
    EXPECT_EQ(timeline.SetUnitRange(0, 1, 40, 150), E_FAIL);
    EXPECT_EQ(timeline.SetUnitRange(0, 1, 60, 140), S_OK);
    EXPECT_EQ(timeline.SetUnitRange(0, 3, 300, 400), E_FAIL);

    const std::shared_ptr<UnitSetting> held = timeline.GetTrack(0)->units[0].settings;
    // Giving a unit the setting it already holds changes nothing, which S_FALSE reports.
    EXPECT_EQ(timeline.SetUnitSetting(0, 0, held), S_FALSE);
    EXPECT_EQ(timeline.SetUnitSetting(0, 0, std::make_shared<UnitSetting>(VSTUnitSetting{})), S_OK);
    EXPECT_EQ(timeline.RemoveUnit(0, 3), E_FAIL);
    EXPECT_EQ(timeline.RemoveUnit(0, 0), S_OK);
    EXPECT_EQ(timeline.GetUnitCount(0), 2u);
}

TEST(EffectTimeLine, PutsTheTracksThatRunLastBehindTheOthers) {
    CRuntimeEffectTimeLine timeline;
    for (uint8_t special : {1, 0, 1, 0})
        ASSERT_EQ(timeline.AddTrack(kEffectTypeDSP, nullptr, 0, -1, 0, special), S_OK);
    ASSERT_EQ(timeline.AddTrack(kEffectTypeVST, nullptr, 1, 7, 0, 0), S_OK);
    EXPECT_EQ(timeline.GetTrackCount(), 5u);
    EXPECT_EQ(timeline.GetFirstEffectModeTrack(), 4);
    const std::vector<EffectTrackInfo*> ordered = timeline.GetOrderedTrackList();
    std::vector<int> positions;
    for (EffectTrackInfo* track : ordered)
        for (int32_t i = 0; i < 5; ++i)
            if (timeline.GetTrack(i) == track)
                positions.push_back(i);
    // Tracks 0 and 2 were added with 1 as the last argument, so they go behind 1, 3 and 4. Within
    // both groups the order of adding stays.
    EXPECT_THAT(positions, testing::ElementsAre(1, 3, 4, 0, 2));
    EXPECT_EQ(timeline.RemoveTrack(5), E_FAIL);
    uint32_t type = 0;
    EXPECT_EQ(timeline.GetTrackType(5, &type), E_FAIL);
    EXPECT_EQ(timeline.GetTrackType(0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace brevasco::test
