// Playing the play waveform as a host does, at the pace of whatever output the machine has.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <chrono>
#include <thread>

#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

/// An engine with a ramp of 66,151 stereo frames at 44,100 Hz as its play waveform.
struct PlayingHost {
    // A failed import leaves the waveform null and skips the command, so each test that uses this
    // host asserts on the pointer first. The messages of the setup are cleared, so counts begin
    // with the test's own commands.
    explicit PlayingHost(bool withProgress = false) : host(withProgress) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, 66'151));
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    Host host;
    IWaveForm* wave = nullptr;
};

TEST(Playback, ARangeEndsWithOneNotificationAndRefusesASecondStart) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    // Both ends belong to the range: 13,229 - 4,410 + 1 = 8,820 frames, or 0.2 s at 44,100 Hz. The
    // second start has to be sent while these still play, since it is refused because of them.
    PlayRangeInfo range{4'410, 13'229};
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    EXPECT_FALSE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_END));
    EXPECT_EQ(playing.host.Count(BV_NOTIFY_PLAY_END), 1u);
    EXPECT_EQ(playing.host.Count(BV_NOTIFY_PLAY_LOOPED), 0u);
}

TEST(Playback, WithAProgressFunctionTheEndGoesThereAlone) {
    PlayingHost playing(true);
    ASSERT_NE(playing.wave, nullptr);
    PlayRangeInfo range{0, 441};
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_END_ALT));
    EXPECT_EQ(playing.host.Count(BV_NOTIFY_PLAY_END), 0u);
    // The end is the last message to arrive, and its flag tells that it came through the progress
    // function rather than as an ordinary notification.
    EXPECT_TRUE(playing.host.Messages().back().progress);
}

TEST(Playback, BadRangesAreRefused) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    // Frames count from 0 to 66,150, so 66,151 is one past the last. The other two ranges end
    // before they start and start before the waveform does. The traced start (0, 100 or -1) tells
    // the three cases apart.
    for (const PlayRangeInfo range : {PlayRangeInfo{0, 66'151}, PlayRangeInfo{100, 99}, PlayRangeInfo{-1, 10}}) {
        SCOPED_TRACE(range.llStart);
        PlayRangeInfo copy = range;
        EXPECT_FALSE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, copy));
    }
    PlayStartInfo past{66'151};
    EXPECT_FALSE(playing.host.Send(BV_CMD_PLAY_WAVE_TO_END, past));
}

TEST(Playback, ARepeatLoopsUntilTheEngineIsReleasedAndThenNothingArrives) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    PlayMixInfo repeat;
    repeat.llRangeStart = 4'410;
    repeat.llRangeEnd = 13'229;
    repeat.llPlayStart = 4'410;
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_EX, repeat));
    // Two loops show that the repeat goes on after its first return to the start, and the position
    // asked for below is then that of a run well under way.
    ASSERT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_LOOPED, 2));
    PlayRangeInfo range{0, 100};
    EXPECT_FALSE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    EXPECT_EQ(playing.host.Count(BV_NOTIFY_PLAY_END), 0u);

    // What is heard lies in the range: from 0.1 s to the time of its last frame.
    int64_t time = -1;
    EXPECT_TRUE(playing.host.Engine().QueryInfo(BV_QUERY_PLAY_POSITION, 0, &time));
    EXPECT_GE(time, 1'000'000);
    // The upper bound is 13,229 x 10,000,000 / 44,100 = 2,999,773 units of 100 ns, rounded down.
    // The lower one is frame 4,410, exactly 0.1 s.
    EXPECT_LE(time, 13'229LL * 10'000'000 / 44'100);
    ChannelPeaks peaks;
    EXPECT_TRUE(playing.host.Engine().QueryInfo(BV_QUERY_PLAY_STATE, 0, &peaks));
    IWaveForm* playingWave = nullptr;
    EXPECT_TRUE(playing.host.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &playingWave));
    EXPECT_EQ(playingWave, playing.wave);

    playing.host.Release();
    const size_t heard = playing.host.Messages().size();
    // One pass of the range lasts 0.2 s, so a repeat that survived the release would send at least
    // one more message within these 300 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(playing.host.Messages().size(), heard);
}

TEST(Playback, StopEndsItAndAnotherRangeMayStart) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    PlayStartInfo start{0};
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_TO_END, start));
    EXPECT_TRUE(playing.host.Send(BV_CMD_STOP_PLAYBACK));
    PlayRangeInfo range{100, 200};
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    EXPECT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_END));
}

TEST(Playback, ClosingThePlayingWaveformStopsIt) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    PlayStartInfo start{0};
    ASSERT_TRUE(playing.host.Send(BV_CMD_PLAY_WAVE_TO_END, start));
    // The index of the only imported waveform. Closing it also takes it away as the play waveform,
    // which is why the query gives null and a new start is refused.
    int32_t index = 0;
    EXPECT_TRUE(playing.host.Send(BV_CMD_CLOSE_WAVE, index));
    IWaveForm* wave = nullptr;
    EXPECT_TRUE(playing.host.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &wave));
    EXPECT_EQ(wave, nullptr);
    EXPECT_FALSE(playing.host.Send(BV_CMD_PLAY_WAVE_TO_END, start));
}

TEST(Playback, APreviewPlaysItsRangeOnceOrRepeatsIt) {
    PlayingHost playing;
    ASSERT_NE(playing.wave, nullptr);
    PreviewInfo once;
    once.llRangeStart = 1'000;
    // 5,409 - 1,000 + 1 = 4,410 frames, a tenth of a second.
    once.llRangeEnd = 5'409;
    once.llPlayStart = 1'000;
    ASSERT_TRUE(playing.host.Send(BV_CMD_PREVIEW, once));
    ASSERT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_END));

    PreviewDefaultInfo repeat;
    repeat.llStart = 1'000;
    repeat.llEnd = 5'409;
    repeat.llPlayStart = 1'000;
    ASSERT_TRUE(playing.host.Send(BV_CMD_PREVIEW_DEFAULT, repeat));
    ASSERT_TRUE(playing.host.WaitFor(BV_NOTIFY_PLAY_LOOPED));
    EXPECT_TRUE(playing.host.Send(BV_CMD_STOP_PLAYBACK));
    // The single end belongs to the first preview. The repeating one reports loops, and the stop
    // has added no end of its own.
    EXPECT_EQ(playing.host.Count(BV_NOTIFY_PLAY_END), 1u);

    repeat.bPlugin = 1;  // no plug-in is open
    EXPECT_FALSE(playing.host.Send(BV_CMD_PREVIEW_DEFAULT, repeat));
}

TEST(Playback, AnEmptyMixPlaysItsRangeOnce) {
    Host host(false);
    // No track and no play waveform exist here. The end has to come from the length of the range,
    // as there is no audio that could run out.
    PlayRangeInfo range{0, 4'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    EXPECT_TRUE(host.WaitFor(BV_NOTIFY_PLAY_END));
    EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 1u);
}

}  // namespace
}  // namespace brevasco::test
