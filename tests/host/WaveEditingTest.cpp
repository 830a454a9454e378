// The wave editor's range commands and their undo, as a host sends them.
#include <gtest/gtest.h>

#include <brevasco/Dsp.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>

#include <algorithm>
#include <cmath>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(WaveEditing, ACutAndAPasteAreUndoneAndRedoneThroughTheCommands) {
    Host host;
    std::vector<WaveChangeInfo> changes;
    host.onMessage = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_WAVE_CHANGED)
            changes.push_back(*reinterpret_cast<const WaveChangeInfo*>(message.value));
    };
    IWaveForm* wave = host.Import(RampWav("stereo.wav", 2, 48'000, 48'000));
    ASSERT_NE(wave, nullptr);
    const auto sample = [&](int64_t frame, int32_t channel) { return wave->GetSample(frame, channel, false); };
    const auto ramp = [](int64_t frame, int32_t channel) { return RampValue(frame, channel) / 32768.0f; };

    SampleRange cut{1'000, 1'999};
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_CUT, cut));
    EXPECT_EQ(wave->GetTotalSample(), 47'000);
    EXPECT_EQ(sample(1'000, 1), ramp(2'000, 1));
    uint32_t command = 0;
    ASSERT_TRUE(wave->GetUndoCommandID(&command));
    EXPECT_EQ(command, static_cast<uint32_t>(BV_CMD_WAVE_CUT));
    SampleRange paste{0, 0};
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_PASTE, paste));
    EXPECT_EQ(wave->GetTotalSample(), 48'000);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(wave->GetTotalSample(), 48'000);
    for (int64_t i = 0; i < 48'000; i += 7)
        ASSERT_EQ(sample(i, 0), ramp(i, 0)) << i;
    EXPECT_FALSE(host.Send(BV_CMD_WAVE_UNDO));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().llFirst, 1'000);
    EXPECT_EQ(changes.back().llLast, 1'999);
    EXPECT_EQ(changes.back().nUndoType, static_cast<int32_t>(BV_EDIT_INSERT));
    EXPECT_EQ(changes.back().nRedoType, -1);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    EXPECT_EQ(wave->GetTotalSample(), 47'000);
    EXPECT_EQ(changes.back().nRedoType, static_cast<int32_t>(BV_EDIT_CUT));
    EXPECT_EQ(changes.back().llFirst, 1'000);
    EXPECT_EQ(changes.back().bValid, 1);
}

// Each edit is one step of the waveform's history and names the frames it changed; undo and redo move within the
// history and name them again. A clip's waveform opened in the wave editor tells the host the same as any other.
TEST(WaveEditing, EveryEditOfAPlainOrAClipsWaveformSendsItsStepAndItsFrames) {
    constexpr int64_t kRate = 44'100;
    for (const bool ofClip : {false, true}) {
        SCOPED_TRACE(ofClip ? "a clip's waveform" : "an imported waveform");
        Host host;
        std::vector<WaveChangeInfo> changes;
        host.onMessage = [&](const HostMessage& message) {
            if (message.id == BV_NOTIFY_WAVE_CHANGED)
                changes.push_back(*reinterpret_cast<const WaveChangeInfo*>(message.value));
        };
        IWaveForm* wave = host.Import(RampWav("stereo.wav", 2, kRate, 3 * kRate));
        ASSERT_NE(wave, nullptr);
        if (ofClip) {
            IWaveFormObj* clip = host.PlaceOnNewTrack();
            ASSERT_NE(clip, nullptr);
            WaveObjRef edit{clip};
            ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, edit));
            ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave));
            ASSERT_NE(wave, nullptr);
        }
        // What the edit just sent, which is then forgotten so that the next one starts afresh.
        const auto sent = [&](const char* what, bool done, size_t steps, int64_t first, int64_t last) {
            SCOPED_TRACE(what);
            EXPECT_TRUE(done);
            EXPECT_EQ(host.Count(BV_NOTIFY_WAVE_HISTORY_CHANGED), steps);
            EXPECT_EQ(changes.size(), 1u);
            if (!changes.empty()) {
                EXPECT_EQ(changes[0].bValid, 1);
                EXPECT_EQ(changes[0].llFirst, first);
                EXPECT_EQ(changes[0].llLast, last);
            }
            host.ClearMessages();
            changes.clear();
        };
        host.ClearMessages();
        changes.clear();

        const float peak = -3.0f;  // dB, the normaliser's parameter 2
        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_NORMALIZE), S_OK);
        ASSERT_EQ(host.Engine().SetInputType(nullptr, &wave->GetWaveFormat()->Format), S_OK);
        ASSERT_EQ(host.Engine().SetParamValue(nullptr, 2, &peak), S_OK);
        SampleRange second{kRate, 2 * kRate - 1};
        sent("render", host.Send(BV_CMD_RENDER_EFFECT, second), 1, kRate, 2 * kRate - 1);
        sent("undo", host.Send(BV_CMD_WAVE_UNDO), 0, kRate, 2 * kRate - 1);
        sent("redo", host.Send(BV_CMD_WAVE_REDO), 0, kRate, 2 * kRate - 1);

        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_ECHO), S_OK);
        ASSERT_EQ(host.Engine().SetInputType(nullptr, &wave->GetWaveFormat()->Format), S_OK);
        ApplyDSPParam apply;
        apply.llLast = apply.llEnd = kRate - 1;
        sent("apply", host.Send(BV_CMD_APPLY_DSP, apply), 1, 0, kRate - 1);
        host.Engine().ReleaseCurrentDSP();

        // A removal names the frame before the join; its undo names the frames put back.
        SampleRange hundred{100, 199};
        sent("delete", host.Send(BV_CMD_WAVE_DELETE, hundred), 1, 99, 99);
        EXPECT_EQ(wave->GetTotalSample(), 3 * kRate - 100);
        sent("undo", host.Send(BV_CMD_WAVE_UNDO), 0, 100, 199);
        EXPECT_EQ(wave->GetTotalSample(), 3 * kRate);
        host.onMessage = nullptr;
    }
}

// A selection is every channel or one that the waveform has: a mask of none, of several or of a channel that it
// lacks is refused, and the selection before it stays, so that a delete still silences that one channel alone.
TEST(WaveEditing, AChannelSelectionOfNoneOrSeveralIsRefused) {
    constexpr int64_t kFrames = 4'410;
    const std::wstring file = MakeEvalWav("pair.wav", "0.5|-0.25", "stereo", 44'100, kFrames / 44'100.0);
    Host host;
    IWaveForm* wave = host.Import(file);
    ASSERT_NE(wave, nullptr);
    ChannelSelectionInfo right{SPEAKER_FRONT_RIGHT};
    ASSERT_TRUE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, right));
    for (const uint32_t mask : {0u, 0x3u, 0x4u | 0x1u, kAllChannels | 0x1u, 0x4u}) {
        ChannelSelectionInfo wrong{mask};
        EXPECT_FALSE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, wrong)) << std::hex << mask;
    }
    SampleRange range{1'000, 1'999};
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_DELETE, range));
    EXPECT_EQ(wave->GetTotalSample(), kFrames);
    for (const int64_t i : {int64_t{999}, int64_t{1'000}, int64_t{1'999}, int64_t{2'000}}) {
        EXPECT_EQ(wave->GetSample(i, 0, false), 0.5f) << i;
        EXPECT_EQ(wave->GetSample(i, 1, false), i >= 1'000 && i <= 1'999 ? 0.0f : -0.25f) << i;
    }
}

// The normaliser renders only the selected channel: it reaches the peak asked for there (apart from the joins, which
// are smoothed over 100 frames), the other channel keeps every sample, and undo and redo give back each state exactly.
TEST(WaveEditing, TheNormaliserChangesOnlyTheSelectedChannel) {
    constexpr int64_t kFrames = 11'025;
    constexpr int64_t kFirst = 2'000;
    constexpr int64_t kLast = 8'999;
    constexpr int64_t kJoin = 100;
    constexpr float kPeak = -6.0f;  // dB
    const std::wstring file = MakeEvalWav("two.wav", "0.5*sin(2*PI*440*t)|0.25*sin(2*PI*660*t)", "stereo", 44'100,
                                          static_cast<double>(kFrames) / 44'100.0);
    const std::vector<float> source = DecodeWithTool(file);
    ASSERT_EQ(source.size(), 2u * kFrames);
    for (const int32_t selected : {0, 1}) {
        SCOPED_TRACE(selected == 0 ? "left selected" : "right selected");
        Host host;
        IWaveForm* wave = host.Import(file);
        ASSERT_NE(wave, nullptr);
        ChannelSelectionInfo selection{1u << selected};
        ASSERT_TRUE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, selection));
        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_NORMALIZE), S_OK);
        ASSERT_EQ(host.Engine().SetInputType(nullptr, &wave->GetWaveFormat()->Format), S_OK);
        ASSERT_EQ(host.Engine().SetParamValue(nullptr, 2, &kPeak), S_OK);
        SampleRange range{kFirst, kLast};
        ASSERT_TRUE(host.Send(BV_CMD_RENDER_EFFECT, range));

        float peak = 0.0f;
        for (int64_t i = kFirst; i <= kLast; ++i)
            peak = std::max(peak, std::fabs(source[2 * i + selected]));
        const double gain = std::pow(10.0, kPeak / 20.0) / peak;
        std::vector<float> rendered(2 * kFrames);
        for (int64_t i = 0; i < kFrames; ++i) {
            for (int32_t c = 0; c < 2; ++c) {
                const float before = source[2 * i + c];
                const float now = wave->GetSample(i, c, false);
                rendered[2 * i + c] = now;
                if (c != selected || i < kFirst || i > kLast) {
                    ASSERT_EQ(now, before) << "channel " << c << " frame " << i;
                } else if (i >= kFirst + kJoin && i <= kLast - kJoin) {
                    ASSERT_NEAR(now, before * gain, 1e-5) << "channel " << c << " frame " << i;
                }
            }
        }
        host.Engine().ReleaseCurrentDSP();
        const auto holds = [&](const std::vector<float>& expected, const char* when) {
            for (int64_t i = 0; i < kFrames; ++i)
                for (int32_t c = 0; c < 2; ++c)
                    ASSERT_EQ(wave->GetSample(i, c, false), expected[2 * i + c]) << when << " " << c << " " << i;
        };
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
        holds(source, "undone");
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
        holds(rendered, "redone");
    }
}

}  // namespace
}  // namespace brevasco::test
