// A block of a waveform through the open plug-in, as the effect preview and the effect run take it.
#include <gtest/gtest.h>

#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Text.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Sends blocks of a stereo ramp through a real gain plug-in and compares them with the ramp at
// half level. The fixture opens the plug-in and hands the kernel a pointer to it; SetUp then sizes
// and makes the planes, which has to come before Run can succeed. Run asks for one block and
// passes on the kernel's result. The tests also cover channel selection, calls that lack a plug-in
// or planes, and the state after a stop.
const std::wstring kGain = FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so";

/// A stereo ramp of 1,000 frames and the gain plug-in at 0.5 as the open plug-in.
struct PluginFixture {
    PluginFixture() {
        wave = dynamic_cast<CWaveForm*>(host.Import(RampWav("ramp.wav", 2, 8'000, 1'000)));
        // The parameter is set only if the plug-in opened; a failure of either leaves `opened`
        // false, which the tests assert on first.
        opened = plugin.Open(kGain.c_str()) >= 0 && plugin.SetParameter(0, 0.5f) >= 0;
        kernel().m_plugins->m_pVstHost = &plugin;
    }
    // The plug-in is a member of this fixture, so the kernel's pointer is cleared before the
    // members are destroyed.
    ~PluginFixture() { kernel().m_plugins->m_pVstHost = nullptr; }

    CBrevasco& kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    /// Sizes for the plug-in and makes its planes.
    bool SetUp() {
        // The sizes are written into the kernel's own record because InitProcessBuffers reads them
        // from there; the sizing therefore has to come first.
        DSPBufferSizes& sizes = kernel().m_render->m_MixSetup.wave;
        return SUCCEEDED(kernel().GetDSPBufferSize(sizes, 1, true)) && SUCCEEDED(kernel().InitProcessBuffers());
    }

    /// `frames` frames from `start` into two planes that start as -1.
    HRESULT Run(int64_t start, size_t frames, std::vector<float> (&out)[2], int32_t& produced) {
        // The -1 tells a frame that the call left alone from one that it filled with silence.
        for (std::vector<float>& plane : out)
            plane.assign(frames, -1.0f);
        float* planes[] = {out[0].data(), out[1].data()};
        return kernel().ProcessVstPluginChunk(start, static_cast<int32_t>(frames * 8), planes, produced, wave);
    }

    CVstPlugInHost plugin;
    Host host;
    CWaveForm* wave = nullptr;
    bool opened = false;
};

// Both factors are powers of two, so scaling adds no rounding and the tests can compare exactly.
float Half(int64_t frame, uint32_t channel) {
    return RampValue(frame, channel) / 32768.0f * 0.5f;
}

TEST(PluginChunk, TheSizingGivesThePluginsChannelsAndResumesIt) {
    PluginFixture f;
    ASSERT_NE(f.wave, nullptr);
    ASSERT_TRUE(f.opened);
    ASSERT_TRUE(f.SetUp());
    const DSPBufferSizes& sizes = f.kernel().m_render->m_MixSetup.wave;
    // 28,000 bytes are 7,000 floats for each plane, which is why a block of 7,001 frames is
    // refused further down.
    EXPECT_EQ(sizes.nInputBytes, 28'000);
    EXPECT_EQ(sizes.nOutputBytes, 28'000);
    EXPECT_EQ(sizes.nInputChannels, 2);
    EXPECT_EQ(sizes.nOutputChannels, 2);

    std::vector<float> out[2];
    int32_t produced = 0;
    ASSERT_EQ(f.Run(10, 5, out, produced), S_OK);
    EXPECT_EQ(produced, 40);
    for (int64_t i = 0; i < 5; ++i) {
        EXPECT_EQ(out[0][i], Half(10 + i, 0)) << i;
        EXPECT_EQ(out[1][i], Half(10 + i, 1)) << i;
    }
    // Frames past the end are silence.
    ASSERT_EQ(f.Run(998, 4, out, produced), S_OK);
    // Of frames 998 to 1,001 only the first two exist, yet the full 4 * 8 bytes are reported.
    EXPECT_EQ(produced, 32);
    EXPECT_EQ(out[0][1], Half(999, 0));
    EXPECT_EQ(out[0][2], 0.0f);
    EXPECT_EQ(out[1][3], 0.0f);
}

TEST(PluginChunk, OneSelectedChannelIsTheOnlyOneRead) {
    struct Case {
        uint32_t selection;
        uint32_t heard;
    };
    // The selection is a bit mask: 1 picks channel 0 and 2 picks channel 1. A new fixture for each
    // case keeps one selection from reaching the next.
    for (const Case& test : {Case{1, 0}, Case{2, 1}}) {
        SCOPED_TRACE(test.selection);
        PluginFixture f;
        ASSERT_NE(f.wave, nullptr);
        ASSERT_TRUE(f.opened);
        ASSERT_TRUE(f.SetUp());
        ChannelSelectionInfo selection{test.selection};
        f.host.Send(BV_CMD_SET_CHANNEL_SELECTION, selection);
        std::vector<float> out[2];
        int32_t produced = 0;
        ASSERT_EQ(f.Run(100, 3, out, produced), S_OK);
        for (int64_t i = 0; i < 3; ++i) {
            EXPECT_EQ(out[test.heard][i], Half(100 + i, test.heard)) << i;
            EXPECT_EQ(out[1 - test.heard][i], 0.0f) << i;
        }
    }
}

TEST(PluginChunk, WithoutAPluginOrItsPlanesNothingIsProcessed) {
    PluginFixture f;
    ASSERT_NE(f.wave, nullptr);
    ASSERT_TRUE(f.opened);
    std::vector<float> out[2];
    int32_t produced = 0;
    // This has to run before SetUp, while the planes are still missing.
    EXPECT_EQ(f.Run(0, 5, out, produced), E_UNEXPECTED);  // no planes yet
    ASSERT_TRUE(f.SetUp());
    EXPECT_EQ(f.Run(0, 7'001, out, produced), E_INVALIDARG);  // more than the planes hold
    EXPECT_EQ(f.kernel().ProcessVstPluginChunk(0, 8, {}, produced, f.wave), E_UNEXPECTED);
    // The planes still hold the fill of the 7,001-frame call, so neither refused call wrote to
    // them.
    EXPECT_EQ(out[0], std::vector<float>(7'001, -1.0f));

    f.kernel().m_plugins->m_pVstHost = nullptr;
    // The planes exist by now, so the missing plug-in alone causes this error.
    EXPECT_EQ(f.Run(0, 5, out, produced), E_UNEXPECTED);
    DSPBufferSizes sizes;
    EXPECT_EQ(f.kernel().GetDSPBufferSize(sizes, 1, true), E_UNEXPECTED);
}

TEST(PluginChunk, StoppingAPluginPreviewSuspendsThePlugin) {
    PluginFixture f;
    ASSERT_NE(f.wave, nullptr);
    ASSERT_TRUE(f.opened);
    ASSERT_TRUE(f.SetUp());
    std::vector<float> out[2];
    int32_t produced = 0;
    ASSERT_EQ(f.Run(0, 5, out, produced), S_OK);
    // No preview is running, so the flag is set by hand to make the stop command treat this as
    // one. The block before it succeeded, so the failure after it comes from the stop.
    f.kernel().m_play->m_bPreviewPlugin = true;
    ASSERT_TRUE(f.host.Send(BV_CMD_STOP_PLAYBACK));
    EXPECT_LT(f.Run(0, 5, out, produced), 0);
}

}  // namespace
}  // namespace brevasco::test
