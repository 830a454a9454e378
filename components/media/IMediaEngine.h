#pragma once

#include <brevasco/IAudioKernel.h>
#include <brevasco/Result.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "components/media/MediaMessage.h"
#include "components/media/VideoPictures.h"
#include "components/media/encoding/EncodeProfile.h"

namespace brevasco {

/// Switches of the media engine; each is 0 until set.
enum QuarnelMode : uint32_t {
    QUARNEL_MODE_PROFILE_QUERY = 20,
    QUARNEL_MODE_EXPORT_VIDEO_A = 29,
    QUARNEL_MODE_CODEC_PREVIEW = 30,
    QUARNEL_MODE_ENABLE_HWDECODER = 32,
    QUARNEL_MODE_HAS_MEDIA_FILE = 56,
    QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO = 57,
    QUARNEL_MODE_EXPORT_VIDEO_B = 59,
};

/// The states that end a codec-preview call. Ours reports only "in use" and "left"; the wrapper also knows the ends of
/// a switch that other engines report.
enum CodecPreviewState : uint32_t {
    kCodecPreviewSwitched = 1,
    kCodecPreviewFailed = 3,
    kCodecPreviewInUse = 4,
    kCodecPreviewLeft = 5,
    kCodecPreviewEnded = 6,
};

inline constexpr uint32_t kAudioTitle = 0;
inline constexpr uint32_t kVideoTitle = 1;

/// The audio stream or the video file of a playback or an export. Times are in 100 ns units.
struct MediaTitle {
    std::wstring file;  ///< Only the video title has one.
    int64_t start = 0;
    int64_t stop = 0;  ///< The audio title's is the stream's length.
    int64_t displayLength = 0;
    uint32_t rotationDegrees = 0;
};

/// Values that the media engine keeps for whoever shows its video.
struct MediaEngineSettings {
    std::wstring registryPath;
    uint32_t titleMode = 0;
    uint32_t outputWidth = 0;
    uint32_t outputHeight = 0;
    uint32_t aspectX = 0;
    uint32_t aspectY = 0;
    float frameRate = 0;
    uint8_t videoSwitch = 0;
    void* videoWindow = nullptr;
    std::array<int32_t, 4> videoRect = {};
};

/// The values of `PrepareExport` and `RunExport`.
enum ExportRun : int32_t { kAudioExportRun = 0, kVideoExportRun = 1 };

/// Plays an `IAudioKernel` on a sound device, or encodes it into a file. Times are in 100 ns units.
///
/// The caller serialises all calls but the three marked "any thread". Messages arrive in order on one event thread,
/// for which only `ShutDown` waits, so a handler may call back in.
class IMediaEngine {
public:
    virtual ~IMediaEngine() = default;

    /// Call before anything runs.
    virtual void SetMessageHandler(MediaMessageHandler handler) = 0;
    /// Delivers the messages that are due and joins the event thread. Call after `Close`, never from the handler.
    virtual void ShutDown() = 0;

    virtual HRESULT SetRegistryPath(const std::wstring& path) = 0;
    virtual MediaEngineSettings& Settings() = 0;
    virtual HRESULT SetModeInfo(QuarnelMode mode, uint32_t value) = 0;
    virtual HRESULT GetModeInfo(QuarnelMode mode, uint32_t& value) const = 0;

    /// Loads or replaces a title; a new stop of the audio title takes effect at once.
    virtual HRESULT SetTitle(uint32_t index, const MediaTitle& title) = 0;
    virtual void CloseTitle(uint32_t index) = 0;
    /// Nothing when the title is not open.
    virtual std::optional<MediaTitle> GetTitle(uint32_t index) const = 0;

    /// Call while stopped. Closing a title or the player keeps the source.
    virtual void SetPullSource(IAudioKernel* source) = 0;
    /// Asked once an audio export has read all its frames, before it completes its file: true means that the
    /// source's run failed on the way, so the file is dropped (an older one stays) and the export ends with
    /// `WM_SFT_MAKEMOVIE_ERROR`. Set it before the first export.
    virtual void SetRunFailedCheck(std::function<bool()> failed) = 0;
    virtual std::vector<std::wstring> GetOutputDevices() = 0;
    /// One of `GetOutputDevices`, or empty for the default device. Takes effect at once: a playback goes on from what
    /// was heard, through a seek to it.
    virtual void SetAudioRenderer(const std::wstring& device) = 0;

    virtual void Open() = 0;
    /// Ends playback, and an export as failed, without calling the source.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    /// Fails without an open player and a source, and during an export.
    virtual HRESULT Run() = 0;
    /// Returns when no read is in flight. Keeps the queued audio.
    virtual void Pause() = 0;
    /// As `Pause`, but drops the queued audio, ends an export as failed and calls `putStop`.
    virtual void Stop() = 0;
    /// Drops the queued audio and calls `putStart` before it returns. During an export it only stores the time.
    virtual void Seek(int64_t time) = 0;
    /// The last sought time plus what has been heard since. Any thread.
    virtual int64_t GetPosition() const = 0;
    /// Whether the running playback has reached its end. False for a `WM_SFT_END_OF_PLAY` that a pause, stop or seek
    /// has overtaken, which is to be dropped.
    virtual bool IsAtEndOfPlay() const = 0;

    /// Copies the profile.
    virtual HRESULT SetProfile(const EncodeProfile& profile) = 0;
    /// 1 for a profile that can be encoded, else 0.
    virtual int32_t PrepareExport(const EncodeProfile& profile) = 0;
    /// Starts writing the frames from `start` up to, but not including, `end` (0 and 0: all of the audio title) and
    /// returns at once. The file appears under its name only when it is complete.
    virtual HRESULT RunExport(int32_t run, int64_t start, int64_t end) = 0;
    /// Ends a running export without a file: `WM_SFT_MAKEMOVIE_HALTED`, then the completion. An export that is already
    /// making its file whole is not stopped and completes as usual.
    virtual void Halt() = 0;
    /// Of the last export, from 0 to 1. Any thread.
    virtual float GetProgress() const = 0;

    /// Whether what is played goes through a codec-preview profile. Any thread.
    virtual bool IsCodecPreviewReady() const = 0;
    /// Receives the codec-preview states on a thread of its own: `kCodecPreviewInUse` when a profile is in use,
    /// `kCodecPreviewLeft` when the mode is left. The handler may call in.
    virtual void InitCodecPreview(std::function<void(uint32_t state)> callback) = 0;
    /// Each of these three fails at once, or is followed by exactly one state. A profile is copied; one that cannot
    /// be encoded fails.
    virtual HRESULT EnterCodecPreviewMode(const EncodeProfile& profile) = 0;
    virtual HRESULT AsyncSwitchProfile(const EncodeProfile& profile) = 0;
    virtual HRESULT AsyncLeaveCodecPreviewMode() = 0;

    /// The picture of the video title `time` after the title's start, or at the play position for a negative time,
    /// scaled to width x height. Fails without a video title.
    virtual HRESULT GetFrame(int64_t time, uint32_t width, uint32_t height, Picture& picture) = 0;
    /// Marks the pictures of the next video exports as a 360-degree view.
    virtual void Set360Export(bool on) = 0;
    /// The metadata of 360-degree exports; fails unless the file can be read.
    virtual HRESULT Set360MetadataFile(const std::wstring& path) = 0;
};

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();
/// Plays through the `IAudioOutput` component, or at the clock's pace without one, and encodes through the codec
/// libraries.
template <>
std::unique_ptr<IMediaEngine> MakeBuiltInComponent<IMediaEngine>();

}  // namespace brevasco
