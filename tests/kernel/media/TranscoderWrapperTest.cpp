#include <gtest/gtest.h>

#include "core/FileUtil.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "tests/components/media/MediaFiles.h"

#include <cstdio>

namespace brevasco {
namespace {

using namespace test;

constexpr uint32_t kChannelBits[] = {1, 2, 4, 8, 16, 32, 64, 128};

/// 2,400 frames at 48 kHz, 16 bits, 6 channels of mask 0x60F; channel i holds 1,024 × (i + 1).
std::wstring SixChannelFile() {
    return MakeEvalWav("six.wav", "1024/32768|2048/32768|3072/32768|4096/32768|5120/32768|6144/32768", "5.1(side)",
                       48'000, 0.05);
}

std::wstring DumpName(uint32_t bit) {
    return TestPathW("dump_" + std::to_string(bit) + ".txt");
}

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
            EXPECT_EQ(samples.front(), static_cast<float>(i + 1) / 32.0f);
            EXPECT_EQ(samples.back(), static_cast<float>(i + 1) / 32.0f);
            EXPECT_EQ(GetFileSize64(DumpName(kChannelBits[i]) + L".pk"), 80u);
        }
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
    ASSERT_EQ(wrapper.GetMediaInfo(shortFile, &info), S_OK);
    EXPECT_EQ(info.llDuration, 100'000);
    for (const uint32_t bit : kChannelBits)
        ASSERT_EQ(wrapper.SetDumpInfo(DumpName(bit), bit), S_OK);
    ASSERT_EQ(wrapper.DumpWave(250'000, 500'000), S_OK);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadFloats(DumpName(kChannelBits[i])).size(), 1'200u);

    WriteBytes(TestPathW("notes.txt"), "These are not sounds.\n");
    EXPECT_EQ(wrapper.LoadClip(TestPathW("notes.txt")), E_FAIL);
}

}  // namespace
}  // namespace brevasco
