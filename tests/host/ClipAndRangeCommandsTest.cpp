// A clip's render to cache, and the wave editor's cut and delete of ranges that do not fit the waveform, as a host
// sends them.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/commands/TransitionCommands.h>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Sends edit commands through a Host and checks the clip or waveform they leave behind. The first
// test renders a clip to cache, once after stretching it and once untouched; the second cuts and
// deletes ranges on a 1000-frame ramp. A sample range names its first and last frame, both
// included. Each pass of the outer loops builds a new Host, so no edit or undo step carries over
// to the next case.
constexpr int64_t kSecond = 10'000'000;

TEST(ClipAndRangeCommands, RenderingAClipToCacheStartsARemixCycleAlsoWhenItWasInNone) {
    for (const bool stretched : {true, false}) {
        SCOPED_TRACE(stretched ? "stretched" : "as it is");
        Host host;
        ASSERT_NE(host.Import(RampWav("four.wav", 2, 44'100, 4 * 44'100)), nullptr);
        IWaveFormObj* clip = host.PlaceOnNewTrack();
        ASSERT_NE(clip, nullptr);
        if (stretched) {
            // Four seconds of audio squeezed into two give 4 / 2 = 2.0: the ratio is source length
            // over placed length.
            WaveObjEdgeStretchInfo stretch{clip, 0, 0, 2 * kSecond, BV_EDGE_END};
            ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
            ASSERT_EQ(clip->GetStretchRatio(), 2.0);
        }
        ASSERT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_NONE);

        WaveObjRef render{clip};
        ASSERT_TRUE(host.Send(BV_CMD_RENDER_WAVE_OBJS_TO_CACHE, render));
        EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_RENDERED);
        // The rendered clip keeps its placed length, 88 200 frames if stretched and 176 400 if
        // not, so a ratio other than 1.0 would count the stretch twice.
        EXPECT_EQ(clip->GetStretchRatio(), 1.0);
        EXPECT_EQ(clip->GetObjTotalSample(), (stretched ? 2 : 4) * 44'100);
    }
}

TEST(ClipAndRangeCommands, ACutOrDeleteLongerThanTheWaveformChangesNothingAndOneThatRunsPastItsEndIsLimited) {
    for (const int32_t command : {BV_CMD_WAVE_CUT, BV_CMD_WAVE_DELETE}) {
        SCOPED_TRACE(command);
        Host host;
        IWaveForm* wave = host.Import(RampWav("ramp.wav", 1, 48'000, 1'000));
        ASSERT_NE(wave, nullptr);
        const auto intact = [&](int64_t frames) {
            for (int64_t i = 0; i < frames; ++i) {
                if (wave->GetSample(i, 0, false) != RampValue(i, 0) / 32'768.0f)
                    return false;
            }
            return true;
        };
        // The clipboard holds what a copy put there, and a refused cut leaves it.
        SampleRange copied{10, 19};
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_COPY, copied));

        // With both ends included these span 1001, 1005 and 6001 frames, all more than the
        // waveform's 1000.
        for (SampleRange tooLong : {SampleRange{0, 1'000}, SampleRange{-5, 999}, SampleRange{-1'000, 5'000}}) {
            SCOPED_TRACE(tooLong.first);
            EXPECT_FALSE(host.Send(command, tooLong));
            EXPECT_EQ(wave->GetTotalSample(), 1'000);
            EXPECT_TRUE(intact(1'000));
            // Undo finds nothing to take back: neither the refused command nor the copy before it
            // left a step.
            EXPECT_FALSE(host.Send(BV_CMD_WAVE_UNDO));
        }

        // These 200 frames are fewer than the waveform has, so the range is limited to 900 to 999
        // and 100 frames go.
        SampleRange pastTheEnd{900, 1'099};
        ASSERT_TRUE(host.Send(command, pastTheEnd));
        EXPECT_EQ(wave->GetTotalSample(), 900);
        EXPECT_TRUE(intact(900));
        SampleRange atStart{0, 0};
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_PASTE, atStart));
        // A cut puts its 100 limited frames on the clipboard, so the paste gives 1000; a delete
        // leaves the 10 copied frames there, which gives 910.
        const int64_t pasted = command == BV_CMD_WAVE_CUT ? 100 : 10;
        ASSERT_EQ(wave->GetTotalSample(), 900 + pasted);
        EXPECT_EQ(wave->GetSample(0, 0, false), RampValue(command == BV_CMD_WAVE_CUT ? 900 : 10, 0) / 32'768.0f);
    }
}

}  // namespace
}  // namespace brevasco::test
