// Codec preview: the switches between profiles, answered on a thread of their own, and the sound it makes.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <atomic>

#include "kernel/Brevasco.h"
#include "kernel/MediaState.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

class CodecPreview : public testing::Test {
protected:
    CodecPreview() : host(false) {
        wave = host.Import(RampWav("ramp.wav", 2, 44'100, 66'151));
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        // As a host answers the switches: from inside the callback. The handler stays for the whole test; what it
        // does differently is switched through atomics, as a callback may be running at any time.
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_PREVIEW_STATE_5) {
                if (CQuarnelWrapper* quarnel = stopWhileLeaving.load())
                    quarnel->Stop();
                entered = host.Engine().EnterCodecPreviewMode();
            } else if (message.id == BV_NOTIFY_PREVIEW_STATE_4) {
                if (holdFirstAnswer && answered == 0) {
                    EXPECT_TRUE(WaitFor([this] { return answerReleased.load(); }));
                }
                host.Engine().LoadTempPreviewProfile();
                ++answered;
            }
        };
        host.ClearMessages();
    }

    /// A preview that sounds as a mono 16-bit file at 44,100 Hz would.
    ExportSetting MonoSetting() {
        block.channels = 1;
        block.rateCode = EXPORT_RATE_44100;
        block.bitsCode = EXPORT_BITS_16;
        ExportSetting setting;
        setting.audioBlock = &block;
        setting.outputPath = L"preview.wav";
        return setting;
    }

    /// A message is recorded before the host's handler has answered it: waits until `count` states 4 have been
    /// answered in all, and no switch is left.
    bool AnsweredSwitch(size_t count) {
        return WaitFor([this, count] { return answered >= count && !host.Engine().IsPreviewSwitching(); });
    }

    /// The ramp's channels differ in every frame; through a mono profile both sides are alike.
    static void ExpectMonoRange(const std::vector<float>& heard) {
        ASSERT_GE(heard.size(), 2u * 8'000);
        EXPECT_LE(heard.size(), 2u * 8'820);
        for (size_t i = 0; i < heard.size(); i += 2)
            ASSERT_EQ(heard[i], heard[i + 1]) << i / 2;
    }

    SteppedOutput output;
    Host host;
    IWaveForm* wave = nullptr;
    ExportAudioBlock block;
    std::atomic<bool> entered = false;
    std::atomic<size_t> answered = 0;  // states 4 that the handler has answered
    std::atomic<CQuarnelWrapper*> stopWhileLeaving = nullptr;
    std::atomic<bool> holdFirstAnswer = false;
    std::atomic<bool> answerReleased = false;
};

TEST_F(CodecPreview, AProfileThatCannotBeMadeChangesNothingAndLeavesTheLockFree) {
    IBrevasco& engine = host.Engine();
    ASSERT_TRUE(engine.EnableCodecPreview(true));
    ExportSetting bad = MonoSetting();
    bad.fieldMode = 5;
    EXPECT_FALSE(engine.SetPreviewProfile(&bad));
    EXPECT_FALSE(engine.HasPreviewProfile());
    EXPECT_FALSE(engine.IsPreviewSwitching());
    ExportSetting good = MonoSetting();
    for (size_t round = 1; round <= 2; ++round) {
        ASSERT_TRUE(engine.SetPreviewProfile(&good));
        ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4, round));
        ASSERT_TRUE(AnsweredSwitch(round));
    }
    EXPECT_TRUE(engine.HasPreviewProfile());
    EXPECT_FALSE(engine.IsCodecPreviewReady());  // switching outside the mode changes no sound
    // Slots 106 and 107 without a switch do nothing.
    EXPECT_FALSE(engine.EnterCodecPreviewMode());
    EXPECT_FALSE(engine.LoadTempPreviewProfile());
    EXPECT_FALSE(engine.SetPreviewProfile(nullptr));
}

TEST_F(CodecPreview, PlaybackLeavesAndEntersTheModeAndSoundsAsTheProfile) {
    ASSERT_NE(wave, nullptr);
    IBrevasco& engine = host.Engine();
    ASSERT_TRUE(engine.EnableCodecPreview(true));
    ExportSetting setting = MonoSetting();
    ASSERT_TRUE(engine.SetPreviewProfile(&setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4));
    ASSERT_TRUE(AnsweredSwitch(1));
    host.ClearMessages();

    PlayRangeInfo range{4'410, 13'229};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    // Leaving (5), entering (4), then the recorded play request.
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4));
    EXPECT_TRUE(entered);
    EXPECT_EQ(host.Count(BV_NOTIFY_PREVIEW_STATE_5), 1u);
    EXPECT_TRUE(engine.IsCodecPreviewReady());
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    EXPECT_FALSE(engine.IsPreviewSwitching());
    ExpectMonoRange(output.Heard());
    ASSERT_TRUE(host.Send(BV_CMD_STOP_PLAYBACK));
    EXPECT_FALSE(engine.IsCodecPreviewReady());
}

// The answer to a profile switch can still be on its way when playback starts the next switch: it is not taken as
// the answer to that one, which enters the mode and plays through the profile.
TEST_F(CodecPreview, ALateAnswerToAnEarlierSwitchLeavesThePlaybackSwitchToItsOwn) {
    ASSERT_NE(wave, nullptr);
    IBrevasco& engine = host.Engine();
    ASSERT_TRUE(engine.EnableCodecPreview(true));
    holdFirstAnswer = true;
    ExportSetting setting = MonoSetting();
    ASSERT_TRUE(engine.SetPreviewProfile(&setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4));

    PlayRangeInfo range{4'410, 13'229};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    answerReleased = true;
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4, 2));
    EXPECT_TRUE(entered);
    EXPECT_TRUE(engine.IsCodecPreviewReady());
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    EXPECT_EQ(answered, 2u);
    ExpectMonoRange(output.Heard());
}

// A stop that arrives while the mode is being left is only recorded; when the switch ends, slot 107 seeks to the
// position asked for and stops instead of playing.
TEST_F(CodecPreview, AStopRecordedDuringASwitchIsCarriedOutWhenItEnds) {
    ASSERT_NE(wave, nullptr);
    IBrevasco& engine = host.Engine();
    ASSERT_TRUE(engine.EnableCodecPreview(true));
    ExportSetting setting = MonoSetting();
    ASSERT_TRUE(engine.SetPreviewProfile(&setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4));
    ASSERT_TRUE(AnsweredSwitch(1));
    CQuarnelWrapper* quarnel = dynamic_cast<CBrevasco&>(engine).m_media->quarnel.Existing();
    ASSERT_NE(quarnel, nullptr);
    stopWhileLeaving = quarnel;
    host.ClearMessages();

    PlayRangeInfo range{4'410, 13'229};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_PREVIEW_STATE_4));
    ASSERT_TRUE(AnsweredSwitch(2));
    EXPECT_TRUE(entered);
    EXPECT_EQ(quarnel->GetPendingRequest(), TransportRequest::None);
    EXPECT_EQ(quarnel->GetPlayState(), PlayState::Stopped);
    EXPECT_EQ(quarnel->GetRequestedPosition(), 1'000'000);  // frame 4,410 at 44,100 Hz
    for (int step = 0; step < 20; ++step)
        output.Step();
    EXPECT_TRUE(output.Heard().empty());
    EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 0u);
}

}  // namespace
}  // namespace brevasco::test
