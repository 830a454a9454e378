/*
 * Drives an engine by commands and turns its notifications into something a benchmark can wait
 * for. Commands go through Send, while OnNotify lets imports continue and queues the ends of
 * exports under m_lock, from which WaitForExport takes them one at a time.
 */
#include "benchmarks/EngineHost.h"

#include <chrono>

#include "benchmarks/Bench.h"
#include "platform/Text.h"

namespace brevasco::bench {

EngineHost::EngineHost() : m_engine(AllocateBrevascoClient()) {
    Require(m_engine != nullptr, "the engine is made");
    // Set before the first import, which needs OnNotify to continue it; m_engine is already
    // assigned when the callback can first use it.
    m_engine->SetNotifyCallback(&EngineHost::OnNotify, this);
    m_engine->InitEffectManager();
    m_engine->SetTempFolder(FolderW().c_str());
}

EngineHost::~EngineHost() {
    // Runs before the members are destroyed, so a notification during the release still finds the
    // lock and the queue.
    ReleaseBrevascoClient(m_engine);
}

void EngineHost::Import(const std::string& name) {
    AddAudioFileInfo info;
    FromUtf8(Folder() + name).copy(info.szPath, MAX_PATH - 1);
    info.nIndex = 0;
    Require(Send(BV_CMD_ADD_AUDIO_FILE, &info), "importing " + name);
}

IWaveTrack* EngineHost::AddTrack(uint32_t id) {
    IWaveTrack* track = nullptr;
    AddTrackInfo info{&track, id};
    Require(Send(BV_CMD_ADD_TRACK, &info) && track, "adding a track");
    return track;
}

IWaveFormObj* EngineHost::AddClip(int32_t track, int64_t start) {
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo info;
    info.ppWaveFormObj = &clip;
    info.nTrackID = track;
    info.llStart = start;
    return Send(BV_CMD_ADD_WAVE_OBJ, &info) ? clip : nullptr;
}

bool EngineHost::WaitForExport() {
    std::unique_lock guard(m_lock);
    // The queue is tested before sleeping, so an end that came before this call isn't missed.
    Require(m_arrived.wait_for(guard, std::chrono::minutes(5), [&] { return !m_exportEnds.empty(); }),
            "the export ends");
    const uint32_t end = m_exportEnds.front();
    m_exportEnds.erase(m_exportEnds.begin());
    return end == BV_NOTIFY_EXPORT_COMPLETE;
}

void EngineHost::OnNotify(uint32_t message, intptr_t value, void* context) {
    auto& host = *static_cast<EngineHost*>(context);
    if (message == BV_NOTIFY_IMPORT_MEDIA_INFO)
        host.m_engine->ContinueImport();
    // The receiver owns this list and must delete it.
    if (message == BV_NOTIFY_WAVE_ID_LIST)
        delete reinterpret_cast<WaveIdList*>(value);
    const bool exportEnd = message == BV_NOTIFY_EXPORT_HALTED ||
                           (message >= BV_NOTIFY_EXPORT_COMPLETE && message <= BV_NOTIFY_ENGINE_ERROR_80DF);
    if (!exportEnd)
        return;
    {
        // The lock is released before the notification, so the woken thread can take it at once.
        const std::lock_guard guard(host.m_lock);
        host.m_exportEnds.push_back(message);
    }
    host.m_arrived.notify_all();
}

}  // namespace brevasco::bench
