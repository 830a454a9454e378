// The host's road to the built-in effects.
#include <gtest/gtest.h>

#include <brevasco/commands/EffectCommands.h>

#include <vector>

#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Calls the engine's effect methods directly and checks their results, first on a bare engine and
// then on one inside a Host. The engine has one current effect, set by SelectDSP, and a null
// instance passed to the parameter methods means that effect. Separate instances come from
// CreateDSPInstance and are handed back by the caller. Custom settings are stored by effect id and
// need no selection, while the noise profile and pitch bender calls are refused unless a fitting
// effect is selected.
TEST(EffectMethods, WithoutTheManagerTheyFailAsUnexpected) {
    IBrevasco* engine = AllocateBrevascoClient();
    ASSERT_NE(engine, nullptr);
    std::vector<DSPGroupEntry> groups;
    std::vector<DSPTableEntry> effects;
    uint32_t count = 0;
    DSPParamInfo info;
    float value = 0;
    WAVEFORMATEX format{};
    EXPECT_EQ(engine->GetDSPGroupList(groups), E_UNEXPECTED);
    EXPECT_EQ(engine->GetDSPTable(0, effects), E_UNEXPECTED);
    // This method returns a pointer, so its failure shows as null and not as a code.
    EXPECT_EQ(engine->CreateDSPInstance(DSP_ID_REVERB), nullptr);
    EXPECT_EQ(engine->GetParamNumber(nullptr, &count), E_UNEXPECTED);
    EXPECT_EQ(engine->GetParamInfo(nullptr, 0, &info), E_UNEXPECTED);
    EXPECT_EQ(engine->GetParamValue(nullptr, 0, &value), E_UNEXPECTED);
    EXPECT_EQ(engine->SetParamValue(nullptr, 0, &value), E_UNEXPECTED);
    EXPECT_EQ(engine->SetInputType(nullptr, &format), E_UNEXPECTED);
    EXPECT_EQ(engine->SelectDSP(DSP_ID_REVERB), E_UNEXPECTED);
    uint32_t id = 0;
    engine->GetCurrentDSPId(&id);
    EXPECT_EQ(id, DSP_ID_NONE);
    // No Host owns this engine, so the test releases it itself. The checks after the null test are
    // EXPECTs, which do not return early, so this line is reached even when one fails.
    ReleaseBrevascoClient(engine);
}

TEST(EffectMethods, SelectingReplacesTheCurrentEffectAndAFailureLeavesNone) {
    Host host;
    IBrevasco& engine = host.Engine();
    uint32_t id = 0;
    ASSERT_EQ(engine.SelectDSP(DSP_ID_REVERB), S_OK);
    engine.GetCurrentDSPId(&id);
    EXPECT_EQ(id, DSP_ID_REVERB);
    uint32_t count = 0;
    EXPECT_EQ(engine.GetParamNumber(nullptr, &count), S_OK);
    EXPECT_GT(count, 0u);

    // A failed selection does not fall back to the reverb chosen before: the current effect is
    // gone, and parameter calls with a null instance fail again.
    EXPECT_TRUE(FAILED(engine.SelectDSP(1000)));
    engine.GetCurrentDSPId(&id);
    EXPECT_EQ(id, DSP_ID_NONE);
    EXPECT_EQ(engine.GetParamNumber(nullptr, &count), E_UNEXPECTED);

    ASSERT_EQ(engine.SelectDSP(DSP_ID_ECHO), S_OK);
    // Selecting DSP_ID_NONE clears the current effect as the failed call did, but counts as
    // success.
    EXPECT_EQ(engine.SelectDSP(DSP_ID_NONE), S_OK);
    engine.GetCurrentDSPId(&id);
    EXPECT_EQ(id, DSP_ID_NONE);

    ASSERT_EQ(engine.SelectDSP(DSP_ID_ECHO), S_OK);
    engine.ReleaseCurrentDSP();
    engine.GetCurrentDSPId(&id);
    EXPECT_EQ(id, DSP_ID_NONE);
}

TEST(EffectMethods, AHostInstanceIsTheHostsUntilItGivesItBack) {
    Host host;
    IDSPInstance* instance = host.Engine().CreateDSPInstance(DSP_ID_REVERB);
    ASSERT_NE(instance, nullptr);
    // The instance is valid here, so it is the null value pointer that is refused.
    EXPECT_EQ(host.Engine().SetParamValue(instance, 0, nullptr), E_UNEXPECTED);
    host.Engine().ReleaseDSPInstance(&instance);
    EXPECT_EQ(instance, nullptr);
    // The first release set the pointer to null. Releasing it again, or passing no pointer at all,
    // must do nothing; with no result to compare, getting past these calls is the check.
    host.Engine().ReleaseDSPInstance(&instance);
    host.Engine().ReleaseDSPInstance(nullptr);
}

TEST(EffectMethods, CustomSettingsAreKeptPerEffect) {
    Host host;
    IBrevasco& engine = host.Engine();
    const std::vector<uint32_t> first{1, 2, 3};
    const std::vector<uint32_t> second{7};
    std::vector<uint32_t> read;
    EXPECT_FALSE(engine.SetEffectCustomSetting(DSP_ID_NONE, &first));
    EXPECT_FALSE(engine.GetEffectCustomSetting(DSP_ID_NONE, &read));
    EXPECT_FALSE(engine.SetEffectCustomSetting(-1, &first));
    EXPECT_FALSE(engine.SetEffectCustomSetting(4, nullptr));
    // Nothing is stored for effect 4 yet, which also shows that the null vector above was not kept
    // as an empty setting.
    EXPECT_FALSE(engine.GetEffectCustomSetting(4, &read));

    EXPECT_TRUE(engine.SetEffectCustomSetting(4, &first));
    EXPECT_TRUE(engine.GetEffectCustomSetting(4, &read));
    EXPECT_EQ(read, first);
    EXPECT_TRUE(engine.SetEffectCustomSetting(4, &second));
    EXPECT_TRUE(engine.GetEffectCustomSetting(4, &read));
    // The stored {7} replaces {1, 2, 3}, and reading it also replaces the three values that read
    // still held.
    EXPECT_EQ(read, second);
    EXPECT_FALSE(engine.GetEffectCustomSetting(5, &read));
    EXPECT_FALSE(engine.GetEffectCustomSetting(4, nullptr));
}

TEST(EffectMethods, TheLearnedProfilesNeedTheirOwnEffect) {
    Host host;
    IBrevasco& engine = host.Engine();
    // The 1.0 is a marker: a refused read that cleared or filled the vector would show in the last
    // check.
    std::vector<std::vector<float>> profile{{1.0f}};
    EXPECT_EQ(engine.GetDeNoiseLevelCurveSize(), 0u);
    EXPECT_FALSE(engine.GetDeNoiseProfile(&profile));
    ASSERT_EQ(engine.SelectDSP(DSP_ID_REVERB), S_OK);
    EXPECT_EQ(engine.GetDeNoiseLevelCurveSize(), 0u);
    uint8_t curve[16] = {};
    EXPECT_FALSE(engine.GetDeNoiseLevelCurve(curve));
    EXPECT_FALSE(engine.GetDeNoiseProfile(&profile));
    EXPECT_EQ(profile, (std::vector<std::vector<float>>{{1.0f}}));
}

// Command 28 runs only the pitch bender: with no effect or another one selected it answers false, and the other
// effect keeps its settings.
TEST(EffectMethods, ThePitchBenderCommandNeedsThePitchBender) {
    Host host;
    IBrevasco& engine = host.Engine();
    IWaveForm* wave = host.Import(RampWav("ramp.wav", 1, 44'100, 44'100));
    ASSERT_NE(wave, nullptr);
    // With a current wave set, the refusals below come from the effect selection. The same bend is
    // accepted at the end, so its values are not the cause either.
    host.Send(BV_CMD_SET_CURRENT_WAVE, static_cast<void*>(wave));
    PitchBenderParam bend{3.0, 0, 22'050, 12.0};
    EXPECT_FALSE(host.Send(BV_CMD_PITCH_BENDER, bend));
    ASSERT_EQ(engine.SelectDSP(DSP_ID_ECHO), S_OK);
    float level = 0.7f;
    ASSERT_EQ(engine.SetParamValue(nullptr, 0, &level), S_OK);
    EXPECT_FALSE(host.Send(BV_CMD_PITCH_BENDER, bend));
    // Cleared first, so that the 0.7 compared below can only have come from the engine.
    level = 0;
    ASSERT_EQ(engine.GetParamValue(nullptr, 0, &level), S_OK);
    EXPECT_EQ(level, 0.7f);
    ASSERT_EQ(engine.SelectDSP(DSP_ID_PITCH_BENDER), S_OK);
    EXPECT_TRUE(host.Send(BV_CMD_PITCH_BENDER, bend));
}

}  // namespace
}  // namespace brevasco::test
