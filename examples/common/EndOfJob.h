// What the example hosts share of the engine's messages.
#pragma once

#include <brevasco/Notifications.h>

#include <cstdint>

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

}  // namespace brevasco::examples
