#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace brevasco {
namespace {

TEST(Timer, TicksAgainAndAgainAndNeverOnceCancelledAndGone) {
    std::mutex lock;
    std::condition_variable ticked;
    int ticks = 0;
    int ticksAtCancel = 0;
    {
        Timer timer(std::chrono::milliseconds(1), [&] {
            const std::lock_guard guard(lock);
            ++ticks;
            ticked.notify_all();
        });
        std::unique_lock guard(lock);
        ticked.wait(guard, [&] { return ticks >= 3; });
        timer.Cancel();
        ticksAtCancel = ticks;
    }
    // A tick that had begun before the cancel may still end.
    EXPECT_LE(ticks, ticksAtCancel + 1);
}

}  // namespace
}  // namespace brevasco
