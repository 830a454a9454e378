#pragma once

#include "platform/ComponentTable.h"

#include <brevasco/Recording.h>
#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brevasco {

/// The input format that a recording asks for.
struct RecordFormat {
    uint32_t nSampleRate = 0;
    uint16_t nBitPerSample = 0;  ///< 16, 24 or 32.
    uint8_t nChannel = 0;        ///< 1 to 8.
    uint32_t nDevice = 0;        ///< 0 is the default input, n the n-th.
};

/// The events of the recorder. All have kind kRecorderEventKind.
enum RecorderEvent : uint64_t {
    /// Data: a RecordLevels, the peaks of the input since the last one. Sent with each RECORDER_EVENT_SAMPLES.
    RECORDER_EVENT_LEVELS = 33,
    /// Data: an int64_t, the frames that every cache file of the recording already holds. About ten times a second.
    RECORDER_EVENT_SAMPLES = 34,
    /// Data: null. The input device was lost; the capture has ended, and what was written stays valid.
    RECORDER_EVENT_DEVICE_LOST = 35,
    /// Data: null. A write failed, a WAV file reached its size limit, or the disk fell so far behind the input that
    /// frames would be lost; the capture has ended as for a lost device.
    RECORDER_EVENT_WRITE_FAILED = 36,
};

inline constexpr int32_t kRecorderEventKind = 0;

/// What a start answers while a recording is open. That recording goes on.
inline constexpr HRESULT E_RECORDER_BUSY = static_cast<HRESULT>(0x800700AA);

/// Called on the recorder's writing thread, never on the audio device's, one event at a time. `data` is valid
/// during the call only. The result is ignored.
using RecorderEventCallback = int32_t (*)(int32_t kind, uint64_t event, const void* data, void* context);

/// Captures one recording at a time from an input device into headerless 32-bit float cache files, one per input
/// channel that is asked for, with their peak files, and optionally into WAV files. A recording is named by the path
/// of its RecordStartParam in every call.
///
/// A start goes: open the input (OpenInput or OpenLastInput), read the format it was opened in (GetRecordFormat),
/// name the cache files (SetCacheFile) and WAV files (SetWavFile), then BeginCapture, so that every file begins at
/// the same frame and no event comes before the caller is ready. Stop or Interrupt ends it. The audio device's thread
/// only queues the frames; a thread of the recorder writes them and raises the events, and every frame that an
/// event has counted is in the files, whatever happens to the process afterwards.
///
/// The operations are numbered by their order here. Call them from one thread at a time, never while holding a lock
/// that the event function takes, since the writing thread may be waiting for it. Stop and Interrupt may also be
/// called from inside an event.
class IZVAudioRecorderMgr {
public:
    // 0. Looks for input devices again. The values have no meaning.
    virtual HRESULT RescanDevices(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    // 1. Writes the number of input devices. E_POINTER for a null pointer.
    virtual HRESULT GetDeviceCount(uint32_t* count, uint32_t unused1, uint32_t unused2) = 0;
    // 2. The name and channel count of input device `device`, counted as in RecordFormat::nDevice.
    //    E_POINTER for a null pointer, E_INVALIDARG for an unknown device.
    virtual HRESULT GetDeviceInfo(RecordDeviceInfo* info, uint32_t device, uint32_t unused) = 0;

    // 3. Opens the input in the requested format, which also becomes the one OpenLastInput uses. Nothing is
    //    captured yet. E_INVALIDARG for a format outside the stated ranges, E_RECORDER_BUSY while a recording is
    //    open, and another negative result when the input cannot be opened so.
    virtual HRESULT OpenInput(const std::wstring& path, const RecordFormat& format) = 0;
    // 4. Takes note of the host's whole start record, whose pointers are valid during the call only. Only succeeds.
    virtual HRESULT SetStartParam(const RecordStartParam& param) = 0;
    // 5. The format in which the input of the recording was opened, with a rate above 0.
    virtual HRESULT GetRecordFormat(const std::wstring& path, RecordedFormat& format) = 0;
    // 6. Creates the cache file that receives input channel k, for `channelBit` = 1 << k, together with its peak
    //    file (the path plus ".pk"). Both are created exclusively, never through a symbolic link: E_FILE_EXISTS when
    //    either name is taken. Fails for a channel that the opened input lacks, and after BeginCapture.
    virtual HRESULT SetCacheFile(const std::wstring& path, const std::wstring& cachePath, uint32_t channelBit) = 0;
    // 7. Writes the input channels of `channelBits`, in bit order, also into a WAV file: integer PCM at the opened
    //    bits, a 44-byte header and no other chunk, so that it can be lengthened in place. The file is created
    //    exclusively: E_FILE_EXISTS when the name is taken. Fails for a channel that the opened input lacks, and
    //    after BeginCapture.
    virtual HRESULT SetWavFile(const std::wstring& path, const std::wstring& wavPath, uint32_t channelBits) = 0;
    // 8. Starts capturing into all the files named so far. Events follow from now on. E_UNEXPECTED when no file
    //    was named.
    virtual HRESULT BeginCapture(const std::wstring& path) = 0;
    // 9. Gives a new read-only descriptor of a cache file named with SetCacheFile, which the caller closes. The file
    //    may still be empty. -1 and a failure when there is none.
    virtual HRESULT OpenCacheFile(const std::wstring& path, const std::wstring& cachePath, int& descriptor) = 0;
    // 10. and 11. Both end the capture, write what is left and close every file: the cache files at equal length,
    //     the WAV headers final. No event comes after they return. Harmless when nothing runs. When the capture
    //     had not begun, the files named for it are removed.
    virtual HRESULT Interrupt() = 0;
    virtual HRESULT Stop() = 0;

    // 12. S_OK when input device format.nDevice can be opened with format.nChannel channels, another result when
    //     not; the rate and the bits are not looked at. The value has no meaning.
    virtual HRESULT CheckInputFormat(uint32_t unused, const RecordFormat& format) = 0;
    // 13. and 14. The built-in recorder has no such operations: E_NOTIMPL.
    virtual HRESULT Reserved13(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    virtual HRESULT Reserved14(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    // 15. OpenInput with the format it was given last; at first the default device at 44,100 Hz, 16 bits and
    //     2 channels.
    virtual HRESULT OpenLastInput(const std::wstring& path) = 0;
    // 16. Does nothing.
    virtual HRESULT Reserved16() = 0;

    // 17. Stores the function that receives the events; null stops them. Once it returns, the old function is
    //     not called again, unless the call came from inside an event.
    virtual HRESULT SetEventCallback(RecorderEventCallback callback, void* context) = 0;
    // 18. Ends any recording as Stop does and joins the recorder's thread before it returns. Never from inside an
    //     event.
    virtual void Shutdown() = 0;

    /// Shuts down as Shutdown does.
    virtual ~IZVAudioRecorderMgr() = default;
};

template <>
std::unique_ptr<IZVAudioRecorderMgr> MakeBuiltInComponent<IZVAudioRecorderMgr>();

/// A manager, also without an input device; it opens none yet. Null when the component is missing.
inline std::unique_ptr<IZVAudioRecorderMgr> CreateManager() {
    return CreateComponent<IZVAudioRecorderMgr>();
}

}  // namespace brevasco
