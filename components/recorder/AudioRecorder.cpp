/*
 * Records sound from the audio input component into one-channel cache files of raw floats and into
 * WAV files of chosen channels. The host opens the input, names the files and begins the capture;
 * the input's thread then fills a ring buffer, and a writing thread empties it into the files and
 * raises events. A stop, a lost device, a full buffer and a failed write all end in the same
 * closing step, which brings the files to one common length. One mutex guards the state and is
 * released around the host's callback, while the input's thread works through atomics and the ring
 * alone.
 */
#include "components/recorder/AudioRecorder.h"

#include "components/recorder/CaptureRing.h"
#include "components/recorder/IAudioInput.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/storage/CacheFileWriter.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

namespace brevasco {
namespace {

using Clock = std::chrono::steady_clock;

// How long the writing thread waits at most while capturing, and the age at which even a few new
// frames are reported.
constexpr auto kEventPeriod = std::chrono::milliseconds(100);
// Divides the rate into the frame count that triggers a report: 44,100 Hz gives 4,410 frames.
constexpr uint32_t kEventsPerSecond = 10;
// The most frames that one pass moves from the ring to the files, about 186 ms at 44,100 Hz.
constexpr int64_t kBlockFrames = 8'192;
// What OpenLastInput uses until an OpenInput has succeeded.
constexpr RecordFormat kFirstFormat{44'100, 16, 2, 0};

// The channel limit also keeps the arrays of kMaxChannels entries (planes, selected channels,
// peaks) within bounds, since they are indexed by channel.
bool IsUsableFormat(const RecordFormat& format) {
    const bool bits = format.nBitPerSample == 16 || format.nBitPerSample == 24 || format.nBitPerSample == 32;
    return bits && format.nChannel >= 1 && format.nChannel <= kMaxChannels && IsMediaRate(format.nSampleRate);
}

/// Cuts a file to `bytes` when it is longer, through a descriptor of its own that is closed at once.
HRESULT CutFile(const std::wstring& path, int64_t bytes) {
    // A file that is missing or already short enough counts as done, so a cut never lengthens a
    // file.
    const std::optional<FileStatus> status = GetFileStatus(path);
    if (!status || status->size <= bytes)
        return S_OK;
    File file;
    HRESULT hr = file.Open(path, File::Mode::ReadWrite);
    if (SUCCEEDED(hr))
        hr = file.Resize(bytes);
    // The descriptor is closed after a failure too, and the earlier failure is the one returned.
    const HRESULT closed = file.Close();
    return FAILED(hr) ? hr : closed;
}

// OpenInput leads from Idle to Opened, BeginCapture from Opened to Capturing, and Finish from
// either back to Idle. In Opened and Capturing, m_recording is set and has its ring.
enum class State { Idle, Opened, Capturing };

/// The files and buffers of one recording. Kept after its end, without open files, for the questions about it.
struct Recording {
    // The path outlives the writer: Finish empties the writer but keeps the entry of a capture
    // that began, so that OpenCacheFile still finds it.
    struct Cache {
        uint32_t channel = 0;
        std::wstring path;
        CacheFileWriter writer;
    };
    struct Wav {
        // Input channels in rising order; entry i feeds channel i of the file.
        std::vector<uint32_t> channels;
        WavFileWriter writer;
    };

    std::wstring path;
    RecordedFormat format;
    std::vector<Cache> caches;
    std::vector<Wav> wavs;
    std::unique_ptr<CaptureRing> ring;
    std::vector<std::vector<float>> block;  // one plane per input channel, kBlockFrames each
    // The highest absolute sample of each channel since the last progress event.
    std::array<float, kMaxChannels> peaks{};
    int64_t frames = 0;  // in every file
    // The value of frames at the last progress event; the difference between the two is what the
    // host has not heard of.
    int64_t reported = 0;
    // Set when a WAV file has no room left, which ends the capture with the write-failed event.
    bool wavFull = false;
};

// The host may call back into this object from inside an event, and so on the writing thread. The
// places that wait for an event or for the thread itself test for that first, because the thread
// would otherwise wait for itself.
class AudioRecorder final : public IZVAudioRecorderMgr, private IAudioCapture {
public:
    explicit AudioRecorder(const RecorderSettings& settings)
        : m_settings(settings), m_input(CreateComponent<IAudioInput>()) {}

    ~AudioRecorder() override {
        Shutdown();
        // Only a release from inside an event leaves the thread running, and it then ends with the event.
        if (m_writer.joinable())
            m_writer.detach();
    }

    HRESULT RescanDevices(uint32_t, uint32_t, uint32_t) override {
        const std::lock_guard guard(m_lock);
        Scan();
        return S_OK;
    }

    // The list is read at first use and kept until RescanDevices, so device numbers keep their
    // meaning between calls.
    HRESULT GetDeviceCount(uint32_t* count, uint32_t, uint32_t) override {
        if (!count)
            return E_POINTER;
        const std::lock_guard guard(m_lock);
        *count = static_cast<uint32_t>(Devices().size());
        return S_OK;
    }

    HRESULT GetDeviceInfo(RecordDeviceInfo* info, uint32_t device, uint32_t) override {
        if (!info)
            return E_POINTER;
        const std::lock_guard guard(m_lock);
        const std::optional<size_t> index = DeviceIndex(device);
        if (!index)
            return E_INVALIDARG;
        *info = {};
        CopyText(info->szName, m_devices[*index].name);
        info->nChannel = m_devices[*index].channels;
        return S_OK;
    }

    HRESULT OpenInput(const std::wstring& path, const RecordFormat& format) override {
        const std::lock_guard guard(m_lock);
        if (m_state != State::Idle) {
            DebugLogA("[AudioRecorder] OpenInput: a recording runs");
            return E_RECORDER_BUSY;
        }
        if (path.empty() || !IsUsableFormat(format))
            return E_INVALIDARG;
        if (!m_input)
            return E_UNEXPECTED;
        const std::optional<size_t> device = DeviceIndex(format.nDevice);
        if (!device)
            return E_FAIL;
        // The input may settle on another rate than the one asked for. The ring size, the WAV
        // headers and the event spacing all follow the returned rate.
        const std::optional<uint32_t> rate = m_input->Open(*device, format.nChannel, format.nSampleRate, *this);
        if (!rate || !IsMediaRate(*rate)) {
            // Reached with an open input as well, when the rate it returned is not a media rate.
            m_input->Close();
            DebugLogA("[AudioRecorder] The input cannot be opened at %u Hz with %u channels", format.nSampleRate,
                      format.nChannel);
            return E_FAIL;
        }
        auto recording = std::make_unique<Recording>();
        recording->path = path;
        recording->format = {format.nBitPerSample, format.nChannel, *rate};
        try {
            // At 48,000 Hz and 10 seconds this is 480,000 frames per channel. The rate is widened
            // to 64 bits before the multiplication.
            recording->ring =
                std::make_unique<CaptureRing>(uint64_t{*rate} * m_settings.bufferSeconds, format.nChannel);
            recording->block.assign(format.nChannel, std::vector<float>(kBlockFrames));
        } catch (const std::bad_alloc&) {
            m_input->Close();
            return E_OUTOFMEMORY;
        }
        // The previous recording is dropped here, after the steps that can fail, so a failed open
        // leaves its format and cache files available to the host.
        m_recording = std::move(recording);
        // Keeps the format as asked for, not the rate that the input settled on.
        m_lastFormat = format;
        m_state = State::Opened;
        return S_OK;
    }

    HRESULT SetStartParam(const RecordStartParam& param) override {
        DebugLogA("[AudioRecorder] Start of %s with %d tracks", TextOrEmpty(param.pszPath), param.nTrackCount);
        return S_OK;
    }

    // Answers after the end of a recording too, until the next successful OpenInput, and gives the
    // rate that the input really runs at.
    HRESULT GetRecordFormat(const std::wstring& path, RecordedFormat& format) override {
        const std::lock_guard guard(m_lock);
        if (!m_recording || m_recording->path != path)
            return E_INVALIDARG;
        format = m_recording->format;
        return S_OK;
    }

    HRESULT SetCacheFile(const std::wstring& path, const std::wstring& cachePath, uint32_t channelBit) override {
        const std::lock_guard guard(m_lock);
        if (const HRESULT hr = CheckNaming(path); FAILED(hr))
            return hr;
        // A value of 4 gives channel 2. Zero gives 32 and is turned away by the single-bit test.
        const auto channel = static_cast<uint32_t>(std::countr_zero(channelBit));
        if (!std::has_single_bit(channelBit) || channel >= m_recording->format.nChannel || cachePath.empty())
            return E_INVALIDARG;
        CacheFileWriter writer(cachePath, CacheFileWriter::Existing::Refuse);
        // The status is asked before the writer joins the recording, so a failure leaves the list
        // of caches as it was.
        if (const HRESULT hr = writer.GetStatus(); FAILED(hr))
            return hr;
        m_recording->caches.push_back({channel, cachePath, std::move(writer)});
        return S_OK;
    }

    HRESULT SetWavFile(const std::wstring& path, const std::wstring& wavPath, uint32_t channelBits) override {
        const std::lock_guard guard(m_lock);
        if (const HRESULT hr = CheckNaming(path); FAILED(hr))
            return hr;
        const RecordedFormat& format = m_recording->format;
        // With three input channels, 0b101 has a bit width of 3 and passes, making a two-channel
        // file from channels 0 and 2; 0b1000 has a width of 4 and is refused.
        if (channelBits == 0 || std::bit_width(channelBits) > format.nChannel || wavPath.empty())
            return E_INVALIDARG;
        Recording::Wav wav{{},
                           WavFileWriter(wavPath, static_cast<uint32_t>(std::popcount(channelBits)), format.nSampleRate,
                                         format.nBitPerSample, m_settings.wavPlainLimit)};
        if (const HRESULT hr = wav.writer.GetStatus(); FAILED(hr)) {
            // A file that existed was left alone; one made here has only its header.
            if (hr != E_FILE_EXISTS)
                RemoveFile(wavPath);
            return hr;
        }
        for (uint32_t channel = 0; channel < kMaxChannels; ++channel) {
            if (channelBits & (1u << channel))
                wav.channels.push_back(channel);
        }
        m_recording->wavs.push_back(std::move(wav));
        // Remembered until the capture begins, so that Finish can remove the file if it never
        // does.
        m_wavPaths.push_back(wavPath);
        return S_OK;
    }

    HRESULT BeginCapture(const std::wstring& path) override {
        const std::lock_guard guard(m_lock);
        if (const HRESULT hr = CheckNaming(path); FAILED(hr))
            return hr;
        if (m_recording->caches.empty() && m_recording->wavs.empty())
            return E_UNEXPECTED;
        try {
            if (!m_writer.joinable()) {
                // The thread is made once and serves later recordings too, until Shutdown joins
                // it. Run starts by taking m_lock, which is held here, so m_writerId is set before
                // the thread can raise an event.
                m_writer = std::thread([this] { Run(); });
                m_writerId = m_writer.get_id();
            }
        } catch (const std::system_error&) {
            return E_OUTOFMEMORY;
        }
        // Flags left from the last capture must go before the input starts: a leftover m_overflow
        // would make OnFrames drop every frame.
        m_lost = false;
        m_overflow = false;
        m_sinceWake = 0;
        m_eventFrames = std::max<int64_t>(m_recording->format.nSampleRate / kEventsPerSecond, 1);
        // Published before Start, because OnFrames discards whatever arrives while the pointer is
        // null.
        m_ring = m_recording->ring.get();
        if (!m_input->Start()) {
            // The state stays Opened, so the host can try again, or end the recording and have its
            // WAV files removed.
            m_ring = nullptr;
            DebugLogA("[AudioRecorder] The input does not start");
            return E_FAIL;
        }
        // From now on, whatever happens, what was written is kept.
        for (auto& cache : m_recording->caches)
            cache.writer.Commit();
        // Finish deletes the paths on this list, so emptying it is what keeps the WAV files.
        m_wavPaths.clear();
        m_nextEventAt = Clock::now() + kEventPeriod;
        // Each capture gets its own number. If this one is 5, End raises the generation to 6, and
        // an event still carrying 5 is not sent.
        m_captureEvents = ++m_eventGeneration;
        m_state = State::Capturing;
        m_wake.notify_all();
        return S_OK;
    }

    HRESULT OpenCacheFile(const std::wstring& path, const std::wstring& cachePath, int& descriptor) override {
        // The caller finds -1 here after each failure below.
        descriptor = -1;
        const std::lock_guard guard(m_lock);
        if (!m_recording || m_recording->path != path)
            return E_INVALIDARG;
        // A path must have been named for this recording. The entries stay after the end of a
        // capture that began, so its cache files can be opened then too.
        const bool named = std::ranges::any_of(m_recording->caches,
                                               [&](const Recording::Cache& cache) { return cache.path == cachePath; });
        if (!named)
            return E_INVALIDARG;
        File file;
        if (const HRESULT hr = file.Open(cachePath, File::Mode::Read); FAILED(hr))
            return hr;
        descriptor = file.Detach();
        return S_OK;
    }

    HRESULT Interrupt() override { return End(); }
    HRESULT Stop() override { return End(); }

    HRESULT CheckInputFormat(uint32_t, const RecordFormat& format) override {
        const std::lock_guard guard(m_lock);
        const std::optional<size_t> index = DeviceIndex(format.nDevice);
        if (!index)
            return E_INVALIDARG;
        // Compares the channel count alone; the rate is settled when the input is opened.
        const bool fits =
            format.nChannel >= 1 && format.nChannel <= std::min<uint32_t>(m_devices[*index].channels, kMaxChannels);
        return fits ? S_OK : E_FAIL;
    }

    HRESULT Reserved13(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }
    HRESULT Reserved14(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }

    HRESULT OpenLastInput(const std::wstring& path) override {
        RecordFormat format;
        {
            // The lock is released before OpenInput takes it again, since a std::mutex cannot be
            // locked twice by one thread.
            const std::lock_guard guard(m_lock);
            format = m_lastFormat;
        }
        return OpenInput(path, format);
    }

    HRESULT Reserved16() override { return S_OK; }

    HRESULT SetEventCallback(RecorderEventCallback callback, void* context) override {
        std::unique_lock lock(m_lock);
        m_callback = callback;
        m_context = context;
        // Once this returns, the old function is no longer running and its context can go. A call
        // from inside the event returns without waiting.
        WaitForEvent(lock);
        return S_OK;
    }

    void Shutdown() override {
        // Comes first, so that the files are closed even when the thread cannot be joined from
        // here.
        End();
        std::unique_lock lock(m_lock);
        if (!m_writer.joinable() || OnWriterThread())
            return;
        m_shutdown = true;
        m_wake.notify_all();
        // Run needs the lock to see m_shutdown and leave; a join with the lock held would never
        // return.
        lock.unlock();
        m_writer.join();
        lock.lock();
        m_writerId = {};
        // Cleared so that the recorder stays usable: the next BeginCapture finds no joinable
        // thread and makes a new one.
        m_shutdown = false;
    }

private:
    // The input's thread. Nothing here waits: the ring takes no lock, and the wake-up takes none either.
    void OnFrames(std::span<const float* const> planes, size_t frames) override {
        CaptureRing* ring = m_ring.load(std::memory_order_acquire);
        // After a gap, later frames would join earlier ones as if none were missing.
        if (!ring || m_overflow || frames == 0 || planes.size() < ring->GetChannelCount())
            return;
        // The ring takes a block whole or not at all. Once a block is refused, m_overflow stays
        // set until the next BeginCapture, and the writing thread ends the capture.
        if (!ring->Write(planes, frames)) {
            m_overflow = true;
            m_wake.notify_all();
            return;
        }
        // With blocks of 441 frames and a threshold of 4,410, every tenth block wakes the writing
        // thread.
        if ((m_sinceWake += static_cast<int64_t>(frames)) >= m_eventFrames.load(std::memory_order_relaxed)) {
            m_sinceWake = 0;
            m_wake.notify_all();
        }
    }

    void OnLost() override {
        // The notification is sent without m_lock and can fall between the writing thread's test
        // and its sleep. The deadline in Run then limits the delay to about one event period.
        m_lost = true;
        m_wake.notify_all();
    }

    std::vector<InputDevice>& Devices() {
        if (!m_scanned)
            Scan();
        return m_devices;
    }

    void Scan() {
        // Without an input component the list is empty, and each lookup of a device fails.
        m_devices = m_input ? m_input->ScanDevices() : std::vector<InputDevice>();
        m_scanned = true;
    }

    /// The entry of the list for a device number: 0 is the default device, n the n-th.
    std::optional<size_t> DeviceIndex(uint32_t device) {
        const auto& devices = Devices();
        if (device == 0) {
            // When no device is marked as the default, the first one serves.
            const auto found = std::ranges::find_if(devices, &InputDevice::isDefault);
            if (found != devices.end())
                return static_cast<size_t>(found - devices.begin());
            return devices.empty() ? std::nullopt : std::optional<size_t>(0);
        }
        // With two devices, number 2 gives entry 1 and number 3 gives nothing.
        return device <= devices.size() ? std::optional<size_t>(device - 1) : std::nullopt;
    }

    HRESULT CheckNaming(const std::wstring& path) const {
        // The state is tested first because m_recording can be null in Idle.
        if (m_state != State::Opened)
            return E_UNEXPECTED;
        return m_recording->path == path ? S_OK : E_INVALIDARG;
    }

    bool OnWriterThread() const { return m_writerId == std::this_thread::get_id(); }

    /// After it, no event is on its way, unless the caller is the event's own thread.
    void WaitForEvent(std::unique_lock<std::mutex>& lock) {
        // On the writing thread m_inEvent can only be cleared after the callback returns, so a
        // wait there would never end.
        if (!OnWriterThread())
            m_eventDone.wait(lock, [&] { return !m_inEvent; });
    }

    HRESULT End() {
        std::unique_lock lock(m_lock);
        // Ending an idle recorder succeeds, so Stop, Interrupt and Shutdown can follow one another
        // in any order.
        const HRESULT hr = m_state == State::Idle ? S_OK : Finish(true);
        // No event of this capture comes after the return.
        ++m_eventGeneration;
        WaitForEvent(lock);
        return hr;
    }

    /// Moves what the input has captured into the files. Stops at the first failure, and when a WAV file is full.
    HRESULT WriteCaptured() {
        // Runs with m_lock held, on the writing thread or on the thread that ends the capture; the
        // lock is what keeps the ring to one reader at a time. The input is not held up meanwhile,
        // since it does not take this lock.
        Recording& recording = *m_recording;
        std::array<float*, kMaxChannels> planes{};
        for (size_t channel = 0; channel < recording.block.size(); ++channel)
            planes[channel] = recording.block[channel].data();
        std::array<const float*, kMaxChannels> selected{};
        while (!recording.wavFull) {
            // With 20,000 readable frames and enough room, the passes move 8,192, 8,192 and 3,616
            // frames, and the next one finds none and returns.
            int64_t frames = std::min<int64_t>(static_cast<int64_t>(recording.ring->GetReadableFrames()), kBlockFrames);
            // Every file gets the same frames, so the WAV file with the least room limits the pass
            // for all.
            for (const auto& wav : recording.wavs)
                frames = std::min(frames, wav.writer.GetRoom());
            // Either the ring is empty or a WAV file has no room; HasFullWav tells which.
            if (frames <= 0) {
                recording.wavFull = HasFullWav();
                return S_OK;
            }
            // The frames leave the ring before they are written, so a write that fails below
            // cannot be repeated from it.
            recording.ring->Read(std::span(planes.data(), recording.block.size()), static_cast<uint64_t>(frames));
            for (size_t channel = 0; channel < recording.block.size(); ++channel) {
                float& peak = recording.peaks[channel];
                for (int64_t i = 0; i < frames; ++i)
                    peak = std::max(peak, std::fabs(planes[channel][i]));
            }
            for (auto& cache : recording.caches) {
                if (const HRESULT hr = cache.writer.Write(planes[cache.channel], frames); FAILED(hr))
                    return hr;
            }
            for (auto& wav : recording.wavs) {
                // Picks pointers to the planes of this file's channels; the samples themselves
                // stay in place.
                for (size_t i = 0; i < wav.channels.size(); ++i)
                    selected[i] = planes[wav.channels[i]];
                if (const HRESULT hr = wav.writer.Write(std::span(selected.data(), wav.channels.size()), frames);
                    FAILED(hr))
                    return hr;
            }
            // Counted after every file has taken the pass, so a failure halfway leaves the count
            // at what all of them hold.
            recording.frames += frames;
            recording.wavFull = HasFullWav();
        }
        return S_OK;
    }

    bool HasFullWav() const {
        return std::ranges::any_of(m_recording->wavs,
                                   [](const Recording::Wav& wav) { return wav.writer.GetRoom() <= 0; });
    }

    /// Ends the capture: the input stops, what it captured is written when `drain`, and every file is closed at the
    /// length that all of them hold. A recording that never began leaves no file behind.
    HRESULT Finish(bool drain) {
        Recording& recording = *m_recording;
        const bool began = m_state == State::Capturing;
        // Must come first: once the input is closed, no thread writes to the ring, so it can be
        // drained to its end and then destroyed.
        m_input->Close();
        m_ring = nullptr;
        HRESULT hr = began && drain ? WriteCaptured() : S_OK;
        // After a failed write the files can differ. If one cache file holds 16,384 frames and the
        // next 8,192, all are brought to 8,192.
        int64_t frames = recording.frames;
        for (const auto& cache : recording.caches)
            frames = std::min(frames, cache.writer.GetSampleCount());
        for (const auto& wav : recording.wavs)
            frames = std::min(frames, wav.writer.GetFrames());
        recording.frames = frames;
        for (auto& cache : recording.caches) {
            const HRESULT closed = cache.writer.Close();
            // A failed write may have left part of its samples behind.
            const HRESULT cut = CutFile(cache.path, frames * static_cast<int64_t>(sizeof(float)));
            // The first failure is the one returned, and the remaining files are still closed.
            if (SUCCEEDED(hr))
                hr = FAILED(closed) ? closed : cut;
            cache.writer = {};
        }
        for (auto& wav : recording.wavs) {
            if (const HRESULT closed = wav.writer.Close(frames); FAILED(closed) && SUCCEEDED(hr))
                hr = closed;
        }
        recording.wavs.clear();
        // The ring and the blocks are freed now, while the format, the peaks and the frame count
        // stay for the last progress event.
        recording.ring.reset();
        recording.block.clear();
        if (!began) {
            for (const auto& path : m_wavPaths)
                RemoveFile(path);
            recording.caches.clear();
        }
        m_wavPaths.clear();
        m_state = State::Idle;
        return hr;
    }

    /// The writing thread: it empties the ring buffer into the files and raises the events.
    void Run() {
        std::unique_lock lock(m_lock);
        while (!m_shutdown) {
            if (m_state != State::Capturing) {
                // No deadline is needed here: BeginCapture and Shutdown both notify, and the loop
                // tests again after a wake-up without cause.
                m_wake.wait(lock);
                continue;
            }
            // The state is tested before the ring is touched, because End may have finished the
            // recording during the wait, and the ring is then gone.
            m_wake.wait_until(lock, m_nextEventAt, [&] {
                return m_shutdown || m_state != State::Capturing || m_lost || m_overflow ||
                       static_cast<int64_t>(m_recording->ring->GetReadableFrames()) >= m_eventFrames;
            });
            // End or Shutdown may have been what ended the wait.
            if (m_state == State::Capturing)
                Capture(lock);
        }
    }

    void Capture(std::unique_lock<std::mutex>& lock) {
        // Copied at the start because the generation can move on whenever Raise releases the lock.
        const uint64_t events = m_captureEvents;
        HRESULT written = WriteCaptured();
        const Clock::time_point now = Clock::now();
        const bool due = now >= m_nextEventAt;
        const int64_t news = m_recording->frames - m_recording->reported;
        // At 44,100 Hz, 4,410 new frames are reported at once, 441 wait until the period is over,
        // and none give no event.
        const bool report = news >= m_eventFrames || (due && news > 0);
        // A WAV file says how long it is before the host hears it, so that it stays readable whatever follows.
        for (auto& wav : m_recording->wavs) {
            if (report && SUCCEEDED(written))
                written = wav.writer.UpdateHeader(m_recording->frames);
        }
        const bool lost = m_lost;
        if (FAILED(written) || m_recording->wavFull || m_overflow || lost) {
            // When the device is lost and the buffer has overflowed as well, the host hears of the
            // failed write.
            const bool failed = FAILED(written) || m_recording->wavFull || m_overflow;
            if (FAILED(written))
                DebugLogA("[AudioRecorder] A write failed: 0x%08X", static_cast<uint32_t>(written));
            else if (m_overflow)
                DebugLogA("[AudioRecorder] The disk fell behind the input");
            // What the input delivered before a lost device or a full buffer is whole, and is kept.
            Finish(SUCCEEDED(written) && !m_recording->wavFull);
            // Finish has settled the final frame count, so the host learns the length of the
            // closed files before it hears why the capture ended.
            RaiseProgress(lock, events);
            Raise(lock, events, failed ? RECORDER_EVENT_WRITE_FAILED : RECORDER_EVENT_DEVICE_LOST, nullptr);
            // The host may have begun another capture from inside the event. The generation is
            // then that capture's own, and raising it would silence its events.
            if (events == m_eventGeneration)
                ++m_eventGeneration;
            return;
        }
        // The deadline also moves on when no frames came; otherwise the wait in Run would return
        // at once, over and over.
        if (due || report)
            m_nextEventAt = now + kEventPeriod;
        if (report)
            RaiseProgress(lock, events);
    }

    /// Events 33 and 34, with the peaks since the last ones and the frames that the files hold.
    void RaiseProgress(std::unique_lock<std::mutex>& lock, uint64_t events) {
        Recording& recording = *m_recording;
        if (recording.frames == recording.reported)
            return;
        RecordLevels levels;
        levels.nChannel = recording.format.nChannel;
        std::copy_n(recording.peaks.begin(), levels.nChannel, levels.fPeaks);
        recording.peaks.fill(0.0f);
        // Copied because Raise releases the lock, and the host may then open a new recording,
        // which destroys the one referred to here. The event carries the total so far, not the
        // increase.
        const int64_t frames = recording.frames;
        recording.reported = frames;
        // Both events point to local variables, so the host must copy what it needs before it
        // returns.
        if (Raise(lock, events, RECORDER_EVENT_LEVELS, &levels))
            Raise(lock, events, RECORDER_EVENT_SAMPLES, &frames);
    }

    /// Calls the event function without the lock, unless the events of the capture have been closed.
    bool Raise(std::unique_lock<std::mutex>& lock, uint64_t events, RecorderEvent event, const void* data) {
        if (events != m_eventGeneration || !m_callback)
            return false;
        const RecorderEventCallback callback = m_callback;
        void* const context = m_context;
        // Set before the lock is released, so that a thread taking the lock during the callback
        // sees the event and waits for it.
        m_inEvent = true;
        lock.unlock();
        callback(kRecorderEventKind, event, data, context);
        lock.lock();
        m_inEvent = false;
        m_eventDone.notify_all();
        // False when the host ended the capture during the callback; RaiseProgress then leaves out
        // the second event.
        return events == m_eventGeneration;
    }

    const RecorderSettings m_settings;
    const std::unique_ptr<IAudioInput> m_input;  // null when the table has none

    std::mutex m_lock;  // guards what follows; never held while the event function runs
    std::condition_variable m_wake;
    std::condition_variable m_eventDone;
    State m_state = State::Idle;
    // Replaced by the next successful OpenInput, not cleared at the end of a recording.
    std::unique_ptr<Recording> m_recording;
    std::vector<std::wstring> m_wavPaths;  // made for a recording that has not begun
    std::vector<InputDevice> m_devices;
    bool m_scanned = false;
    RecordFormat m_lastFormat = kFirstFormat;
    RecorderEventCallback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_inEvent = false;
    uint64_t m_eventGeneration = 0;  // events go out only while it is that of their capture
    uint64_t m_captureEvents = 0;
    Clock::time_point m_nextEventAt;
    bool m_shutdown = false;
    std::thread m_writer;  // made and joined on the host's thread
    // Equal to no running thread while there is no writing thread.
    std::thread::id m_writerId;

    // Shared with the input's thread.
    std::atomic<CaptureRing*> m_ring = nullptr;
    std::atomic<bool> m_lost = false;
    std::atomic<bool> m_overflow = false;
    // Frames delivered since the writing thread was last woken for their number.
    std::atomic<int64_t> m_sinceWake = 0;
    std::atomic<int64_t> m_eventFrames = 1;
};

}  // namespace

std::unique_ptr<IZVAudioRecorderMgr> MakeAudioRecorder(const RecorderSettings& settings) {
    return std::make_unique<AudioRecorder>(settings);
}

template <>
std::unique_ptr<IZVAudioRecorderMgr> MakeBuiltInComponent<IZVAudioRecorderMgr>() {
    // Uses the default RecorderSettings.
    return MakeAudioRecorder();
}

}  // namespace brevasco
