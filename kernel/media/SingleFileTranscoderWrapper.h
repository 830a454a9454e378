#pragma once

#include <brevasco/MediaInfo.h>
#include <brevasco/Result.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace brevasco {

class IChannelDumper;
class IMediaObject;
class ITranscoder;

/// The engine's only road from a media file to cache files: `LoadClip`, `CheckDiskFull`, `SetDumpInfo` for each
/// channel bit, `DumpWave`. Times are in 100 ns units; one that is negative, 0xFFFFFFFF or past the duration means
/// "not given".
///
/// One decode runs at a time, on any thread. Beside it, other threads may call `GetMediaInfo`, `GetLoadedMediaInfo`,
/// `GetDumpProgress` and `SetCancel`.
class CSingleFileTranscoderWrapper {
public:
    /// A missing component makes the operations that need it fail.
    CSingleFileTranscoderWrapper();
    ~CSingleFileTranscoderWrapper();

    /// S_FALSE when the file is loaded already, E_UNEXPECTED without a transcoder, E_FAIL for an unusable file.
    HRESULT LoadClip(const std::wstring& path);
    /// Works for any file and leaves the loaded clip alone. Video fields that the file lacks keep their values.
    HRESULT GetMediaInfo(const std::wstring& path, MediaFileInfo* info);
    HRESULT GetDumpInfo(const std::wstring& path, MediaFileInfo* info);
    /// Only `videoSubType` is filled. Returns `info`.
    MediaFileInfo* GetLoadedMediaInfo(MediaFileInfo* info) const;

    /// E_OUTOFMEMORY when the range of the loaded clip would not fit into `folder`, E_FAIL when the clip is empty.
    HRESULT CheckDiskFull(int64_t start, int64_t end, const std::wstring& folder) const;
    /// Names the cache file of decoded channel i, for `channelBit` 1 << i. Channels that the clip lacks get no file.
    HRESULT SetDumpInfo(const std::wstring& path, uint32_t channelBit);
    /// Decodes the range into the cache files and their peak files and returns when they are closed.
    /// E_OUTOFMEMORY for a full disk; E_FAIL for any other failure and for a cancel. Only success leaves files.
    HRESULT DumpWave(int64_t start, int64_t end);
    /// The decodes that any wrapper of the process has started, for benchmarks that must show that none ran.
    static uint64_t GetDumpCount();
    HRESULT GetDumpOutputFormat(DumpOutputFormat* format) const;
    HRESULT FreeDumpFilters();

    /// From 0 to 1; 1 only once the decode has ended.
    void GetDumpProgress(float* progress) const;
    /// Cancels the running `DumpWave`; has no effect on a later one.
    HRESULT SetCancel(bool cancel);
    bool Stop();

    /// Takes the transcoder's messages, on the transcoder's thread.
    void HandleSFTEvent(uint32_t message);

private:
    struct DecodeFlags {
        bool complete = false;
        bool error = false;
        bool diskFull = false;
        bool cancel = false;
    };

    HRESULT Init();
    HRESULT BuildGraph(const std::wstring& path, const MediaFileInfo& info);
    DecodeFlags AwaitCompletion();
    HRESULT UpdateDumpProgress();

    mutable std::mutex m_mediaLock;
    std::unique_ptr<IMediaObject> m_pMediaObj;  // guarded by m_mediaLock
    uint32_t m_loadedVideoSubType = 0;          // guarded by m_mediaLock

    std::mutex m_flagLock;
    std::condition_variable m_flagsChanged;
    DecodeFlags m_flags;  // guarded by m_flagLock
    std::atomic<float> m_fDumpProgress = 0;

    std::wstring m_strLoadedFile;  // empty when the next LoadClip must build the graph anew
    int64_t m_clipDuration = 0;
    DumpOutputFormat m_clipFormat;
    std::shared_ptr<IChannelDumper> m_pDumper;
    std::unique_ptr<ITranscoder> m_pTranscoder;  // last, so that its thread ends before the flags do
};

}  // namespace brevasco
