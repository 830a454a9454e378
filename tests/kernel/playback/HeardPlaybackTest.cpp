// What waveform playback delivers, heard through an output whose clock the test steps.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/WaveForm.h>

#include <chrono>
#include <thread>

#include "components/media/NullAudioOutput.h"
#include "components/spatial/ISpatialAudio.h"
#include "kernel/Brevasco.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "platform/ComponentTable.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

class HeardPlayback : public testing::Test {
protected:
    HeardPlayback() : host(false) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, 66'151));
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    static std::vector<float> Ramp(int64_t first, int64_t last) {
        std::vector<float> samples;
        for (int64_t i = first; i <= last; ++i) {
            for (uint32_t c = 0; c < 2; ++c)
                samples.push_back(RampValue(i, c) / 32768.0f);
        }
        return samples;
    }

    SteppedOutput output;
    Host host;
    IWaveForm* wave = nullptr;
};

TEST_F(HeardPlayback, ARangeIsHeardExactlyFromItsFirstToItsLastFrame) {
    ASSERT_NE(wave, nullptr);
    PlayRangeInfo range{4'410, 13'229};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    EXPECT_EQ(output.Heard(), Ramp(4'410, 13'229));
    EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 1u);
}

// With the skip on, playback jumps over each region from its first to its last frame, on every run; without it the
// regions are heard.
TEST_F(HeardPlayback, TheRegionsOfTheWaveformAreSkippedFromTheirFirstToTheirLastFrame) {
    ASSERT_NE(wave, nullptr);
    const std::vector<SampleRange> regions{{100, 199}, {5'000, 5'999}, {9'000, 9'099}};
    wave->SetRegionList(&regions);
    std::vector<float> skipped = Ramp(4'410, 4'999);
    for (const auto& part : {Ramp(6'000, 8'999), Ramp(9'100, 13'229)})
        skipped.insert(skipped.end(), part.begin(), part.end());
    for (const bool skip : {true, true, false}) {
        SCOPED_TRACE(skip);
        host.Engine().SetSkipRegions(skip);
        host.ClearMessages();
        const size_t before = output.CapturedSize();
        PlayRangeInfo range{4'410, 13'229};
        ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
        ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
        EXPECT_EQ(output.Heard(before), skip ? skipped : Ramp(4'410, 13'229));
    }
}

TEST_F(HeardPlayback, EveryPassOfARepeatStartsAtTheRangeStart) {
    ASSERT_NE(wave, nullptr);
    PlayMixInfo repeat;
    repeat.llRangeStart = 4'410;
    repeat.llRangeEnd = 13'229;
    repeat.llPlayStart = 4'410;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_EX, repeat));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_LOOPED, 2));
    host.Send(BV_CMD_STOP_PLAYBACK);
    const std::vector<float> heard = output.Heard();
    const std::vector<float> pass = Ramp(4'410, 13'229);
    ASSERT_GE(heard.size(), 2 * pass.size());
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), heard.begin()));
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), heard.begin() + static_cast<ptrdiff_t>(pass.size())));
    EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 0u);
}

TEST_F(HeardPlayback, TheChannelSelectionSolosOneChannel) {
    ASSERT_NE(wave, nullptr);
    ChannelSelectionInfo right{0x2};
    ASSERT_TRUE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, right));
    PlayRangeInfo range{0, 4'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    std::vector<float> expected = Ramp(0, 4'409);
    for (size_t i = 0; i < expected.size(); i += 2)
        expected[i] = 0.0f;
    EXPECT_EQ(output.Heard(), expected);
}

// An ambisonic waveform is heard through the spatial renderer as a stereo pair.
TEST_F(HeardPlayback, ASpatialWaveformIsRenderedToTwoChannels) {
    const std::wstring source = MakeEvalWav("field.wav", "0.5*sin(2*PI*441*t)|0|0|0", "quad", 44'100, 0.5);
    IWaveForm* field = host.Import(Encode(source, "field.flac", "-metadata AMBISONIC=1"));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->GetChannelCount(), 4);
    ASSERT_TRUE(field->GetMediaSpatialAudioFlag());
    host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(field));
    PlayRangeInfo range{0, 22'049};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    const std::vector<float> heard = output.Heard();
    // Most of the half second arrives, both sides carry the omnidirectional tone, and equally.
    ASSERT_GT(heard.size(), 2u * 20'000u);
    float left = 0;
    float right = 0;
    for (size_t i = 0; i < heard.size(); i += 2) {
        left = std::max(left, std::fabs(heard[i]));
        right = std::max(right, std::fabs(heard[i + 1]));
    }
    EXPECT_GT(left, 0.05f);
    EXPECT_NEAR(left, right, 0.01f);

    // Read again from the start: the play position runs to the frame after the range, and the media times follow it.
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const int64_t start = 0;
    ASSERT_EQ(kernel.putStart(&start), S_OK);
    std::vector<uint8_t> buffer(32'000);
    int64_t delivered = 0;
    HRESULT hr = S_OK;
    for (int call = 0; call < 6; ++call) {
        SCOPED_TRACE(call);
        int32_t count = 32'000;  // 4,000 frames of two float channels
        int64_t times[4] = {};
        hr = kernel.ReadAudioData(buffer.data(), &count, &times[0], &times[1], &times[2], &times[3]);
        const int64_t frames = count / 4;  // 16-bit stereo
        EXPECT_EQ(frames, call < 5 ? 4'000 : 2'050);
        EXPECT_EQ(times[0], delivered * 10'000'000 / 44'100);
        delivered += frames;
        EXPECT_EQ(kernel.m_play->m_llCurPlaySample.load(), delivered);
        EXPECT_EQ(times[1], (delivered - 1) * 10'000'000 / 44'100);
        if (call < 5) {
            EXPECT_EQ(hr, S_OK);
        }
    }
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_EQ(delivered, 22'050);
}

// The listener turns with the view into a 360-degree video: a sound from the front is heard on the left once the
// view looks 90 degrees to the right, and on the right once it looks 90 degrees to the left.
TEST_F(HeardPlayback, TheListenerTurnsWithTheViewIntoA360DegreeVideo) {
    const std::wstring source =
        MakeEvalWav("front.wav", "0.4*sin(2*PI*441*t)|0|0|0.4*sin(2*PI*441*t)", "quad", 44'100, 0.5);
    IWaveForm* field = host.Import(Encode(source, "front.flac", "-metadata AMBISONIC=1"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->GetMediaSpatialAudioFlag());
    host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(field));
    PlayRangeInfo range{0, 22'049};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));

    // A video for the view to look into.
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=32x16:r=10:d=1' -c:v mpeg4 '" + TestPath("v.mp4") +
            "'");
    const std::wstring video = TestPathW("v.mp4");
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    CQuarnelWrapper* quarnel = kernel.m_media->quarnel.Existing();
    ASSERT_NE(quarnel, nullptr);
    quarnel->InitSource(&kernel, 5'000'000, video.c_str());
    kernel.Enable360View(true);
    ASSERT_TRUE(kernel.Is360ViewActive());

    // The loudest left and right samples of 4,000 frames read from the start after turning the view by `step`.
    const auto turnAndHear = [&](float step) {
        kernel.AdjustViewYaw(step);
        const int64_t start = 0;
        EXPECT_EQ(kernel.putStart(&start), S_OK);
        std::vector<int16_t> samples(16'000);
        int32_t count = 32'000;  // 4,000 frames of two float channels
        int64_t times[4] = {};
        EXPECT_EQ(kernel.ReadAudioData(reinterpret_cast<uint8_t*>(samples.data()), &count, &times[0], &times[1],
                                       &times[2], &times[3]),
                  S_OK);
        EXPECT_EQ(count, 16'000);  // 16-bit stereo
        float sides[2] = {};
        for (size_t i = 0; i < 8'000; ++i)
            sides[i % 2] = std::max(sides[i % 2], std::abs(samples[i] / 32768.0f));
        return std::pair(sides[0], sides[1]);
    };
    const struct {
        float step;
        float left;
        float right;
    } turns[] = {{0, 0.4f, 0.4f}, {90, 0.8f, 0.0f}, {180, 0.0f, 0.8f}, {90, 0.4f, 0.4f}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.step);
        const auto [left, right] = turnAndHear(turn.step);
        EXPECT_NEAR(left, turn.left, 0.01f);
        EXPECT_NEAR(right, turn.right, 0.01f);
    }
    kernel.Enable360View(false);
}

// Half a second at half of full scale, then half a second of silence.
TEST_F(HeardPlayback, TheMeterFallsOncePlaybackHasPassedIntoSilence) {
    std::vector<int16_t> samples(2 * 44'100, 0);
    std::fill_n(samples.begin(), 2 * 22'050, int16_t{16'384});
    const std::wstring path = TestPathW("step.wav");
    WriteWav16(path, 2, 44'100, samples);
    IWaveForm* step = host.Import(path);
    ASSERT_NE(step, nullptr);
    host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(step));
    PlayRangeInfo range{0, 44'099};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    // The loudest sample of the left channel that the meter shows once `time` (100 ns) is heard.
    const auto meterAt = [&](int64_t time) {
        int64_t now = 0;
        for (int steps = 0; steps < 1'000 && now < time; ++steps) {
            output.Step();
            EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAY_POSITION, 0, &now));
        }
        EXPECT_GE(now, time);
        ChannelPeaks peaks;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAY_STATE, 0, &peaks));
        return peaks.channel[0].maximum;
    };
    EXPECT_NEAR(meterAt(2'500'000), 0.5f, 1e-6f);
    EXPECT_NEAR(meterAt(6'000'000), 0.5f, 1e-6f);  // the blocks since the last look include the loud ones
    EXPECT_EQ(meterAt(8'000'000), 0.0f);
    host.Send(BV_CMD_STOP_PLAYBACK);
}

// The wrapper answers true for a failure; the command answers true for a success.
TEST_F(HeardPlayback, TheStreamRangeIsSetOnlyOutsidePlaybackAndTrueWhenSet) {
    ASSERT_NE(wave, nullptr);
    PlayRangeInfo range{0, 4'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    PlayEngineRangeInfo end{5'000'000};
    EXPECT_FALSE(host.Send(BV_CMD_SET_ENGINE_STREAM_RANGE, end));
    ASSERT_TRUE(host.Send(BV_CMD_PAUSE_PLAYBACK));
    EXPECT_TRUE(host.Send(BV_CMD_SET_ENGINE_STREAM_RANGE, end));
    host.Send(BV_CMD_STOP_PLAYBACK);
}

TEST_F(HeardPlayback, ASpatialWaveformIsNotPlayedWithoutItsRenderer) {
    const std::wstring source = MakeEvalWav("field.wav", "0.5*sin(2*PI*441*t)|0|0|0", "quad", 44'100, 0.1);
    IWaveForm* field = host.Import(Encode(source, "field.flac", "-metadata AMBISONIC=1"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->GetMediaSpatialAudioFlag());
    host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(field));
    host.ClearMessages();
    PlayRangeInfo range{0, 4'409};
    {
        const ComponentOverride<ISpatialAudio> missing(nullptr);
        EXPECT_FALSE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    }
    EXPECT_TRUE(host.Messages().empty());
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    EXPECT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
}

TEST_F(HeardPlayback, AReadIsCutToWholeFramesThatTheBuffersAndTheCallerHold) {
    PlayRangeInfo range{0, 66'150};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    IAudioKernel& kernel = dynamic_cast<IAudioKernel&>(host.Engine());
    // The count asked for is in float source bytes (8 a stereo frame), the count given back in 16-bit stream bytes.
    struct Case {
        int32_t asked;
        int32_t given;
    };
    constexpr Case kCases[] = {{35'280, 17'640}, {35'283, 17'640}, {7, 0}, {1 << 30, 36'000 * 4}};
    std::vector<uint8_t> buffer(static_cast<size_t>(36'000 * 8));
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.asked);
        int32_t count = test.asked;
        int64_t times[4] = {};
        kernel.ReadAudioData(buffer.data(), &count, &times[0], &times[1], &times[2], &times[3]);
        EXPECT_EQ(count, test.given);
    }
    EXPECT_TRUE(host.Send(BV_CMD_STOP_PLAYBACK));
}

}  // namespace
}  // namespace brevasco::test
