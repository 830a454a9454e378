/// What the lower layers may ask of the engine object.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace brevasco {

class IEngineServices {
public:
    /// The folder for new cache files, with a final separator.
    virtual std::wstring TempFolder() const = 0;

    /// Lists a file for deletion at shut-down, unless it is empty or missing. With `unique`, at most once.
    virtual void AddCacheFile(const std::wstring& path, bool unique) = 0;

    virtual uint32_t MasterChannelCount() const = 0;

    /// Calls the host's notification function, if there is one.
    virtual void NotifyHost(uint32_t message, intptr_t value) = 0;

protected:
    ~IEngineServices() = default;
};

/// The engine that is alive, or null. Only its constructor and destructor write this.
inline std::atomic<IEngineServices*> g_pCurrentKernel = nullptr;

}  // namespace brevasco
