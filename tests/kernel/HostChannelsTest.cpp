// How the engine passes on what its waveforms tell it.
#include <gtest/gtest.h>

#include "kernel/Brevasco.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

TEST(HostChannels, AWaveformsMessagesReachTheHostWithoutTheirValueButForTheIdList) {
    Host host;
    auto* kernel = dynamic_cast<CBrevasco*>(&host.Engine());
    CBrevasco::ForwardHostNotification(BV_NOTIFY_WAVE_HISTORY_CHANGED, kernel, 1234);
    auto* ids = new WaveIdList{3, 4};
    CBrevasco::ForwardHostNotification(BV_NOTIFY_WAVE_ID_LIST, kernel, reinterpret_cast<intptr_t>(ids));
    const std::vector<HostMessage> messages = host.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].id, BV_NOTIFY_WAVE_HISTORY_CHANGED);
    EXPECT_EQ(messages[0].value, 0);
    EXPECT_EQ(messages[1].id, BV_NOTIFY_WAVE_ID_LIST);
    EXPECT_EQ(messages[1].value, reinterpret_cast<intptr_t>(ids));  // the host deleted it
}

// Under the address sanitizer a list that nobody frees would show as a leak.
TEST(HostChannels, WithoutAHostFunctionTheIdListIsFreedHere) {
    IBrevasco* engine = AllocateBrevascoClient();
    ASSERT_NE(engine, nullptr);
    auto* kernel = dynamic_cast<CBrevasco*>(engine);
    CBrevasco::ForwardHostNotification(BV_NOTIFY_WAVE_ID_LIST, kernel, reinterpret_cast<intptr_t>(new WaveIdList{1}));
    CBrevasco::ForwardHostNotification(BV_NOTIFY_WAVE_ID_LIST, nullptr, reinterpret_cast<intptr_t>(new WaveIdList{2}));
    ReleaseBrevascoClient(engine);
}

}  // namespace
}  // namespace brevasco::test
