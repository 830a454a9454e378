#pragma once

#include <brevasco/ExportSetting.h>
#include <brevasco/IAudioKernel.h>
#include <brevasco/Result.h>
#include <brevasco/WaveFormat.h>
#include <brevasco/Window.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace brevasco {

class IMediaEngine;
class SpatialAudioWrapper;
struct EncodeProfile;

/// Fills `planes` with up to `bytesWanted` bytes of floats, counted over all channels; S_FALSE marks the last block.
/// With `endOfStream` it is told instead, on the event thread, that playback has ended, and may start it again.
using BV_STREAM_CALLBACK = HRESULT (*)(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                       bool endOfStream, void* context);
/// Receives the result of an export, once, on the event thread.
using BV_MESSAGE_CALLBACK = HRESULT (*)(uint32_t code, void* context);
using BV_STATE_CALLBACK = void (*)(uint32_t state, void* context);

enum class PlayState : uint32_t { Stopped = 0, Playing = 1, Paused = 2 };

/// A transport call that was made during a codec-preview switch.
enum class TransportRequest : uint32_t { None = 0, Play = 1, Stop = 2, Pause = 3 };

/// The video that goes with a playback; the default is none. Times are in 100 ns units.
struct PlaybackVideo {
    std::wstring file;
    int64_t length = 0;
    uint32_t rotationCode = 0;
    uint32_t is360 = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int64_t start = -1;  ///< The trim; negative for none.
    int64_t end = -1;
};

/// The engine's only contact with the media engine: playback, audio export and the choice of the sound device.
/// Positions are in 100 ns units.
///
/// Set-up, transport, export and device calls take the transport lock and wait for a read in flight, so they must not
/// be made under the lock that the source's `ReadAudioData` takes. The const methods take no such lock and are safe
/// anywhere. No lock is held while a callback runs. If another thread starts, pauses or stops playback while the end
/// of a playback is being handled, that thread wins: the handler's remaining set-up and transport calls do nothing.
class CQuarnelWrapper {
public:
    static constexpr uint32_t kHaltedResult = 1324;

    /// Null when the media engine is missing or cannot be set up.
    static std::unique_ptr<CQuarnelWrapper> Create();
    ~CQuarnelWrapper();

    /// Ends playback and export, delivers the export's result and joins the event thread, without calling the source.
    /// No callback runs afterwards. Not from inside a callback.
    void ShutDown();

    /// Whether a message callback's code means that the export is over.
    static bool EndsExport(uint32_t code);

    /// See IMediaEngine::SetRunFailedCheck; before the first export.
    void SetRunFailedCheck(std::function<bool()> failed);

    // Null removes a callback. The first two share one context.
    void SetEndCallback(BV_STREAM_CALLBACK callback, void* context);
    void SetMessageCallback(BV_MESSAGE_CALLBACK callback, void* context);
    void SetStateCallback(BV_STATE_CALLBACK callback, void* context);
    void SetPreviewStateCallback(BV_STATE_CALLBACK callback, void* context);
    BV_STREAM_CALLBACK GetStreamCallback() const;

    /// Four channels are always 32-bit float; all other streams are integer PCM of `bits`, unless SetFloatStream
    /// follows. Ends a float stream.
    void SetWaveFormat(uint32_t channels, uint32_t rate, uint32_t bits, bool spatial);
    /// The stream set last carries 32-bit floats, unlimited, while its width stays what a file written from it
    /// takes when the export names none. For exports, whose encoder is the one place that makes integers.
    void SetFloatStream();
    void GetWaveFormat(WAVEFORMATEXTENSIBLE* format) const;
    uint32_t GetSampleRate() const;
    bool IsSpatialAudioMode() const;

    /// Prepares one playback that ends with frame `lastFrame`; only mode 0 sets that end. A null source only stops.
    void InitPlayback(IAudioKernel* source, int64_t lastFrame, const PlaybackVideo& video = {}, uint32_t mode = 0);
    /// Moves the end of the stream. Returns true on FAILURE.
    bool SetupStreams(int64_t end, bool force);
    /// Stops and lets go of the video if it is `file`. This and the two set-ups tell the state callback when the
    /// 360-degree view becomes available (1) or stops being so (0).
    void ReleaseMedia(const std::wstring& file);
    bool SetHardwareDecode(bool enable);

    /// Does nothing unless a playback is set up.
    void Play();
    void Pause();
    void Stop();
    /// A position past the end of the stream lands on the end.
    void Seek(int64_t position);

    PlayState GetPlayState() const { return m_nPlayState; }
    TransportRequest GetPendingRequest() const { return m_nPendingRequest; }
    /// The mode of the last `InitPlayback`.
    uint32_t GetMode() const { return m_nMode; }
    int64_t GetPosition() const;
    /// The position of the last `Seek`.
    int64_t GetRequestedPosition() const { return m_llRequestedPosition; }
    /// The length of the video; 0 without one.
    int64_t GetTotalDuration() const { return m_llVideoLength; }

    /// Prepares an export of `duration`, ending any playback or export. `videoFile` may be null.
    void InitSource(IAudioKernel* source, int64_t duration, const wchar_t* videoFile);
    /// Starts the audio export. After true, and only then, the message callback gets exactly one result.
    bool PrepareCodecPreview(const ExportSetting& setting);
    /// The audio format that the setting asks for. A rate or bits code without meaning leaves that field alone.
    static bool PrepareCodecPreviewFormat(WAVEFORMATEXTENSIBLE* format, const ExportSetting& setting);
    /// 1 when the setting can be encoded, else 0.
    HRESULT CanExportProfile(const ExportSetting& setting);
    /// From 0 to 1.
    float GetEngineProgress() const;
    /// Ends the running export without a file; its result is `kHaltedResult`.
    void HaltEngine();

    bool CanCodecPreview() const;
    bool IsInCodecPreview() const { return m_bCodecPreview; }
    bool HasPreviewProfile() const;
    bool IsCodecPreviewReady() const;
    bool IsPreviewSwitching() const { return m_bPreviewSwitching; }
    void SetPreviewSwitching(bool switching) { m_bPreviewSwitching = switching; }
    /// True once for each switch, when state 4 of it has gone to the host: an answer to an earlier state, still on its
    /// way when the switch began, must not carry out what this one recorded.
    bool TakePreviewAnswer();
    /// Held by a codec-preview switch from its start to the media engine's answer, on whichever thread that comes.
    void LockCodecPreview();
    void UnlockCodecPreview();

    /// `id` is a device's name in any letter case. An unknown one changes nothing.
    void SetOutputDevice(const std::wstring& id);
    /// Goes back to the default device.
    bool ResetAudioRenderer();

    // ---- Video export, frames and the 360-degree view ----

    /// Starts the video export of the source and video of `InitSource`. After true, and only then, the message
    /// callback gets exactly one result. With `is360` the pictures are marked as a 360-degree view, which needs the
    /// metadata file beside the executable.
    bool ExportVideo(const ExportSetting& setting, bool is360, const SpatialAudioInfo* spatial);
    /// The folder below which the data files of the video side lie, ending in '/'; at first the executable's.
    void SetDataFolder(const std::wstring& folder);
    /// Mode 0: the picture `value` milliseconds after the video's start; others: the one at the play position. The
    /// pixels are the wrapper's until the next call. While the 360-degree view is active, the picture at the play
    /// position is its perspective view.
    bool GetFrameBitmap(VideoFrame* frame, uint32_t width, uint32_t height, uint32_t mode, uint32_t value);
    /// At least 23.976.
    void SetFrameRate(float rate);
    void SetVideoWindow(WindowId window, const WindowRect& rect);
    void SetVideoSwitch(uint8_t value);

    /// Switches the 360-degree view. Unless `keepMode`, the 360-degree mode follows: while it is on, each playback of
    /// a video switches the view on for a spherical one and off for a flat one.
    void Set360View(bool on, bool keepMode, bool force);
    /// Whether the view is switched on. It can be looked through, and the state callback has heard 1, only while a
    /// video is loaded as well.
    bool Is360Active() const;
    /// Both always answer false.
    bool AdjustViewYaw(float step);
    bool AdjustViewPitch(float step);
    /// The view calls; false unless the view can be looked through. The field of view is kept from 30 to 120 degrees.
    bool Set360FieldOfView(int32_t degrees);
    bool BeginViewDrag(float yaw, float pitch);
    bool ContinueViewDrag(float yaw, float pitch);
    bool EndViewDrag(float yaw, float pitch);
    bool ResetView();
    /// Redraws the view unless playback runs; true.
    bool Refresh360View();
    /// Draws the view (yaw, pitch, field of view; 0 for the view's own) of the current picture into `buffer`.
    bool Render360Frame(void* buffer, uint32_t width, uint32_t height, uint32_t rowBytes, float yaw, float unused,
                        float pitch, float fieldOfView);
    /// Turns the listener with the view.
    void UpdateSpatialPose(SpatialAudioWrapper* spatial);

    // ---- Codec preview ----

    bool EnableCodecPreview(bool enable);
    /// False, changing nothing, when the setting cannot be made into a profile.
    bool SetPreviewProfile(const ExportSetting& setting);
    bool LoadTempPreviewProfile();
    bool EnterCodecPreviewMode();
    bool PlaybackCodecPreview();
    /// Plays through the codec preview when it can, else plainly.
    void PlayOrPreview();
    static void CodecPreviewCallback(void* context, uint32_t state);

    /// Takes the media engine's messages, on its event thread.
    void WindowProc(uint32_t message);
    /// Takes the media engine's state events.
    void OnEngineCallback(uint32_t event);

private:
    class TransportCall;

    struct StateCallback {
        BV_STATE_CALLBACK function = nullptr;
        void* context = nullptr;
    };

    static constexpr int32_t kNoResult = -1;

    explicit CQuarnelWrapper(std::unique_ptr<IMediaEngine> engine);

    bool ClosePlayback(const std::wstring& mediaFile);
    void SetUpPlayback(IAudioKernel* source, int64_t lastFrame, const PlaybackVideo& video, uint32_t mode);
    void SetUpSource(IAudioKernel* source, int64_t duration, const wchar_t* videoFile);
    void LoadVideoTitle(const PlaybackVideo& video, int64_t duration);
    bool SelectVideoMode(bool hasVideo);
    bool IsDeferred(TransportRequest request);
    bool StartExport(int32_t run, int64_t start, int64_t end);
    void FindAudioRendererByDSGuid();
    void OnEndOfPlay();
    void OnExportComplete();
    bool StartPreviewSwitch(const char* missing, const char* before, const char* failed);
    /// Marks a switch when `switching`, with no answer due yet.
    void MarkPreviewSwitch(bool switching);
    void Report360Availability();
    bool Is360Available() const;
    // Under the transport lock; the caller reports the availability once the lock is released.
    void Switch360View(bool on, bool keepMode, bool force);
    /// In the 360-degree mode the view is on exactly while a spherical video plays.
    void Follow360Mark(bool is360, bool sizeChanged);

    const std::unique_ptr<IMediaEngine> m_pEngine;

    // Serialises the calls into m_pEngine and guards the members down to m_stateLock.
    std::recursive_mutex m_transportLock;
    std::thread::id m_endHandlerThread;  // set while the end of a playback is being handled
    bool m_bEndHandlerOvertaken = false;
    bool m_bShutDown = false;
    std::wstring m_strMediaFile;
    std::wstring m_strDataFolder;
    int64_t m_llVideoStart = 0;
    uint32_t m_nVideoWidth = 0;
    uint32_t m_nVideoHeight = 0;
    std::wstring m_strRequestedDevice;  // empty for the default device
    std::wstring m_strCurrentDevice;

    // Innermost: nothing is called while it is held. Guards the members down to the atomic ones.
    mutable std::mutex m_stateLock;
    BV_STREAM_CALLBACK m_pfnStreamCallback = nullptr;
    BV_MESSAGE_CALLBACK m_pfnMessageCallback = nullptr;
    void* m_pCallbackContext = nullptr;
    StateCallback m_stateCallback;
    StateCallback m_previewStateCallback;
    WAVEFORMATEXTENSIBLE m_WaveFormat = {};
    uint32_t m_nFileBits = 0;  // the width given to SetWaveFormat; the stream's own but in a float stream
    bool m_bSpatialAudio = false;
    int32_t m_nEngineResult = kNoResult;
    // One per export whose completion is still due, oldest first: a new export can start before the message of the
    // one that it replaced has arrived.
    std::deque<int32_t> m_exportResults;
    std::shared_ptr<const EncodeProfile> m_pProfilefile;
    std::condition_variable m_previewReleased;  // with m_stateLock, for m_bPreviewLocked

    std::atomic<PlayState> m_nPlayState = PlayState::Stopped;
    std::atomic<TransportRequest> m_nPendingRequest = TransportRequest::None;
    std::atomic<uint32_t> m_nMode = 0;
    mutable std::atomic<int64_t> m_llPosition = 0;  // where playback was paused, or sought to since
    std::atomic<int64_t> m_llRequestedPosition = 0;
    std::atomic<int64_t> m_llVideoLength = 0;
    std::atomic<bool> m_bCodecPreview = false;
    std::atomic<bool> m_bPreviewSwitching = false;
    std::atomic<bool> m_bPreviewAnswerDue = false;  // state 4 of the marked switch has reached the host
    std::atomic<bool> m_bPreviewLocked = false;
    std::shared_ptr<const EncodeProfile> m_pTempProfile;  // guarded by m_stateLock

    // Frames and the 360-degree view. The view locks itself and lives as long as the wrapper.
    std::mutex m_frameLock;  // guards m_frame; nothing else is taken inside it but the media engine's calls
    std::vector<uint8_t> m_frame;
    struct View360 {
        mutable std::mutex lock;
        bool on = false;
        bool mode = false;  // m_b360Mode
        float yaw = 0;
        float pitch = 0;
        int32_t fieldOfView = 90;
        float dragYaw = 0;
        float dragPitch = 0;
        bool dragging = false;
        bool reported = false;  // the availability the state callback last heard
        // The frame source: the values it was opened with.
        bool sourceOpen = false;
        void* buffer = nullptr;
        uint32_t values[3] = {};
        float floats[4] = {};
    } m_view;
};

}  // namespace brevasco
