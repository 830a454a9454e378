/*
 * Exports generated audio to real files through CQuarnelWrapper and examines the result with
 * outside tools. The fixture builds a setting, starts the export on a test kernel and waits until
 * the message callback has stored a result code. The files are then probed and decoded, and the
 * samples are compared with those that the kernel generates. Further tests cover failures, halts
 * at awkward moments, refused settings, video export and the wave format worked out from the
 * codes.
 */
#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/MediaMessage.h"
#include "kernel/media/QuarnelWrapper.h"
#include "platform/ComponentTable.h"
#include "platform/File.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/components/media/TestKernel.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace brevasco {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Shared between the callback that adds codes and the test that waits for them.
struct Results {
    std::mutex lock;
    std::vector<uint32_t> codes;  // guarded by lock
};

// The context is the fixture's Results, handed over in SetUp. It must stay alive for as long as
// the wrapper can still send messages.
HRESULT MessageCallback(uint32_t code, void* context) {
    auto& results = *static_cast<Results*>(context);
    const std::lock_guard guard(results.lock);
    results.codes.push_back(code);
    return S_OK;
}

/// Exports a test kernel through the wrapper, as the export commands do.
class Export : public testing::Test {
protected:
    // The null override of the audio output is in place before SetUp creates the wrapper.
    Export() : m_noDevice(nullptr) {}

    void SetUp() override {
        wrapper = CQuarnelWrapper::Create();
        ASSERT_NE(wrapper, nullptr);
        wrapper->SetMessageCallback(MessageCallback, &results);
    }

    /// Starts the export of `frames` frames (one more is offered) and gives whether it started.
    bool Start(const ExportSetting& setting, int64_t frames = 4'800, uint32_t bits = 16, uint32_t channels = 2,
               bool sine = false) {
        // The engine keeps its source for its life.
        kernels.push_back(std::make_unique<TestKernel>(frames + 1, channels, 48'000, bits));
        // The kernels are held by pointer, so this address stays valid when a later Start makes
        // the vector grow.
        kernel = kernels.back().get();
        kernel->sine = sine;
        wrapper->SetWaveFormat(channels, 48'000, bits, false);
        // The source's length is given as `frames`, one fewer than the kernel holds. An export
        // that ran past its end would therefore pick up a real extra frame, and the exact
        // comparisons would notice it.
        wrapper->InitSource(kernel, SampleToTime(frames, 48'000), nullptr);
        return wrapper->PrepareCodecPreview(setting);
    }

    /// The codes that the message callback got, once the export has ended.
    std::vector<uint32_t> Finish() {
        // Gives up after a minute and returns an empty list, so a lost message shows as a failed
        // comparison and not as a hanging test.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            {
                // The lock is held just for the look at the list. Keeping it through the sleep
                // would hold up the callback that is to deliver the code.
                const std::lock_guard guard(results.lock);
                if (!results.codes.empty() || std::chrono::steady_clock::now() > limit)
                    return results.codes;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // The setting points into the fixture's `block` and `output`, which the next call overwrites.
    // Use one setting at a time, and read `output` as the path of the latest call. The codes left
    // at 0 ask for no conversion, so the file follows the stream.
    ExportSetting Setting(const std::string& name, uint32_t bitsCode = 0, uint32_t rateCode = 0,
                          uint32_t channels = 0) {
        block.channels = channels;
        block.bitsCode = bitsCode;
        block.rateCode = rateCode;
        output = TestPathW(name);
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        return setting;
    }

    // Gives interleaved samples for frames `first` up to but not including `first + count`: 4,800
    // stereo frames make 9,600 values. It asks the current kernel, so Start has to come first.
    std::vector<float> Expected(int64_t first, int64_t count, uint32_t channels = 2) const {
        std::vector<float> samples;
        for (int64_t i = first; i < first + count; ++i)
            for (uint32_t c = 0; c < channels; ++c)
                samples.push_back(static_cast<float>(kernel->Value(i, c)));
        return samples;
    }

    // Declared ahead of the wrapper, so it is also destroyed after it.
    ComponentOverride<IAudioOutput> m_noDevice;
    std::unique_ptr<CQuarnelWrapper> wrapper;
    std::vector<std::unique_ptr<TestKernel>> kernels;
    TestKernel* kernel = nullptr;
    Results results;
    ExportAudioBlock block;
    std::wstring output;
};

TEST_F(Export, LosslessFilesHoldTheStreamsSamplesExactly) {
    struct Case {
        const char* name;
        uint32_t streamBits;
        uint32_t bitsCode;
        const char* codec;
    };
    // Code 0 keeps the stream's depth. The 32-bit code gives float samples, the 20-bit code is
    // stored in 24 bits, and the last name shows that the case of the extension does not matter.
    for (const Case& c :
         {Case{"a.wav", 16, 0, "pcm_s16le"}, Case{"b.wav", 24, 0, "pcm_s24le"}, Case{"c.flac", 16, 0, "flac"},
          Case{"d.flac", 24, 0, "flac"}, Case{"e.wav", 24, EXPORT_BITS_32, "pcm_f32le"},
          Case{"f.WAV", 16, EXPORT_BITS_20, "pcm_s24le"}}) {
        SCOPED_TRACE(c.name);
        // Finish returns as soon as the list holds a code, so one left from the previous round
        // would end the wait before this export is done.
        results.codes.clear();
        ASSERT_TRUE(Start(Setting(c.name, c.bitsCode), 4'800, c.streamBits));
        EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
        EXPECT_EQ(wrapper->GetEngineProgress(), 1.0f);
        EXPECT_EQ(Probe(output, "codec_name"), c.codec);
        // Exact equality is possible because a float's significand has 24 bits, enough for each
        // sample of these depths.
        EXPECT_EQ(DecodeWithTool(output), Expected(0, 4'800));
    }
}

TEST_F(Export, An8BitStreamGivesAn8BitFile) {
    ASSERT_TRUE(Start(Setting("u8.wav"), 4'800, 8));
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
    EXPECT_EQ(Probe(output, "codec_name"), "pcm_u8");
    const std::vector<float> decoded = DecodeWithTool(output);
    const std::vector<float> expected = Expected(0, 4'800);
    ASSERT_EQ(decoded.size(), expected.size());
    // The range from -1 to 1 in 256 steps gives a step of 1/128, so half a step is 1/256, about
    // 0.0039. The added 1e-6 leaves room for float rounding.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_NEAR(decoded[i], expected[i], 1.0 / 256 + 1e-6) << i;  // within half a step of 8 bits
}

TEST_F(Export, WritesTheRangeAndConvertsToTheAskedFormat) {
    ExportSetting setting = Setting("range.wav");
    // The end is exclusive: from frame 1,000 to frame 3,000 the file holds 2,000 frames, the first
    // of them being frame 1,000.
    setting.startTime = SampleToTime(1'000, 48'000);
    setting.endTime = SampleToTime(3'000, 48'000);
    ASSERT_TRUE(Start(setting));
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
    EXPECT_EQ(DecodeWithTool(output), Expected(1'000, 2'000));

    results.codes.clear();
    // Changes depth, rate and channel count in one export: 24-bit stereo at 48,000 Hz becomes
    // 16-bit mono at 44,100 Hz.
    ASSERT_TRUE(Start(Setting("converted.wav", EXPORT_BITS_16, EXPORT_RATE_44100, 1), 48'000, 24, 2, true));
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
    EXPECT_EQ(Probe(output, "sample_rate"), "44100");
    EXPECT_EQ(Probe(output, "channels"), "1");
    EXPECT_EQ(Probe(output, "bits_per_sample"), "16");
    // One second goes in, so about 44,100 frames come out. The margin of 64 allows for what the
    // resampler adds or drops at the ends.
    EXPECT_NEAR(std::stod(Probe(output, "duration_ts")), 44'100, 64);
}

/// The energy of a frequency in interleaved audio, by Goertzel's method, over the first channel.
double Energy(const std::vector<float>& samples, uint32_t channels, double frequency, double rate) {
    // The feedback factor of a resonator tuned to the frequency. For 1,000 Hz at 48,000 Hz the
    // angle is 7.5 degrees and k is about 1.983.
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    // Stepping by the channel count reads the first sample of each frame and skips the other
    // channels.
    for (size_t i = 0; i < samples.size(); i += channels) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // The squared magnitude follows from the last two states without complex numbers. It is not
    // scaled by the length, so compare results over the same samples only.
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST_F(Export, LossyFilesKeepTheLengthAndTheSpectrum) {
    struct Case {
        const char* name;
        uint32_t profileType;
        const char* codec;
    };
    // The first three formats follow from the extension. The last name says nothing about its
    // format, so there the profile type has to choose MP3.
    for (const Case& c : {Case{"a.mp3", 0, "mp3"}, Case{"b.m4a", 0, "aac"}, Case{"c.ogg", 0, "vorbis"},
                          Case{"by-profile.bin", EXPORT_PROFILE_MP3, "mp3"}}) {
        SCOPED_TRACE(c.name);
        results.codes.clear();
        ExportSetting setting = Setting(c.name);
        setting.profileType = c.profileType;
        setting.audioBitRate = 128'000;
        ASSERT_TRUE(Start(setting, 48'000, 16, 2, true));
        EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
        EXPECT_EQ(Probe(output, "codec_name"), c.codec);
        const std::vector<float> decoded = DecodeWithTool(output);
        // Half the decoded values are the frames. Lossy codecs may pad the ends, so 2,200 frames,
        // about 46 ms, are allowed either way.
        EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, 48'000, 2'200);
        // Exact samples cannot be expected here. Instead the 1,000 Hz tone must have over 1,000
        // times, or 30 dB, the energy found at 3,000 Hz, which a badly distorted or noisy file
        // would miss.
        EXPECT_GT(Energy(decoded, 2, 1'000, 48'000), 1'000 * Energy(decoded, 2, 3'000, 48'000));
    }
}

TEST_F(Export, AFailureLeavesNoFileAndKeepsTheOneThatWasThere) {
    // A missing folder.
    ExportSetting setting = Setting("missing/out.wav");
    // The start still succeeds: the missing folder is reported through the message and not through
    // the return value.
    ASSERT_TRUE(Start(setting));
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIE_ERROR});

    // A full disk, over a file that was there.
    results.codes.clear();
    setting = Setting("kept.wav");
    WriteBytes(output, "the old file");
    {
        // The fault must outlast Finish, because the writing goes on after Start has returned. It
        // ends with this block, before the old file is read back.
        const ScopedWriteFault full(2);
        ASSERT_TRUE(Start(setting, 48'000));
        EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_WRITE_DISK_FULL});
    }
    EXPECT_EQ(ReadBytes(output), "the old file");
    // The old file is the only one left, so the failed export has not kept a partial file beside
    // it.
    EXPECT_EQ(FilesIn(TestPathW()), (std::vector<std::string>{"kept.wav"}));

    // A failed read.
    results.codes.clear();
    setting = Setting("unread.wav");
    // Ten minutes of audio, 28.8 million frames, keep the export busy long enough for the failure
    // to be switched on while it runs.
    ASSERT_TRUE(Start(setting, 48'000 * 600));
    kernel->fail = true;
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIE_ERROR});
}

TEST_F(Export, HaltEndsTheExportWithoutAFile) {
    ASSERT_TRUE(Start(Setting("halted.wav"), 48'000 * 600));
    // A running export neither changes the answer about another profile nor is changed by the question.
    EXPECT_EQ(wrapper->CanExportProfile(Setting("other.flac")), 1);
    // `output` now names other.flac, since the question above built a new setting. The check below
    // therefore looks at the whole folder.
    wrapper->HaltEngine();
    EXPECT_EQ(Finish(), std::vector<uint32_t>{CQuarnelWrapper::kHaltedResult});
    EXPECT_TRUE(FilesIn(TestPathW()).empty());
    // A halt counts as an end of the export just as completion does.
    EXPECT_TRUE(CQuarnelWrapper::EndsExport(CQuarnelWrapper::kHaltedResult));
}

// A halt that meets an export as it finishes its file either comes first, and no file is left, or comes too late,
// and the file is whole and reported complete. Every other round halts only once the file is there.
TEST_F(Export, AHaltAtTheEndEitherLeavesNoFileOrAWholeOne) {
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        results.codes.clear();
        ASSERT_TRUE(Start(Setting("end" + std::to_string(round) + ".wav"), 4'800));
        // Odd rounds wait for the file to exist. Even rounds wait for round times 30 microseconds,
        // from 0 up to 1,740, to let the halt fall at different points of the export.
        const bool late = round % 2 == 1;
        if (late) {
            const auto limit = std::chrono::steady_clock::now() + 60s;
            // The time limit stops the wait if the file never appears. The checks below then
            // decide the round.
            while (!std::filesystem::exists(output) && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(50us);
        } else {
            std::this_thread::sleep_for(round * 30us);
        }
        wrapper->HaltEngine();
        const std::vector<uint32_t> codes = Finish();
        // The halt and the completion must not both be reported, whichever wins.
        ASSERT_EQ(codes.size(), 1u);
        // Once the file has been seen, a halted result is wrong. A late round therefore goes to
        // the other branch, which demands completion.
        if (!late && codes[0] == CQuarnelWrapper::kHaltedResult) {
            EXPECT_FALSE(std::filesystem::exists(output));
        } else {
            ASSERT_EQ(codes[0], WM_SFT_MAKEMOVIECOMPLETE);
            EXPECT_EQ(DecodeWithTool(output), Expected(0, 4'800));
        }
    }
}

TEST_F(Export, RefusesWhatItCannotWriteWithoutAMessage) {
    EXPECT_FALSE(Start(Setting("notes.txt")));
    ExportSetting setting = Setting("no-block.wav");
    setting.audioBlock = nullptr;
    EXPECT_FALSE(Start(setting));
    setting = Setting("field.wav");
    setting.fieldMode = 5;
    EXPECT_FALSE(Start(setting));
    // Shutting down first lets pending messages arrive, so the empty list proves that none was
    // sent and not merely that none has come yet.
    wrapper->ShutDown();
    EXPECT_TRUE(results.codes.empty());
    EXPECT_TRUE(FilesIn(TestPathW()).empty());
}

TEST_F(Export, AnswersWhichProfilesItCanEncode) {
    ExportSetting setting = Setting("any.wav");
    EXPECT_EQ(wrapper->CanExportProfile(setting), 1);
    setting.profileType = EXPORT_PROFILE_MP3;
    EXPECT_EQ(wrapper->CanExportProfile(setting), 1);
    setting.profileType = 0;
    // For this kind the answer depends on the profile file, and a path that does not exist gives
    // 0.
    setting.outputKind = EXPORT_KIND_PROFILE_FILE;
    setting.profilePath = L"/no/such/profile.prx";
    EXPECT_EQ(wrapper->CanExportProfile(setting), 0);
}

// A 360-degree export needs its metadata file below the data folder. An export that cannot start is refused at once
// and sends no message, so that the caller can clear its export flag.
TEST_F(Export, AVideoExportThatCannotStartIsRefusedWithoutAMessage) {
    // Makes the source clip: one second of plain red, 32 by 16 pixels at 10 pictures a second.
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=32x16:r=10:d=1' -c:v mpeg4 '" + TestPath("v.mp4") +
            "'");
    const std::wstring video = TestPathW("v.mp4");
    // Belongs to this test body and not to the fixture's list, so the wrapper has to be shut down
    // before the test returns.
    TestKernel source(48'001, 2, 48'000);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    const auto startVideo = [&](const ExportSetting& setting, bool is360) {
        // The source is set again before each attempt, so an earlier refusal cannot affect the
        // next one through a used-up source.
        wrapper->InitSource(&source, 10'000'000, video.c_str());
        return wrapper->ExportVideo(setting, is360, nullptr);
    };
    const std::filesystem::path data = TestPath("data");
    const std::filesystem::path metadata = data / "Kernel/Brevasco/360/meta.xml";
    wrapper->SetDataFolder(TestPathW("data"));
    ExportSetting setting = Setting("sphere.mp4");
    setting.outputKind = EXPORT_KIND_BASIC_VIDEO;
    EXPECT_FALSE(startVideo(setting, true));
    std::filesystem::create_directories(metadata);  // a folder of that name is no file
    EXPECT_FALSE(startVideo(setting, true));
    // Asked for without 360 degrees, so the missing audio block and not the metadata is the reason
    // for this refusal.
    ExportSetting unusable = setting;
    unusable.audioBlock = nullptr;
    EXPECT_FALSE(startVideo(unusable, false));
    EXPECT_FALSE(std::filesystem::exists(Narrow(output)));

    // With the file the same export starts, ends once and marks its pictures as spherical.
    std::filesystem::remove(metadata);
    // The temporary stream closes at the end of this statement, so the metadata is fully written
    // before the export looks for it.
    std::ofstream(metadata) << "<meta/>";
    ASSERT_TRUE(startVideo(setting, true));
    EXPECT_EQ(Finish(), std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
    EXPECT_NE(
        RunTool("ffprobe -v error -select_streams v:0 -show_entries stream_side_data=side_data_type -of csv=p=0 '" +
                Narrow(output) + "'")
            .find("Spherical"),
        std::string::npos);
    // The refused exports sent nothing, even once every message has been delivered.
    wrapper->ShutDown();
    // One code after four attempts: the three refusals sent nothing and the export that ran
    // reported its end once.
    EXPECT_EQ(results.codes, std::vector<uint32_t>{WM_SFT_MAKEMOVIECOMPLETE});
}

TEST(ExportFormat, FollowsTheRateAndBitsCodes) {
    ExportAudioBlock block;
    ExportSetting setting;
    setting.audioBlock = &block;
    WAVEFORMATEXTENSIBLE format;
    // This rate code sets no rate, so the format is expected to hold 0. The 22 extra bytes are
    // what WAVEFORMATEXTENSIBLE adds to the 18 of WAVEFORMATEX.
    block = {.channels = 8, .rateCode = 3, .bitsCode = EXPORT_BITS_24};
    ASSERT_TRUE(CQuarnelWrapper::PrepareCodecPreviewFormat(&format, setting));
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.Format.cbSize, 22);
    EXPECT_EQ(format.Format.wBitsPerSample, 24);
    EXPECT_EQ(format.Format.nSamplesPerSec, 0u);
    block = {.channels = 2, .rateCode = EXPORT_RATE_44100, .bitsCode = EXPORT_BITS_16};
    ASSERT_TRUE(CQuarnelWrapper::PrepareCodecPreviewFormat(&format, setting));
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    // Two channels of 16 bits make 4 bytes a frame, so 44,100 frames take 176,400 bytes a second.
    EXPECT_EQ(format.Format.nAvgBytesPerSec, 44'100u * 4);
    setting.profileType = EXPORT_PROFILE_MP3;
    setting.audioBitRate = 192'000;
    ASSERT_TRUE(CQuarnelWrapper::PrepareCodecPreviewFormat(&format, setting));
    EXPECT_EQ(format.Format.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    // For MP3 the byte rate comes from the bit rate and not from the sample size: 192,000 / 8 =
    // 24,000.
    EXPECT_EQ(format.Format.nAvgBytesPerSec, 24'000u);
    EXPECT_FALSE(CQuarnelWrapper::PrepareCodecPreviewFormat(nullptr, setting));
}

}  // namespace
}  // namespace brevasco
