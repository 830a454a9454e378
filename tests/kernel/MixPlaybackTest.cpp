// The mix as playback hears it, through an output whose clock the test steps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "components/media/NullAudioOutput.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "platform/ComponentTable.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

// Builds a mix of one stereo track that holds a ramp, plays it through the host's commands and
// compares the left side of what the stepped output captured with the ramp's own samples. Each
// test sends a play command, steps the output until the notification that it needs has come, and
// only then reads what was heard.
constexpr uint32_t kRate = 44'100;

class MixPlayback : public testing::Test {
protected:
    MixPlayback() : host(false) {
        // One track with a stereo ramp from the start of the mix.
        CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
        auto track = std::make_shared<CWaveTrack>(0);
        auto* clip =
            new CWaveFormObj(MakeSource({Ramp(20'000), Ramp(20'000, -1.0f)}, kRate).Detach(), 0, false, true, false);
        EXPECT_TRUE(track->AddTrackObj(clip, 0));
        // Taken once the track is complete and held to the end of the constructor, so that the map
        // and the order list gain the same track under one lock.
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(0, track);
        kernel.m_tracks->m_TrackOrder.push_back(track);
    }

    // `last` is inclusive, hence the + 1: Frames(1'000, 5'409) gives 4,410 samples, a tenth of a
    // second at kRate.
    static std::vector<float> Frames(int64_t first, int64_t last) {
        const Samples ramp = Ramp(20'000);
        return {ramp.begin() + first, ramp.begin() + last + 1};
    }

    // Members are built in this order and destroyed in reverse, so the output is there before the
    // host's engine and outlives it.
    SteppedOutput output;
    Host host;
};

TEST_F(MixPlayback, ARangeOfTheMixIsHeardFromItsFirstToItsLastFrame) {
    PlayRangeInfo range{1'000, 5'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    EXPECT_EQ(output.HeardLeft(), Frames(1'000, 5'409));
}

TEST_F(MixPlayback, ThePlayRegionIsSkippedFromItsFirstToItsLastFrame) {
    host.Engine().SetPlayRegion(2'000, 2'999);
    PlayRangeInfo range{1'000, 5'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    // Of the 4,410 frames in the range, the region takes out 1,000: 1,000 are heard before it and
    // 2,410 after it, joined without a gap.
    std::vector<float> expected = Frames(1'000, 1'999);
    const std::vector<float> after = Frames(3'000, 5'409);
    expected.insert(expected.end(), after.begin(), after.end());
    EXPECT_EQ(output.HeardLeft(), expected);
}

TEST_F(MixPlayback, ASecondPlayCommandLeavesTheRunningOneAlone) {
    PlayMixInfo repeat;
    repeat.llRangeStart = 1;  // frame 0 of the ramp is silence
    repeat.llRangeEnd = 4'410;
    repeat.llPlayStart = 1;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_EX, repeat));
    // If this range took over, the two whole passes compared below would not be there.
    PlayRangeInfo range{100, 200};
    EXPECT_FALSE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_LOOPED, 2));
    host.Send(BV_CMD_STOP_MIX_PLAYBACK);
    const std::vector<float> heard = output.HeardLeft();
    const std::vector<float> pass = Frames(1, 4'410);
    ASSERT_GE(heard.size(), 2 * pass.size());
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), heard.begin()));
    EXPECT_TRUE(std::equal(pass.begin(), pass.end(), heard.begin() + static_cast<ptrdiff_t>(pass.size())));
}

TEST_F(MixPlayback, AMixPlayAfterAPausedWaveformPlaysTheMix) {
    IWaveForm* wave = host.Import(RampWav("other.wav", 2, kRate, 20'000));
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    PlayRangeInfo waveRange{0, 19'999};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, waveRange));
    for (int step = 0; step < 5; ++step)
        output.Step();
    ASSERT_TRUE(host.Send(BV_CMD_PAUSE_PLAYBACK));
    // Marks where the waveform's audio ends, so that the mix is compared on its own.
    const size_t before = output.CapturedSize();
    ASSERT_GT(before, 0u);

    PlayRangeInfo range{1'000, 5'409};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    const std::vector<float> left = output.HeardLeft(before);
    EXPECT_EQ(left, Frames(1'000, 5'409));
}

}  // namespace
}  // namespace brevasco::test
