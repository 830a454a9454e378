// The surround panner reached through the engine's selected plug-in, and the levels of a source in the room.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <thread>

#include "components/panner/IZVSurroundSoundPanner.h"
#include "model/spatial/SpatialAudioWrapper.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

struct SurroundPanning : testing::Test {
    SurroundPanning() { wave = host.Import(RampWav("ramp.wav", 2, 8'000, 1'000)); }

    IBrevasco& engine() { return host.Engine(); }
    /// Selects and opens `path` as the waveform's plug-in.
    void Open(const std::wstring& path) {
        ASSERT_TRUE(engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str()));
        ASSERT_GE(engine().OpenPlugin(path.c_str()), 0);
    }
    float Parameter(uint32_t index) {
        VstParamInfo info;
        info.nIndex = index;
        EXPECT_EQ(engine().GetPluginParameter(&info), S_OK);
        return info.fValue;
    }

    const std::wstring panner = ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll");
    const std::wstring gain = FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so";
    Host host;
    IWaveForm* wave = nullptr;
};

TEST_F(SurroundPanning, OnlyTheSelectedSurroundPannerTakesValues) {
    ASSERT_NE(wave, nullptr);
    // No plug-in selected yet.
    EXPECT_FALSE(engine().SetSurroundPannerValue(kPannerSpread, 0, 0.25f));
    EXPECT_FALSE(engine().SetSurroundPannerPosition(0.75f, 0.25f, 0.5f, 0, 0, 0, 0, 0));

    Open(gain);
    EXPECT_FALSE(engine().SetSurroundPannerValue(kPannerSpread, 0, 0.25f)) << "an ordinary plug-in";
    EXPECT_FALSE(engine().SetSurroundPannerPosition(0.75f, 0.25f, 0.5f, 0, 0, 0, 0, 0));
    ASSERT_TRUE(engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, gain.c_str()));

    Open(panner);
    EXPECT_TRUE(engine().SetSurroundPannerValue(kPannerSpread, 0, 0.25f));
    EXPECT_EQ(Parameter(kPannerSpread), 0.25f);
    EXPECT_TRUE(engine().SetSurroundPannerPosition(0.75f, 0.125f, 0.5f, 1, 2, 3, -4, 5));
    EXPECT_EQ(Parameter(kPannerStartDirection), 0.75f);
    EXPECT_EQ(Parameter(kPannerEndDirection), 0.125f);
    EXPECT_EQ(Parameter(kPannerSpread), 0.5f);
    // The panner's own refusal comes back, and changes nothing.
    EXPECT_FALSE(engine().SetSurroundPannerValue(kPannerSpread, 0, 2.0f));
    EXPECT_FALSE(engine().SetSurroundPannerPosition(1.5f, 0.25f, 0.25f, 0, 0, 0, 0, 0));
    EXPECT_EQ(Parameter(kPannerStartDirection), 0.75f);
    EXPECT_EQ(Parameter(kPannerSpread), 0.5f);
    EXPECT_TRUE(engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, panner.c_str()));
}

TEST_F(SurroundPanning, TheSpatialMatrixComesFromOneRendererForEveryThread) {
    // Two first callers at once, each through its own engine.
    Host other;
    std::vector<std::vector<float>> first, second;
    bool firstDone = false, secondDone = false;
    const X3DAudioRenderer* firstRenderer = nullptr;
    const X3DAudioRenderer* secondRenderer = nullptr;
    std::thread a([&] {
        firstDone = engine().CalculateSpatialMatrix(1, 2, 5.0f, 0.0f, &first);
        firstRenderer = &GetX3DAudioRenderer();
    });
    std::thread b([&] {
        secondDone = other.Engine().CalculateSpatialMatrix(1, 2, 5.0f, 0.0f, &second);
        secondRenderer = &GetX3DAudioRenderer();
    });
    a.join();
    b.join();
    ASSERT_TRUE(firstDone);
    ASSERT_TRUE(secondDone);
    EXPECT_EQ(firstRenderer, secondRenderer);
    EXPECT_EQ(first, second);
    // A source to the right, just in front: the levels worked out for the renderer by hand.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(first[0].size(), 1u);
    EXPECT_NEAR(first[0][0], 0.006f, 5e-4f);
    EXPECT_NEAR(first[1][0], 0.618f, 5e-4f);

    // Refusals leave the caller's matrix alone.
    EXPECT_FALSE(engine().CalculateSpatialMatrix(1, 2, 0.0f, 1.0f, nullptr));
    EXPECT_FALSE(engine().CalculateSpatialMatrix(0, 2, 0.0f, 1.0f, &first));
    EXPECT_FALSE(engine().CalculateSpatialMatrix(1, 4, 0.0f, 1.0f, &first));
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace brevasco::test
