/*
 * Checks that the effect units of a waveform keep to their audio when samples are inserted,
 * deleted, shifted or stretched, and that effect lists survive snapshots, restores and copies. A
 * unit covers a sample range whose end is included. The tests add tracks of units to a ramp of
 * audio, change them, and compare the ranges that remain. A TestEffects object is declared ahead
 * of the waveforms in each test, so it is destroyed after them.
 */
#include "tests/effects/TestEffects.h"
#include "tests/model/waveform/WaveFormSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

using Range = std::pair<int64_t, int64_t>;

std::vector<Range> RangesOf(const CWaveForm& wave, uint32_t track) {
    std::vector<Range> ranges;
    for (const auto& unit : wave.GetEffectChain().ReadTrack(track).units)
        ranges.emplace_back(unit.llStart, unit.llEnd);
    return ranges;
}

void AddUnits(CWaveForm& wave, std::initializer_list<Range> ranges) {
    // The new track goes to the end of the chain, so its index is one less than the count read
    // afterwards. A failed ASSERT leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(wave.AddDSPTrack(TestEffectManager::kNegate, false, -1));
    const uint32_t track = wave.GetTrackCount() - 1;
    uint32_t unit = 0;
    for (const auto& [start, end] : ranges) {
        const std::vector<EffectParamItem> params{{.uType = PARAM_DT_FLOAT, .fValue = 0.5f}};
        ASSERT_TRUE(wave.AddDSPUnit(track, unit++, start, end, 1, params, EffectCustomSetting{}, kAllChannels));
    }
}

TEST(WaveFormEffects, UnitsFollowTheAudioAndComeBackFromSnapshots) {
    TestEffects effects;
    WaveFormRef wave = StereoRamp(48'000);
    AddUnits(*wave, {{100, 200}, {210, 300}});
    ASSERT_TRUE(wave->SetUnitValid(0, 1, 0));

    WavListVector silence = MakeWavLists(2);
    for (auto& list : silence)
        ASSERT_TRUE(list->InsertSilence(0, 500));
    // The audio grows before the units are updated, since units are held within the length the
    // waveform has at that moment.
    ASSERT_TRUE(wave->InsertData(50, 500, silence, kAllChannels, false));
    EffectList before, after;
    ASSERT_TRUE(wave->UpdateEffectUnits(kFollowInsert, 50, 500, &before, &after, kAllChannels, 0));
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{600, 700}, Range{710, 800}));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].units[1].nValid, 0u);

    wave->SetCurrentEffectListHistory(&before);
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{100, 200}, Range{210, 300}));
    // The snapshot was taken with this unit switched off and must bring that back. Starting from 1
    // makes sure that the 0 comes from the call.
    uint32_t valid = 1;
    ASSERT_TRUE(wave->GetUnitValid(0, 1, &valid));
    EXPECT_EQ(valid, 0u);

    // Both snapshots may be null. The cut from 150 to 249 takes 100 samples: the first unit loses
    // its tail and ends at 149, while the second, 210 to 300, loses its head, so it begins at 150
    // and ends at 300 - 100 = 200.
    ASSERT_TRUE(wave->UpdateEffectUnits(kFollowDelete, 150, 249, nullptr, nullptr, kAllChannels, 0));
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{100, 149}, Range{150, 200}));
}

// A stretch scales what lies inside it and moves what follows: with 100 samples from 100 on
// squeezed into 50, position 150 becomes 100 + 50 / 2 = 125, and 400 becomes 350. An insert of 100
// at 200 splits the unit there into 150 to 199 and 300 to 400. When only one of the two channels
// is edited, an insert leaves the unit alone, but a shift still moves it.
TEST(WaveFormEffects, HowEachModeMovesAUnit) {
    TestEffects effects;
    const struct {
        const char* name;
        int32_t mode;
        // The second number is the last deleted sample for a delete, but a length for an insert or
        // a stretch. The shift takes its distance from newLength.
        int64_t start, endOrLength, newLength;
        uint32_t mask;
        Range unit;
        std::vector<Range> expected;
    } cases[] = {
        {"delete the end", kFollowDelete, 100, 199, 0, kAllChannels, {50, 120}, {{50, 99}}},
        {"delete the middle", kFollowDelete, 100, 199, 0, kAllChannels, {50, 400}, {{50, 300}}},
        {"delete the start", kFollowDelete, 100, 199, 0, kAllChannels, {150, 400}, {{100, 300}}},
        {"delete before", kFollowDelete, 100, 199, 0, kAllChannels, {300, 500}, {{200, 400}}},
        {"delete after", kFollowDelete, 100, 199, 0, kAllChannels, {10, 60}, {{10, 60}}},
        {"split", kFollowInsert, 200, 100, 0, kAllChannels, {150, 300}, {{150, 199}, {300, 400}}},
        {"one channel", kFollowInsert, 200, 100, 0, 0x1, {150, 300}, {{150, 300}}},
        {"shift one channel", kFollowShift, 100, 0, 40, 0x1, {150, 300}, {{190, 340}}},
        {"stretch", kFollowStretch, 100, 100, 50, kAllChannels, {150, 400}, {{125, 350}}},
        {"stretch within", kFollowStretch, 100, 100, 50, kAllChannels, {120, 160}, {{110, 130}}},
        // Without the audio having grown, the moved unit would lie past the end.
        {"past the end", kFollowInsert, 10, 900, 0, kAllChannels, {100, 200}, {{999, 999}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFormRef wave = StereoRamp(1000);
        AddUnits(*wave, {c.unit});
        EffectList before, after;
        ASSERT_TRUE(wave->UpdateEffectUnits(c.mode, c.start, c.endOrLength, &before, &after, c.mask, c.newLength));
        // An expected range whose start equals its end stands for no unit at all. In that case the
        // insert moves the unit from 100 to 1,000, past the last sample, 999, so nothing of it
        // remains.
        if (c.expected.front().first < c.expected.front().second) {
            EXPECT_EQ(RangesOf(*wave, 0), c.expected);
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].units.size(), c.expected.size());
        } else {
            EXPECT_EQ(RangesOf(*wave, 0), std::vector<Range>{});  // a range that became empty is dropped
        }
        EXPECT_EQ(before.size(), 1u);
    }
}

TEST(WaveFormEffects, ATrackWhoseUnitsWereAllDeletedGoes) {
    TestEffects effects;
    WaveFormRef wave = StereoRamp(1000);
    AddUnits(*wave, {{120, 130}, {150, 180}});
    AddUnits(*wave, {{10, 20}});
    // Both units of the first track lie within 100 to 199, so the track goes with them, and the
    // second track moves up to index 0 with its unit unchanged.
    ASSERT_TRUE(wave->UpdateEffectUnits(kFollowDelete, 100, 199, nullptr, nullptr, kAllChannels, 0));
    EXPECT_EQ(wave->GetTrackCount(), 1u);
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{10, 20}));

    EffectList after;
    // A mode that is not supported fails and leaves the caller's snapshot empty.
    EXPECT_FALSE(wave->UpdateEffectUnits(3, 0, 10, nullptr, &after, kAllChannels, 0));
    EXPECT_TRUE(after.empty());
}

TEST(WaveFormEffects, ARestoreKeepsSwitchedOffTracksAndSkipsRefusedOnes) {
    TestEffects effects;
    WaveFormRef wave = StereoRamp(1000);
    AddUnits(*wave, {{10, 20}});
    AddUnits(*wave, {{30, 40}, {50, 60}});
    ASSERT_TRUE(wave->SetTrackEnabled(1, 0));
    EffectList snapshot;
    wave->GetCurrentEffectListHistory(&snapshot);
    ASSERT_EQ(snapshot.size(), 2u);
    snapshot[0].nDSPID = 99;  // an effect that this system does not have
    // The refused track is left out and the restore goes on, so the other one takes index 0 and
    // still has to be switched off there.
    wave->SetCurrentEffectListHistory(&snapshot);
    ASSERT_EQ(wave->GetTrackCount(), 1u);
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{30, 40}, Range{50, 60}));
    uint32_t enabled = 1;
    ASSERT_TRUE(wave->GetTrackEnabled(0, &enabled));
    EXPECT_EQ(enabled, 0u);
}

TEST(WaveFormEffects, StoredEffectListsAndCopies) {
    TestEffects effects;
    WaveFormRef wave = StereoRamp(1000);
    AddUnits(*wave, {{10, 20}});
    // This list is kept by the waveform itself, unlike the snapshots that the caller holds.
    ASSERT_TRUE(wave->StoreEffectList());
    ASSERT_TRUE(wave->RemoveTrack(0, false));
    ASSERT_TRUE(wave->RestoreEffectList());
    EXPECT_THAT(RangesOf(*wave, 0), ElementsAre(Range{10, 20}));
    EXPECT_FALSE(wave->HasSpecialHandlingTrack());

    // With true the copy brings the effect tracks along; with false it has none, but still has its
    // key frames.
    WaveFormRef copy = WaveFormRef::MakeCopy(wave.get(), true);
    ASSERT_TRUE(copy);
    EXPECT_THAT(RangesOf(*copy, 0), ElementsAre(Range{10, 20}));
    EXPECT_EQ(ChannelOf(*copy, 1), Ramp(1000, -1.0f));
    EXPECT_EQ(copy->GetTotalSample(), 1000);
    WaveFormRef plain = WaveFormRef::MakeCopy(wave.get(), false);
    EXPECT_EQ(plain->GetTrackCount(), 0u);
    EXPECT_EQ(plain->GetKeyFrameList(-1)->size(), 2u);

    wave->SetFilePath(L"");
    EXPECT_FALSE(WaveFormRef::MakeCopy(wave.get(), true));
    wave->GetCurrentEffectListHistory(nullptr);  // logged, and nothing else
}

}  // namespace
}  // namespace brevasco::test
