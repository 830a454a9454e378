/*
 * Builds effect chains with test effects and checks that their tracks and units come through a
 * snapshot, a restore and a replacement intact. Create gives a chain its format before tracks are
 * added, and a unit is added by track index and position, so its track has to exist first.
 * TestEffects is declared ahead of the chain and is therefore destroyed after it.
 */
#include <gmock/gmock.h>

#include "model/chain/EffectChain.h"
#include "tests/effects/TestEffects.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

std::vector<EffectParamItem> FloatParams(float value) {
    return {EffectParamItem{.uType = PARAM_DT_FLOAT, .fValue = value}};
}

EffectCustomSetting Custom(float wet, std::vector<uint32_t> values = {}) {
    EffectCustomSetting custom;
    custom.fWetProportion = wet;
    custom.customValues = std::move(values);
    return custom;
}

TEST(EffectChain, AnswersItsFailureValuesWithoutAProcessor) {
    const EffectChain chain(EffectChain::Owner::WaveForm);
    EXPECT_EQ(chain.GetTrackCount(), 0u);
    EXPECT_EQ(chain.GetTrackType(0), EffectChain::kUnknownTrack);
    EXPECT_EQ(chain.GetTrackDSPID(0), EffectChain::kNoDSPID);
    EXPECT_EQ(chain.GetTrackIndexByDSPID(3), -1);
    // Unlike the index lookup above, which answers -1, this one falls back to 0, so its result
    // alone does not prove that such a track exists.
    EXPECT_EQ(chain.GetFirstEffectModeTrack(), 0);
    EXPECT_FALSE(chain.FindVSTInstance(L"/nowhere.so"));
}

TEST(EffectChain, SnapshotsTheTracksThatHaveUnitsAndRestoresThem) {
    TestEffects effects;
    EffectChain chain(EffectChain::Owner::WaveForm);
    ASSERT_EQ(chain.Create(MakeChainFormat(2, 44'100, 0x3)), S_OK);
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, false, -1));
    // With -1 as its position the track lands behind the first one, at index 1.
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, true, -1));
    ASSERT_TRUE(chain.AddDSPUnit(1, 0, 10, 20, 1, FloatParams(0.5f), Custom(0.25f, {7, 8}), SPEAKER_FRONT_LEFT));
    ASSERT_TRUE(chain.AddDSPUnit(1, 1, 30, 40, 1, FloatParams(0.75f), Custom(1.0f), kAllChannels));
    ASSERT_TRUE(chain.SetUnitValid(1, 1, 0));
    EXPECT_EQ(chain.GetTrackDSPID(1), TestEffectManager::kNegate);
    EXPECT_EQ(chain.GetTrackType(1), EffectChain::kDSPTrack);

    const EffectList snapshot = chain.Snapshot();
    // Track 0 has no units and is left out, so the snapshot's positions are not track indices; the
    // units keep the old index, 1, in nTrackIndex.
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_TRUE(snapshot[0].bTrackEffectMode);
    ASSERT_EQ(snapshot[0].units.size(), 2u);
    const EffectListHistoryItem& first = snapshot[0].units[0];
    EXPECT_EQ(first.nTrackIndex, 1u);
    EXPECT_EQ(first.llStart, 10);
    EXPECT_EQ(first.llEnd, 20);
    EXPECT_EQ(first.dwChannelMask, SPEAKER_FRONT_LEFT);
    EXPECT_EQ(first.custom.fWetProportion, 0.25f);
    EXPECT_THAT(first.custom.customValues, ElementsAre(7, 8));
    ASSERT_EQ(first.vecDSPParams.size(), 1u);
    EXPECT_EQ(first.vecDSPParams[0].fValue, 0.5f);
    EXPECT_EQ(snapshot[0].units[1].nValid, 0u);

    // Replaces the tracks instead of adding to them: the two tracks become one, and what was track
    // 1 is now track 0.
    chain.Restore(snapshot);
    ASSERT_EQ(chain.GetTrackCount(), 1u);
    bool effectMode = false;
    ASSERT_TRUE(chain.GetTrackEffectMode(0, &effectMode));
    EXPECT_TRUE(effectMode);
    ASSERT_EQ(chain.GetUnitCount(0), 2u);
    // Starts as the opposite of the expected value, so a call that wrote nothing would be noticed.
    uint32_t valid = 1;
    ASSERT_TRUE(chain.GetUnitValid(0, 1, &valid));
    EXPECT_EQ(valid, 0u);
    const EffectList again = chain.Snapshot();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].units[1].llStart, 30);
    EXPECT_EQ(again[0].units[0].nTrackIndex, 0u);
}

TEST(EffectChain, ReplacesUnitsThatWouldMeetOneByOne) {
    TestEffects effects;
    EffectChain chain(EffectChain::Owner::MasterTrack);
    ASSERT_EQ(chain.Create(MakeChainFormat(2, 44'100, 0x3)), S_OK);
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, false, -1));
    // A chain of the master track has no preview instances.
    EXPECT_EQ(effects.shared.instances.size(), 1u);
    ASSERT_TRUE(chain.AddDSPUnit(0, 0, 0, 100, 0, {}, Custom(1), kAllChannels));
    ASSERT_TRUE(chain.AddDSPUnit(0, 1, 100, 200, 0, {}, Custom(1), kAllChannels));
    std::vector<EffectListHistoryItem> units = chain.ReadTrack(0).units;
    // Moved on its own, this unit at 150 to 250 would run into the old second one at 100 to 200,
    // though the new ranges only touch at 150.
    units[0].llStart = 150;
    units[0].llEnd = 250;
    units[1].llStart = 0;
    units[1].llEnd = 150;
    EffectListHistoryItem empty;
    // A unit of no length is dropped, which is why two units are left of three.
    empty.llStart = empty.llEnd = 300;
    units.push_back(empty);
    chain.ReplaceUnits(0, units);
    ASSERT_EQ(chain.GetUnitCount(0), 2u);
    int64_t start = -1;
    int64_t end = -1;
    ASSERT_TRUE(chain.GetDSPUnit(0, 0, &start, &end, nullptr, nullptr, nullptr, nullptr));
    // Units are kept in order of time: the range from 0 to 150 was second in the list handed over
    // and is now at index 0.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 150);
}

}  // namespace
}  // namespace brevasco::test
