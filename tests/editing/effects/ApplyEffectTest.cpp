// The current effect applied to a selection of the current waveform (command 22).
#include <brevasco/commands/EffectCommands.h>

#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

/// A float WAV file of 44,100 frames at 44,100 Hz, left i / 65,536 and right its negative, made by sox.
std::wstring ImportedRamp() {
    std::vector<float> frames;
    for (int i = 0; i < 44'100; ++i) {
        frames.push_back(static_cast<float>(i) / 65'536.0f);
        frames.push_back(-static_cast<float>(i) / 65'536.0f);
    }
    WriteFloats(TestPathW("ramp.f32"), frames);
    RunTool("sox -t f32 -r 44100 -c 2 ramp.f32 -e floating-point -b 32 ramp.wav");
    return TestPathW("ramp.wav");
}

ApplyDSPParam Range(int64_t first, int64_t last, int64_t end) {
    ApplyDSPParam param;
    param.llFirst = first;
    param.llLast = last;
    param.llEnd = end;
    return param;
}

std::tuple<int64_t, int64_t, int32_t, int32_t, uint8_t> Fields(const WaveChangeInfo& info) {
    return {info.llFirst, info.llLast, info.nUndoType, info.nRedoType, info.bValid};
}

TEST(ApplyEffect, ReversesASelectionBackwardsAndACancelAtTheEndTakesItsOwnStepBack) {
    EffectRun f;
    ASSERT_NE(f.host.Import(ImportedRamp()), nullptr);
    CWaveForm& wave = f.wave();
    const std::vector<Samples> imported = f.Channels();
    ASSERT_EQ(imported[0][44'099], 44'099.0f / 65'536.0f);
    f.Choose(DSP_ID_REVERSE);
    f.host.ClearMessages();
    f.changes.clear();

    ApplyDSPParam param = Range(10'000, 18'820, 18'820);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    // Chunks of 4,410, 4,410 and 1 frames, from the end of the range.
    EXPECT_THAT(f.progress, ElementsAre(42, 84, 85, 90, 95, 100));
    EXPECT_THAT(f.ends, ElementsAre(S_OK));
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(Fields(f.changes[0]), Fields({10'000, 18'820, -1, -1, 1}));
    std::vector<uint32_t> order;
    for (const HostMessage& message : f.host.Messages()) {
        if (message.id == BV_NOTIFY_WAVE_CHANGED || message.id == BV_NOTIFY_PROCESS_END ||
            (message.id == BV_NOTIFY_PROGRESS && message.value == 100))
            order.push_back(message.id);
    }
    EXPECT_THAT(order, ElementsAre(BV_NOTIFY_WAVE_CHANGED, BV_NOTIFY_PROGRESS, BV_NOTIFY_PROCESS_END));

    const std::vector<Samples> after = f.Channels();
    EXPECT_EQ(wave.GetTotalSample(), 44'100);
    // A hundred frames at each inner edge are a cross-fade.
    for (int64_t k = 100; k <= 8'720; ++k) {
        ASSERT_EQ(after[0][10'000 + k], static_cast<float>(18'820 - k) / 65'536.0f) << k;
        ASSERT_EQ(after[1][10'000 + k], -static_cast<float>(18'820 - k) / 65'536.0f) << k;
    }
    for (const int64_t i : {9'999, 18'821})
        EXPECT_EQ(after[0][i], imported[0][i]) << i;
    ASSERT_EQ(wave.GetEditNodeIndex(), 0);

    // The host cancels as the second run reports its step.
    f.onProgress = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_PROGRESS && message.value == 95)
            f.Cancel();
    };
    f.progress.clear();
    EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
    f.onProgress = nullptr;
    EXPECT_EQ(f.progress.back(), 95);  // a cancelled run never reaches 100
    EXPECT_EQ(f.Channels(), after);
    EXPECT_EQ(wave.GetEditNodeIndex(), 0);
    EXPECT_FALSE(f.Redo());
    f.Cancel(false);

    f.changes.clear();
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), imported);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(Fields(f.changes[0]), Fields({10'000, 18'820, BV_EDIT_APPLY_DSP_RANGE, -1, 1}));
}

}  // namespace
}  // namespace brevasco::test
