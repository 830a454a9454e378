#pragma once

#include <brevasco/Notifications.h>

#include <atomic>
#include <mutex>
#include <string>

namespace brevasco {

/// One of the host's callbacks. Safe on any thread.
class HostChannel {
public:
    void Set(BV_NOTIFY_CALLBACK function, void* context);
    /// Calls the host without holding the lock. False when there is no function.
    bool Send(uint32_t message, intptr_t value) const;

private:
    mutable std::mutex m_csNotify;  // guards the two below
    BV_NOTIFY_CALLBACK m_function = nullptr;
    void* m_context = nullptr;
};

/// What the host has registered or set for the engine as a whole.
struct HostState {
    HostChannel notify;
    HostChannel progress;

    mutable std::mutex folderLock;  // innermost
    std::wstring m_szTempFolder;    // guarded by folderLock; ends in '/'

    std::atomic<void*> m_pClientHandle = nullptr;
    std::atomic<bool> m_bCancel = false;
    std::atomic<int32_t> m_nProgress = 0;  // percent
    /// The percent last sent in BV_NOTIFY_PROGRESS; -1 when the next value is news whatever it is.
    std::atomic<int32_t> m_nProgressSent = -1;

    // Engine thread only.
    uint32_t m_nHostValue = 0;
    uint64_t m_ullHostValue = 0;
};

}  // namespace brevasco
