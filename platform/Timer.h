#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace brevasco {

/// Calls a function at intervals, on a thread of its own.
class Timer {
public:
    Timer(std::chrono::milliseconds interval, std::function<void()> tick);

    /// Starts no further tick, and does not wait for one that is running. Safe from inside a tick.
    void Cancel() { m_thread.request_stop(); }

private:
    std::jthread m_thread;  // the destructor waits for a running tick, so it must not hold a lock that the tick takes
};

}  // namespace brevasco
