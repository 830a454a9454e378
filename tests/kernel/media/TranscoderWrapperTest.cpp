/*
 * Decodes clips through CSingleFileTranscoderWrapper and compares the dump files, one per channel,
 * with known samples or with the output of a reference tool. A decode takes LoadClip, a
 * SetDumpInfo for each channel bit and then DumpWave, which DumpAll does in that order;
 * GetMediaInfo stands apart and does not change the loaded clip. Times are in units of 100 ns, and
 * -1 for both ends decodes the whole clip. Failed and cancelled decodes are checked by listing the
 * test folder, which must hold nothing but the input.
 */
#include <gtest/gtest.h>

#include "core/FileUtil.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "tests/components/media/MediaFiles.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <thread>

#include "platform/File.h"

namespace brevasco {
namespace {

using namespace test;

// Bits number the channels by their place in the stream, not by speaker: with mask 0x60F the fifth
// channel is speaker bit 0x200, but its dump goes to the file named for 16.
constexpr uint32_t kChannelBits[] = {1, 2, 4, 8, 16, 32, 64, 128};

/// 2,400 frames at 48 kHz, 16 bits, 6 channels of mask 0x60F; channel i holds 1,024 × (i + 1).
std::wstring SixChannelFile() {
    // The values are whole 16-bit steps, so they survive storing exactly and the samples can be
    // compared without a tolerance.
    return MakeEvalWav("six.wav", "1024/32768|2048/32768|3072/32768|4096/32768|5120/32768|6144/32768", "5.1(side)",
                       48'000, 0.05);
}

std::wstring DumpName(uint32_t bit) {
    return TestPathW("dump_" + std::to_string(bit) + ".txt");
}

// Names files for all eight bits whatever the clip holds; bits without a channel are accepted. The
// first failure is returned as it is, so a test can tell a clip that won't load from a decode that
// fails by the result it expects.
HRESULT DumpAll(CSingleFileTranscoderWrapper& wrapper, const std::wstring& file, int64_t start, int64_t end) {
    if (const HRESULT loaded = wrapper.LoadClip(file); FAILED(loaded))
        return loaded;
    for (const uint32_t bit : kChannelBits)
        if (const HRESULT named = wrapper.SetDumpInfo(DumpName(bit), bit); FAILED(named))
            return named;
    return wrapper.DumpWave(start, end);
}

TEST(TranscoderWrapper, DescribesAndDecodesEveryChannelIntoItsOwnFile) {
    const std::wstring file = SixChannelFile();
    CSingleFileTranscoderWrapper wrapper;
    MediaFileInfo info;
    ASSERT_EQ(wrapper.GetMediaInfo(file, &info), S_OK);
    EXPECT_EQ(info.nChannel, 6u);
    EXPECT_EQ(info.nSampleRate, 48'000u);
    EXPECT_EQ(info.nBitPerSample, 16u);
    EXPECT_EQ(info.dwChannelMask, 0x60Fu);
    EXPECT_EQ(info.llDuration, 500'000);
    EXPECT_EQ(info.uAudioSubType, MEDIA_AUDIO_PCM);
    EXPECT_EQ(info.dwMediaSubType, MEDIA_CONTAINER_WAV);
    EXPECT_FALSE(info.HasVideo());

    // Repeats with one wrapper and the same file names, so state left from an earlier round, or
    // output appended to an old file, would show as a wrong count.
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(DumpAll(wrapper, file, -1, -1), S_OK);
        float progress = 0;
        wrapper.GetDumpProgress(&progress);
        EXPECT_EQ(progress, 1.0f);
        DumpOutputFormat format;
        ASSERT_EQ(wrapper.GetDumpOutputFormat(&format), S_OK);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nChannels, 6);
        EXPECT_EQ(format.nSampleRate, 48'000u);
        for (uint32_t i = 0; i < 6; ++i) {
            const std::vector<float> samples = ReadFloats(DumpName(kChannelBits[i]));
            ASSERT_EQ(samples.size(), 2'400u);
            // Channel i holds 1,024 × (i + 1) of 32,768, which is (i + 1) / 32; a swapped pair of
            // channels fails here.
            EXPECT_EQ(samples.front(), static_cast<float>(i + 1) / 32.0f);
            EXPECT_EQ(samples.back(), static_cast<float>(i + 1) / 32.0f);
            EXPECT_EQ(GetFileSize64(DumpName(kChannelBits[i]) + L".pk"), 80u);
        }
        // The clip has six channels, so the last two bits get no data.
        EXPECT_EQ(GetFileSize64(DumpName(0x40)), 0u);
        EXPECT_EQ(GetFileSize64(DumpName(0x80)), 0u);
    }
}

TEST(TranscoderWrapper, DecodesTheRangeOfTheLoadedClipWhateverWasAskedAboutSince) {
    const std::wstring file = SixChannelFile();
    const std::wstring shortFile = MakeEvalWav("short.wav", "0.5", "mono", 48'000, 0.01);
    CSingleFileTranscoderWrapper wrapper;
    ASSERT_EQ(wrapper.LoadClip(file), S_OK);
    MediaFileInfo info;
    // Asks about another, shorter file between LoadClip and DumpWave. Were it taken for the loaded
    // clip, the range below would lie beyond its 100,000 units.
    ASSERT_EQ(wrapper.GetMediaInfo(shortFile, &info), S_OK);
    EXPECT_EQ(info.llDuration, 100'000);
    for (const uint32_t bit : kChannelBits)
        ASSERT_EQ(wrapper.SetDumpInfo(DumpName(bit), bit), S_OK);
    // 250,000 units are 25 ms, or 1,200 frames at 48 kHz.
    ASSERT_EQ(wrapper.DumpWave(250'000, 500'000), S_OK);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFloats(DumpName(kChannelBits[i])).size(), 1'200u);

    WriteBytes(TestPathW("notes.txt"), "These are not sounds.\n");
    EXPECT_EQ(wrapper.LoadClip(TestPathW("notes.txt")), E_FAIL);
}

}  // namespace
}  // namespace brevasco

namespace brevasco {
namespace {

using namespace test;

/// One second of stereo at 48 kHz: 440 Hz on the left, 880 Hz on the right.
std::wstring Source(const std::string& codec = "pcm_s16le", const std::string& name = "source.wav") {
    return MakeEvalWav(name, "0.5*sin(2*PI*440*t)|0.5*sin(2*PI*880*t)", "stereo", 48'000, 1.0, codec);
}

// Goertzel filter: measures the power at one frequency without a full transform. The result is not
// scaled and grows with the number of samples, so it is only fit for comparing frequencies within
// the same samples.
double Energy(const std::vector<float>& samples, double frequency, double rate) {
    // Fixes the frequency the recursion responds to; for 440 Hz at 48 kHz it is about 1.9967.
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (const float sample : samples) {
        const double s = sample + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// Takes every channels-th sample: channel 1 of L0 R0 L1 R1 gives R0 R1.
std::vector<float> Channel(const std::vector<float>& interleaved, size_t channel, size_t channels) {
    std::vector<float> samples;
    for (size_t i = channel; i < interleaved.size(); i += channels)
        samples.push_back(interleaved[i]);
    return samples;
}

// Lossless files must match the reference tool sample by sample. Lossy ones are judged by length
// and by tone, since two decoders may differ in detail. The bits reported for them are 16, as such
// streams have no sample size of their own.
TEST(TranscoderWrapper, ImportsEveryFormat) {
    struct Case {
        const char* name;
        const char* arguments;
        uint32_t subType;
        uint32_t bits;
        bool lossless;
    };
    const Case cases[] = {
        {"u8.wav", "-c:a pcm_u8", MEDIA_AUDIO_PCM, 8, true},
        {"s16.wav", "-c:a pcm_s16le", MEDIA_AUDIO_PCM, 16, true},
        {"s24.wav", "-c:a pcm_s24le", MEDIA_AUDIO_PCM, 24, true},
        {"s32.wav", "-c:a pcm_s32le", MEDIA_AUDIO_PCM, 32, true},
        {"f32.wav", "-c:a pcm_f32le", MEDIA_AUDIO_PCM, 32, true},
        {"s16.flac", "-c:a flac -sample_fmt s16", MEDIA_AUDIO_FLAC, 16, true},
        {"s24.flac", "-c:a flac -sample_fmt s32", MEDIA_AUDIO_FLAC, 24, true},
        {"a.mp3", "-c:a libmp3lame -b:a 192k", MEDIA_AUDIO_MP3, 16, false},
        {"cover.mp3",
         "-f lavfi -i color=c=red:s=32x32:d=1 -map 0:a -map 1:v -frames:v 1 -c:a libmp3lame -c:v mjpeg "
         "-pix_fmt yuvj420p -disposition:v attached_pic -id3v2_version 3",
         MEDIA_AUDIO_MP3, 16, false},
        {"a.m4a", "-c:a aac -b:a 192k", MEDIA_AUDIO_AAC, 16, false},
        {"a.ogg", "-c:a libvorbis -b:a 192k", MEDIA_AUDIO_VORBIS, 16, false},
        {"a.wma", "-c:a wmav2 -b:a 192k", MEDIA_AUDIO_WMA, 16, false},
        {"video.mp4", "-f lavfi -i testsrc=size=64x48:rate=10:d=1 -map 1:v -map 0:a -c:v mpeg4 -c:a aac -shortest",
         MEDIA_AUDIO_AAC, 16, false},
    };
    const std::wstring source = Source("pcm_f32le", "master.wav");
    CSingleFileTranscoderWrapper wrapper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring file = Encode(source, c.name, c.arguments);
        MediaFileInfo info;
        ASSERT_EQ(wrapper.GetMediaInfo(file, &info), S_OK);
        EXPECT_EQ(info.uAudioSubType, c.subType);
        EXPECT_EQ(info.nChannel, 2u);
        EXPECT_EQ(info.nSampleRate, 48'000u);
        EXPECT_EQ(info.nBitPerSample, c.bits);
        // The MP3 with an attached cover has a picture stream too, but that must not count as
        // video.
        EXPECT_EQ(info.HasVideo(), std::string(c.name) == "video.mp4");
        ASSERT_EQ(DumpAll(wrapper, file, -1, -1), S_OK);
        DumpOutputFormat format;
        ASSERT_EQ(wrapper.GetDumpOutputFormat(&format), S_OK);
        EXPECT_EQ(format.wBitsPerSample, c.bits);

        const std::vector<float> expected = DecodeWithTool(file);
        for (size_t channel = 0; channel < 2; ++channel) {
            const std::vector<float> decoded = ReadFloats(DumpName(kChannelBits[channel]));
            const std::vector<float> reference = Channel(expected, channel, 2);
            if (c.lossless) {
                ASSERT_EQ(decoded.size(), 48'000u);
                // The tolerance is below one 24-bit step, about 1.19e-7, so a value that is off by
                // one fails even at that depth.
                for (size_t i = 0; i < decoded.size(); ++i)
                    ASSERT_NEAR(decoded[i], reference[i], 1e-7) << i;
            } else {
                // Codecs pad the start and end with part of a block, so the lengths may differ a
                // little.
                EXPECT_NEAR(static_cast<double>(decoded.size()), static_cast<double>(reference.size()), 2'200);
                // A different tone for each side, so swapped channels fail. 3,000 Hz is in neither
                // of them and serves as the floor.
                const double tone = channel == 0 ? 440 : 880;
                EXPECT_GT(Energy(decoded, tone, 48'000), 1'000 * Energy(decoded, 3'000, 48'000));
            }
        }
    }
}

TEST(TranscoderWrapper, BadInputFailsCleanly) {
    CSingleFileTranscoderWrapper wrapper;
    WriteBytes(TestPathW("empty.wav"), "");
    EXPECT_EQ(wrapper.LoadClip(TestPathW("empty.wav")), E_FAIL);
    // A fixed pattern rather than random bytes, so each run feeds the same data to the decoder.
    std::string noise(4'096, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 37 % 251);
    WriteBytes(TestPathW("foreign.mp3"), noise);
    EXPECT_EQ(wrapper.LoadClip(TestPathW("foreign.mp3")), E_FAIL);
    EXPECT_EQ(wrapper.LoadClip(TestPathW("missing.wav")), E_FAIL);
    MediaFileInfo info;
    EXPECT_EQ(wrapper.GetMediaInfo(TestPathW("foreign.mp3"), &info), E_FAIL);

    // A video without sound is a clip, but has nothing to decode.
    RunTool("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=10:d=1 -c:v mpeg4 '" +
            TestPath("silent.mp4") + "'");
    ASSERT_EQ(wrapper.GetMediaInfo(TestPathW("silent.mp4"), &info), S_OK);
    EXPECT_EQ(info.nChannel, 0u);
    EXPECT_TRUE(info.HasVideo());
    EXPECT_EQ(DumpAll(wrapper, TestPathW("silent.mp4"), -1, -1), E_FAIL);
    // Neither the failed loads nor the failed decode of the silent video left a dump file behind.
    EXPECT_EQ(FilesIn(TestPathW()), (std::vector<std::string>{"empty.wav", "foreign.mp3", "silent.mp4"}));

    // A colon in a name is part of the name, not a protocol.
    Convert(Source(), "concat:take.wav");
    // The name has to be given relative for the colon part to stand at its front, so the working
    // folder is changed for this one call. It is put back before the assertion, which would
    // otherwise leave the test with the wrong folder set.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(TestFolder());
    const HRESULT relative = DumpAll(wrapper, L"concat:take.wav", -1, -1);
    std::filesystem::current_path(previous);
    ASSERT_EQ(relative, S_OK);
    EXPECT_EQ(ReadFloats(DumpName(1)).size(), 48'000u);

    // A file that was cut off gives what it holds.
    const std::string whole = ReadBytes(Source());
    // A stereo frame of 16 bits takes 4 bytes, so the last 192,000 bytes are sound and the rest is
    // header. The cut file keeps that header, which still announces 48,000 frames, with only
    // 24,000 behind it.
    const size_t header = whole.size() - 4 * 48'000;
    WriteBytes(TestPathW("cut.wav"), whole.substr(0, header + 4 * 24'000));
    ASSERT_EQ(DumpAll(wrapper, TestPathW("cut.wav"), -1, -1), S_OK);
    EXPECT_EQ(ReadFloats(DumpName(1)).size(), 24'000u);
}

TEST(TranscoderWrapper, AFailedDecodeLeavesNoFiles) {
    const std::wstring source = Source();
    CSingleFileTranscoderWrapper wrapper;
    {
        // Limited to this block, so that the next decode fails for its own reason, the missing
        // folder, and not for the write fault.
        const ScopedWriteFault full(3);
        EXPECT_EQ(DumpAll(wrapper, source, -1, -1), E_OUTOFMEMORY);
    }
    ASSERT_EQ(wrapper.LoadClip(source), S_OK);
    // Naming a file in a missing folder succeeds, as the path is not opened before DumpWave, where
    // the failure comes.
    ASSERT_EQ(wrapper.SetDumpInfo(TestPathW("missing/") + L"left.txt", 1), S_OK);
    ASSERT_EQ(wrapper.SetDumpInfo(TestPathW("missing/") + L"right.txt", 2), S_OK);
    EXPECT_EQ(wrapper.DumpWave(-1, -1), E_FAIL);
    EXPECT_EQ(FilesIn(TestPathW()), std::vector<std::string>{"source.wav"});
}

TEST(TranscoderWrapper, ACancelCountsOnlyDuringTheDecode) {
    // 120 s of sound keep the decode busy long enough for a cancel sent every millisecond to meet
    // it.
    const std::wstring source = MakeEvalWav("long.wav", "0.5*sin(2*PI*440*t)", "mono", 48'000, 120);
    CSingleFileTranscoderWrapper wrapper;
    ASSERT_EQ(wrapper.LoadClip(source), S_OK);
    ASSERT_EQ(wrapper.SetDumpInfo(DumpName(1), 1), S_OK);
    std::atomic<bool> done = false;
    // Again and again, since a cancel counts only once the decode has started.
    std::thread cancel([&] {
        while (!done) {
            wrapper.SetCancel(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Not an ASSERT: returning here would destroy a thread that is still joinable, which ends the
    // whole program.
    EXPECT_EQ(wrapper.DumpWave(-1, -1), E_FAIL);
    done = true;
    // Joined before the next decode, so the loop can send no more cancels into it.
    cancel.join();
    EXPECT_EQ(FilesIn(TestPathW()), std::vector<std::string>{"long.wav"});
    // Neither a cancel made before the next decode nor the last one counts for it.
    wrapper.SetCancel(true);
    EXPECT_EQ(DumpAll(wrapper, source, 0, 1'000'000), S_OK);
    // 1,000,000 units are 100 ms, so the full 4,800 frames show that the decode ran to its end.
    EXPECT_EQ(ReadFloats(DumpName(1)).size(), 4'800u);
}

}  // namespace
}  // namespace brevasco
