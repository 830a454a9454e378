// Waveform playback with the current effect previewed, heard through an output whose clock the test steps.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "components/media/NullAudioOutput.h"
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "platform/ComponentTable.h"
#include "platform/Text.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

constexpr int64_t kFrames = 66'151;

class EffectPreview : public testing::Test {
protected:
    EffectPreview() : host(false) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, kFrames));
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    /// Previews [first, last] once, with the effect on or off, and answers what was heard.
    std::vector<float> Preview(int64_t first, int64_t last, bool effect = true, bool plugin = false) {
        host.Engine().SetPlayingEffect(effect, true);
        PreviewInfo once;
        once.bPlugin = plugin ? 1 : 0;
        once.llRangeStart = first;
        once.llRangeEnd = last;
        once.llPlayStart = first;
        EXPECT_TRUE(host.Send(BV_CMD_PREVIEW, once));
        EXPECT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
        EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 1u);
        std::vector<float> audio = output.Heard(m_seen);
        m_seen = output.CapturedSize();
        host.ClearMessages();
        return audio;
    }

    void Select(uint32_t dspId) { ASSERT_EQ(host.Engine().SelectDSP(dspId), S_OK); }
    void SetParam(uint32_t index, float value) { ASSERT_EQ(host.Engine().SetParamValue(nullptr, index, &value), S_OK); }

    /// The ramp's frames from `first` to `last`, backwards when `first` > `last`, times `gain`.
    static std::vector<float> Ramp(int64_t first, int64_t last, float gain = 1.0f) {
        std::vector<float> samples;
        const int64_t step = first <= last ? 1 : -1;
        for (int64_t i = first; i != last + step; i += step) {
            for (uint32_t c = 0; c < 2; ++c)
                samples.push_back(gain * static_cast<float>(RampValue(i, c)) / 32768.0f);
        }
        return samples;
    }

    ScriptedManager scripted;  // before the engine, whose effects it makes
    SteppedOutput output;
    size_t m_seen = 0;  // the captured samples that an earlier preview answered
    Host host;
    IWaveForm* wave = nullptr;
};

TEST_F(EffectPreview, AGainHalvesEverySampleOfTheRangeUpToTheWaveformsLastFrame) {
    ASSERT_NE(wave, nullptr);
    Select(DSP_ID_DYNAMICS);
    SetParam(12, static_cast<float>(20 * std::log10(0.5)));  // the make-up gain, in dB
    for (const auto& [first, last] : {std::pair<int64_t, int64_t>{4'410, 13'229}, {60'000, kFrames - 1}}) {
        SCOPED_TRACE(first);
        const std::vector<float> heard = Preview(first, last);
        const std::vector<float> expected = Ramp(first, last, 0.5f);
        ASSERT_EQ(heard.size(), expected.size());
        // The stream carries 16-bit samples.
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_NEAR(heard[i], expected[i], 1.0f / 32768) << i;
    }
    EXPECT_TRUE(host.Engine().IsPlayingEffect());
    host.Engine().SetPlayingEffect(false, true);
    EXPECT_FALSE(host.Engine().IsPlayingEffect());
}

TEST_F(EffectPreview, TheReverseEffectPlaysTheRangeFromItsLastFrameToItsFirst) {
    ASSERT_NE(wave, nullptr);
    Select(DSP_ID_REVERSE);
    // Neither a whole number of blocks, nor a first block that starts the range.
    for (const auto& [first, last] : {std::pair<int64_t, int64_t>{1'000, 10'999}, {kFrames - 5'000, kFrames - 1}}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(Preview(first, last), Ramp(last, first));
    }
}

TEST_F(EffectPreview, TheSpeedEffectIsDrainedToTheRangesLengthOverTheSpeed) {
    ASSERT_NE(wave, nullptr);
    Select(DSP_ID_TIMESTRETCH);
    const int64_t frames = 13'230;
    for (const float speed : {2.0f, 1.5f, 1.25f, 0.8f}) {
        SCOPED_TRACE(speed);
        SetParam(0, speed);
        const int64_t due = std::llround(static_cast<double>(frames) / speed);
        const auto heard = static_cast<int64_t>(Preview(0, frames - 1).size() / 2);
        // Not a frame more; the last few may be made of the silence that followed the range, and so not be heard.
        EXPECT_LE(heard, due);
        EXPECT_GE(heard, due - 256);
    }
}

// The de-noiser learns of the end of its range through parameter 9; this stand-in halves the block so flagged.
TEST_F(EffectPreview, TheLastBlockOfARangeCarriesTheEndOfRangeFlag) {
    ASSERT_NE(wave, nullptr);
    auto flagged = std::make_shared<std::atomic<bool>>(false);
    scripted.For(DSP_ID_DENOISE) = [flagged] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->setParam = [flagged](uint32_t index, const void* value) {
            if (index == 9)
                *flagged = *static_cast<const uint8_t*>(value) != 0;
            return S_OK;
        };
        dsp->process = [flagged](std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                                 uint32_t& outBytes) {
            const float gain = *flagged ? 0.5f : 1.0f;
            for (size_t c = 0; c < in.size(); ++c)
                for (size_t i = 0; i < inBytes / (4 * in.size()); ++i)
                    out[c][i] = gain * in[c][i];
            outBytes = inBytes;
            return S_OK;
        };
        return dsp;
    };
    Select(DSP_ID_DENOISE);
    // Blocks of 4,410 frames: the second and last is cut to 3,181.
    const std::vector<float> heard = Preview(4'410, 11'999);
    std::vector<float> expected = Ramp(4'410, 8'819);
    const std::vector<float> last = Ramp(8'820, 11'999, 0.5f);
    expected.insert(expected.end(), last.begin(), last.end());
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], expected[i], 1.0f / 32768) << i;
}

TEST_F(EffectPreview, WithThePreviewOffTheEffectIsNotHeard) {
    ASSERT_NE(wave, nullptr);
    Select(DSP_ID_REVERSE);
    EXPECT_EQ(Preview(0, 4'409, false), Ramp(0, 4'409));
}

TEST_F(EffectPreview, WithThePlugInFlagTheOpenPlugInIsHeard) {
    ASSERT_NE(wave, nullptr);
    CVstPlugInHost plugin;
    ASSERT_GE(plugin.Open((FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so").c_str()), 0);
    ASSERT_GE(plugin.SetParameter(0, 0.5f), 0);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    kernel.m_plugins->m_pVstHost = &plugin;
    const std::vector<float> heard = Preview(4'410, 13'229, true, true);
    const std::vector<float> plain = Preview(4'410, 13'229, false, true);
    host.Send(BV_CMD_STOP_PLAYBACK);
    kernel.m_plugins->m_pVstHost = nullptr;

    const std::vector<float> expected = Ramp(4'410, 13'229, 0.5f);
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], expected[i], 1.0f / 32768) << i;
    EXPECT_EQ(plain, Ramp(4'410, 13'229));
}

// Rewinding reads each block backwards; the plug-in gets it so, as the current effect does. The reader is driven
// directly, as the stream would drive it while rewinding.
TEST_F(EffectPreview, WhileRewindingThePlugInHearsEachBlockBackwards) {
    ASSERT_NE(wave, nullptr);
    CVstPlugInHost plugin;
    ASSERT_GE(plugin.Open((FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so").c_str()), 0);
    ASSERT_GE(plugin.SetParameter(0, 0.5f), 0);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    kernel.m_plugins->m_pVstHost = &plugin;
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    const auto rewound = [&](bool effect) {
        EXPECT_EQ(kernel.SetSpeedDSPInputTypeForWave(), S_OK);
        EXPECT_EQ(kernel.GetDSPBufferSize(kernel.m_render->m_MixSetup.wave, BV_EFFECT_KIND_PLUGIN, false), S_OK);
        EXPECT_EQ(kernel.InitProcessBuffers(), S_OK);
        const AutoLock guard(kernel.m_play->m_csPlayback);
        PlaybackState& play = *kernel.m_play;
        play.m_bIsRewind = true;
        play.m_bIsPlayingEffect = effect;
        play.m_bPreviewPlugin = true;
        play.m_llStartBound = play.m_llPlayRangeStart = 4'410;
        play.m_llLimitBound = play.m_llPlayRangeEnd = 22'049;
        play.m_llCurPlaySample = play.m_llCurReadSample = 22'049;
        kernel.m_render->m_nCarryOverBytes = 0;
        kernel.m_dsp->m_pDSPInst_Speed->Reset();
        std::vector<float> heard;
        std::vector<float> left(4'410);
        std::vector<float> right(4'410);
        float* planes[] = {left.data(), right.data()};
        for (int call = 0; call < 100; ++call) {
            int32_t produced = 0;
            const HRESULT hr = kernel.ReadEffectPreview(planes, 4'410 * 8, &produced);
            for (int32_t i = 0; i < produced / 8; ++i)
                heard.insert(heard.end(), {left[i], right[i]});
            if (hr != S_OK)
                break;
        }
        play.m_bIsRewind = false;
        return heard;
    };
    const std::vector<float> heard = rewound(true);
    const std::vector<float> plain = rewound(false);
    kernel.m_plugins->m_pVstHost = nullptr;

    // Twice the speed: half of the 17,640 frames, less what the speed effect still holds at the end.
    ASSERT_GT(plain.size(), 2u * 6'000u);
    ASSERT_EQ(heard.size(), plain.size());
    // Within what the speed effect's float sums give for a halved input; a block the wrong way round is far off.
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_NEAR(heard[i], 0.5f * plain[i], 1e-3f) << i;
}

}  // namespace
}  // namespace brevasco::test
