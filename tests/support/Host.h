/// Drives an engine through its public interface as a host does, and records what the engine tells it.
#pragma once

#include <brevasco/IBrevasco.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace brevasco::test {

struct HostMessage {
    uint32_t id = 0;
    intptr_t value = 0;
    bool progress = false;  ///< on the progress channel
};

class Host {
public:
    /// Makes the engine, registers the notification callback and, `withProgress`, the progress callback, makes the
    /// effect manager and gives the engine an empty temporary folder of the test's own.
    explicit Host(bool withProgress = true);
    /// As above, with `tempFolder` as the engine's temporary folder, as a host gives the same one each time it starts.
    Host(bool withProgress, std::wstring tempFolder);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    ~Host();

    IBrevasco& Engine() const { return *m_engine; }
    bool Alive() const { return m_engine != nullptr; }
    /// Releases the engine now; the messages stay readable.
    void Release();

    bool Send(int32_t command, void* record = nullptr) { return m_engine->ProcessCommand(command, record); }
    template <class Record>
    bool Send(int32_t command, Record& record) {
        return m_engine->ProcessCommand(command, &record);
    }

    /// Imports a whole file with BV_CMD_ADD_AUDIO_FILE, confirming it from inside BV_NOTIFY_IMPORT_MEDIA_INFO. The
    /// new current waveform, or null when the command fails.
    IWaveForm* Import(const std::wstring& path);
    /// Adds a track at the top of the mix and places open waveform 0 on it at 0 (BV_CMD_ADD_TRACK and
    /// BV_CMD_ADD_WAVE_OBJ). The new clip, or null when either command fails.
    IWaveFormObj* PlaceOnNewTrack();
    /// The place of `wave` in the list of open waveforms, or -1.
    int32_t IndexOf(const IWaveForm* wave) const;
    /// Whether BV_NOTIFY_IMPORT_MEDIA_INFO calls ContinueImport. With false, `onMessage` decides.
    bool confirmImports = true;
    /// Called for every message, on the engine's thread that sent it, after it is recorded.
    std::function<void(const HostMessage&)> onMessage;

    std::vector<HostMessage> Messages() const;
    /// The ids in the order received, of both channels.
    std::vector<uint32_t> MessageIds() const;
    size_t Count(uint32_t id) const;
    /// The values of the messages `id`, of both channels, in the order received.
    std::vector<intptr_t> Values(uint32_t id) const;
    void ClearMessages();
    /// Waits until `id` has arrived `count` times. False if the engine stays silent for a minute, which only a fault
    /// explains.
    bool WaitFor(uint32_t id, size_t count = 1);

    std::wstring TempFolder() const { return m_tempFolder; }

private:
    static void OnNotify(uint32_t message, intptr_t value, void* context);
    static void OnProgress(uint32_t message, intptr_t value, void* context);
    void Record(const HostMessage& message);

    IBrevasco* m_engine = nullptr;
    std::wstring m_tempFolder;

    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<HostMessage> m_messages;  // guarded by m_lock
};

/// A 16-bit PCM WAV file whose samples are given as integers, interleaved.
/// A canonical WAV file: format tag 1 (integer PCM) or 3 (float), interleaved samples of `bits` bits.
void WriteWav(const std::wstring& path, uint16_t formatTag, uint32_t channels, uint32_t rate, uint16_t bits,
              const void* samples, uint32_t dataBytes);
void WriteWav16(const std::wstring& path, uint32_t channels, uint32_t rate, const std::vector<int16_t>& samples);

/// Frame `frame` of channel `channel` of RampWav. No frame is silent in every channel.
inline int16_t RampValue(int64_t frame, uint32_t channel) {
    return static_cast<int16_t>((frame * 7 + channel * 1000) % 65'536 - 32'768);
}

/// A 16-bit WAV file of RampValue in the test's folder.
std::wstring RampWav(const std::string& name, uint32_t channels, uint32_t rate, int64_t frames);

}  // namespace brevasco::test
