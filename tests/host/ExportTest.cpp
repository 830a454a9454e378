// Exporting the current waveform or the mix to a file, checked with an independent tool.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

constexpr int64_t kTwoSeconds = 20'000'000;

/// An engine whose current and play waveform is a 2 s mono 16-bit tone at 48,000 Hz.
struct ExportingHost {
    ExportingHost() : host(false) {
        std::vector<int16_t> samples;
        for (const float sample : Sine(96'000, 1'000.0, 48'000.0))
            samples.push_back(static_cast<int16_t>(std::lround(sample * 32'767.0f)));
        const std::wstring file = TestPathW("tone.wav");
        WriteWav16(file, 1, 48'000, samples);
        wave = host.Import(file);
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    /// BV_CMD_EXPORT_WAVE_AUDIO of the whole tone in `format`.
    bool Export(WaveOutputFormat format, const std::wstring& path) {
        if (!host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format))
            return false;
        output = path;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.startTime = 0;
        setting.endTime = kTwoSeconds;
        setting.leastEndSample = 95'999;
        return host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting);
    }

    Host host;
    IWaveForm* wave = nullptr;
    ExportAudioBlock block;
    std::wstring output;
};

/// The export setting of the first half second into `output`.
ExportSetting HalfASecondTo(const std::wstring& output, ExportAudioBlock& block) {
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &block;
    setting.endTime = 5'000'000;
    return setting;
}

/// An engine whose current and play waveform is `file`, exporting it whole in its own format.
struct FileExport {
    explicit FileExport(const std::wstring& file) : host(false) {
        wave = host.Import(file);
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    /// True when the export started; then `ended` tells whether it completed.
    bool Export(const std::wstring& path, ExportAudioBlock block = {}) {
        WaveOutputFormat format{static_cast<uint32_t>(wave->GetChannelCount()), wave->GetSampleRate(), wave->GetBPS(),
                                kNoSurround};
        if (!host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format))
            return false;
        output = path;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.startTime = 0;
        setting.endTime = wave->GetTotalSample() * 10'000'000 / wave->GetSampleRate();
        if (!host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting))
            return false;
        // Whichever end comes first.
        for (int i = 0; i < 6'000 && host.Count(BV_NOTIFY_EXPORT_COMPLETE) + host.Count(BV_NOTIFY_EXPORT_FAILED) == 0;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ended = host.Count(BV_NOTIFY_EXPORT_COMPLETE) == 1 && host.Count(BV_NOTIFY_EXPORT_FAILED) == 0;
        return true;
    }

    Host host;
    IWaveForm* wave = nullptr;
    std::wstring output;
    bool ended = false;
};

/// ffmpeg's expressions for `channels` tones of different pitch, and the layout of that many channels. The fourth
/// channel of 5.1 and 7.1 is the low-frequency one, which the codecs keep only the bass of.
std::pair<std::string, std::string> Tones(uint32_t channels) {
    std::string expressions;
    for (uint32_t c = 0; c < channels; ++c)
        expressions +=
            (c ? "|" : "") + std::string("0.5*sin(2*PI*") + std::to_string(c == 3 ? 50 : 300 + 100 * c) + "*t)";
    const char* layout = channels == 2 ? "stereo" : channels == 6 ? "5.1" : channels == 8 ? "7.1" : "mono";
    return {expressions, layout};
}

// With the bit rate left to the encoder, a lossy file of many channels gets a rate that grows with them; a stereo
// file keeps its 192 kb/s. Vorbis, which takes such rates only at some sample rates, encodes the others by
// quality. MP3 holds two channels at most: more are refused before the export starts.
TEST(Export, ALossyFileOfManyChannelsGetsABitRateForAllOfThem) {
    struct Case {
        uint32_t channels;
        const char* name;
        const char* bitRate;  // as ffprobe reads the Vorbis header; null: not checked
        uint32_t rate = 48'000;
    };
    const Case cases[] = {{2, "two.ogg", "192000"},
                          {6, "six.ogg", "576000"},
                          {8, "eight.ogg", "768000"},
                          {6, "six.m4a", nullptr},
                          {8, "eight.m4a", nullptr},
                          {2, "two-22050.ogg", nullptr, 22'050},
                          {8, "eight-22050.ogg", nullptr, 22'050},
                          {2, "two-96000.ogg", nullptr, 96'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [expressions, layout] = Tones(c.channels);
        // 24,000 frames at each rate.
        FileExport exporting(MakeEvalWav("tones.wav", expressions, layout, c.rate, 24'000.0 / c.rate));
        ASSERT_NE(exporting.wave, nullptr);
        ASSERT_TRUE(exporting.Export(TestPathW(c.name)));
        ASSERT_TRUE(exporting.ended);
        EXPECT_EQ(Probe(exporting.output, "channels"), std::to_string(c.channels));
        if (c.bitRate) {
            EXPECT_EQ(Probe(exporting.output, "bit_rate"), c.bitRate);
        }
        // Every channel holds its tone: half of full scale, whose mean square is an eighth (the low-frequency
        // channel of Vorbis comes out coarser).
        const std::vector<float> samples = DecodeWithTool(exporting.output);
        ASSERT_GE(samples.size(), c.channels * 20'000u);
        for (uint32_t channel = 0; channel < c.channels; ++channel) {
            double sum = 0;
            for (size_t i = 4'000 * c.channels + channel; i < 20'000 * c.channels; i += c.channels)
                sum += samples[i] * samples[i];
            EXPECT_NEAR(sum / 16'000.0, 0.125, 0.05) << "channel " << channel;
        }
    }
    const auto [expressions, layout] = Tones(6);
    FileExport exporting(MakeEvalWav("tones.wav", expressions, layout, 48'000, 0.5));
    ASSERT_NE(exporting.wave, nullptr);
    EXPECT_FALSE(exporting.Export(TestPathW("six.mp3")));
    EXPECT_FALSE(std::filesystem::exists(TestPath("six.mp3")));
    EXPECT_FALSE(exporting.host.Engine().IsExportRunning());
    EXPECT_EQ(exporting.host.Count(BV_NOTIFY_EXPORT_COMPLETE), 0u);
}

// An export whose block asks for another rate has round(frames x out / in) frames, as sox makes, and its end is
// converted as silence follows it, as sox does: close to sox's high-quality conversion, where the two filters ring
// alike after the sound stops short.
TEST(Export, ARateOfTheExportBlockGivesTheLengthAndTheEndThatSoxGives) {
    constexpr int64_t kFrames = 11'342;
    // Loud to the last frame, so that the end of the conversion is heard; silent at the first.
    const std::wstring file = MakeEvalWav("tone.wav", "0.5*sin(2*PI*1000*t)|0.4*sin(2*PI*1500*t)", "stereo", 44'100,
                                          static_cast<double>(kFrames) / 44'100.0);
    ASSERT_EQ(Probe(file, "duration_ts"), std::to_string(kFrames));
    RunTool("sox '" + Narrow(file) + "' -e floating-point -b 32 '" + TestPath("sox.wav") + "' rate -v 48000");
    const std::vector<float> expected = DecodeWithTool(TestPathW("sox.wav"));
    constexpr int64_t kConverted = (kFrames * 48'000 * 2 + 44'100) / (2 * 44'100);  // 12,345
    ASSERT_EQ(expected.size(), 2u * kConverted);

    FileExport exporting(file);
    ASSERT_NE(exporting.wave, nullptr);
    ExportAudioBlock block;
    block.rateCode = EXPORT_RATE_48000;
    block.bitsCode = EXPORT_BITS_32;
    ASSERT_TRUE(exporting.Export(TestPathW("48k.wav"), block));
    ASSERT_TRUE(exporting.ended);
    EXPECT_EQ(Probe(exporting.output, "sample_rate"), "48000");
    const std::vector<float> samples = DecodeWithTool(exporting.output);
    ASSERT_EQ(samples.size(), expected.size());
    // The last 100 frames apart from the rest.
    const size_t end = samples.size() - 2 * 100;
    float body = 0;
    float last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        float& worst = i < end ? body : last;
        worst = std::max(worst, std::fabs(samples[i] - expected[i]));
    }
    EXPECT_LT(body, 2e-3f);
    EXPECT_LT(last, 2e-2f);
}

// A conversion takes the depths that an export can write, and the export at the waveform's own width then writes
// it; any other depth is refused and changes nothing.
TEST(Export, AConvertedDepthIsOneThatTheWaveformsOwnExportWrites) {
    struct Case {
        int32_t bits;
        bool taken;
    };
    const Case cases[] = {{8, true}, {12, false}, {20, false}, {24, true}, {32, true}, {64, false}};
    const std::wstring file = RampWav("ramp.wav", 2, 44'100, 4'410);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        FileExport exporting(file);
        ASSERT_NE(exporting.wave, nullptr);
        ConvertInfo info{2, 44'100, c.bits, kNoSurround};
        EXPECT_EQ(exporting.host.Send(BV_CMD_CONVERT, info), c.taken);
        uint32_t command = 0;
        EXPECT_EQ(exporting.wave->GetUndoCommandID(&command), c.taken);
        EXPECT_EQ(exporting.wave->GetBPS(), c.taken ? static_cast<uint32_t>(c.bits) : 16u);
        EXPECT_EQ(exporting.wave->GetTotalSample(), 4'410);
        if (!c.taken)
            continue;
        exporting.host.ClearMessages();
        ASSERT_TRUE(exporting.Export(TestPathW("own.wav")));
        ASSERT_TRUE(exporting.ended);
        EXPECT_EQ(Probe(exporting.output, "bits_per_sample"), std::to_string(c.bits));
        EXPECT_EQ(Probe(exporting.output, "duration_ts"), "4410");
    }
}

TEST(Export, AWaveformInItsOwnFormatKeepsEveryFrame) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    ASSERT_TRUE(exporting.Export({1, 48'000, 16, kNoSurround}, TestPathW("same.wav")));
    ASSERT_TRUE(exporting.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_FALSE(exporting.host.Engine().IsExportRunning());
    EXPECT_EQ(Probe(exporting.output, "channels"), "1");
    EXPECT_EQ(Probe(exporting.output, "sample_rate"), "48000");
    const std::vector<float> samples = DecodeWithTool(exporting.output);
    ASSERT_EQ(samples.size(), 96'000u);
    for (int64_t i = 0; i < 96'000; i += 1'000)
        EXPECT_EQ(samples[i], exporting.wave->GetSample(i, 0, false)) << i;
}

TEST(Export, AnotherFormatIsConvertedToTheEnd) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    ASSERT_TRUE(exporting.Export({2, 44'100, 16, kNoSurround}, TestPathW("converted.wav")));
    ASSERT_TRUE(exporting.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_EQ(Probe(exporting.output, "channels"), "2");
    const std::vector<float> samples = DecodeWithTool(exporting.output);
    ASSERT_EQ(samples.size(), 2u * 88'200u);
    // The tone lasts to the last frame: its last 10 ms are not silent.
    float loudest = 0;
    for (size_t i = samples.size() - 882; i < samples.size(); ++i)
        loudest = std::max(loudest, std::fabs(samples[i]));
    EXPECT_GT(loudest, 0.4f);
}

TEST(Export, FourChannelsAreWrittenAsFloatSamplesOfTheTone) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    ASSERT_TRUE(exporting.Export({4, 48'000, 32, kNoSurround}, TestPathW("four.wav")));
    ASSERT_TRUE(exporting.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_EQ(Probe(exporting.output, "channels"), "4");
    const std::vector<float> samples = DecodeWithTool(exporting.output);
    ASSERT_EQ(samples.size(), 4u * 96'000u);
    // Integer samples read as float would be far outside [-1, 1]; the tone peaks near 1.
    float loudest = 0;
    for (const float sample : samples) {
        ASSERT_LE(std::fabs(sample), 1.0f);
        loudest = std::max(loudest, std::fabs(sample));
    }
    EXPECT_GT(loudest, 0.4f);
}

TEST(Export, ASurroundModeUpMixesAMonoWaveform) {
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ExportingHost exporting;
        ASSERT_NE(exporting.wave, nullptr);
        ASSERT_TRUE(exporting.Export({2, 48'000, 16, mode}, TestPathW("wide.wav")));
        ASSERT_TRUE(exporting.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
        const std::vector<float> samples = DecodeWithTool(exporting.output);
        ASSERT_EQ(samples.size(), 2u * 96'000u);
        float left = 0;
        float right = 0;
        for (size_t i = 0; i < samples.size(); i += 2) {
            left = std::max(left, std::fabs(samples[i]));
            right = std::max(right, std::fabs(samples[i + 1]));
        }
        EXPECT_GT(left, 0.1f);
        EXPECT_GT(right, 0.1f);
    }
}

TEST(Export, IntoAMissingFolderItNeverReportsCompletion) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    if (exporting.Export({1, 48'000, 16, kNoSurround}, TestPathW("missing/out.wav"))) {
        ASSERT_TRUE(exporting.host.WaitFor(BV_NOTIFY_EXPORT_FAILED) ||
                    exporting.host.Count(BV_NOTIFY_EXPORT_DISK_FULL) > 0);
    }
    EXPECT_EQ(exporting.host.Count(BV_NOTIFY_EXPORT_COMPLETE), 0u);
    EXPECT_FALSE(exporting.host.Engine().IsExportRunning());
}

TEST(Export, FormatsOutsideTheLimitsAreRefused) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    for (const WaveOutputFormat format :
         {WaveOutputFormat{9, 48'000, 16, kNoSurround}, WaveOutputFormat{0, 48'000, 16, kNoSurround},
          WaveOutputFormat{2, 0, 16, kNoSurround}}) {
        WaveOutputFormat copy = format;
        EXPECT_FALSE(exporting.host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, copy));
    }
    // Nothing was stored, so the export has no format.
    ExportSetting setting;
    const std::wstring path = TestPathW("never.wav");
    setting.outputPath = path.c_str();
    setting.endTime = kTwoSeconds;
    EXPECT_FALSE(exporting.host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
    EXPECT_FALSE(exporting.host.Engine().IsExportRunning());
}

TEST(Export, ReleasingTheEngineDuringAnExportEndsItQuietly) {
    ExportingHost exporting;
    ASSERT_NE(exporting.wave, nullptr);
    ASSERT_TRUE(exporting.Export({2, 44'100, 16, kNoSurround}, TestPathW("cut.wav")));
    exporting.host.Release();
    const size_t heard = exporting.host.Messages().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(exporting.host.Messages().size(), heard);
}

// The mix, exported or repeating, stops with the engine: nothing arrives once it is released.
TEST(Export, ReleasingTheEngineDuringAMixExportOrARepeatingMixEndsItQuietly) {
    for (const bool exporting : {true, false}) {
        SCOPED_TRACE(exporting ? "export" : "repeat");
        Host host(false);
        MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        const std::wstring output = TestPathW("long.wav");
        ExportAudioBlock block;
        if (exporting) {
            ExportSetting setting = HalfASecondTo(output, block);
            setting.endTime = 600 * 10'000'000LL;
            ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
            ASSERT_TRUE(host.Engine().IsExportRunning());
        } else {
            PlayMixInfo repeat;
            repeat.llRangeStart = 0;
            repeat.llRangeEnd = 4'799;
            repeat.llPlayStart = 0;
            ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_EX, repeat));
            ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PLAY_LOOPED, 2));
        }
        host.Release();
        const size_t heard = host.Messages().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(host.Messages().size(), heard);
        EXPECT_EQ(host.Count(BV_NOTIFY_EXPORT_COMPLETE), 0u);
    }
}

// A new export ends the running one, whose end can reach the engine after the new one has begun: the new one still
// counts as running until its own end.
TEST(Export, TheLateEndOfAnEndedExportLeavesTheNextOneRunning) {
    Host host(false);
    MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    // The thread that delivers the ends is held inside the first one until two more exports have started.
    std::promise<void> go;
    const std::shared_future<void> released = go.get_future().share();
    std::atomic<bool> held = false;
    host.onMessage = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_EXPORT_COMPLETE && !held.exchange(true))
            released.wait();
    };
    ExportAudioBlock block;
    const std::wstring first = TestPathW("first.wav");
    ExportSetting brief = HalfASecondTo(first, block);
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, brief));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    const std::wstring second = TestPathW("second.wav");
    const std::wstring third = TestPathW("third.wav");
    for (const std::wstring* output : {&second, &third}) {
        ExportSetting setting = HalfASecondTo(*output, block);
        setting.endTime = 3'600 * 10'000'000LL;
        ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
    }
    go.set_value();
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_FAILED));  // the second, ended by the third
    EXPECT_TRUE(host.Engine().IsExportRunning());
    ASSERT_TRUE(host.Send(BV_CMD_HALT_ENGINE));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_HALTED));
    EXPECT_FALSE(host.Engine().IsExportRunning());
}

TEST(Export, AMixFormatOutsideTheLimitsChangesNothing) {
    Host host(false);
    // Rates from 1,000 to 768,000 Hz, as media has, and the widths of 8, 16, 24 and 32 bits that the mix renders.
    for (const MixOutputFormat format : {
             MixOutputFormat{9, 48'000, 16, kNoSurround, false},
             MixOutputFormat{0, 48'000, 16, kNoSurround, false},
             MixOutputFormat{2, 0, 16, kNoSurround, false},
             MixOutputFormat{2, 1, 16, kNoSurround, false},
             MixOutputFormat{2, 999, 16, kNoSurround, false},
             MixOutputFormat{2, 768'001, 16, kNoSurround, false},
             MixOutputFormat{2, UINT32_MAX, 16, kNoSurround, false},
             MixOutputFormat{2, 48'000, 0, kNoSurround, false},
             MixOutputFormat{2, 48'000, 7, kNoSurround, false},
             MixOutputFormat{2, 48'000, 64, kNoSurround, false},
             MixOutputFormat{2, 48'000, UINT32_MAX, kNoSurround, false},
         }) {
        SCOPED_TRACE(std::to_string(format.nSampleRate) + " Hz, " + std::to_string(format.nBits) + " bits");
        MixOutputFormat copy = format;
        EXPECT_FALSE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, copy));
    }
    MixOutputFormat master;
    host.Engine().QueryInfo(BV_QUERY_MASTER_FORMAT, 0, &master);
    EXPECT_EQ(master, (MixOutputFormat{2, 44'100, 32, kNoSurround, false}));
}

TEST(Export, TheMixIsWrittenInTheMixFormat) {
    Host host(false);
    MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    const std::wstring output = TestPathW("mix.wav");
    ExportAudioBlock block;
    ExportSetting setting = HalfASecondTo(output, block);
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_EQ(Probe(output, "sample_rate"), "48000");
    EXPECT_EQ(DecodeWithTool(output), std::vector<float>(2 * 24'000, 0.0f));
}

TEST(Export, AWidthCodeWithoutAMeaningWritesTheMixFormatsWidthAsNoCodeDoes) {
    for (const uint32_t bits : {16u, 24u}) {
        Host host(false);
        MixOutputFormat format{2, 48'000, bits, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        for (const uint32_t code : {0u, 7u}) {
            SCOPED_TRACE(std::to_string(bits) + "-bit mix, width code " + std::to_string(code));
            const std::wstring output = TestPathW("mix" + std::to_string(code) + ".wav");
            ExportAudioBlock block;
            block.bitsCode = code;
            ExportSetting setting = HalfASecondTo(output, block);
            host.ClearMessages();
            ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
            ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
            EXPECT_EQ(Probe(output, "codec_name"), "pcm_s" + std::to_string(bits) + "le");
        }
    }
}

TEST(Export, ASpatialMixIsRenderedToTheStereoExportFormat) {
    Host host(false);
    MixOutputFormat field{4, 48'000, 16, kNoSurround, true};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, field));
    ExportAudioBlock block;
    // Without an export format there is no stream to encode.
    const std::wstring refused = TestPathW("refused.wav");
    ExportSetting none = HalfASecondTo(refused, block);
    EXPECT_FALSE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, none));
    EXPECT_FALSE(host.Engine().IsExportRunning());

    // At the mix's rate, and converted to another one after the renderer.
    for (const uint32_t rate : {48'000u, 44'100u}) {
        SCOPED_TRACE(rate);
        MixOutputFormat stereo{2, rate, 16, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_EXPORT_FORMAT, stereo));
        const std::wstring output = TestPathW("field" + std::to_string(rate) + ".wav");
        ExportSetting setting = HalfASecondTo(output, block);
        host.ClearMessages();
        ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
        ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
        EXPECT_FALSE(host.Engine().IsExportRunning());
        EXPECT_EQ(Probe(output, "channels"), "2");
        EXPECT_EQ(Probe(output, "sample_rate"), std::to_string(rate));
        EXPECT_EQ(DecodeWithTool(output), std::vector<float>(2 * rate / 2, 0.0f));
    }
}

// An export may run past the end of its audio, as hosts ask for a tail of silence, but not by more than a day:
// an end beyond that is refused at once and writes nothing, where it would otherwise write until the disk is full.
TEST(Export, AnEndFarPastTheAudioIsRefusedAndWritesNothing) {
    constexpr int64_t kDay = int64_t{24} * 3'600 * kTimePerSecond;
    ExportingHost exporting;  // a 2 s tone at 48,000 Hz, also the mix's format below
    ASSERT_NE(exporting.wave, nullptr);
    Host& host = exporting.host;
    MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    WaveOutputFormat wave{1, 48'000, 16, kNoSurround};
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, wave));
    struct Case {
        const char* name;
        int64_t endTime;
        int64_t leastEndSample;
    };
    // The empty mix ends at 0 and the tone at 2 s; at 48,000 Hz a day is 4,147,200,000 frames.
    const Case mixCases[] = {{"end INT64_MAX", INT64_MAX, 0},
                             {"a day and a second", kDay + kTimePerSecond, 0},
                             {"least end INT64_MAX", 5'000'000, INT64_MAX},
                             {"least end a frame past a day", 5'000'000, 4'147'200'001}};
    const Case waveCases[] = {{"end INT64_MAX", INT64_MAX, 0},
                              {"2 s and a day and a second", kTwoSeconds + kDay + kTimePerSecond, 0}};
    for (const bool mix : {true, false}) {
        for (const Case& each : mix ? std::span<const Case>(mixCases) : std::span<const Case>(waveCases)) {
            SCOPED_TRACE(std::string(mix ? "mix, " : "waveform, ") + each.name);
            const std::wstring output = TestPathW("far.wav");
            ExportAudioBlock block;
            ExportSetting setting = HalfASecondTo(output, block);
            setting.endTime = each.endTime;
            setting.leastEndSample = each.leastEndSample;
            EXPECT_FALSE(host.Send(mix ? BV_CMD_EXPORT_MIX_AUDIO : BV_CMD_EXPORT_WAVE_AUDIO, setting));
            EXPECT_FALSE(host.Engine().IsExportRunning());
            EXPECT_FALSE(std::filesystem::exists(Narrow(output)));
        }
    }
    // Up to a day of silence past the end is still written: here it starts, and is halted.
    const std::wstring output = TestPathW("tail.wav");
    ExportAudioBlock block;
    ExportSetting setting = HalfASecondTo(output, block);
    setting.endTime = kDay;
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
    ASSERT_TRUE(host.Send(BV_CMD_HALT_ENGINE));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_HALTED));
}

}  // namespace
}  // namespace brevasco::test
