// Exports that need a stage after the tracks or the waveform: the mix at a surround output count, which is turned
// into the mix format, and spatial sources, which the renderer makes a stereo pair of.
#include <gtest/gtest.h>

#include <cmath>

#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;

/// One track whose clip holds `channels`, by default 0.5 on the left and 0.25 on the right for a second.
struct MixExport {
    explicit MixExport(const std::vector<Samples>& channels = {Constant(kRate, 0.5f), Constant(kRate, 0.25f)},
                       uint32_t rate = kRate)
        : host(false) {
        CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
        auto track = std::make_shared<CWaveTrack>(0);
        auto* clip = new CWaveFormObj(MakeSource(channels, rate).Detach(), 0, false, true, false);
        EXPECT_TRUE(track->AddTrackObj(clip, 0));
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(0, track);
        kernel.m_tracks->m_TrackOrder.push_back(track);
    }

    /// Exports the first half second in `format` with `count` output channels; the file's samples, interleaved.
    std::vector<float> Export(MixOutputFormat format, int32_t count) {
        EXPECT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        host.Engine().SetOutputChannels(count, kNoSurround);
        output = TestPathW("mix" + std::to_string(format.nChannels) + "_" + std::to_string(count) + ".wav");
        ExportAudioBlock block;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.endTime = 5'000'000;
        host.ClearMessages();
        EXPECT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
        EXPECT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
        return DecodeWithTool(output);
    }

    Host host;
    std::wstring output;
};

// One channel is the mean of left and right; four keep them and add silence; the up-mix of mode 0 adds the centre
// (L + R) / 2, the low-frequency channel from it, and the surrounds +-(L - R) / 2.
TEST(MixExport, TracksMixedAtASurroundOutputCountAreWrittenInTheMixFormat) {
    constexpr size_t kLowFrequency = 3;
    struct Case {
        const char* name;
        MixOutputFormat format;
        int32_t count;
        std::vector<float> expected;  // per channel of the file
    };
    const Case cases[] = {
        {"one channel, converted", {2, kRate, 16, kNoSurround, false}, 1, {0.375f, 0.375f}},
        {"more channels than the mix, converted", {2, kRate, 16, kNoSurround, false}, 4, {0.5f, 0.25f}},
        {"up-mixed in the mix's surround mode",
         {6, kRate, 16, 0, false},
         2,
         {0.5f, 0.25f, 0.375f, 0.375f, 0.125f, -0.125f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixExport f;
        const std::vector<float> samples = f.Export(c.format, c.count);
        const size_t channels = c.format.nChannels;
        EXPECT_EQ(Probe(f.output, "channels"), std::to_string(channels));
        ASSERT_EQ(samples.size(), channels * 22'050u);
        for (size_t ch = 0; ch < channels; ++ch) {
            // The low-frequency channel settles over its first few milliseconds.
            const size_t first = channels == 6 && ch == kLowFrequency ? 1'000 : 0;
            for (size_t i = first; i < 22'050; ++i)
                ASSERT_NEAR(samples[i * channels + ch], c.expected[ch], 1.0f / 32768) << ch << " " << i;
        }
    }
}

// The renderer gives a stereo pair at the mix's rate; the export takes it to its own.
TEST(MixExport, ASpatialMixIsConvertedToTheExportRateAfterTheRenderer) {
    const Samples tone = Sine(48'000, 480.0, 48'000.0);
    MixExport f({tone, Constant(48'000, 0.0f), Constant(48'000, 0.0f), Constant(48'000, 0.0f)}, 48'000);
    MixOutputFormat stereo{2, 44'100, 16, kNoSurround, false};
    ASSERT_TRUE(f.host.Send(BV_CMD_SET_EXPORT_FORMAT, stereo));
    const std::vector<float> samples = f.Export({4, 48'000, 16, kNoSurround, true}, -1);
    EXPECT_EQ(Probe(f.output, "sample_rate"), "44100");
    ASSERT_EQ(samples.size(), 2u * 22'050u);
    // The omnidirectional tone, alike on both sides, keeps its pitch: 480 Hz gives 240 rising zero crossings in the
    // half second.
    float loudest = 0;
    size_t rising = 0;
    for (size_t i = 0; i < 22'050; ++i) {
        EXPECT_NEAR(samples[2 * i], samples[2 * i + 1], 1e-3f) << i;
        loudest = std::max(loudest, std::fabs(samples[2 * i]));
        if (i > 0 && samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0)
            ++rising;
    }
    EXPECT_GT(loudest, 0.05f);
    EXPECT_NEAR(static_cast<double>(rising), 240.0, 2.0);
}

// The renderer's pair of an omnidirectional 441 Hz tone: alike on both sides, at the output's rate, with its pitch.
TEST(MixExport, ASpatialWaveformIsExportedThroughTheRenderer) {
    Host host(false);
    const std::wstring source = MakeEvalWav("field.wav", "0.5*sin(2*PI*441*t)|0|0|0", "quad", 44'100, 0.5);
    IWaveForm* field = host.Import(Encode(source, "field.flac", "-metadata AMBISONIC=1"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->GetMediaSpatialAudioFlag());
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(field)));
    // The renderer gives two or four channels, and four only at the waveform's rate.
    for (WaveOutputFormat refused : {WaveOutputFormat{6, 44'100, 16, kNoSurround}, {4, 48'000, 16, kNoSurround}}) {
        ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, refused));
        ExportSetting setting;
        EXPECT_FALSE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
    }
    for (const uint32_t rate : {44'100u, 48'000u}) {
        SCOPED_TRACE(rate);
        WaveOutputFormat format{2, rate, 16, kNoSurround};
        ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format));
        const std::wstring output = TestPathW("field" + std::to_string(rate) + ".wav");
        ExportAudioBlock block;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.endTime = 5'000'000;
        setting.leastEndSample = 22'049;
        host.ClearMessages();
        ASSERT_TRUE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
        ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
        EXPECT_EQ(Probe(output, "sample_rate"), std::to_string(rate));
        const std::vector<float> samples = DecodeWithTool(output);
        ASSERT_EQ(samples.size(), 2u * rate / 2);
        float loudest = 0;
        size_t rising = 0;
        for (size_t i = 0; i < samples.size() / 2; ++i) {
            ASSERT_NEAR(samples[2 * i], samples[2 * i + 1], 1e-3f) << i;
            loudest = std::max(loudest, std::fabs(samples[2 * i]));
            if (i > 0 && samples[2 * (i - 1)] < 0 && samples[2 * i] >= 0)
                ++rising;
        }
        EXPECT_GT(loudest, 0.05f);
        EXPECT_NEAR(static_cast<double>(rising), 220.0, 2.0);
    }
}

}  // namespace
}  // namespace brevasco::test
