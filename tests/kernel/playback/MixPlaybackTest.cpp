// The mix as playback hears it, through an output whose clock the test steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "components/media/NullAudioOutput.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "platform/ComponentTable.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;

class MixPlayback : public testing::Test {
protected:
    MixPlayback() : host(false) {
        // One track with a stereo ramp from the start of the mix.
        CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
        auto track = std::make_shared<CWaveTrack>(0);
        clip = new CWaveFormObj(MakeSource({Ramp(20'000), Ramp(20'000, -1.0f)}, kRate).Detach(), 0, false, true, false);
        EXPECT_TRUE(track->AddTrackObj(clip, 0));
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(0, track);
        kernel.m_tracks->m_TrackOrder.push_back(track);
    }

    static std::vector<float> Frames(int64_t first, int64_t last) {
        const Samples ramp = Ramp(20'000);
        return {ramp.begin() + first, ramp.begin() + last + 1};
    }

    CBrevasco& Kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    struct Rendered {
        std::vector<float> left;
        std::vector<HRESULT> results;  // of every call
        int64_t readAfter = 0;         // the read position once the range ended
    };

    /// Renders [first, last] as the stream callback does, `request` frames at a time, until the render ends it or
    /// fails; never more than 200 calls.
    Rendered RenderRange(int64_t first, int64_t last, bool fastForward, bool rewind, bool repeat = false,
                         size_t request = 1'500) {
        CBrevasco& kernel = Kernel();
        EXPECT_EQ(kernel.SetSpeedDSPInputType(), S_OK);
        kernel.BeginProcessAllTracks(kernel.m_tracks->m_MasterFormat, 1);
        const AutoLock guard(kernel.m_play->m_csPlayback);
        PlaybackState& play = *kernel.m_play;
        play.m_llStartBound = play.m_llPlayRangeStart = first;
        play.m_llLimitBound = play.m_llPlayRangeEnd = last;
        play.m_llCurPlaySample = play.m_llCurReadSample = rewind ? last : first;
        play.m_bIsFastForward = fastForward;
        play.m_bIsRewind = rewind;
        play.m_bPlayRepeat = repeat;
        kernel.m_render->m_nCarryOverBytes = 0;
        Rendered rendered;
        std::vector<float> left(request);
        std::vector<float> right(request);
        float* planes[] = {left.data(), right.data()};
        for (int call = 0; call < 200; ++call) {
            int32_t produced = -1;
            const HRESULT hr = kernel.MixRender(planes, static_cast<int32_t>(request * 8), &produced);
            rendered.results.push_back(hr);
            if (produced > 0)
                rendered.left.insert(rendered.left.end(), left.begin(), left.begin() + produced / 8);
            if (hr == kEndOfRange) {
                EXPECT_EQ(produced, 0);
                break;
            }
            if (FAILED(hr))
                break;
        }
        rendered.readAfter = play.m_llCurReadSample;
        return rendered;
    }

    SteppedOutput output;
    Host host;
    CWaveFormObj* clip = nullptr;
};

// Fast-forward and rewind read the range twice as fast as they deliver it, so the read position reaches the end of
// the range while output is still owed.
TEST_F(MixPlayback, TheRenderEndsOnceTheRangeIsReadAndDelivered) {
    constexpr int64_t kFirst = 1'000;
    constexpr int64_t kLast = 10'999;
    struct Case {
        const char* name;
        bool fastForward;
        bool rewind;
    };
    for (const Case& c :
         {Case{"plain", false, false}, Case{"fast-forward", true, false}, Case{"rewind", false, true}}) {
        SCOPED_TRACE(c.name);
        const Rendered rendered = RenderRange(kFirst, kLast, c.fastForward, c.rewind);
        ASSERT_FALSE(rendered.results.empty());
        EXPECT_EQ(rendered.results.back(), kEndOfRange);
        if (!c.fastForward && !c.rewind) {
            EXPECT_EQ(rendered.left, Frames(kFirst, kLast));
            // The last request is only partly filled and says so.
            EXPECT_EQ(rendered.results[rendered.results.size() - 2], S_FALSE);
        } else {
            // At twice the speed: no more than half the range, and no less than that less one block of the mix.
            EXPECT_LE(rendered.left.size(), 5'000u);
            EXPECT_GE(rendered.left.size(), 5'000u - 4'410u / 2);
            ASSERT_FALSE(rendered.left.empty());
            // Rewinding starts high on the ramp and ends low.
            if (c.rewind)
                EXPECT_GT(rendered.left.front(), rendered.left.back());
            else
                EXPECT_LT(rendered.left.front(), rendered.left.back());
        }
        if (c.rewind)
            EXPECT_LT(rendered.readAfter, kFirst);
        else
            EXPECT_GT(rendered.readAfter, kLast);
        // A read after the end stays at the end.
        const AutoLock guard(Kernel().m_play->m_csPlayback);
        float plane[8];
        float* planes[] = {plane, plane + 4};
        int32_t produced = -1;
        EXPECT_EQ(Kernel().MixRender(planes, 32, &produced), kEndOfRange);
        EXPECT_EQ(produced, 0);
    }
}

TEST_F(MixPlayback, AFailingSpeedEffectEndsTheRenderAtOnceAndATrackEffectThatGivesNothingIsSilence) {
    {
        // The clip's span is silence, and the mix goes on to the end of the range.
        SCOPED_TRACE("track");
        ScriptedManager manager;
        manager.For(DSP_ID_DENOISE) = [] {
            auto dsp = std::make_unique<ScriptedDSP>();
            dsp->process = [](std::span<const float* const>, uint32_t, std::span<float* const>, uint32_t& out) {
                out = 0;
                return E_FAIL;
            };
            return dsp;
        };
        clip->CreateCurrentDSP(DSP_ID_DENOISE);
        clip->SetApplyDSP(true);
        const Rendered rendered = RenderRange(0, 9'999, false, false);
        EXPECT_EQ(rendered.results.back(), kEndOfRange);
        EXPECT_EQ(rendered.left, std::vector<float>(10'000, 0.0f));
        clip->SetApplyDSP(false);
        clip->CreateCurrentDSP(DSP_ID_NONE);
    }
    {
        // A request of more than one block keeps what the blocks before the failure delivered.
        SCOPED_TRACE("second block");
        auto speed = std::make_unique<ScriptedDSP>();
        speed->process = [calls = 0](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                                     uint32_t& made) mutable {
            if (++calls > 1) {
                made = 0;
                return E_FAIL;
            }
            for (size_t c = 0; c < in.size(); ++c)
                std::copy_n(in[c], bytes / (4 * in.size()), out[c]);
            made = bytes;
            return S_OK;
        };
        Kernel().m_dsp->m_pDSPInst_Speed = std::move(speed);
        const Rendered rendered = RenderRange(0, 19'999, true, false, false, 10'000);
        ASSERT_EQ(rendered.results.size(), 1u);
        EXPECT_EQ(rendered.results[0], E_FAIL);
        EXPECT_EQ(rendered.left, Frames(0, 4'409));
    }
    {
        // Repeating, a speed effect that never gives anything would otherwise go round the range for ever.
        SCOPED_TRACE("speed");
        auto speed = std::make_unique<ScriptedDSP>();
        speed->process = [](std::span<const float* const>, uint32_t, std::span<float* const>, uint32_t& out) {
            out = 0;
            return E_FAIL;
        };
        Kernel().m_dsp->m_pDSPInst_Speed = std::move(speed);
        const Rendered rendered = RenderRange(0, 9'999, true, false, true);
        ASSERT_EQ(rendered.results.size(), 1u);
        EXPECT_EQ(rendered.results[0], E_FAIL);
        EXPECT_TRUE(rendered.left.empty());
    }
}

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

namespace brevasco::test {
namespace {

// The renderer makes a stereo pair of a spatial mix: an omnidirectional tone is heard alike on both sides.
TEST(SpatialMixPlayback, IsHeardAsAStereoPairAtTheMixRate) {
    SteppedOutput output;
    Host host(false);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    {
        auto track = std::make_shared<CWaveTrack>(0);
        const Samples silence = Constant(kRate, 0.0f);
        auto* clip = new CWaveFormObj(
            MakeSource({Sine(kRate, 441.0, kRate), silence, silence, silence}, kRate).Detach(), 0, false, true, false);
        ASSERT_TRUE(track->AddTrackObj(clip, 0));
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(0, track);
        kernel.m_tracks->m_TrackOrder.push_back(track);
    }
    MixOutputFormat spatial{4, kRate, 16, kNoSurround, true};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, spatial));
    PlayRangeInfo range{0, 22'049};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX_RANGE, range));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    const std::vector<float> heard = output.Heard();
    ASSERT_GT(heard.size(), 2u * 20'000u);
    float loudest = 0;
    for (size_t i = 0; i + 1 < heard.size(); i += 2) {
        ASSERT_NEAR(heard[i], heard[i + 1], 1e-3f) << i;
        loudest = std::max(loudest, std::fabs(heard[i]));
    }
    EXPECT_GT(loudest, 0.05f);
}

}  // namespace
}  // namespace brevasco::test
