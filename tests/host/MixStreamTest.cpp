// The mix as a host pulls it through the stream interface and as it exports it to a file.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>

#include <cmath>
#include <cstring>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int64_t kClipFrames = 4'851;
constexpr int64_t kClipStarts[] = {1'323, 6'615, 12'348};

/// An engine whose mix is track 0 with a clip of `file` at `start`, mixed to 16-bit stereo at 44,100 Hz.
class MixStream : public testing::Test {
protected:
    MixStream() : host(false) {}

    void Arrange(const std::wstring& file, int64_t start) {
        ASSERT_NE(host.Import(file), nullptr);
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, 0};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo add;
        add.ppWaveFormObj = &clip;
        add.llStart = start;
        ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, add));
        ASSERT_NE(clip, nullptr);
        MixOutputFormat format{2, kRate, 16, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    }

    /// Three clips of one ramp of kClipFrames, at kClipStarts: each starts and ends inside a block of 4,410 frames,
    /// with gaps between them.
    void ArrangeThreeClips() {
        Arrange(RampWav("ramp.wav", 2, kRate, kClipFrames), kClipStarts[0] * 10'000'000 / kRate);
        for (const int64_t start : {kClipStarts[1], kClipStarts[2]}) {
            IWaveFormObj* clip = nullptr;
            AddWaveObjInfo add;
            add.ppWaveFormObj = &clip;
            add.llStart = start * 10'000'000 / kRate;
            ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, add));
            ASSERT_NE(clip, nullptr);
        }
    }

    Host host;
};

/// One read of the stream: its result, its samples and its four times.
struct Read {
    HRESULT result = E_FAIL;
    std::vector<int16_t> samples;
    int64_t times[4] = {};
};

Read ReadFrom(IAudioKernel& stream, int32_t asked) {
    Read read;
    std::vector<uint8_t> buffer(static_cast<size_t>(asked));
    int32_t count = asked;
    read.result =
        stream.ReadAudioData(buffer.data(), &count, &read.times[0], &read.times[1], &read.times[2], &read.times[3]);
    read.samples.resize(static_cast<size_t>(std::max(count, 0)) / 2);
    std::memcpy(read.samples.data(), buffer.data(), read.samples.size() * 2);
    return read;
}

/// The mix of ArrangeThreeClips over `count` frames from `first`.
std::vector<int16_t> ThreeClipFrames(int64_t first, int64_t count) {
    std::vector<int16_t> samples;
    for (int64_t frame = first; frame < first + count; ++frame) {
        int64_t into = -1;
        for (const int64_t start : kClipStarts)
            if (frame >= start && frame < start + kClipFrames)
                into = frame - start;
        for (uint32_t channel = 0; channel < 2; ++channel)
            samples.push_back(into < 0 ? int16_t{0} : RampValue(into, channel));
    }
    return samples;
}

std::vector<int16_t> RampFrames(int64_t first, int64_t last) {
    std::vector<int16_t> samples;
    for (int64_t frame = first; frame <= last; ++frame) {
        for (uint32_t channel = 0; channel < 2; ++channel)
            samples.push_back(RampValue(frame, channel));
    }
    return samples;
}

TEST_F(MixStream, APreparedRangeIsReadFromThePlayStartToItsLastFrameWithItsTimes) {
    Arrange(RampWav("ramp.wav", 2, kRate, 2 * kRate), 0);
    PlayMixInfo play;
    play.bPlayNow = 0;
    play.llRangeStart = 44'100;
    play.llRangeEnd = 66'150;
    play.llPlayStart = 44'100;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, play));

    auto& stream = dynamic_cast<IAudioKernel&>(host.Engine());
    const int64_t start = 10'000'000;
    ASSERT_EQ(stream.putStart(&start), S_OK);
    // 4,410 frames are asked as float bytes (8 a stereo frame) and come back as 16-bit bytes (4 a frame).
    const Read first = ReadFrom(stream, 35'280);
    ASSERT_EQ(first.result, S_OK);
    EXPECT_EQ(first.samples, RampFrames(44'100, 48'509));
    // The media times are those of the first and of the last frame; the presentation times count from the start.
    EXPECT_EQ(first.times[0], 10'000'000);
    EXPECT_EQ(first.times[1], 10'999'773);  // 48,509 frames x 10,000,000 / 44,100
    EXPECT_EQ(first.times[2], 0);
    EXPECT_EQ(first.times[3], 1'000'000);

    for (int64_t k = 1; k < 5; ++k) {
        SCOPED_TRACE(k);
        const Read next = ReadFrom(stream, 35'280);
        ASSERT_EQ(next.result, S_OK);
        EXPECT_EQ(next.samples, RampFrames(44'100 + k * 4'410, 48'509 + k * 4'410));
        EXPECT_EQ(next.times[2], k * 1'000'000);
    }
    const Read last = ReadFrom(stream, 35'280);
    EXPECT_EQ(last.result, S_FALSE);
    EXPECT_EQ(last.samples, RampFrames(66'150, 66'150));
}

TEST_F(MixStream, AnExportWritesSilenceBeforeAClipAndTheClipFromItsStart) {
    WriteWav16(TestPathW("level.wav"), 2, kRate, std::vector<int16_t>(2 * kRate, 8'192));  // 0.25
    Arrange(TestPathW("level.wav"), 10'000'000);
    const std::wstring output = TestPathW("mix.wav");
    ExportAudioBlock block;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &block;
    setting.startTime = 0;
    setting.endTime = 20'000'000;
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_EQ(Probe(output, "bits_per_sample"), "16");
    const std::vector<float> samples = DecodeWithTool(output);
    ASSERT_EQ(samples.size(), 2u * 88'200u);
    for (size_t frame = 0; frame < 88'200; ++frame) {
        const float expected = frame < 44'100 ? 0.0f : 0.25f;
        for (size_t channel = 0; channel < 2; ++channel)
            ASSERT_NEAR(samples[2 * frame + channel], expected, 1.0f / 32'768.0f) << frame;
    }
}

TEST_F(MixStream, ClipsThatStartAndEndInsideBlocksPlayEveryFrameInPlaceWhateverTheReadsAsk) {
    ArrangeThreeClips();
    auto& stream = dynamic_cast<IAudioKernel&>(host.Engine());
    // Reads in pieces of several sizes ask the clips for parts of blocks.
    PlayMixInfo play;
    play.bPlayNow = 0;
    play.llRangeEnd = 20'000;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, play));
    const int64_t at = 0;
    ASSERT_EQ(stream.putStart(&at), S_OK);
    int64_t position = 0;
    for (const int64_t frames : {4'410, 1'000, 3'001, 4'410, 517, 4'410}) {
        SCOPED_TRACE(position);
        const Read read = ReadFrom(stream, static_cast<int32_t>(frames * 8));
        ASSERT_EQ(read.result, S_OK);
        ASSERT_EQ(read.samples, ThreeClipFrames(position, frames));
        position += frames;
    }
}

TEST_F(MixStream, ARunThatStartsInsideAClipPlaysItFromThereAfterRunsThatPlayedElsewhere) {
    ArrangeThreeClips();
    auto& stream = dynamic_cast<IAudioKernel&>(host.Engine());
    // Inside the second clip, inside the first after a run that played the second, and inside the third; each frame
    // is a whole number of 100 ns units.
    for (const int64_t first : {7'938, 1'764, 13'230, 7'938}) {
        SCOPED_TRACE(first);
        PlayMixInfo play;
        play.bPlayNow = 0;
        play.llRangeStart = first;
        play.llRangeEnd = 30'000;
        play.llPlayStart = first;
        ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, play));
        const int64_t at = first * 10'000'000 / kRate;
        ASSERT_EQ(stream.putStart(&at), S_OK);
        int64_t position = first;
        for (const int64_t frames : {4'410, 1'234, 4'410}) {
            const Read read = ReadFrom(stream, static_cast<int32_t>(frames * 8));
            ASSERT_EQ(read.result, S_OK);
            ASSERT_EQ(read.samples, ThreeClipFrames(position, frames)) << position;
            position += frames;
        }
    }
}

}  // namespace
}  // namespace brevasco::test
