// What the example hosts share of the engine's messages.
#pragma once

#include <brevasco/Notifications.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace brevasco::examples {

/// True for the messages after which a playback or an export has ended, well or not.
constexpr bool EndsTheJob(uint32_t message) {
    switch (message) {
        case BV_NOTIFY_PLAY_END:
        case BV_NOTIFY_EXPORT_COMPLETE:
        case BV_NOTIFY_EXPORT_FILE_LIMIT:
        case BV_NOTIFY_EXPORT_DISK_FULL:
        case BV_NOTIFY_EXPORT_FAILED:
        case BV_NOTIFY_EXPORT_HALTED:
        case BV_NOTIFY_ENGINE_ERROR_80CF:
        case BV_NOTIFY_ENGINE_ERROR_80D0:
        case BV_NOTIFY_ENGINE_ERROR_80D1:
        case BV_NOTIFY_ENGINE_ERROR_80D2:
        case BV_NOTIFY_ENGINE_ERROR_80D3:
        case BV_NOTIFY_ENGINE_ERROR_80D4:
        case BV_NOTIFY_ENGINE_ERROR_80D8:
        case BV_NOTIFY_ENGINE_ERROR_80DB:
        case BV_NOTIFY_ENGINE_ERROR_80DF:
            return true;
        default:
            return false;
    }
}

/// The end of the running playback or export, which one of the engine's threads reports and the main thread awaits.
class JobEnd {
public:
    /// `message` ended the job (EndsTheJob).
    void Report(uint32_t message) {
        const std::lock_guard guard(lock);
        ended = message;
        changed.notify_all();
    }

    /// Lets Wait call its tick at once.
    void Wake() {
        const std::lock_guard guard(lock);
        changed.notify_all();
    }

    /// Waits for the message that ends the job, calling `tick` about ten times a second meanwhile.
    template <class Tick>
    uint32_t Wait(Tick tick) {
        std::unique_lock guard(lock);
        while (!ended) {
            guard.unlock();
            tick();
            guard.lock();
            changed.wait_for(guard, std::chrono::milliseconds(100));
        }
        const uint32_t message = *ended;
        ended.reset();
        return message;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::optional<uint32_t> ended;  // guarded by lock
};

}  // namespace brevasco::examples
