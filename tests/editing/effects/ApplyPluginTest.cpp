// The open plug-in applied to a selection (command 22 with the plug-in kind).
#include <brevasco/commands/EffectCommands.h>

#include "effects/vst/VstPlugInHost.h"
#include "kernel/plugins/PluginState.h"
#include "platform/Text.h"
#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

const std::wstring kGain = FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so";

// One channel is fewer than the plug-in's pair and three are more, so both ways of fitting a
// waveform to a stereo plug-in are covered. The first two channels are halved and a third passes
// through.
TEST(ApplyPlugin, TheStereoPluginHalvesItsPairAndEveryOtherChannelKeepsItsAudioAndLength) {
    for (const size_t channels : {1u, 3u}) {
        SCOPED_TRACE(channels);
        EffectRun f;
        std::vector<Samples> original;
        for (size_t c = 0; c < channels; ++c)
            original.push_back(Ramp(20'000, c % 2 ? -1.0f : 1.0f));
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        CVstPlugInHost plugin;
        ASSERT_GE(plugin.Open(kGain.c_str()), 0);
        ASSERT_GE(plugin.SetParameter(0, 0.5f), 0);
        // The kernel only borrows this local object through a raw pointer.
        f.kernel().m_plugins->m_pVstHost = &plugin;

        ApplyDSPParam param;
        param.nKind = BV_EFFECT_KIND_PLUGIN;
        param.llFirst = 1'000;
        param.llLast = param.llEnd = 15'999;
        const bool applied = f.host.Send(BV_CMD_APPLY_DSP, param);
        // Cleared before the ASSERT below, which returns on failure. The plug-in is destroyed
        // before `f`, so the kernel would otherwise be left with a dangling pointer.
        f.kernel().m_plugins->m_pVstHost = nullptr;
        ASSERT_TRUE(applied);
        EXPECT_EQ(wave.GetTotalSample(), 20'000);
        const std::vector<Samples> result = f.Channels();
        for (size_t c = 0; c < channels; ++c) {
            const float gain = c < 2 ? 0.5f : 1.0f;
            for (int64_t i = 1'100; i < 15'900; ++i)
                ASSERT_EQ(result[c][i], original[c][i] * gain) << c << " " << i;
            // The frames after the range must be neither processed nor shifted, as they would be
            // if the plug-in had changed the length.
            EXPECT_EQ(Slice(result[c], 16'000, 4'000), Slice(original[c], 16'000, 4'000)) << c;
        }
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
    }
}

}  // namespace
}  // namespace brevasco::test
