/*
 * Runs numeric codes and states through the relay functions and checks what reaches a recording
 * sink. RelayEngineEvent is expected to give the sink the host message and, for certain codes, the
 * end of the operation, while the two state functions pass on just some values.
 */
#include <gtest/gtest.h>

#include <brevasco/Notifications.h>

#include "kernel/media/MediaEvents.h"

#include <utility>
#include <vector>

namespace brevasco {
namespace {

// Records instead of acting: hasCallback sets the answer to NotifyHost, and the message is stored
// whichever answer is given.
struct Sink final : IMediaEventSink {
    void EndEngineOperation() override { ++ended; }
    bool NotifyHost(uint32_t message, intptr_t value) override {
        sent.emplace_back(message, value);
        return hasCallback;
    }
    int ended = 0;
    bool hasCallback = true;
    std::vector<std::pair<uint32_t, intptr_t>> sent;
};

TEST(MediaEvents, EndsTheOperationForEveryCodeThatEndsAnExport) {
    for (const uint32_t code :
         {0x80CAu, 0x80CBu, 0x80CCu, 0x80CEu, 0x80D1u, 0x80D4u, 0x80D8u, 0x80DBu, 0x80DFu, 1324u}) {
        // A new sink for each code keeps the expected count at exactly one.
        Sink sink;
        EXPECT_EQ(RelayEngineEvent(code, &sink), S_OK);
        EXPECT_EQ(sink.ended, 1) << std::hex << code;
        EXPECT_EQ(sink.sent, (std::vector<std::pair<uint32_t, intptr_t>>{{code, 0}}));
    }
    Sink sink;
    // With no host callback the relay should answer S_FALSE. This code is not in the list above,
    // so no operation ends.
    sink.hasCallback = false;
    EXPECT_EQ(RelayEngineEvent(0x80C8, &sink), S_FALSE);
    EXPECT_EQ(sink.ended, 0);
    EXPECT_EQ(RelayEngineEvent(0x80CA, nullptr), E_UNEXPECTED);
}

TEST(MediaEvents, PassesOnlyTheKnownStates) {
    Sink sink;
    for (uint32_t state = 0; state < 8; ++state) {
        OnEngineState(state, &sink);
        OnPreviewState(state, &sink);
    }
    // Eight states through two functions leave four messages. The order matters: states 0 and 1
    // come from the engine calls, 4 and 5 from later rounds of the preview calls.
    EXPECT_EQ(sink.sent, (std::vector<std::pair<uint32_t, intptr_t>>{{BV_NOTIFY_ENGINE_STATE_0, 0},
                                                                     {BV_NOTIFY_ENGINE_STATE_1, 0},
                                                                     {BV_NOTIFY_PREVIEW_STATE_4, 0},
                                                                     {BV_NOTIFY_PREVIEW_STATE_5, 0}}));
}

}  // namespace
}  // namespace brevasco
