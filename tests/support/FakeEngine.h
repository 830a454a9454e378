/*
 * Offers a minimal IEngineServices that registers itself as g_pCurrentKernel, answers from public
 * fields that a test may set, and records cache files and notifications under one lock.
 */
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "core/EngineServices.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// Stands in for the engine object in tests of the lower layers.
struct FakeEngine final : IEngineServices {
    FakeEngine() { g_pCurrentKernel = this; }
    // Sets null and does not bring back an earlier pointer, so the lifetimes of two of these must
    // not overlap.
    ~FakeEngine() { g_pCurrentKernel = nullptr; }

    std::wstring TempFolder() const override { return tempFolder; }
    uint32_t MasterChannelCount() const override { return masterChannels; }

    void AddCacheFile(const std::wstring& path, bool) override {
        const std::lock_guard guard(lock);
        cacheFiles.push_back(path);
    }

    void NotifyHost(uint32_t message, intptr_t value) override {
        const std::lock_guard guard(lock);
        notifications.emplace_back(message, value);
    }

    std::wstring tempFolder = MakeTestFolder("temp");
    uint32_t masterChannels = 2;
    std::mutex lock;
    std::vector<std::wstring> cacheFiles;                      // guarded by lock
    std::vector<std::pair<uint32_t, intptr_t>> notifications;  // guarded by lock
};

}  // namespace brevasco::test
