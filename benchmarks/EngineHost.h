/// An engine driven through its public interface, as a host drives it, for benchmarks of whole commands.
#pragma once

#include <brevasco/IBrevasco.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brevasco::bench {

class EngineHost {
public:
    /// Makes the engine with its effect manager, and cache files in the benchmark's folder.
    EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;
    ~EngineHost();

    IBrevasco& Engine() { return *m_engine; }
    bool Send(int32_t command, void* record = nullptr) { return m_engine->ProcessCommand(command, record); }

    /// Imports a file of the benchmark's folder as open waveform 0. Ends the benchmark when it fails.
    void Import(const std::string& name);
    /// Adds track `id`; ends the benchmark when it fails.
    IWaveTrack* AddTrack(uint32_t id);
    /// Places open waveform 0 on a track. Null when the command fails.
    IWaveFormObj* AddClip(int32_t track, int64_t start);

    /// Waits for the end of the next export and tells whether the file is complete.
    bool WaitForExport();

private:
    static void OnNotify(uint32_t message, intptr_t value, void* context);

    IBrevasco* m_engine = nullptr;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<uint32_t> m_exportEnds;  // guarded by m_lock; the ends not yet waited for
};

}  // namespace brevasco::bench
