// The plain values that the host sets on the engine.
#include <gtest/gtest.h>

#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// The selector picks the fade-in when it is set and the fade-out otherwise; without a current waveform nothing
// happens.
TEST(HostSettings, AFileRegionGoesToTheCurrentWaveformsFadeInOrFadeOut) {
    Host host(false);
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const FileRegion fadeIn{0, 0, 99, 100ll << 32, 2};
    const FileRegion fadeOut{0, 900, 999, 100, 0};
    kernel.SetFileRegion(fadeIn, true);

    kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({Ramp(1'000)}, 8'000));
    CWaveForm* wave = kernel.m_waves->m_OpenWaveForms.back().get();
    kernel.m_waves->m_pCurWaveForm = wave;
    EXPECT_EQ(wave->GetFileRegions()[FILE_REGION_FADE_IN], FileRegion{});
    kernel.SetFileRegion(fadeIn, true);
    kernel.SetFileRegion(fadeOut, false);
    EXPECT_EQ(wave->GetFileRegions()[FILE_REGION_FADE_IN], fadeIn);
    EXPECT_EQ(wave->GetFileRegions()[FILE_REGION_FADE_OUT], fadeOut);
}

}  // namespace
}  // namespace brevasco::test
