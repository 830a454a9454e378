#pragma once

#include "core/storage/PeakFile.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace brevasco {

/// Where the samples of a cache file were decoded from.
struct TempSrcData {
    std::wstring referSrc;  ///< the media file; empty when unknown
    int32_t channelIndex = -1;
    int64_t rangeStart = -1;  ///< the imported part of the source, as the importer gave it
    int64_t rangeEnd = -1;
};

/// Reads one cache file: headerless 32-bit floats, in practice of one channel.
///
/// A few small files are held in memory, the others are read through a mapped window. Segments
/// share the object through std::shared_ptr. Any thread may use it, and it never writes the file.
class CWavData {
public:
    static constexpr uint64_t kMaxInMemoryBytes = 20'491'520;
    static constexpr int32_t kMaxInMemoryFiles = 21;

    /// Opens an existing file. Throws an HRESULT: E_FAIL when a file that goes into memory does not
    /// hold exactly `sampleCount` frames, E_OUTOFMEMORY, or the reason why it cannot be opened.
    CWavData(const std::wstring& path, int64_t sampleCount, int32_t channels);
    /// Wraps a file that is still being written, and takes over the readable descriptor. Throws an
    /// HRESULT for an invalid one unless `tolerateFailure`. Follow the growth with Reopen.
    CWavData(const std::wstring& path, int descriptor, int64_t sampleCount, int32_t channels, bool tolerateFailure);
    ~CWavData();

    /// The first constructor, with a result in place of the exception.
    static HRESULT Open(const std::wstring& path, int64_t sampleCount, int32_t channels,
                        std::shared_ptr<CWavData>& data);

    /// 0 outside the file. Of a frame of several channels, gives the first.
    float GetSample(int64_t index, uint32_t channelTag = 0);
    /// Copies `count` whole frames, with zeros for whatever lies outside the file.
    void ReadSamples(int64_t start, int64_t count, float* out);
    /// Takes the new length of a recording and measures its file and its peak file again: through
    /// the descriptor while it grows, and `byPath` once it has ended, which closes the descriptor.
    /// False when the file cannot be opened by path, or is small and holds less than the count.
    bool Reopen(int64_t sampleCount, bool byPath);

    /// A peak file that does not open is kept: Reopen tries it again. False only without memory.
    bool AttachPeakFile(const std::wstring& peakPath);
    bool DetachPeakFile();
    /// CPeakFile::GetPeakWithPos of the attached peak file; false without one.
    bool QueryPeakFile(int64_t first, int64_t last, PeakValue& peak, int64_t& minPosition, int64_t& maxPosition);

    const std::wstring& GetPath() const { return m_path; }
    int32_t GetChannelCount() const { return m_channels; }
    int64_t GetSampleCount() const;
    bool IsInMemory() const;

    TempSrcData GetSource() const;
    std::wstring GetReferSrc() const { return GetSource().referSrc; }
    void SetReferSrc(const std::wstring& path);
    void SetReferSrcChannelIndex(int32_t index);
    void SetReferSrcRange(int64_t start, int64_t end);

private:
    class MemoryImage;

    HRESULT OpenStorage(bool acceptLonger);
    uint64_t CopyBytes(uint64_t offset, uint64_t count, char* out);
    void CopyFloats(int64_t frame, uint64_t count, float* out);
    uint64_t FrameBytes() const { return m_channels * sizeof(float); }

    const std::wstring m_path;
    const int32_t m_channels;

    mutable std::mutex m_dataLock;  // never held together with m_peakLock
    int64_t m_sampleCount;
    std::unique_ptr<MemoryImage> m_memory;  // the whole file, or null when it is read through m_window
    std::unique_ptr<FileWindow> m_window;
    TempSrcData m_source;

    std::mutex m_peakLock;
    std::unique_ptr<CPeakFile> m_peakFile;
};

}  // namespace brevasco
