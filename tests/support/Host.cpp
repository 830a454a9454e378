/*
 * Drives an engine through its commands and queries, and writes the WAV files to feed it. The
 * static callbacks get the Host back through their context pointer and hand each message to
 * Record, which stores it, wakes WaitFor and then calls onMessage. Messages arrive on engine
 * threads while a test reads them, so the list is touched only under m_lock, and the counting and
 * filtering methods work on a copy of it.
 */
#include "tests/support/Host.h"

#include <cstring>
#include <utility>

#include "tests/support/TestFolder.h"

namespace brevasco::test {

Host::Host(bool withProgress) : Host(withProgress, MakeTestFolder("engine-temp")) {}

Host::Host(bool withProgress, std::wstring tempFolder)
    : m_engine(AllocateBrevascoClient()), m_tempFolder(std::move(tempFolder)) {
    // Without an engine the set-up is skipped and Alive answers false. The other methods use
    // m_engine unchecked, so a test has to ask first.
    if (!m_engine)
        return;
    m_engine->SetNotifyCallback(&Host::OnNotify, this);
    if (withProgress)
        m_engine->SetProgressCallback(&Host::OnProgress, this);
    m_engine->InitEffectManager();
    m_engine->SetTempFolder(m_tempFolder.c_str());
}

Host::~Host() {
    Release();
}

void Host::Release() {
    ReleaseBrevascoClient(m_engine);
    // Cleared because the destructor calls this again and must not release the same engine twice.
    m_engine = nullptr;
}

IWaveForm* Host::Import(const std::wstring& path) {
    AddAudioFileInfo info;
    path.copy(info.szPath, MAX_PATH - 1);
    info.nIndex = 0;
    if (!Send(BV_CMD_ADD_AUDIO_FILE, info))
        return nullptr;
    IWaveForm* wave = nullptr;
    m_engine->QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave);
    return wave;
}

IWaveFormObj* Host::PlaceOnNewTrack() {
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    if (!Send(BV_CMD_ADD_TRACK, add))
        return nullptr;
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo place;
    place.ppWaveFormObj = &clip;
    return Send(BV_CMD_ADD_WAVE_OBJ, place) ? clip : nullptr;
}

int32_t Host::IndexOf(const IWaveForm* wave) const {
    int32_t count = 0;
    m_engine->QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    for (int32_t index = 0; index < count; ++index) {
        IWaveForm* open = nullptr;
        if (m_engine->QueryInfo(BV_QUERY_WAVE_TRACK, index, &open) && open == wave)
            return index;
    }
    return -1;
}

std::vector<HostMessage> Host::Messages() const {
    const std::lock_guard guard(m_lock);
    return m_messages;
}

std::vector<uint32_t> Host::MessageIds() const {
    std::vector<uint32_t> ids;
    for (const HostMessage& message : Messages())
        ids.push_back(message.id);
    return ids;
}

size_t Host::Count(uint32_t id) const {
    size_t count = 0;
    for (const HostMessage& message : Messages())
        count += message.id == id;
    return count;
}

std::vector<intptr_t> Host::Values(uint32_t id) const {
    std::vector<intptr_t> values;
    for (const HostMessage& message : Messages())
        if (message.id == id)
            values.push_back(message.value);
    return values;
}

void Host::ClearMessages() {
    const std::lock_guard guard(m_lock);
    m_messages.clear();
}

// Counts over the whole list, so messages that came before the call count too. To wait for a new
// one, call ClearMessages first or ask for a higher count.
bool Host::WaitFor(uint32_t id, size_t count) {
    std::unique_lock guard(m_lock);
    return m_arrived.wait_for(guard, std::chrono::minutes(1), [&] {
        size_t seen = 0;
        for (const HostMessage& message : m_messages)
            seen += message.id == id;
        return seen >= count;
    });
}

void Host::OnNotify(uint32_t message, intptr_t value, void* context) {
    auto* host = static_cast<Host*>(context);
    // Recorded before the steps below, so onMessage can still change confirmImports for this
    // import and can still read a WaveIdList. After the delete, the recorded value of that message
    // is a dead address that must not be followed.
    host->Record({message, value, false});
    if (message == BV_NOTIFY_IMPORT_MEDIA_INFO && host->confirmImports)
        host->m_engine->ContinueImport();
    if (message == BV_NOTIFY_WAVE_ID_LIST)
        delete reinterpret_cast<WaveIdList*>(value);
}

void Host::OnProgress(uint32_t message, intptr_t value, void* context) {
    static_cast<Host*>(context)->Record({message, value, true});
}

void Host::Record(const HostMessage& message) {
    {
        const std::lock_guard guard(m_lock);
        m_messages.push_back(message);
    }
    // The lock is released by now because onMessage may call Messages, Count or ClearMessages,
    // which take the same lock and would otherwise deadlock.
    m_arrived.notify_all();
    if (onMessage)
        onMessage(message);
}

void WriteWav(const std::wstring& path, uint16_t formatTag, uint32_t channels, uint32_t rate, uint16_t bits,
              const void* samples, uint32_t dataBytes) {
    const auto put32 = [](std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [](std::string& out, uint16_t value) { out.append(reinterpret_cast<const char*>(&value), 2); };
    const uint32_t frameBytes = channels * (bits / 8u);
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header make 36, plus the samples. Numbers are appended as they lie in memory, which
    // suits the format on a little-endian machine.
    put32(bytes, 36 + dataBytes);
    bytes += "WAVEfmt ";
    put32(bytes, 16);
    put16(bytes, formatTag);
    put16(bytes, static_cast<uint16_t>(channels));
    put32(bytes, rate);
    // Bytes per second: two channels of 16 bits make frames of 4 bytes, so a rate of 44100 gives
    // 176400.
    put32(bytes, rate * frameBytes);
    put16(bytes, static_cast<uint16_t>(frameBytes));
    put16(bytes, bits);
    bytes += "data";
    put32(bytes, dataBytes);
    bytes.append(static_cast<const char*>(samples), dataBytes);
    WriteBytes(path, bytes);
}

void WriteWav16(const std::wstring& path, uint32_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    WriteWav(path, 1, channels, rate, 16, samples.data(), static_cast<uint32_t>(samples.size() * 2));
}

std::wstring RampWav(const std::string& name, uint32_t channels, uint32_t rate, int64_t frames) {
    std::vector<int16_t> samples;
    samples.reserve(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        for (uint32_t c = 0; c < channels; ++c)
            samples.push_back(RampValue(i, c));
    }
    const std::wstring path = TestPathW(name);
    WriteWav16(path, channels, rate, samples);
    return path;
}

}  // namespace brevasco::test
