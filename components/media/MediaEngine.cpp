/*
 * Plays, previews and exports the sound that a pull source renders. In playback a pull thread
 * reads blocks, converts them to the device's layout and writes them to a ring, which the output
 * drains through Fill. Seek sets up the format, the output and the counters while no pull runs,
 * and the position and the stop limit count from there. An export uses the same source and
 * buffers, so it ends playback first, then renders on one thread and encodes on a second. Messages
 * and preview states are queued and delivered on two further threads.
 */
#include "components/media/IMediaEngine.h"

#include "components/media/IAudioOutput.h"
#include "components/media/NullAudioOutput.h"
#include "components/media/encoding/AudioEncoder.h"
#include "components/media/encoding/CodecRoundTrip.h"
#include "components/media/encoding/FormatConverter.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "platform/ComponentTable.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace brevasco {
namespace {

// Upper bound of one read. It takes effect only above 720,000 Hz, since a read is otherwise a
// twentieth of the rate.
constexpr int64_t kMaxReadFrames = 36'000;
constexpr uint32_t kReadsPerSecond = 20;  // about 50 ms a read
// The ring holds this many reads: at 48,000 Hz a read is 2,400 frames and the ring 9,600, or 200
// ms.
constexpr uint32_t kRingReads = 4;
constexpr auto kPullPeriod = std::chrono::milliseconds(3);
// Stands for "no stop". EncodeQueued compares against it, so it must reach the export thread
// unchanged.
constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// An extensible header carries the sample type in SubFormat, which is looked at only when the tag
// says extensible.
bool IsFloatStream(const WAVEFORMATEXTENSIBLE& format) {
    return format.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
           (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
}

// Gate for all that follows: 1 to 8 channels, a rate above 0, and 32-bit floats or 8, 16, 24 or
// 32-bit integers. BytesPerFrame is then at least 1, so ReadBlock can divide by it, and
// StreamToFloat may take any other width as 32 bits.
bool IsPlayableStream(const WAVEFORMATEXTENSIBLE& format) {
    const uint32_t bits = format.Format.wBitsPerSample;
    return format.Format.nChannels >= 1 && format.Format.nChannels <= 8 && format.Format.nSamplesPerSec > 0 &&
           (IsFloatStream(format) ? bits == 32 : bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

// Size of one sample for every channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes.
size_t BytesPerFrame(const WAVEFORMATEXTENSIBLE& format) {
    return static_cast<size_t>(format.Format.nChannels) * format.Format.wBitsPerSample / 8;
}

/// Interleaved PCM of the stream's format into floats.
void StreamToFloat(const WAVEFORMATEXTENSIBLE& format, const uint8_t* bytes, size_t frames, float* out) {
    const size_t samples = frames * format.Format.nChannels;
    if (IsFloatStream(format)) {
        std::memcpy(out, bytes, samples * sizeof(float));
        return;
    }
    switch (format.Format.wBitsPerSample) {
        // 8-bit PCM is unsigned with its silence at 128: byte 128 becomes 0.0, byte 0 becomes -1.0
        // and byte 255 becomes 127 / 128.
        case 8:
            for (size_t i = 0; i < samples; ++i)
                out[i] = static_cast<float>(static_cast<int>(bytes[i]) - 128) / 128.0f;
            break;
        case 16:
            for (size_t i = 0; i < samples; ++i) {
                // Copied byte by byte because the buffer is plain bytes; reading through an
                // int16_t pointer would break the aliasing rules.
                int16_t value;
                std::memcpy(&value, bytes + 2 * i, 2);
                out[i] = static_cast<float>(value) / 32768.0f;
            }
            break;
        case 24:
            for (size_t i = 0; i < samples; ++i) {
                // The three bytes go into the upper 24 bits so that the sample's sign lands in the
                // sign bit, and the division by 256 brings the value back down. Bytes FF FF FF
                // become 0xFFFFFF00, that is -256, and then -1.
                const uint8_t* at = bytes + 3 * i;
                const int32_t value =
                    static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 8 | static_cast<uint32_t>(at[1]) << 16 |
                                         static_cast<uint32_t>(at[2]) << 24) /
                    256;
                out[i] = static_cast<float>(value) / 8388608.0f;
            }
            break;
        default:
            for (size_t i = 0; i < samples; ++i) {
                int32_t value;
                std::memcpy(&value, bytes + 4 * i, 4);
                // The division maps the lowest value, -2147483648, to exactly -1.0; the result is
                // then rounded to the nearest float.
                out[i] = static_cast<float>(static_cast<double>(value) / 2147483648.0);
            }
            break;
    }
}

/// Interleaved floats, written by one thread and read by another without a lock.
class FrameRing {
public:
    /// Only while neither side uses it.
    void Reset(size_t frames, uint32_t channels) {
        // The one place where the storage changes size. Both sides use m_data without a lock, so a
        // reset during a read or write would pull the memory away from under them.
        m_channels = channels;
        m_capacity = frames;
        m_data.assign(frames * channels, 0.0f);
        Clear();
    }
    // Forgets the contents and keeps the storage. It moves both counters, which otherwise have one
    // writer each, so it too needs both sides idle.
    void Clear() {
        m_written = 0;
        m_read = 0;
    }

    // The counters only grow and are reduced to a slot when used, so a full ring and an empty one
    // differ without a spare slot. With capacity 8, 10 written and 5 read, 5 frames are readable,
    // 3 are writable and the next one goes to slot 10 % 8 = 2.
    size_t Readable() const { return static_cast<size_t>(m_written.load() - m_read.load()); }
    size_t Writable() const { return m_capacity - Readable(); }

    size_t Write(const float* samples, size_t frames) {
        // Takes what fits and returns that count; the caller keeps the rest. With a capacity of 0
        // this is 0, so the modulo below is not reached.
        frames = std::min(frames, Writable());
        uint64_t at = m_written.load(std::memory_order_relaxed);
        for (size_t i = 0; i < frames; ++i, ++at)
            std::copy_n(samples + i * m_channels, m_channels, m_data.data() + (at % m_capacity) * m_channels);
        // Stored after the copy, with release order, so that a reader who sees the new count also
        // sees the samples behind it.
        m_written.store(at, std::memory_order_release);
        return frames;
    }

    size_t Read(float* samples, size_t frames) {
        frames = std::min(frames, Readable());
        uint64_t at = m_read.load(std::memory_order_relaxed);
        for (size_t i = 0; i < frames; ++i, ++at)
            std::copy_n(m_data.data() + (at % m_capacity) * m_channels, m_channels, samples + i * m_channels);
        // The slots are released only once they have been copied out; an earlier store would let
        // the writer overwrite frames still being read.
        m_read.store(at, std::memory_order_release);
        return frames;
    }

private:
    std::vector<float> m_data;
    size_t m_capacity = 0;
    uint32_t m_channels = 0;
    std::atomic<uint64_t> m_written = 0;
    std::atomic<uint64_t> m_read = 0;
};

enum class Transport : uint32_t { Stopped, Playing, Paused };

/// How an export ended, apart from its own success or failure. From Finishing on, the file is being made whole and
/// neither a halt nor a close changes that.
enum class ExportEnd : uint32_t { None, Halted, Failed, Finishing };

// Control calls come from one caller at a time. Besides that caller, the pull thread, the output's
// thread, the export's two threads and the two delivery threads touch this object, so fields they
// share are atomic, guarded by a mutex, or changed only while the other thread is joined.
class MediaEngine final : public IMediaEngine, private IAudioFeed {
public:
    MediaEngine() : m_device(CreateComponent<IAudioOutput>()), m_null(NullAudioOutput::Clock::System) {
        m_eventThread = std::thread([this] { DeliverEvents(); });
        m_previewThread = std::thread([this] { DeliverPreviewStates(); });
    }

    ~MediaEngine() override {
        // Close comes first because it joins the pull and the export, which may still post
        // messages; ShutDown then lets the delivery threads empty their queues before it joins
        // them.
        Close();
        ShutDown();
    }

    void SetMessageHandler(MediaMessageHandler handler) override {
        const std::lock_guard guard(m_eventLock);
        m_handler = std::move(handler);
    }

    // Ends both delivery threads after what is already queued has been delivered. When called from
    // inside a handler it does not join that handler's own thread, since a thread cannot join
    // itself. A message posted afterwards stays in the queue.
    void ShutDown() override {
        {
            const std::lock_guard guard(m_eventLock);
            m_eventStop = true;
        }
        m_eventWake.notify_all();
        if (m_eventThread.joinable() && m_eventThread.get_id() != std::this_thread::get_id())
            m_eventThread.join();
        if (m_previewThread.joinable() && m_previewThread.get_id() != std::this_thread::get_id())
            m_previewThread.join();
    }

    HRESULT SetRegistryPath(const std::wstring& path) override {
        m_settings.registryPath = path;
        return S_OK;
    }

    MediaEngineSettings& Settings() override { return m_settings; }

    HRESULT SetModeInfo(QuarnelMode mode, uint32_t value) override {
        const std::lock_guard guard(m_lock);
        m_modes[mode] = value;
        return S_OK;
    }

    HRESULT GetModeInfo(QuarnelMode mode, uint32_t& value) const override {
        const std::lock_guard guard(m_lock);
        const auto found = m_modes.find(mode);
        // A mode that was not set reads as 0, and the call still succeeds.
        value = found != m_modes.end() ? found->second : 0;
        return S_OK;
    }

    HRESULT SetTitle(uint32_t index, const MediaTitle& title) override {
        if (index > kVideoTitle)
            return E_INVALIDARG;
        const std::lock_guard guard(m_lock);
        m_titles[index] = title;
        // Only the audio title's stop limits playback. The limit is atomic, so a running pull
        // obeys the new stop from its next read.
        if (index == kAudioTitle)
            UpdateStopFrame();
        return S_OK;
    }

    void CloseTitle(uint32_t index) override {
        if (index > kVideoTitle)
            return;
        const std::lock_guard guard(m_lock);
        m_titles[index].reset();
        if (index == kAudioTitle)
            UpdateStopFrame();
    }

    // Returns a copy made under the lock, so the caller can go on using it while another title is
    // set or closed.
    std::optional<MediaTitle> GetTitle(uint32_t index) const override {
        if (index > kVideoTitle)
            return std::nullopt;
        const std::lock_guard guard(m_lock);
        return m_titles[index];
    }

    // Kept as a plain pointer and not owned: the source must outlive each pull and export that
    // reads it.
    void SetPullSource(IAudioKernel* source) override { m_source = source; }
    void SetRunFailedCheck(std::function<bool()> failed) override { m_runFailed = std::move(failed); }

    std::vector<std::wstring> GetOutputDevices() override {
        return m_device ? m_device->GetDevices() : std::vector<std::wstring>{};
    }

    void SetAudioRenderer(const std::wstring& device) override {
        m_deviceName = device;
        if (m_output == nullptr)
            return;
        // What the old device had queued but not played is asked for again, so that the stream and its position go
        // on from what was heard.
        const int64_t heard = GetPosition();
        // The position had to be read before this, because CloseOutput sets the played count to 0.
        // The transport state is left alone, so Seek opens the new device and also restarts the
        // pull if sound was playing.
        StopPulling();
        CloseOutput();
        Seek(heard);
    }

    void Open() override { m_open = true; }

    // Ends everything in progress and blocks until the threads involved are joined. The pull goes
    // before the output, since the pull uses the ring that CloseOutput clears. An export cut off
    // here is reported as an error, unless it was already finishing its file.
    void Close() override {
        LeavePreviewMode();
        EndExport(ExportEnd::Failed);
        StopPulling();
        CloseOutput();
        m_transport = Transport::Stopped;
        m_needsStart = true;
        m_open = false;
    }

    bool IsOpen() const override { return m_open; }

    HRESULT Run() override {
        if (m_exporting)
            return E_UNEXPECTED;
        if (!m_open || m_source == nullptr)
            return E_FAIL;
        // At the end of play the transport still says Playing, so another Run changes nothing
        // there; a Seek restarts the pull.
        if (m_transport == Transport::Playing)
            return S_OK;
        // The first Run, and one after Stop, Close or an export, starts again from the last time
        // given to Seek. After a Pause this is skipped, and the pull goes on with the frames still
        // in the ring.
        if (m_needsStart)
            Seek(m_seekTime);
        // There is no output when the format could not be played or when neither the device nor
        // the clock-paced output opened.
        if (m_output == nullptr)
            return E_FAIL;
        m_endPosted = false;
        m_transport = Transport::Playing;
        StartPulling();
        return S_OK;
    }

    void Pause() override {
        if (m_transport != Transport::Playing)
            return;
        // Set before the pull is joined, so that Fill stops draining at once. The output and the
        // ring stay as they are, which holds the position still until Run.
        m_transport = Transport::Paused;
        StopPulling();
    }

    void Stop() override {
        LeavePreviewMode();
        EndExport(ExportEnd::Failed);
        StopPulling();
        m_transport = Transport::Stopped;
        CloseOutput();
        // The next Run seeks to m_seekTime again, which is the last time sought and not where the
        // sound stopped.
        m_needsStart = true;
        if (m_source != nullptr)
            m_source->putStop();
    }

    // Restarts the stream at the given time and goes on playing if it was playing. During an
    // export, or without a source, only the time is noted for the Run that follows.
    void Seek(int64_t time) override {
        m_seekTime = time;
        if (m_exporting || m_source == nullptr)
            return;
        const bool playing = m_transport == Transport::Playing;
        // From here to StartPulling no pull runs, which is what allows the format, the converter,
        // the ring and the pending frames to change without a lock.
        StopPulling();
        WAVEFORMATEXTENSIBLE format;
        if (FAILED(m_source->GetMediaFormat(&format)) || !IsPlayableStream(format)) {
            DebugLogA("[MediaEngine] The stream's format cannot be played");
            format = {};
        }
        m_format = format;
        // Must be stored before UpdateStopFrame, which reads it to turn the stop time into frames.
        m_streamRate = format.Format.nSamplesPerSec;
        {
            const std::lock_guard guard(m_lock);
            m_seekFrame = TimeToSample(time, format.Format.nSamplesPerSec);
            UpdateStopFrame();
        }
        m_pulledFrames = 0;
        m_streamEnded = !IsPlayableStream(format);
        m_endPosted = false;
        // Converted frames from the old place would otherwise be heard first at the new one.
        m_pending.clear();
        int64_t start = time;
        m_source->putStart(&start);
        m_needsStart = false;
        if (!IsPlayableStream(format)) {
            CloseOutput();  // so that nothing runs until a seek finds a format that plays
            return;
        }
        const FrameLayout wanted{format.Format.nChannels, format.Format.nSamplesPerSec};
        // The open output is kept when the stream's channels and rate are the ones it was opened
        // for; only a change of layout costs a reopening.
        if (m_output == nullptr || !(wanted == m_wanted)) {
            CloseOutput();
            m_wanted = wanted;
            OpenOutput();
        } else {
            // The output may call Fill at any moment; holding the guard makes it return 0 while
            // the ring and the counters are cleared. The converter starts anew so that nothing of
            // the old position runs into the new sound.
            const std::lock_guard guard(m_fillGuard);
            m_ring.Clear();
            m_consumed = 0;
            m_converter.Init(wanted.channels, wanted.rate, m_layout.channels, m_layout.rate);
        }
        if (playing)
            StartPulling();
    }

    // The last sought time plus what has been heard since, counted in device frames and turned
    // into stream frames. With a 44,100 Hz stream on a 48,000 Hz device, 52,800 frames consumed
    // and 4,800 still queued leave 48,000 heard, or 44,100 stream frames: one second.
    int64_t GetPosition() const override {
        const uint32_t rate = m_streamRate.load();
        const int64_t deviceRate = m_layoutRate.load();
        // The two counts are read apart and are unsigned. Should the latency be the larger, the
        // difference wraps, the cast makes it negative and the maximum turns it into 0, so the
        // position does not fall below the sought time.
        const int64_t heard = std::max<int64_t>(static_cast<int64_t>(m_consumed.load() - m_latency.load()), 0);
        const int64_t frames = deviceRate > 0 ? MulDiv64(heard, rate, deviceRate) : 0;
        return m_seekTime.load() + SampleToTime(frames, rate);
    }

    bool IsAtEndOfPlay() const override { return m_endPosted && m_transport == Transport::Playing; }

    HRESULT SetProfile(const EncodeProfile& profile) override {
        // A running export took what it needs of the profile when it started.
        m_profile = profile;
        return S_OK;
    }

    // Answers 1 when the profile can be exported and 0 when not. The MP3 test comes first, so an
    // MP3 profile depends on the encoder alone, whatever its outputKind.
    int32_t PrepareExport(const EncodeProfile& profile) override {
        if (IsMp3Profile(profile))
            return CanEncode(AudioFileKind::Mp3) ? 1 : 0;
        if (profile.outputKind == 3)
            return IsRegularFile(profile.profileFile) ? 1 : 0;
        return 1;
    }

    // Checks all it can before it touches playback, so a call refused for its arguments, format or
    // range leaves the sound running. S_OK only means that the export has started; its outcome
    // arrives as messages.
    HRESULT RunExport(int32_t run, int64_t start, int64_t end) override {
        if (run != kAudioExportRun && run != kVideoExportRun)
            return E_INVALIDARG;
        if (m_exporting)
            return E_UNEXPECTED;
        if (m_source == nullptr || !m_profile || (run == kAudioExportRun && !m_profile->audioFormat))
            return E_FAIL;
        // An export that ended by itself leaves its thread joinable, and assigning a new thread
        // over a joinable one would end the program.
        if (m_exportThread.joinable())
            m_exportThread.join();
        WAVEFORMATEXTENSIBLE stream;
        if (FAILED(m_source->GetMediaFormat(&stream)) || !IsPlayableStream(stream))
            return E_FAIL;
        AudioFileFormat format;
        if (run == kVideoExportRun) {
            // The sound keeps the stream's channels and rate.
            std::optional<MediaTitle> video = GetTitle(kVideoTitle);
            if (!video || video->file.empty() || !HasMovingPictures(video->file))
                return E_FAIL;
            format.kind = VideoFileKindOf(m_profile->outputPath);
            format.channels = stream.Format.nChannels;
            format.rate = stream.Format.nSamplesPerSec;
            format.bitRate = m_profile->audioBitRate;
            format.videoFile = video->file;
            format.spherical = m_360Export;
            // Needs both: a stream of exactly four channels and a spatial block among the
            // profile's extra blocks.
            format.ambisonic =
                stream.Format.nChannels == 4 &&
                std::any_of(m_profile->extraBlocks.begin(), m_profile->extraBlocks.end(),
                            [](const ProfileEntry& block) { return block.id == EncodeProfile::kSpatialBlockId; });
        } else {
            const WAVEFORMATEX& wanted = m_profile->audioFormat->Format;
            format.kind = IsMp3Profile(*m_profile) ? AudioFileKind::Mp3 : AudioFileKindOf(m_profile->outputPath);
            // A field of 0 in the profile means "as the stream", here and for the rate and the
            // bits.
            format.channels = wanted.nChannels != 0 ? wanted.nChannels : stream.Format.nChannels;
            format.rate = wanted.nSamplesPerSec != 0 ? wanted.nSamplesPerSec : stream.Format.nSamplesPerSec;
            format.bits = wanted.wBitsPerSample != 0 ? wanted.wBitsPerSample : stream.Format.wBitsPerSample;
            // An MP3 header gives bytes per second: 16,000 becomes 128,000 bits. It wins over
            // audioBitRate, which serves the other formats; with neither, the format keeps its
            // default.
            if (wanted.wFormatTag == WAVE_FORMAT_MPEGLAYER3)
                format.bitRate = wanted.nAvgBytesPerSec * 8;
            else if (m_profile->audioBitRate != 0)
                format.bitRate = m_profile->audioBitRate;
        }
        if (format.kind == AudioFileKind::None)
            return E_FAIL;
        // A file that cannot hold the channels is refused before anything starts.
        if (!TakesChannels(format.kind, format.channels))
            return E_INVALIDARG;

        const uint32_t rate = stream.Format.nSamplesPerSec;
        const int64_t first = TimeToSample(start, rate);
        int64_t last = kNoLimit;
        // Start and end both 0 ask for everything up to the audio title's stop, or until the
        // source ends if there is no title. Otherwise the end frame is left out: 0 to one second
        // at 48,000 Hz gives 48,000 frames, where playback would include the frame at its stop.
        if (start != 0 || end != 0) {
            last = TimeToSample(end, rate);
        } else {
            const std::lock_guard guard(m_lock);
            if (m_titles[kAudioTitle])
                last = TimeToSample(m_titles[kAudioTitle]->stop, rate);
        }
        if (first < 0 || last < first)
            return E_INVALIDARG;

        // The export reads through the same source and the same m_bytes and m_floats as the pull,
        // so the pull must be joined before the export thread starts.
        StopPulling();
        m_transport = Transport::Stopped;
        m_needsStart = true;
        CloseOutput();
        int64_t startTime = start;
        m_source->putStart(&startTime);
        m_progress = 0.0f;
        m_exportEnd = ExportEnd::None;
        // Set before the thread exists, because the thread clears it as it ends; set afterwards,
        // it could overwrite that and leave the engine exporting for good.
        m_exporting = true;
        try {
            // All that the export needs is captured by value, so a later SetProfile does not reach
            // into it.
            m_exportThread = std::thread([this, stream, format, frames = last - first, path = m_profile->outputPath] {
                Export(stream, format, frames, path);
            });
        } catch (const std::system_error&) {
            m_exporting = false;
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // Returns once the export thread has ended. An export already finishing its file is completed
    // and not halted.
    void Halt() override { EndExport(ExportEnd::Halted); }

    float GetProgress() const override { return m_progress.load(); }

    bool IsCodecPreviewReady() const override { return m_previewReady; }

    void InitCodecPreview(std::function<void(uint32_t state)> callback) override {
        const std::lock_guard guard(m_eventLock);
        m_previewCallback = std::move(callback);
    }

    HRESULT EnterCodecPreviewMode(const EncodeProfile& profile) override { return UsePreviewProfile(profile, true); }

    // Outside the preview mode the profile is checked and the in-use state is posted, but the
    // conversion is not applied.
    HRESULT AsyncSwitchProfile(const EncodeProfile& profile) override {
        return UsePreviewProfile(profile, m_previewReady);
    }

    // Posts the left state whether or not the mode was on. Stop and Close also leave the mode, but
    // post nothing.
    HRESULT AsyncLeaveCodecPreviewMode() override {
        if (!HasPreviewCallback())
            return E_UNEXPECTED;
        SetPreviewConversion(std::nullopt);
        m_previewReady = false;
        PostPreviewState(kCodecPreviewLeft);
        return S_OK;
    }

    HRESULT GetFrame(int64_t time, uint32_t width, uint32_t height, Picture& picture) override {
        const std::optional<MediaTitle> video = GetTitle(kVideoTitle);
        if (!video || video->file.empty())
            return E_FAIL;
        // A negative time asks for the picture at the playing position. The title's start is added
        // because titles may begin inside their file: start 2 s and time 1 s read the file at 3 s.
        const int64_t at = video->start + (time >= 0 ? time : std::max<int64_t>(GetPosition(), 0));
        // The picture is turned as the title shows it, and then fills the asked size.
        const bool across = video->rotationDegrees / 90 % 2 == 1;
        // At 90 or 270 degrees the sides swap: for 640 x 360 the picture is decoded as 360 x 640,
        // and the turn brings it to the asked size.
        Picture decoded;
        if (const HRESULT result =
                DecodePicture(video->file, at, across ? height : width, across ? width : height, decoded);
            FAILED(result))
            return result;
        // Written only after a successful decode, so a failure leaves the caller's picture as it
        // was.
        picture = TurnPicture(decoded, video->rotationDegrees);
        return S_OK;
    }

    void Set360Export(bool on) override { m_360Export = on; }

    HRESULT Set360MetadataFile(const std::wstring& path) override {
        // The content is read only to show that the file can be read; just the path is kept.
        std::string content;
        if (!IsRegularFile(path) || FAILED(ReadWholeFile(path, content)))
            return E_FAIL;
        m_360Metadata = path;
        return S_OK;
    }

private:
    /// What a codec-preview profile makes of the stream before it is played; 0 keeps the stream's own.
    struct PreviewConversion {
        uint32_t channels = 0;
        uint32_t rate = 0;
        uint32_t bits = 0;
        bool mp3 = false;  ///< Encoded and decoded again.
        uint32_t bitRate = 0;
    };

    bool HasPreviewCallback() {
        const std::lock_guard guard(m_eventLock);
        return static_cast<bool>(m_previewCallback);
    }

    /// Outside the mode a profile is only checked, and the sound stays as it is.
    HRESULT UsePreviewProfile(const EncodeProfile& profile, bool inMode) {
        if (!HasPreviewCallback())
            return E_UNEXPECTED;
        if (IsMp3Profile(profile) && !CanEncode(AudioFileKind::Mp3))
            return E_FAIL;
        PreviewConversion conversion;
        if (profile.audioFormat) {
            const WAVEFORMATEX& format = profile.audioFormat->Format;
            if (format.nChannels > 8)
                return E_FAIL;
            conversion.channels = format.nChannels;
            conversion.rate = format.nSamplesPerSec;
            // 0 bits switch Quantise off. MP3 has no sample width of its own, so its header's
            // value is not used.
            conversion.bits = format.wFormatTag == WAVE_FORMAT_MPEGLAYER3 ? 0 : format.wBitsPerSample;
            if (format.wFormatTag == WAVE_FORMAT_MPEGLAYER3)
                conversion.bitRate = format.nAvgBytesPerSec * 8;
        }
        conversion.mp3 = IsMp3Profile(profile);
        // Type 6 marks a profile as MP3 even when its header has another tag, so the bits are
        // cleared here again, and the bit rate comes from the profile when the header gave none.
        if (conversion.mp3) {
            conversion.bits = 0;
            if (conversion.bitRate == 0)
                conversion.bitRate = profile.audioBitRate;
        }
        if (inMode) {
            // Stored before the ready flag, so whoever sees the mode as ready finds a conversion
            // in place.
            SetPreviewConversion(conversion);
            m_previewReady = true;
        }
        PostPreviewState(kCodecPreviewInUse);
        return S_OK;
    }

    void LeavePreviewMode() {
        if (!m_previewReady)
            return;
        m_previewReady = false;
        SetPreviewConversion(std::nullopt);
    }

    void SetPreviewConversion(std::optional<PreviewConversion> conversion) {
        const std::lock_guard guard(m_previewLock);
        m_previewConversion = conversion;
        // The pull compares this number and not the conversion, so it also notices a change to
        // none, and a profile set twice.
        ++m_previewGeneration;
    }

    void PostPreviewState(uint32_t state) {
        {
            const std::lock_guard guard(m_eventLock);
            m_previewStates.push_back(state);
        }
        m_eventWake.notify_all();
    }

    // Runs apart from DeliverEvents, so a slow preview callback does not hold up the messages. The
    // callback is copied and the lock released before the call, which lets it call back into the
    // engine.
    void DeliverPreviewStates() {
        std::unique_lock lock(m_eventLock);
        for (;;) {
            m_eventWake.wait(lock, [this] { return m_eventStop || !m_previewStates.empty(); });
            if (m_previewStates.empty())
                return;
            const uint32_t state = m_previewStates.front();
            m_previewStates.pop_front();
            const std::function<void(uint32_t)> callback = m_previewCallback;
            lock.unlock();
            if (callback)
                callback(state);
            lock.lock();
        }
    }

    /// Limits the floats to what `bits` bits can hold.
    static void Quantise(std::vector<float>& samples, uint32_t bits) {
        if (bits == 0 || bits >= 32)
            return;
        // Full scale is 2 to the power bits - 1. With 8 bits that is 128: 0.5 stays 64 / 128, -1.0
        // stays -128 / 128, but 1.0 would need 128, which 8 signed bits cannot hold, and becomes
        // 127 / 128.
        const double scale = std::ldexp(1.0, static_cast<int>(bits) - 1);
        for (float& sample : samples) {
            const double value = std::nearbyint(std::clamp(static_cast<double>(sample), -1.0, 1.0) * scale);
            sample = static_cast<float>(std::min(value, scale - 1.0) / scale);
        }
    }

    static bool IsMp3Profile(const EncodeProfile& profile) {
        return profile.profileType == 6 ||
               (profile.audioFormat && profile.audioFormat->Format.wFormatTag == WAVE_FORMAT_MPEGLAYER3);
    }

    // m_lock held.
    void UpdateStopFrame() {
        // The limit counts stream frames from the last seek. Sought to frame 48,000 with the stop
        // at 96,000, it is 48,001; a stop before the seek gives 0, and the pull ends at once.
        // Without a title or a known rate there is no limit.
        const uint32_t rate = m_streamRate.load();
        // The frame at the stop is still played: callers give the time of the last frame.
        m_limitFrames = m_titles[kAudioTitle] && rate > 0
                            ? std::max<int64_t>(TimeToSample(m_titles[kAudioTitle]->stop, rate) - m_seekFrame + 1, 0)
                            : kNoLimit;
    }

    void PostEvent(uint32_t message) {
        {
            const std::lock_guard guard(m_eventLock);
            m_events.push_back(message);
        }
        // Both delivery threads wait on this one condition, so waking a single thread could pick
        // the one whose queue is empty.
        m_eventWake.notify_all();
    }

    void DeliverEvents() {
        std::unique_lock lock(m_eventLock);
        for (;;) {
            m_eventWake.wait(lock, [this] { return m_eventStop || !m_events.empty(); });
            // Leaves only on an empty queue, so messages posted before the shutdown are still
            // delivered, in order.
            if (m_events.empty())
                return;
            const uint32_t message = m_events.front();
            m_events.pop_front();
            // A copy, called without the lock: the handler may post, set another handler or start
            // an export without blocking itself.
            const MediaMessageHandler handler = m_handler;
            lock.unlock();
            if (handler)
                handler(message);
            lock.lock();
        }
    }

    // Opens the chosen device or, failing that, the output that runs by the clock. Sets m_output
    // only on success, and prepares the converter and the ring for the layout that the output
    // really gave, which may differ from the one wanted.
    void OpenOutput() {
        if (m_wanted.channels == 0)
            return;
        {
            const std::lock_guard guard(m_fillGuard);
            // The output gets this feed as it opens and may call Fill before the layout is known;
            // until the flag is set, Fill gives nothing.
            m_feedReady = false;
        }
        std::optional<FrameLayout> layout;
        if (m_device) {
            layout = m_device->Open(m_deviceName, m_wanted, *this);
            if (layout)
                m_output = m_device.get();
        }
        if (!layout) {
            DebugLogA("[MediaEngine] No sound device; playing at the clock's pace");
            {
                const std::lock_guard guard(m_fillGuard);
                m_feedReady = false;
            }
            layout = m_null.Open(L"", m_wanted, *this);
            m_output = layout ? &m_null : nullptr;
        }
        if (!layout)
            return;
        const std::lock_guard guard(m_fillGuard);
        m_layout = *layout;
        // An atomic copy of the rate, so that GetPosition can read it from any thread without the
        // guard.
        m_layoutRate = layout->rate;
        m_feedReady = true;
        if (!m_converter.Init(m_wanted.channels, m_wanted.rate, layout->channels, layout->rate))
            DebugLogA("[MediaEngine] The stream cannot be converted for the device");
        // Sized by the device's rate, since the ring holds converted frames; at least 1 for rates
        // so low that the division gives 0.
        m_ring.Reset(std::max<size_t>(layout->rate / kReadsPerSecond * kRingReads, 1), layout->channels);
        m_consumed = 0;
        m_latency = 0;
    }

    void CloseOutput() {
        {
            const std::lock_guard guard(m_fillGuard);
            m_feedReady = false;
        }
        // Called without the guard, so that a Fill under way can take it and return while the
        // output closes.
        if (m_output != nullptr)
            m_output->Close();
        m_output = nullptr;
        // An empty layout matches no playable stream, so the next Seek opens an output again.
        m_wanted = {};
        const std::lock_guard guard(m_fillGuard);
        m_ring.Clear();
        m_consumed = 0;
    }

    size_t Fill(float* out, size_t frames, size_t latency) override {
        // The output hands over silence; while the ring is being reset or replaced, it stays so.
        if (m_transport != Transport::Playing || !m_fillGuard.try_lock())
            return 0;
        // Called by the output for its next frames. The guard was only tried, not waited for,
        // because a wait here would interrupt the sound; returning 0 costs a moment of silence
        // instead.
        size_t got = 0;
        if (m_feedReady) {
            got = m_ring.Read(out, frames);
            // A float stream keeps what lies above full scale; the device takes no more than full scale.
            for (size_t i = 0; i < got * m_layout.channels; ++i)
                out[i] = LimitSample(out[i]);
            // Only frames really handed over count, so when the ring runs dry the position stands
            // still and does not run ahead of the sound.
            m_consumed += got;
            // The device's delay can include silence it played before the stream; capped this way,
            // it does not take more than was handed over.
            m_latency = std::min<uint64_t>(latency, m_consumed.load());
        }
        m_fillGuard.unlock();
        return got;
    }

    // Turns false at the end of play, although the transport still says Playing then.
    bool IsPlaying() const override { return m_transport == Transport::Playing && !m_endPosted; }

    // The previous pull must have been joined by StopPulling, even one that ended by itself,
    // because a joinable thread cannot be assigned over.
    void StartPulling() {
        m_pullStop = false;
        m_pullThread = std::thread([this] { Pull(); });
    }

    void StopPulling() {
        {
            // Set under the lock so that the change cannot fall between the pull's test of the
            // flag and its sleep. The join then waits for a read in progress to return.
            const std::lock_guard guard(m_pullLock);
            m_pullStop = true;
        }
        m_pullWake.notify_all();
        if (m_pullThread.joinable())
            m_pullThread.join();
    }

    int64_t BlockFrames(const WAVEFORMATEXTENSIBLE& format) const {
        // 48,000 Hz gives 2,400 frames. A positive limit from the source can lower this, and the
        // result is at least 1, so that a read always asks for something.
        int64_t frames = std::min<int64_t>(format.Format.nSamplesPerSec / kReadsPerSecond, kMaxReadFrames);
        if (const int32_t most = m_source->GetStreamConstant(); most > 0)
            frames = std::min<int64_t>(frames, most);
        return std::max<int64_t>(frames, 1);
    }

    /// Reads up to `frames` frames into m_floats. Nothing when the stream is over; S_FALSE for its last block.
    HRESULT ReadBlock(const WAVEFORMATEXTENSIBLE& format, int64_t frames, size_t& got) {
        const size_t frameBytes = BytesPerFrame(format);
        const size_t asked = static_cast<size_t>(frames) * format.Format.nChannels * sizeof(float);
        // A source that converts the rate may deliver more than it was asked for.
        m_bytes.resize(asked * 4);
        // The count goes in as the size of the frames in floats and comes back as bytes of the
        // stream's own format. For 2,400 stereo frames 19,200 goes in; 9,600 bytes of 16-bit sound
        // coming back are 2,400 frames.
        auto count = static_cast<int32_t>(asked);
        int64_t mediaStart = 0;
        int64_t mediaEnd = 0;
        int64_t presentationStart = 0;
        int64_t presentationEnd = 0;
        const HRESULT result = m_source->ReadAudioData(m_bytes.data(), &count, &mediaStart, &mediaEnd,
                                                       &presentationStart, &presentationEnd);
        got = 0;
        if (FAILED(result))
            return result;
        // The returned count is held between 0 and the buffer's size before it is used, and an
        // incomplete last frame is dropped: 10 bytes at 4 a frame give 2 frames.
        got = std::min<size_t>(static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(m_bytes.size()))),
                               m_bytes.size()) /
              frameBytes;
        m_floats.resize(got * format.Format.nChannels);
        StreamToFloat(format, m_bytes.data(), got, m_floats.data());
        return result;
    }

    /// Takes a new codec-preview conversion, if one was set since the last block.
    void UpdatePreviewChain(const WAVEFORMATEXTENSIBLE& format, uint64_t& generation) {
        const std::lock_guard guard(m_previewLock);
        if (generation == m_previewGeneration)
            return;
        // Remembered before the conversion is tried, so one that cannot be made is logged once and
        // not at each block.
        generation = m_previewGeneration;
        m_chain = m_previewConversion;
        if (!m_chain)
            return;
        // The zeros are filled in on the pull's own copy. The stored conversion keeps them, so
        // after a seek to another format they stand for the new stream's values.
        PreviewConversion& chain = *m_chain;
        if (chain.channels == 0)
            chain.channels = format.Format.nChannels;
        if (chain.rate == 0)
            chain.rate = format.Format.nSamplesPerSec;
        // The chain goes from the stream to the profile's format, through MP3 if asked, and on to
        // the device. All of its stages must be ready; otherwise the sound takes the direct way.
        if (!m_toProfile.Init(format.Format.nChannels, format.Format.nSamplesPerSec, chain.channels, chain.rate) ||
            !m_fromProfile.Init(chain.channels, chain.rate, m_layout.channels, m_layout.rate) ||
            (chain.mp3 && FAILED(m_roundTrip.Init(chain.channels, chain.rate, chain.bitRate)))) {
            DebugLogA("[MediaEngine] The codec-preview format cannot be made");
            m_chain.reset();
        }
    }

    /// Turns the stream's frames into the device's, through the codec-preview format while there is one.
    void ConvertForDevice(const float* samples, size_t frames, bool last) {
        if (!m_chain) {
            if (frames > 0)
                m_converter.Convert(samples, frames, m_pending);
            // The converter may hold back frames until more input comes; the flush brings out the
            // end of the sound. It belongs to the last block only.
            if (last)
                m_converter.Flush(m_pending);
            return;
        }
        m_profileFrames.clear();
        if (frames > 0)
            m_toProfile.Convert(samples, frames, m_profileFrames);
        // Each stage is flushed into the next one in order, so the tail of the first still passes
        // through those behind it.
        if (last)
            m_toProfile.Flush(m_profileFrames);
        Quantise(m_profileFrames, m_chain->bits);
        if (m_chain->mp3) {
            m_coded.clear();
            m_roundTrip.Process(m_profileFrames.data(), m_profileFrames.size() / m_chain->channels, m_coded);
            if (last)
                m_roundTrip.Flush(m_coded);
            m_profileFrames.swap(m_coded);
        }
        m_fromProfile.Convert(m_profileFrames.data(), m_profileFrames.size() / m_chain->channels, m_pending);
        if (last)
            m_fromProfile.Flush(m_pending);
    }

    void Pull() {
        const WAVEFORMATEXTENSIBLE format = m_format;
        const int64_t block = BlockFrames(format);
        const size_t channels = m_layout.channels;
        // Differs from any generation reached in practice, so the first block takes the current
        // conversion even if none was set since the last pull.
        uint64_t generation = ~uint64_t{0};
        std::optional<std::chrono::steady_clock::time_point> drained;
        std::unique_lock lock(m_pullLock);
        while (!m_pullStop) {
            // Released for the work and held only around the loop's test and the waits, so
            // StopPulling can set its flag during a long read.
            lock.unlock();
            // What the converter made goes into the ring first.
            const size_t moved = m_ring.Write(m_pending.data(), m_pending.size() / channels);
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(moved * channels));
            // Room for one block after conversion, with 64 frames to spare: 2,205 frames at 44,100
            // Hz become 2,400 at 48,000, so 2,464 are needed. Should the converter make more than
            // fits, the rest waits in m_pending.
            const size_t roomNeeded =
                static_cast<size_t>(MulDiv64(block, m_layout.rate, format.Format.nSamplesPerSec)) + 64;
            // Nothing is read while converted frames still wait, which keeps their order and
            // bounds m_pending to about one block.
            if (!m_streamEnded && m_pending.empty() && m_ring.Writable() >= roomNeeded) {
                const int64_t left = m_limitFrames.load() - m_pulledFrames;
                size_t got = 0;
                UpdatePreviewChain(format, generation);
                // The stop was reached exactly at the end of an earlier block, so the converter is
                // flushed without new input.
                if (left <= 0) {
                    m_streamEnded = true;
                    ConvertForDevice(nullptr, 0, true);
                } else {
                    const HRESULT result = ReadBlock(format, std::min(block, left), got);
                    if (FAILED(result))
                        DebugLogA("[MediaEngine] The stream failed: %x", result);
                    // A block may bring more than was asked for; what lies beyond the stop is
                    // dropped here.
                    got = std::min<size_t>(got, static_cast<size_t>(left));
                    m_pulledFrames += static_cast<int64_t>(got);
                    // S_FALSE marks the last block and a failure ends the stream too. In both
                    // cases what was read is still converted and flushed.
                    if (result != S_OK)
                        m_streamEnded = true;
                    ConvertForDevice(m_floats.data(), got, m_streamEnded);
                }
                // The loop's test expects the lock to be held. With data flowing it goes round
                // without a pause, until the ring is full.
                lock.lock();
                // A source with nothing to give for now is asked again a period later, not at once and for ever.
                if (got == 0 && !m_streamEnded)
                    m_pullWake.wait_for(lock, kPullPeriod, [this] { return m_pullStop.load(); });
                continue;
            }
            if (m_streamEnded && m_pending.empty() && m_ring.Readable() == 0) {
                // Once the device has played what it took as well.
                const auto now = std::chrono::steady_clock::now();
                // Fixed once, when the ring is first found empty: a latency of 4,800 frames at
                // 48,000 Hz sets the end 100 ms ahead.
                if (!drained) {
                    drained = now + std::chrono::microseconds(MulDiv64(static_cast<int64_t>(m_latency.load()),
                                                                       1'000'000, std::max<int64_t>(m_layout.rate, 1)));
                }
                if (now >= *drained) {
                    // Set before the message, so a handler that asks IsAtEndOfPlay gets the answer
                    // that fits. The thread ends here, and the next StopPulling joins it.
                    m_endPosted = true;
                    PostEvent(WM_SFT_END_OF_PLAY);
                    return;
                }
            }
            lock.lock();
            m_pullWake.wait_for(lock, kPullPeriod, [this] { return m_pullStop.load(); });
        }
    }

    void EndExport(ExportEnd how) {
        if (!m_exporting && !m_exportThread.joinable())
            return;
        ExportEnd running = ExportEnd::None;
        // Succeeds only from None, so the first reason stands and Finishing cannot be undone. On
        // an export that is already over it has no lasting effect, as RunExport resets it.
        m_exportEnd.compare_exchange_strong(running, how);
        if (m_exportThread.joinable() && m_exportThread.get_id() != std::this_thread::get_id())
            m_exportThread.join();
    }

    /// Rendered blocks on their way from the export's render loop to the thread that encodes them. The queue is
    /// short, so that rendering runs at most a few blocks ahead, and its buffers are used again.
    class EncodeQueue {
    public:
        /// An empty buffer for the next block.
        std::vector<float> Take() {
            // A used buffer is emptied but keeps its memory, so once a few are in circulation,
            // rendering seldom allocates.
            const std::lock_guard guard(m_lock);
            if (m_spare.empty())
                return {};
            std::vector<float> block = std::move(m_spare.back());
            m_spare.pop_back();
            block.clear();
            return block;
        }

        /// Waits for room, then queues the block and the frame count it brings the export to. False once the
        /// encoding side has stopped.
        bool Push(std::vector<float> block, int64_t taken) {
            std::unique_lock lock(m_lock);
            // The wait also ends on a stop; otherwise the render loop could wait for ever for room
            // that nobody makes.
            m_wake.wait(lock, [this] { return m_blocks.size() < kQueuedBlocks || m_stopped; });
            if (m_stopped)
                return false;
            m_blocks.push_back({std::move(block), taken});
            // Both sides wait on the same condition, so all are woken and each tests its own case.
            m_wake.notify_all();
            return true;
        }

        /// No more blocks come.
        void Close() {
            const std::lock_guard guard(m_lock);
            m_closed = true;
            m_wake.notify_all();
        }

        /// The encoding side: waits for the next block; false once the queue is closed and empty.
        bool Pop(std::vector<float>& block, int64_t& taken) {
            std::unique_lock lock(m_lock);
            // Blocks still queued at the close are handed out first; false comes only after the
            // last one.
            m_wake.wait(lock, [this] { return !m_blocks.empty() || m_closed; });
            if (m_blocks.empty())
                return false;
            block = std::move(m_blocks.front().samples);
            taken = m_blocks.front().taken;
            m_blocks.pop_front();
            m_wake.notify_all();
            return true;
        }

        void GiveBack(std::vector<float> block) {
            const std::lock_guard guard(m_lock);
            m_spare.push_back(std::move(block));
        }

        /// The encoding side ends early; whatever is queued or pushed later is dropped.
        void Stop() {
            const std::lock_guard guard(m_lock);
            // Releases a waiting Push, but not a waiting Pop, which needs Close.
            m_stopped = true;
            m_blocks.clear();
            m_wake.notify_all();
        }

        bool Stopped() {
            const std::lock_guard guard(m_lock);
            return m_stopped;
        }

    private:
        static constexpr size_t kQueuedBlocks = 4;
        struct Block {
            std::vector<float> samples;
            int64_t taken = 0;
        };
        std::mutex m_lock;
        std::condition_variable m_wake;
        std::deque<Block> m_blocks;
        std::vector<std::vector<float>> m_spare;
        bool m_closed = false;
        bool m_stopped = false;
    };

    /// Encodes the queued blocks in order until the queue closes, the export ends or a write fails.
    void EncodeQueued(EncodeQueue& queue, AudioFileEncoder& encoder, size_t channels, int64_t frames, HRESULT& result) {
        std::vector<float> block;
        int64_t taken = 0;
        while (queue.Pop(block, taken)) {
            // A halt or close drops the queued blocks, since the file will not be kept.
            if (m_exportEnd != ExportEnd::None)
                break;
            result = encoder.Write(block.data(), block.size() / channels);
            if (FAILED(result))
                break;
            // Without a known length there is nothing to divide by, and the progress stays at 0
            // until the end. Otherwise 24,000 of 96,000 frames give 0.25, measured in frames
            // encoded and not merely rendered.
            if (frames != kNoLimit)
                m_progress = static_cast<float>(static_cast<double>(taken) / static_cast<double>(frames));
            queue.GiveBack(std::move(block));
        }
        // Reached on every way out of the loop, so the render side learns that no one takes blocks
        // any more.
        queue.Stop();
    }

    void Export(WAVEFORMATEXTENSIBLE stream, AudioFileFormat format, int64_t frames, std::wstring path) {
        HRESULT result = S_OK;
        {
            AudioFileEncoder encoder;
            result = encoder.Open(path, format);
            FormatConverter converter;
            if (SUCCEEDED(result) &&
                !converter.Init(stream.Format.nChannels, stream.Format.nSamplesPerSec, format.channels, format.rate))
                result = E_FAIL;
            // The file's sound starts and ends in silence.
            converter.StartAfterSilence();
            // The file is encoded and written on a second thread while the next blocks are rendered.
            EncodeQueue queue;
            HRESULT encoded = S_OK;
            std::thread encoding;
            if (SUCCEEDED(result)) {
                try {
                    // Holds references to this scope's locals, which is sound only because the
                    // thread is joined before the scope ends. The result is likewise read only
                    // after that join, and so needs no lock.
                    encoding = std::thread([&] { EncodeQueued(queue, encoder, format.channels, frames, encoded); });
                } catch (const std::system_error&) {
                    result = E_OUTOFMEMORY;
                }
            }
            const int64_t block = BlockFrames(stream);
            int64_t taken = 0;
            while (SUCCEEDED(result) && taken < frames && m_exportEnd == ExportEnd::None) {
                size_t got = 0;
                const HRESULT read = ReadBlock(stream, std::min(block, frames - taken), got);
                if (FAILED(read)) {
                    DebugLogA("[MediaEngine] The export's stream failed: %x", read);
                    result = E_FAIL;
                    break;
                }
                got = std::min<size_t>(got, static_cast<size_t>(frames - taken));
                // Counts stream frames before conversion, the unit that the requested length has
                // too.
                taken += static_cast<int64_t>(got);
                std::vector<float> converted = queue.Take();
                converter.Convert(m_floats.data(), got, converted);
                if (!queue.Push(std::move(converted), taken))
                    break;  // the encoding failed
                // S_FALSE comes with the last block, which has already been queued, so the loop
                // ends after the push and not before.
                if (read == S_FALSE)
                    break;
            }
            bool flushed = false;
            if (SUCCEEDED(result) && m_exportEnd == ExportEnd::None && !queue.Stopped()) {
                std::vector<float> converted = queue.Take();
                converter.Finish(converted);
                // True only when the very last block was accepted. Without it the file is
                // incomplete and must not be finished.
                flushed = queue.Push(std::move(converted), taken);
            }
            if (encoding.joinable()) {
                // After a failure the queued blocks are dropped first. Close is needed in either
                // case, because it is what lets Pop return false and the join come back.
                if (FAILED(result))
                    queue.Stop();
                queue.Close();
                encoding.join();
            }
            if (SUCCEEDED(result))
                result = encoded;
            // A source that failed on the way gave a cut or silent mix, which must not take the old file's place.
            if (SUCCEEDED(result) && flushed && m_runFailed && m_runFailed())
                result = E_FAIL;
            // Decides between finishing and a halt or close that arrives at the same moment:
            // whoever changes None first wins, and the file is then either completed or given up.
            ExportEnd running = ExportEnd::None;
            if (SUCCEEDED(result) && flushed && m_exportEnd.compare_exchange_strong(running, ExportEnd::Finishing))
                result = encoder.Finish();
        }  // the file is closed, and removed unless it was finished
        const ExportEnd how = m_exportEnd;
        // True when no halt or close intervened, so the result is the export's own.
        const bool own = how == ExportEnd::None || how == ExportEnd::Finishing;
        if (own && SUCCEEDED(result)) {
            m_progress = 1.0f;
        } else if (how == ExportEnd::Halted) {
            PostEvent(WM_SFT_MAKEMOVIE_HALTED);
        } else {
            // Running out of memory or space is told apart only if the export failed by itself;
            // after a Stop or Close the message is the plain error.
            PostEvent(result == E_OUTOFMEMORY && own ? WM_SFT_WRITE_DISK_FULL : WM_SFT_MAKEMOVIE_ERROR);
        }
        // Cleared before the final message, so that its handler can start the next export at once;
        // RunExport then joins this thread first. The complete message comes last after each
        // export, and alone after a successful one.
        m_exporting = false;
        PostEvent(WM_SFT_MAKEMOVIECOMPLETE);
    }

    // Set up and read by the caller's thread; the caller serialises these calls.
    const std::unique_ptr<IAudioOutput> m_device;
    NullAudioOutput m_null;
    // Points to m_device or m_null and owns neither; null while no output is open.
    IAudioOutput* m_output = nullptr;  // the one that is open
    std::wstring m_deviceName;
    // The stream layout the open output was asked for; Seek compares against it to decide whether
    // to reopen.
    FrameLayout m_wanted;
    MediaEngineSettings m_settings;
    IAudioKernel* m_source = nullptr;
    std::function<bool()> m_runFailed;  // set before the first export, and only read by exports
    bool m_open = false;
    bool m_needsStart = true;
    std::optional<EncodeProfile> m_profile;

    mutable std::mutex m_lock;  // innermost; guards the modes and the titles
    std::map<QuarnelMode, uint32_t> m_modes;
    std::optional<MediaTitle> m_titles[2];
    int64_t m_seekFrame = 0;

    // Written while no pull runs, and read by it.
    WAVEFORMATEXTENSIBLE m_format;
    FrameLayout m_layout;
    FormatConverter m_converter;
    FrameRing m_ring;
    std::vector<float> m_pending;  // converted frames for which the ring had no room
    // This buffer and m_floats serve both the pull and the export. They do not run together:
    // RunExport joins the pull, and Run and Seek start none while exporting.
    std::vector<uint8_t> m_bytes;
    std::vector<float> m_floats;
    // Stream frames read since the last seek, in the same unit as m_limitFrames.
    int64_t m_pulledFrames = 0;
    // The pull's codec-preview chain.
    std::optional<PreviewConversion> m_chain;
    FormatConverter m_toProfile;
    FormatConverter m_fromProfile;
    std::vector<float> m_profileFrames;
    CodecRoundTrip m_roundTrip;
    std::vector<float> m_coded;

    std::atomic<Transport> m_transport = Transport::Stopped;
    std::atomic<int64_t> m_seekTime = 0;
    std::atomic<int64_t> m_limitFrames = kNoLimit;
    // The source has nothing more to give, though the ring may still hold sound; m_endPosted
    // follows once that has been played.
    std::atomic<bool> m_streamEnded = false;
    std::atomic<bool> m_endPosted = false;
    std::atomic<uint32_t> m_layoutRate = 0;
    std::atomic<uint32_t> m_streamRate = 0;

    // The device's side. It never waits: while the ring is being reset it plays silence.
    std::mutex m_fillGuard;
    bool m_feedReady = false;  // guarded by m_fillGuard: the ring and m_layout fit the open output
    // Device frames handed over since the last seek. The output's thread adds to it, and it is set
    // to 0 only under m_fillGuard.
    std::atomic<uint64_t> m_consumed = 0;
    std::atomic<uint64_t> m_latency = 0;

    std::mutex m_pullLock;
    std::condition_variable m_pullWake;
    std::atomic<bool> m_pullStop = false;
    std::thread m_pullThread;

    std::atomic<bool> m_exporting = false;
    // Moves away from None at most once in each export, by compare and exchange; RunExport sets it
    // back before the next.
    std::atomic<ExportEnd> m_exportEnd = ExportEnd::None;
    std::atomic<float> m_progress = 0.0f;
    std::thread m_exportThread;

    std::mutex m_eventLock;  // guards what follows
    std::condition_variable m_eventWake;
    std::deque<uint32_t> m_events;
    MediaMessageHandler m_handler;
    bool m_eventStop = false;
    std::deque<uint32_t> m_previewStates;
    std::function<void(uint32_t)> m_previewCallback;

    std::mutex m_previewLock;  // guards what follows; the pull takes a new conversion at its next block
    std::optional<PreviewConversion> m_previewConversion;
    uint64_t m_previewGeneration = 0;
    std::atomic<bool> m_previewReady = false;

    std::atomic<bool> m_360Export = false;
    std::wstring m_360Metadata;

    std::thread m_eventThread;  // last, so that they start when all else is ready
    std::thread m_previewThread;
};

}  // namespace

template <>
std::unique_ptr<IMediaEngine> MakeBuiltInComponent<IMediaEngine>() {
    // The caller owns the engine. Its delivery threads already run when it is returned, but it
    // plays nothing before Open, a pull source and Run.
    return std::make_unique<MediaEngine>();
}

}  // namespace brevasco
