#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "components/media/IAudioOutput.h"
#include "kernel/media/QuarnelWrapper.h"
#include "platform/ComponentTable.h"

namespace brevasco {
namespace {

/// The preview states that reach the engine object, in order.
struct States {
    static void Record(uint32_t state, void* context) {
        auto& states = *static_cast<States*>(context);
        const std::lock_guard guard(states.lock);
        states.seen.push_back(state);
        states.arrived.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::minutes(1), [&] { return seen.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint32_t> seen;
};

TEST(QuarnelPreview, AProfileSetDuringASwitchWaitsAsideUntilItIsLoaded) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    States states;
    wrapper->SetPreviewStateCallback(&States::Record, &states);
    ASSERT_TRUE(wrapper->EnableCodecPreview(true));
    EXPECT_FALSE(wrapper->CanCodecPreview());
    // Nothing set aside: nothing happens.
    EXPECT_TRUE(wrapper->LoadTempPreviewProfile());
    EXPECT_FALSE(wrapper->HasPreviewProfile());

    ExportAudioBlock block;
    block.channels = 2;
    ExportSetting setting;
    setting.audioBlock = &block;
    wrapper->SetPreviewSwitching(true);
    ASSERT_TRUE(wrapper->SetPreviewProfile(setting));
    EXPECT_FALSE(wrapper->HasPreviewProfile());  // only the one set aside
    EXPECT_TRUE(states.seen.empty());
    wrapper->SetPreviewSwitching(false);
    ASSERT_TRUE(wrapper->LoadTempPreviewProfile());
    EXPECT_TRUE(wrapper->HasPreviewProfile());
    EXPECT_TRUE(wrapper->CanCodecPreview());
    // Exactly one answer, which frees the lock: entering the mode does not wait for ever.
    ASSERT_TRUE(states.WaitFor(1));
    ASSERT_TRUE(wrapper->EnterCodecPreviewMode());
    ASSERT_TRUE(states.WaitFor(2));
    EXPECT_TRUE(wrapper->IsCodecPreviewReady());
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{4, 4}));

    // Disabling only clears the flag; the profile stays.
    ASSERT_TRUE(wrapper->EnableCodecPreview(false));
    EXPECT_FALSE(wrapper->CanCodecPreview());
    EXPECT_TRUE(wrapper->HasPreviewProfile());
    wrapper->ShutDown();
}

}  // namespace
}  // namespace brevasco
