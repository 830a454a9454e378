#pragma once

#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brevasco {

class FileWindow;

/// The whole cache path, extension included, with ".pk" appended.
std::wstring GetPeakFileName(const std::wstring& cachePath);

/// One record of a peak file, as stored.
struct PeakValue {
    float min = 0.0f;
    float max = 0.0f;
};

/// Running extremes, with the positions at which they were first reached.
struct PeakSearch {
    PeakValue peak{1.0f, -1.0f};
    int64_t minPosition = 0;
    int64_t maxPosition = 0;

    void Add(PeakValue value, int64_t minAt, int64_t maxAt) {
        if (value.min < peak.min) {
            peak.min = value.min;
            minPosition = minAt;
        }
        if (value.max > peak.max) {
            peak.max = value.max;
            maxPosition = maxAt;
        }
    }

    void Get(float& min, float& max, int64_t& minAt, int64_t& maxAt) const {
        min = peak.min;
        max = peak.max;
        minAt = minPosition;
        maxAt = maxPosition;
    }
};

/// The companion of a cache file: the minimum and maximum of every 256 samples, without a header.
/// It has no lock. To write one along with its cache file, use CacheFileWriter.
class CPeakFile {
public:
    enum Mode : uint32_t { kRead = 0, kWrite = 1, kWriteThrough = 2 };

    static constexpr int64_t kSamplesPerRecord = 256;

    CPeakFile();
    CPeakFile(const std::wstring& path, uint32_t mode);
    ~CPeakFile();

    /// Reading measures the file now and fails for an empty one; call again when it has grown.
    /// Writing replaces the file, unless one is still open and `closeFirst` is false.
    bool Init(const std::wstring& path, uint32_t mode, bool closeFirst = true);
    /// Write mode on a file that is made anew: E_FILE_EXISTS when anything has the name, a symbolic link included.
    bool InitNew(const std::wstring& path);
    /// Write mode. Any division of the samples into calls gives the same file.
    bool AddData(const float* samples, uint64_t count);
    /// Writes the record of a partial last group.
    bool Close(bool closeFile = true);
    /// Why the last failed creation or write failed.
    HRESULT GetLastError() const { return m_lastError; }

    /// Read mode. Answers from the whole groups that [first, last] touches; the minimum is at most
    /// 1 and the maximum at least -1. False when a group lies beyond the file.
    bool GetPeak(int64_t first, int64_t last, PeakValue& peak);
    /// The positions are those of the first samples of the groups that hold the extremes.
    bool GetPeakWithPos(int64_t first, int64_t last, PeakValue& peak, int64_t& minPosition, int64_t& maxPosition);

    /// Leaves the outputs alone when there are no samples.
    static void FindMinMax(const float* data, uint64_t count, float& min, float& max);

private:
    struct Writer;

    HRESULT OpenReader(const std::wstring& path);
    HRESULT OpenWriter(const std::wstring& path, bool writeThrough, bool replace);
    bool Check(HRESULT result);

    std::unique_ptr<FileWindow> m_reader;
    std::unique_ptr<Writer> m_writer;
    HRESULT m_lastError = S_OK;
};

}  // namespace brevasco
