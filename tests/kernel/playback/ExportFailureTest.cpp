// An export whose stream fails on the way must not report completion.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <cmath>

#include "components/dsp/IZVAudFxMgr.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/FailingConverters.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Runs exports that cannot succeed and checks what they leave behind. In the first test the
// command is accepted and the failure arrives later as a message, so the test waits for it before
// looking at the output folder. In the second the command itself answers false, and there must be
// no message at all. Both set the play waveform and the output format before they export, and put
// their replacement effects in place before the host is made.
TEST(ExportFailure, ASilencedStreamEndsTheExportWithAnErrorCode) {
    const ComponentOverride<IZVAudFxMgr> effects([] { return std::make_unique<FailingConverters>(0); });
    Host host(false);
    std::vector<int16_t> samples;
    // Scaling by 32,767 keeps a sample of 1.0 within int16_t, which 32,768 would overflow.
    for (const float sample : Sine(9'600, 1'000.0, 48'000.0))
        samples.push_back(static_cast<int16_t>(std::lround(sample * 32'767.0f)));
    const std::wstring file = TestPathW("tone.wav");
    WriteWav16(file, 1, 48'000, samples);
    IWaveForm* wave = host.Import(file);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    WaveOutputFormat format{1, 48'000, 16, kNoSurround};
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format));
    host.ClearMessages();

    // The silence that the failed stream gave never takes the place of the file that was there.
    const std::wstring output = TestPathW("silenced.wav");
    WriteBytes(output, "the only take");
    // Taken once the old file is in place, so the comparison at the end also catches a partial or
    // temporary file left beside it.
    const std::vector<std::string> before = FilesIn(TestPathW());
    ExportAudioBlock block;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &block;
    setting.startTime = 0;
    // Times are in 100 ns units: 9,600 frames at 48,000 Hz last 0.2 s, or 2,000,000. The end
    // sample is the index of the last frame, hence 9,599.
    setting.endTime = 2'000'000;
    setting.leastEndSample = 9'599;
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_FAILED));
    EXPECT_EQ(host.Count(BV_NOTIFY_EXPORT_COMPLETE), 0u);
    EXPECT_FALSE(host.Engine().IsExportRunning());
    EXPECT_TRUE(ReadBytes(output) == "the only take");
    EXPECT_EQ(FilesIn(TestPathW()), before);
}

// The export would up-mix through the surround effect, or convert through the converter, and neither can be made.
TEST(ExportFailure, AnExportRefusedForWantOfItsStagesLeavesThePlayWaveformAlone) {
    struct Case {
        const char* name;
        uint32_t missing;
        WaveOutputFormat format;
    };
    // The sources are mono at 48,000 Hz. The first case keeps the rate and leaves surround on; the
    // second turns surround off and changes the rate, so each leans on a different stage.
    const Case cases[] = {{"surround", DSP_ID_QXSURROUND, {2, 48'000, 16, 0}},
                          {"converter", DSP_ID_CONVERTER, {2, 44'100, 16, kNoSurround}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedManager manager;
        manager.For(c.missing) = nullptr;
        Host host(false);
        IWaveForm* exported = host.Import(RampWav("mono.wav", 1, 48'000, 4'800));
        IWaveForm* playing = host.Import(RampWav("other.wav", 1, 48'000, 4'800));
        ASSERT_NE(exported, nullptr);
        ASSERT_NE(playing, nullptr);
        ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(playing)));
        IWaveForm* current = nullptr;
        // Steps through the tracks until the exported waveform is the selected one, without
        // relying on the order of the imports. Export and playback then concern different
        // waveforms, so a refused export that had replaced the play waveform would show.
        for (int32_t index = 0; index < 2 && current != exported; ++index)
            ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_SELECT_WAVE_TRACK, index, &current));
        ASSERT_EQ(current, exported);
        WaveOutputFormat format = c.format;
        ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format));
        host.ClearMessages();

        const std::wstring output = TestPathW("refused.wav");
        ExportAudioBlock block;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.endTime = 1'000'000;
        setting.leastEndSample = 4'799;
        EXPECT_FALSE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
        IWaveForm* after = nullptr;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &after));
        EXPECT_EQ(after, playing);
        EXPECT_FALSE(host.Engine().IsExportRunning());
        // An export that never began reports neither completion nor failure.
        EXPECT_TRUE(host.Messages().empty());
    }
}

}  // namespace
}  // namespace brevasco::test
