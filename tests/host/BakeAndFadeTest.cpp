// What the wave editor writes into the audio: a bake of plug-in units, and the joins of a fade and of a paste.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <vector>

#include "tests/support/ForeignAllocations.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr uint32_t kLeft = 0x1;  // the speaker bit of the front left channel

/// A stereo waveform of 32-bit float samples, all `value`, imported as a host imports it.
IWaveForm* ImportConstant(Host& host, const std::string& name, int64_t frames, float value) {
    const std::vector<float> samples(static_cast<size_t>(2 * frames), value);
    const std::wstring path = TestPathW(name);
    WriteWav(path, 3, 2, kRate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    return host.Import(path);
}

/// The frames [first, last] of one channel.
std::vector<float> Frames(IWaveForm& wave, int32_t channel, int64_t first, int64_t last) {
    std::vector<float> frames;
    for (int64_t i = first; i <= last; ++i)
        frames.push_back(wave.GetSample(i, channel, false));
    return frames;
}

/// The value of each frame of [0, frames) of `channel`, as stretches of equal value.
struct Stretch {
    int64_t first;
    int64_t end;  // the frame after the last
    float value;
};

void ExpectStretches(IWaveForm& wave, int32_t channel, const std::vector<Stretch>& stretches) {
    for (const Stretch& stretch : stretches) {
        for (int64_t i = stretch.first; i < stretch.end; ++i)
            ASSERT_EQ(wave.GetSample(i, channel, false), stretch.value) << "channel " << channel << ", frame " << i;
    }
}

/// The 100 frames of a smoothed join from `first`: frame i is (i × to + (100 − i) × from) / 100.
void ExpectJoin(IWaveForm& wave, int32_t channel, int64_t first, float from, float to) {
    for (int64_t i = 0; i < 100; ++i) {
        const auto step = static_cast<float>(i);
        ASSERT_NEAR(wave.GetSample(first + i, channel, false), (step * to + (100 - step) * from) / 100, 1e-6f)
            << "channel " << channel << ", join at " << first << ", frame " << i;
    }
}

// Two plug-in tracks and nothing else: the units' ranges are rendered into the audio, joined to the audio beside
// them over 100 frames, the baked tracks go, and undo brings back the audio and the tracks.
TEST(BakeAndFade, ABakeOfPlugInTracksAloneRendersTheirUnits) {
    [[maybe_unused]] const ForeignAllocations foreign;
    Host host;
    IWaveForm* wave = ImportConstant(host, "half.wav", 40'000, 0.5f);
    ASSERT_NE(wave, nullptr);
    const std::wstring plugin = Wide(TEST_PLUGIN_FOLDER "TestGain.so");
    ASSERT_TRUE(wave->AddVSTTrack(plugin, false, -1));
    ASSERT_TRUE(wave->AddVSTUnit(0, 0, 10'000, 20'000, {0.5f}, {}, kLeft));
    ASSERT_TRUE(wave->AddVSTTrack(plugin, false, -1));
    ASSERT_TRUE(wave->AddVSTUnit(1, 0, 15'000, 30'000, {0.5f}, {}, kAllChannels));

    BakeEffectListParam bake{wave};
    ASSERT_TRUE(host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST, bake));
    ASSERT_EQ(wave->GetTotalSample(), 40'000);
    // The baked range is [10,000, 30,000): its first and last 100 frames are its joins.
    ExpectStretches(*wave, 0,
                    {{0, 10'000, 0.5f},
                     {10'100, 15'000, 0.25f},
                     {15'000, 20'000, 0.125f},
                     {20'000, 29'900, 0.25f},
                     {30'000, 40'000, 0.5f}});
    ExpectJoin(*wave, 0, 10'000, 0.5f, 0.25f);
    ExpectJoin(*wave, 0, 29'900, 0.25f, 0.5f);
    ExpectStretches(*wave, 1,
                    {{0, 10'000, 0.5f}, {10'100, 15'000, 0.5f}, {15'000, 29'900, 0.25f}, {30'000, 40'000, 0.5f}});
    ExpectJoin(*wave, 1, 10'000, 0.5f, 0.5f);
    ExpectJoin(*wave, 1, 29'900, 0.25f, 0.5f);
    EXPECT_EQ(wave->GetTrackCount(), 0u);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    for (int32_t channel = 0; channel < 2; ++channel)
        ExpectStretches(*wave, channel, {{0, 40'000, 0.5f}});
    ASSERT_EQ(wave->GetTrackCount(), 2u);
    const std::pair<int64_t, int64_t> ranges[] = {{10'000, 20'000}, {15'000, 30'000}};
    const uint32_t masks[] = {kLeft, kAllChannels};
    for (uint32_t track = 0; track < 2; ++track) {
        ASSERT_EQ(wave->GetUnitCount(track), 1u);
        int64_t start = 0;
        int64_t end = 0;
        std::vector<float> params;
        uint32_t mask = 0;
        ASSERT_TRUE(wave->GetVSTUnit(track, 0, &start, &end, &params, nullptr, &mask));
        EXPECT_EQ(std::make_pair(start, end), ranges[track]);
        EXPECT_EQ(params, std::vector<float>{0.5f});
        EXPECT_EQ(mask, masks[track]);
    }
}

/// Fades [first, first + 999] of a constant 0.5 in from 0 % with command 22.
void FadeIn(Host& host, int64_t first) {
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_FADE), S_OK);
    const FileRegion fade{0, first, first + 999, int64_t{100} << 32, 0};
    host.Engine().SetFileRegion(fade, true);
    ApplyDSPParam apply;
    apply.llFirst = first;
    apply.llLast = apply.llEnd = first + 999;
    ASSERT_TRUE(host.Send(BV_CMD_APPLY_DSP, apply));
}

// A fade-in from silence starts at 0 and only rises, at the start of the waveform and in its middle, where the join
// with the audio before would otherwise begin with a burst of the unfaded audio.
TEST(BakeAndFade, AFadeInFromSilenceStartsSilentAndNeverFalls) {
    for (const int64_t first : {int64_t{0}, int64_t{10'000}}) {
        SCOPED_TRACE(first);
        Host host;
        IWaveForm* wave = ImportConstant(host, "half.wav", 20'000, 0.5f);
        ASSERT_NE(wave, nullptr);
        ASSERT_NO_FATAL_FAILURE(FadeIn(host, first));
        ASSERT_EQ(wave->GetTotalSample(), 20'000);
        for (int32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<float> faded = Frames(*wave, channel, first, first + 999);
            EXPECT_EQ(faded.front(), 0.0f);
            for (size_t i = 1; i < faded.size(); ++i)
                ASSERT_GE(faded[i], faded[i - 1]) << "frame " << first + static_cast<int64_t>(i);
            EXPECT_LE(faded.back(), 0.5f);
            // The audio on either side is as it was.
            if (first > 0) {
                EXPECT_EQ(wave->GetSample(first - 1, channel, false), 0.5f);
            }
            EXPECT_EQ(wave->GetSample(first + 1'000, channel, false), 0.5f);
        }
    }
}

// A fade-out to 0 % follows its ramp to its last frame, 0.5 × (1 − k / 1,000) at frame k of 1,000, in the middle of
// the waveform too, where the join with the audio after would otherwise bring the level back up over its last 100
// frames; its first 100 frames are the smoothed join from the audio before.
TEST(BakeAndFade, AFadeOutToSilenceEndsSilentAndNeverRises) {
    for (const int64_t first : {int64_t{10'000}, int64_t{19'000}}) {
        SCOPED_TRACE(first);
        Host host;
        IWaveForm* wave = ImportConstant(host, "half.wav", 20'000, 0.5f);
        ASSERT_NE(wave, nullptr);
        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_FADE), S_OK);
        const FileRegion fade{0, first, first + 999, 100, 0};  // from 100 % to 0 %
        host.Engine().SetFileRegion(fade, false);
        ApplyDSPParam apply;
        apply.llFirst = first;
        apply.llLast = apply.llEnd = first + 999;
        ASSERT_TRUE(host.Send(BV_CMD_APPLY_DSP, apply));
        ASSERT_EQ(wave->GetTotalSample(), 20'000);
        for (int32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            for (int64_t k = 0; k < 1'000; ++k) {
                const double ramp = 0.5 * (1 - static_cast<double>(k) / 1'000);
                // The start, which is not silent, keeps its smoothed join with the audio before.
                const auto i = static_cast<double>(k);
                const double expected = k < 100 ? (i * ramp + (100 - i) * 0.5) / 100 : ramp;
                ASSERT_NEAR(wave->GetSample(first + k, channel, false), expected, 1e-6) << "frame " << first + k;
            }
            EXPECT_EQ(wave->GetSample(first - 1, channel, false), 0.5f);
            if (first + 1'000 < 20'000) {
                EXPECT_EQ(wave->GetSample(first + 1'000, channel, false), 0.5f);
            }
        }
    }
}

// A paste in the middle cross-fades over 100 frames at each join, also when what is pasted is silence: frame i of
// the left join is (i × pasted + (100 − i) × 0.5) / 100, and the right join runs the other way.
TEST(BakeAndFade, APasteInTheMiddleKeepsItsSmoothedJoins) {
    for (const float pasted : {-0.5f, 0.0f}) {
        SCOPED_TRACE(pasted);
        Host host;
        IWaveForm* source = ImportConstant(host, "source.wav", 2'000, pasted);
        ASSERT_NE(source, nullptr);
        SampleRange copy{0, 999};
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_COPY, copy));
        IWaveForm* wave = ImportConstant(host, "target.wav", 20'000, 0.5f);
        ASSERT_NE(wave, nullptr);
        ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE, static_cast<void*>(wave)));
        SampleRange at{10'000, 10'000};
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_PASTE, at));
        ASSERT_EQ(wave->GetTotalSample(), 21'000);
        for (int32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            for (int64_t i = 0; i < 100; ++i) {
                const auto step = static_cast<float>(i);
                EXPECT_NEAR(wave->GetSample(10'000 + i, channel, false), (step * pasted + (100 - step) * 0.5f) / 100,
                            1e-6f)
                    << "left join, frame " << i;
                EXPECT_NEAR(wave->GetSample(10'900 + i, channel, false), (step * 0.5f + (100 - step) * pasted) / 100,
                            1e-6f)
                    << "right join, frame " << i;
            }
            EXPECT_EQ(wave->GetSample(10'500, channel, false), pasted);
            EXPECT_EQ(wave->GetSample(9'999, channel, false), 0.5f);
            EXPECT_EQ(wave->GetSample(11'000, channel, false), 0.5f);
        }
    }
}

}  // namespace
}  // namespace brevasco::test
