// The system's VST 2.4 plug-ins, loaded and run as a host's wave editor loads and runs them.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ForeignAllocations.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

/// The VST 2.4 modules that the two plug-in packages install.
std::vector<std::string> PackagedModules() {
    std::istringstream listed(RunTool("dpkg -L dpf-plugins-vst zam-plugins"));
    std::vector<std::string> modules;
    for (std::string line; std::getline(listed, line);) {
        if (line.starts_with("/usr/lib/vst/") && line.ends_with(".so"))
            modules.push_back(line);
    }
    return modules;
}

/// What a plug-in wrote on standard error, but for the notices of the two convolution plug-ins that their impulse
/// responses, made at 48,000 Hz, are resampled: the entry of their module makes a plug-in of its own at 44,100 Hz,
/// before it asks the host anything, each time the module is loaded afresh.
std::string WithoutEntryNotices(const std::string& written) {
    std::istringstream lines(written);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("convolution: samplerate mismatch preset:48000 host:44100"))
            kept += line + "\n";
    }
    return kept;
}

// Each plug-in is told of the sample rate and block size while it is suspended, and is resumed and suspended in
// pairs, which plug-ins that check their state report on standard error otherwise. One that asks for the rate while
// it opens hears the waveform's, and has nothing to say of it either.
TEST(SystemPlugins, EveryPackagedPlugInLoadsAndRunsWithoutComplaint) {
    [[maybe_unused]] const ForeignAllocations foreign;
    const std::vector<std::string> modules = PackagedModules();
    ASSERT_GE(modules.size(), 20u) << "dpf-plugins-vst and zam-plugins are installed";
    Host host;
    IWaveForm* wave = host.Import(RampWav("ramp.wav", 2, 48'000, 9'600));
    ASSERT_NE(wave, nullptr);
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const std::wstring path = Wide(module);
        // The module is loaded here, and stays loaded while an instance or a track holds it.
        testing::internal::CaptureStderr();
        const bool selected = host.Engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        const std::string loading = WithoutEntryNotices(testing::internal::GetCapturedStderr());
        testing::internal::CaptureStderr();
        // A unit on half of the waveform, baked; an instrument, which hears nothing, is refused as a track.
        const bool added = wave->AddVSTTrack(path, false, -1) && wave->AddVSTUnit(0, 0, 0, 4'800, {}, {}, kAllChannels);
        // The instance is opened again while the track holds the module.
        const bool reselected = host.Engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str()) &&
                                host.Engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        BakeEffectListParam bake{wave};
        const bool baked = added && host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST, bake);
        const bool released = host.Engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        while (wave->GetTrackCount() > 0)
            wave->RemoveTrack(0, false);
        const std::string running = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(selected);
        EXPECT_TRUE(reselected);
        EXPECT_TRUE(released);
        EXPECT_EQ(baked, added);
        EXPECT_EQ(loading, "");
        EXPECT_EQ(running, "");
    }
}

}  // namespace
}  // namespace brevasco::test
