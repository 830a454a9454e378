// The plain values that the host sets on the engine.
#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/IMediaEngine.h"
#include "editing/mix/ArrangementState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/media/QuarnelWrapper.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"
#include "platform/ComponentTable.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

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

// The project's video waveform, or null without one; a null out pointer is the host's mistake and is refused.
TEST(HostSettings, TheVideoTrackIsHandedOutOrNull) {
    Host host(false);
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    EXPECT_EQ(kernel.GetVideoTrack(nullptr), E_UNEXPECTED);
    const WaveFormRef stale = MakeSource({Ramp(10)}, 8'000);
    IWaveForm* video = stale.get();
    ASSERT_EQ(kernel.GetVideoTrack(&video), S_OK);
    EXPECT_EQ(video, nullptr);
    kernel.m_arrangement->m_pVideoTrack = MakeSource({Ramp(10)}, 8'000);
    ASSERT_EQ(kernel.GetVideoTrack(&video), S_OK);
    EXPECT_EQ(video, kernel.m_arrangement->m_pVideoTrack.get());
}

// The video range of the mix holds for the first pass and for every repeat; a start not given plays the video from
// its beginning.
TEST(HostSettings, TheMixVideoRangeHoldsWhenPlaybackRepeats) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    IMediaEngine* engine = nullptr;
    const ComponentOverride<IMediaEngine> spy([&] {
        std::unique_ptr<IMediaEngine> made = MakeBuiltInComponent<IMediaEngine>();
        engine = made.get();
        return made;
    });
    Host host(false);
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    CQuarnelWrapper* quarnel = kernel.Quarnel();
    ASSERT_NE(quarnel, nullptr);
    ASSERT_NE(engine, nullptr);
    WriteBytes(TestPathW("clip.mp4"), "a video");
    kernel.SetPlaybackFile(TestPathW("clip.mp4").c_str());
    quarnel->SetWaveFormat(2, 48'000, 16, false);
    {
        const AutoLock guard(kernel.m_play->m_csPlayback);
        kernel.m_play->m_llStartBound = kernel.m_play->m_llPlayRangeStart = 0;
        kernel.m_play->m_llLimitBound = kernel.m_play->m_llPlayRangeEnd = 96'000;
        kernel.m_play->m_bPlayRepeat = true;
    }
    struct Case {
        int64_t start;
        int64_t titleStart;
    };
    for (const Case& c : {Case{3'000'000, 3'000'000}, Case{BV_TIME_NOT_GIVEN, 0}}) {
        SCOPED_TRACE(c.start);
        kernel.SetMixVideoRange(c.start, 8'000'000, 5'000'000);
        ASSERT_EQ(kernel.OnEndOfStream(true), S_OK);
        ASSERT_TRUE(engine->GetTitle(kVideoTitle));
        EXPECT_EQ(engine->GetTitle(kVideoTitle)->file, TestPathW("clip.mp4"));
        EXPECT_EQ(engine->GetTitle(kVideoTitle)->start, c.titleStart);
        EXPECT_EQ(engine->GetTitle(kVideoTitle)->stop, c.titleStart + 5'000'000);
    }
    quarnel->Stop();
}

}  // namespace
}  // namespace brevasco::test
