// The wave editor's range commands and their undo, as a host sends them.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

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

}  // namespace
}  // namespace brevasco::test
