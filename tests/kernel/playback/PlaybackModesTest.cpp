// Fast-forward, rewind and the A/B switch, changed while a waveform plays through an output the test steps.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "editing/effects/HeldState.h"
#include "editing/repair/SpectralState.h"
#include "kernel/Brevasco.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveEditNode.h"
#include "model/waveform/WaveForm.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

constexpr int64_t kFrames = 88'200;
/// What a switch may be off by: the engine goes on by a few steps while it is paused and sought, and the speed effect
/// holds a few hundred frames. A tenth of a second, against the quarter to half second that a wrong speed would give.
constexpr double kSlack = 4'410;

class PlaybackModes : public testing::Test {
protected:
    PlaybackModes() : host(false) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, kFrames));
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        host.ClearMessages();
    }

    CBrevasco& kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    /// Frames the output has taken so far.
    double Played() const { return static_cast<double>(output.CapturedSize()) / 2; }

    /// Plays the whole waveform; `during` runs on the host's thread once `at` frames have been taken. Answers the
    /// frames heard, and the frames taken when `during` ran.
    std::pair<double, double> Play(double at, const std::function<void()>& during = {}) {
        host.ClearMessages();
        const size_t before = output.CapturedSize();
        PlayRangeInfo range{0, kFrames - 1};
        EXPECT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
        double switched = 0;
        if (during) {
            while (Played() - static_cast<double>(before) / 2 < at && host.Count(BV_NOTIFY_PLAY_END) == 0)
                output.Step();
            // Counted as heard, since a slow feed gives the output some silence meanwhile.
            switched = static_cast<double>(output.Heard(before).size()) / 2;
            during();
        }
        EXPECT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
        EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 1u);
        return {static_cast<double>(output.Heard(before).size()) / 2, switched};
    }

    SteppedOutput output;
    Host host;
    IWaveForm* wave = nullptr;
};

TEST_F(PlaybackModes, FastForwardPlaysTheRestOfTheRangeInHalfTheTime) {
    ASSERT_NE(wave, nullptr);
    kernel().m_metronome->m_bMetronomeOn = true;
    const auto [heard, at] = Play(22'050, [&] {
        host.Engine().SetFastForward(true, false);
        EXPECT_FALSE(kernel().m_metronome->m_bMetronomeOn);
    });
    EXPECT_NEAR(heard, at + (kFrames - at) / 2, kSlack);
    EXPECT_TRUE(kernel().m_play->m_bIsFastForward);
    // Turned off while nothing plays, the request goes and the metronome comes back.
    host.Engine().SetFastForward(false, true);
    EXPECT_TRUE(kernel().m_metronome->m_bMetronomeOn);
    EXPECT_NEAR(Play(0).first, kFrames, 1);
}

TEST_F(PlaybackModes, TurningFastForwardOffResumesWhereTheDoubleSpeedRunHasGot) {
    ASSERT_NE(wave, nullptr);
    double fastFrom = 0;
    double fastFor = 0;
    const auto [heard, at] = Play(11'025, [&] {
        fastFrom = Played();
        host.Engine().SetFastForward(true, false);
        while (Played() < fastFrom + 11'025)
            output.Step();
        fastFor = Played() - fastFrom;
        host.Engine().SetFastForward(false, false);
    });
    // 11,025 frames at normal speed, `fastFor` frames covering twice as many, then the rest at normal speed.
    EXPECT_NEAR(heard, at + fastFor + (kFrames - at - 2 * fastFor), kSlack);
}

TEST_F(PlaybackModes, RewindPlaysBackToTheStartAtDoubleSpeed) {
    ASSERT_NE(wave, nullptr);
    const auto [heard, at] = Play(44'100, [&] { host.Engine().SetRewind(true, false); });
    EXPECT_NEAR(heard, at + at / 2, kSlack);
}

TEST_F(PlaybackModes, WhileStoppedOnlyAForcedSwitchKeepsItsRequest) {
    ASSERT_NE(wave, nullptr);
    ASSERT_NEAR(Play(0).first, kFrames, 1);
    host.Engine().SetFastForward(true, false);
    EXPECT_FALSE(kernel().m_play->m_bFastForwardRequest);
    EXPECT_NEAR(Play(0).first, kFrames, 1);
    host.Engine().SetFastForward(true, true);
    EXPECT_TRUE(kernel().m_play->m_bFastForwardRequest);
    host.Engine().SetRewind(true, false);
    EXPECT_FALSE(kernel().m_play->m_bRewindRequest);
}

TEST_F(PlaybackModes, TheMetronomeComesBackHoweverTheSpeedModesEnd) {
    ASSERT_NE(wave, nullptr);
    ASSERT_NEAR(Play(0).first, kFrames, 1);
    IBrevasco& engine = host.Engine();
    const std::atomic<bool>& metronome = kernel().m_metronome->m_bMetronomeOn;
    kernel().m_metronome->m_bMetronomeOn = true;
    // A request given up while stopped.
    engine.SetFastForward(true, true);
    EXPECT_FALSE(metronome);
    engine.SetFastForward(false, false);
    EXPECT_FALSE(kernel().m_play->m_bFastForwardRequest);
    EXPECT_TRUE(metronome);
    // From one mode to the other: muted until neither is asked for.
    engine.SetFastForward(true, true);
    engine.SetRewind(true, true);
    engine.SetFastForward(false, true);
    EXPECT_FALSE(metronome);
    engine.SetRewind(false, true);
    EXPECT_TRUE(metronome);
    // Asked for twice before it takes effect.
    engine.SetRewind(true, true);
    engine.SetRewind(true, true);
    engine.SetRewind(false, true);
    EXPECT_TRUE(metronome);
}

// The held record replaces [1,000, 1,999] by 500 frames taken from 20,000; the switch shows either.
TEST_F(PlaybackModes, TheComparisonSwitchesTheHeldRangeBackAndForthExactly) {
    ASSERT_NE(wave, nullptr);
    ASSERT_NEAR(Play(0).first, kFrames, 1);
    auto* current = static_cast<CWaveForm*>(wave);
    const std::vector<Samples> original = {ChannelOf(*current, 0), ChannelOf(*current, 1)};
    auto record = std::make_unique<WaveEditNode>();
    record->llStart = 1'000;
    record->llLength = 1'000;
    record->llLength2 = 500;
    record->dwChannelMask = kAllChannels;
    EditNodeItem& item = record->pItems.emplace_back();
    item.llStart = 1'000;
    item.llLength = 1'000;
    item.llNewLength = 500;
    for (uint32_t c = 0; c < 2; ++c) {
        auto before = std::make_shared<CVirtualWavList>(c, 1u << c);
        auto after = std::make_shared<CVirtualWavList>(c, 1u << c);
        ASSERT_TRUE(current->GetChannelList(c).CopyRangeTo(1'000, 1'000, before.get()));
        ASSERT_TRUE(current->GetChannelList(c).CopyRangeTo(20'000, 500, after.get()));
        item.vecOldLists.push_back(before);
        item.vecNewLists.push_back(after);
    }
    kernel().m_held->m_pHeldRecord = std::move(record);

    host.Engine().SetCompareUnprocessed(true);
    EXPECT_TRUE(kernel().m_held->m_bUnprocessedShown);
    ASSERT_EQ(current->GetTotalSample(), kFrames - 500);
    for (uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        Samples expected(original[c].begin(), original[c].begin() + 1'000);
        expected.insert(expected.end(), original[c].begin() + 20'000, original[c].begin() + 20'500);
        expected.insert(expected.end(), original[c].begin() + 2'000, original[c].end());
        EXPECT_EQ(ChannelOf(*current, c), expected);
    }
    // The same state again changes nothing.
    host.Engine().SetCompareUnprocessed(true);
    EXPECT_EQ(current->GetTotalSample(), kFrames - 500);

    host.Engine().SetCompareUnprocessed(false);
    EXPECT_FALSE(kernel().m_held->m_bUnprocessedShown);
    EXPECT_EQ(ChannelOf(*current, 0), original[0]);
    EXPECT_EQ(ChannelOf(*current, 1), original[1]);
}

// A held result of the range's own length: switching back and forth leaves the key frames where they are.
TEST_F(PlaybackModes, TheComparisonAtAnUnchangedLengthKeepsTheKeyFrames) {
    ASSERT_NE(wave, nullptr);
    ASSERT_NEAR(Play(0).first, kFrames, 1);
    auto* current = static_cast<CWaveForm*>(wave);
    const VolumeKeyFrames volume{{0, 0, 1.0f}, {5'000 * kTimePerSecond / 44'100, 5'000, 0.5f}, {0, kFrames - 1, 1.0f}};
    ASSERT_TRUE(current->UpdateKeyFrameList(&volume));
    auto record = std::make_unique<WaveEditNode>();
    record->llStart = 1'000;
    record->llLength = record->llLength2 = 1'000;
    record->dwChannelMask = kAllChannels;
    EditNodeItem& item = record->pItems.emplace_back();
    item.llStart = 1'000;
    item.llLength = item.llNewLength = 1'000;
    for (uint32_t c = 0; c < 2; ++c) {
        auto before = std::make_shared<CVirtualWavList>(c, 1u << c);
        auto after = std::make_shared<CVirtualWavList>(c, 1u << c);
        ASSERT_TRUE(current->GetChannelList(c).CopyRangeTo(1'000, 1'000, before.get()));
        ASSERT_TRUE(current->GetChannelList(c).CopyRangeTo(20'000, 1'000, after.get()));
        item.vecOldLists.push_back(before);
        item.vecNewLists.push_back(after);
    }
    kernel().m_held->m_pHeldRecord = std::move(record);

    for (const bool unprocessed : {true, false, true, false})
        host.Engine().SetCompareUnprocessed(unprocessed);
    ASSERT_EQ(current->GetTotalSample(), kFrames);
    VolumeKeyFrames frames;
    current->CopyKeyFrame(&frames);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].sampleKeyTime, 5'000);
    EXPECT_EQ(frames[2].sampleKeyTime, kFrames - 1);
}

TEST_F(PlaybackModes, SpectralParametersKeepAPrivateCopyOrNone) {
    IBrevasco& engine = host.Engine();
    const SpectralState& state = *kernel().m_spectral;
    std::vector<uint8_t> mask(6 * 4, 7);
    SpectralMaskRecord record;
    record.pMask = mask.data();
    record.nWidth = 6;
    record.nHeight = 4;
    record.llViewStart = 100;
    ASSERT_TRUE(engine.SetSpectralParams(&record));
    mask.assign(mask.size(), 0);
    ASSERT_NE(state.m_SpectralParams.pMask, nullptr);
    EXPECT_NE(state.m_SpectralParams.pMask, mask.data());
    EXPECT_EQ(state.m_SpectralParamData, std::vector<uint8_t>(24, 7));
    EXPECT_EQ(state.m_SpectralParams.llViewStart, 100);

    // Without a block the fields are still taken, and the old block goes with its sizes.
    record.pMask = nullptr;
    record.nWidth = 1'000;
    record.llViewStart = 200;
    EXPECT_FALSE(engine.SetSpectralParams(&record));
    EXPECT_EQ(state.m_SpectralParams.pMask, nullptr);
    EXPECT_TRUE(state.m_SpectralParamData.empty());
    EXPECT_EQ(state.m_SpectralParams.llViewStart, 200);
    EXPECT_FALSE(engine.SetSpectralParams(nullptr));
}

}  // namespace
}  // namespace brevasco::test
