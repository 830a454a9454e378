#pragma once

#include "core/storage/WavData.h"

#include <cstdint>
#include <memory>
#include <string>

namespace brevasco {

/// One segment of a channel: the samples [offset, offset + length) of a cache file, or silence.
/// A small value that keeps its cache file open.
class CVirtualWavData {
public:
    /// Silence of length 0.
    CVirtualWavData() = default;
    CVirtualWavData(int64_t length, int64_t offset, std::shared_ptr<CWavData> owner, uint32_t channelTag,
                    bool silence = false);
    /// A piece of `source`. A piece of silence has no owner.
    CVirtualWavData(const CVirtualWavData& source, int64_t addedOffset, int64_t length);

    /// Drops the reference on the cache file.
    void ReleaseData() { m_owner.reset(); }

    int64_t GetLength() const { return m_length; }
    int64_t GetOffset() const { return m_offset; }
    bool IsSilence() const { return m_silence; }
    const std::shared_ptr<CWavData>& GetOwner() const { return m_owner; }
    /// Empty without an owner.
    std::wstring GetCachePath() const;
    std::wstring GetReferSrc() const;

    /// The range is relative to the segment and must lie inside it. A segment that is neither
    /// silence nor has an owner leaves the output as it is.
    void ReadSamples(int64_t start, int64_t count, float* out) const;

    /// Extremes of [first, last], positions being relative to the segment. Above 256 samples per
    /// pixel the peak file answers, in whole groups. False outside the segment or without an owner.
    bool GetPeak(int64_t first, int64_t last, float& min, float& max, float samplesPerPixel) const;
    bool GetPeakWithPos(int64_t first, int64_t last, float& min, float& max, int64_t& minPosition, int64_t& maxPosition,
                        float samplesPerPixel) const;

private:
    friend class CVirtualWavList;

    std::shared_ptr<CWavData> m_owner;
    int64_t m_length = 0;
    int64_t m_offset = 0;
    uint32_t m_channelTag = 0;
    bool m_silence = true;
};

/// Makes the segment that shows the whole of an existing one-channel cache file, with its peak
/// file attached. Fails as CWavData::Open does.
HRESULT OpenCacheSegment(const std::wstring& path, int64_t sampleCount, uint32_t channelTag, CVirtualWavData& segment);

/// A segment as project files and the export describe it.
struct SegmentInfo {
    std::wstring cachePath;
    int64_t offset = 0;
    int64_t length = 0;
    int64_t cacheFileSamples = 0;  ///< as the file is now (0 when missing); for silence, the length
    bool fileBacked = false;
    bool hasReferSrc = false;
    TempSrcData source;
};

SegmentInfo MakeSegmentInfo(const CVirtualWavData& segment);

}  // namespace brevasco
