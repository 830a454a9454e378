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

/// What a plug-in wrote on standard error, but for the notice of the two convolution plug-ins that their impulse
/// responses, made at 48,000 Hz, are resampled for the rate they start at, which no host state changes.
std::string Complaints(const std::string& written) {
    std::istringstream lines(written);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("convolution: samplerate mismatch preset:48000"))
            kept += line + "\n";
    }
    return kept;
}

// Each plug-in is told of the sample rate and block size while it is suspended, and is resumed and suspended in
// pairs, which plug-ins that check their state report on standard error otherwise.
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
        testing::internal::CaptureStderr();
        const bool selected = host.Engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        // A unit on half of the waveform, baked; an instrument, which hears nothing, is refused as a track.
        const bool added = wave->AddVSTTrack(path, false, -1) && wave->AddVSTUnit(0, 0, 0, 4'800, {}, {}, kAllChannels);
        BakeEffectListParam bake{wave};
        const bool baked = added && host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST, bake);
        const bool released = host.Engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, path.c_str());
        while (wave->GetTrackCount() > 0)
            wave->RemoveTrack(0, false);
        const std::string complaints = Complaints(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(selected);
        EXPECT_TRUE(released);
        EXPECT_EQ(baked, added);
        EXPECT_EQ(complaints, "");
    }
}

}  // namespace
}  // namespace brevasco::test
