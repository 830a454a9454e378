// The host's two callbacks, its temporary folder and its few plain values.
#include <vector>

#include "core/Log.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/cache/CacheState.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace brevasco {

void HostChannel::Set(BV_NOTIFY_CALLBACK function, void* context) {
    const std::lock_guard guard(m_csNotify);
    m_function = function;
    m_context = context;
}

bool HostChannel::Send(uint32_t message, intptr_t value) const {
    BV_NOTIFY_CALLBACK function = nullptr;
    void* context = nullptr;
    {
        const std::lock_guard guard(m_csNotify);
        function = m_function;
        context = m_context;
    }
    if (!function)
        return false;
    function(message, value, context);
    return true;
}

bool CBrevasco::SetNotifyCallback(BV_NOTIFY_CALLBACK callback, void* context) {
    m_host->notify.Set(callback, context);
    return true;
}

void CBrevasco::SetProgressCallback(BV_NOTIFY_CALLBACK callback, void* context) {
    m_host->progress.Set(callback, context);
}

bool CBrevasco::SetTempFolder(const wchar_t* folder) try {
    if (!folder || !*folder)
        return false;
    // Projects name their cache files by this folder, so a relative one is taken from the working folder now, not
    // from wherever a project is opened later.
    const std::wstring path = WithFinalSeparator(AbsolutePath(folder));
    // Cache names are glued to the folder, so it must fit the path buffers with its separator.
    if (path.size() >= MAX_PATH || !IsFolder(path))
        return false;
    {
        const std::lock_guard guard(m_host->folderLock);
        m_host->m_szTempFolder = path;
    }
    const std::lock_guard guard(m_cache->lock);
    m_cache->tempFolders.insert(path);
    return true;
} catch (...) {
    return AfterException(false);
}

wchar_t* CBrevasco::GetTempFolder(wchar_t* buffer) {
    if (!buffer)
        return nullptr;
    std::fill_n(buffer, MAX_PATH, L'\0');
    const std::lock_guard guard(m_host->folderLock);
    const std::wstring& folder = m_host->m_szTempFolder;
    std::copy_n(folder.begin(), std::min(folder.size(), MAX_PATH - 1), buffer);
    return buffer;
}

std::wstring CBrevasco::TempFolder() const {
    const std::lock_guard guard(m_host->folderLock);
    return m_host->m_szTempFolder;
}

void CBrevasco::SetClientHandle(void* handle) {
    if (handle)
        m_host->m_pClientHandle = handle;
}

bool CBrevasco::GetCancelFlag() {
    return m_host->m_bCancel;
}

void CBrevasco::NotifyHost(uint32_t message, intptr_t value) {
    m_host->notify.Send(message, value);
}

bool CBrevasco::NotifyProgress(uint32_t message, intptr_t value) {
    return m_host->progress.Send(message, value);
}

void CBrevasco::ReportProgress(int32_t percent) {
    m_host->m_nProgress = percent;
    // The host hears only of changes.
    if (m_host->m_nProgressSent.exchange(percent) == percent)
        return;
    NotifyProgress(BV_NOTIFY_PROGRESS, percent);
}

void CBrevasco::StartProgress() {
    m_host->m_nProgressSent = -1;
}

void CBrevasco::ForwardHostNotification(uint32_t message, void* engine, intptr_t value) {
    auto* kernel = static_cast<CBrevasco*>(engine);
    if (message == BV_NOTIFY_WAVE_ID_LIST) {
        // The list passes to the receiver, which frees it; without one it is freed here.
        auto* ids = reinterpret_cast<WaveIdList*>(value);
        if (!kernel || !kernel->m_host->notify.Send(message, value))
            delete ids;
        return;
    }
    if (kernel)
        kernel->m_host->notify.Send(message, 0);
}

}  // namespace brevasco
