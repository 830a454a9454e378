// What the example hosts share of taking Ctrl-C.
#pragma once

#include <signal.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace brevasco::examples {

// guide:begin signals
/// Ctrl-C and SIGTERM, blocked in every thread from its construction on (threads made later, the engine's among them,
/// inherit the mask) and taken by a thread of ours, which may call the engine.
class SignalWatcher {
public:
    SignalWatcher() {
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }
    ~SignalWatcher() { Stop(); }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    /// Until Stop, calls `taken` on the watcher's thread for each signal, and `tick`, if given, about ten times a
    /// second.
    void Start(std::function<void()> taken, std::function<void()> tick = {}) {
        Stop();
        stopping = false;
        watcher = std::thread([this, taken = std::move(taken), tick = std::move(tick)] {
            const timespec interval{0, 100'000'000};
            while (!stopping) {
                if (sigtimedwait(&signals, nullptr, &interval) > 0)
                    taken();
                if (tick)
                    tick();
            }
        });
    }

    /// Before the engine is released.
    void Stop() {
        stopping = true;
        if (watcher.joinable())
            watcher.join();
    }

private:
    sigset_t signals;
    std::thread watcher;
    std::atomic<bool> stopping = false;
};
// guide:end signals

}  // namespace brevasco::examples
