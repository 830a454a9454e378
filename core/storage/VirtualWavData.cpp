/*
 * Serves the samples and extremes of one segment by adding m_offset to segment-relative positions
 * before asking the shared cache file. Peak queries go to the peak file when the zoom is coarse
 * enough, and otherwise, or when that query fails, to a scan that reads blocks through
 * ReadSamples. Cutting a segment only makes a new value with another offset and length on the same
 * owner.
 */
#include "core/storage/VirtualWavData.h"

#include "core/FileUtil.h"

#include <algorithm>
#include <array>

namespace brevasco {
namespace {

constexpr int64_t kScanBlockSamples = 2048;

// Both ends are inclusive and relative to the segment. An empty range adds nothing and leaves both
// positions at `first`.
PeakSearch ScanSamples(const CVirtualWavData& segment, int64_t first, int64_t last) {
    PeakSearch found{.minPosition = first, .maxPosition = first};
    if (segment.IsSilence()) {
        // All samples of silence are equal, so a single zero stands for the whole range.
        if (first <= last)
            found.Add({0.0f, 0.0f}, first, first);
        return found;
    }
    std::array<float, kScanBlockSamples> block;
    for (int64_t start = first; start <= last; start += kScanBlockSamples) {
        // The last block is cut to what remains: 0 to 4999 is read as 2048, 2048 and 904 samples.
        const int64_t count = std::min(kScanBlockSamples, last - start + 1);
        segment.ReadSamples(start, count, block.data());
        for (int64_t i = 0; i < count; ++i)
            found.Add({block[i], block[i]}, start + i, start + i);
    }
    return found;
}

}  // namespace

CVirtualWavData::CVirtualWavData(int64_t length, int64_t offset, std::shared_ptr<CWavData> owner, uint32_t channelTag,
                                 bool silence)
    : m_owner(std::move(owner)), m_length(length), m_offset(offset), m_channelTag(channelTag), m_silence(silence) {}

// Offsets add up: a piece 200 samples into a segment with offset 1000 gets offset 1200. The bounds
// are not checked here, so the caller must keep the piece inside the source.
CVirtualWavData::CVirtualWavData(const CVirtualWavData& source, int64_t addedOffset, int64_t length)
    : CVirtualWavData(length, source.m_offset + addedOffset, source.m_silence ? nullptr : source.m_owner,
                      source.m_channelTag, source.m_silence) {}

std::wstring CVirtualWavData::GetCachePath() const {
    return m_owner ? m_owner->GetPath() : std::wstring();
}

std::wstring CVirtualWavData::GetReferSrc() const {
    return m_owner ? m_owner->GetReferSrc() : std::wstring();
}

void CVirtualWavData::ReadSamples(int64_t start, int64_t count, float* out) const {
    if (m_silence) {
        std::fill_n(out, count, 0.0f);
    } else if (m_owner && m_owner->GetChannelCount() == 1) {
        // With one channel a frame is one sample, so the block can go straight into the output.
        m_owner->ReadSamples(m_offset + start, count, out);
    } else if (m_owner) {
        // Whole frames would overrun an output that is sized for one channel.
        for (int64_t i = 0; i < count; ++i)
            out[i] = m_owner->GetSample(m_offset + start + i, m_channelTag);
    } else {
        // A piece without a file reads as silence.
        std::fill_n(out, count, 0.0f);
    }
}

bool CVirtualWavData::GetPeak(int64_t first, int64_t last, float& min, float& max, float samplesPerPixel) const {
    int64_t minPosition = 0;
    int64_t maxPosition = 0;
    return GetPeakWithPos(first, last, min, max, minPosition, maxPosition, samplesPerPixel);
}

bool CVirtualWavData::GetPeakWithPos(int64_t first, int64_t last, float& min, float& max, int64_t& minPosition,
                                     int64_t& maxPosition, float samplesPerPixel) const {
    // Pieces of silence have no owner and so get false as well; CVirtualWavList then counts them
    // as zeros.
    if (first < 0 || last >= m_length || !m_owner)
        return false;
    PeakSearch found;
    if (!m_silence && samplesPerPixel > CPeakFile::kSamplesPerRecord &&
        m_owner->QueryPeakFile(m_offset + first, m_offset + last, found.peak, found.minPosition, found.maxPosition)) {
        // The peak file answers in cache file positions: with offset 1000, a hit at 1500 becomes
        // 500. ScanSamples already returns relative ones.
        found.minPosition -= m_offset;
        found.maxPosition -= m_offset;
    } else {
        // Replaces the whole result, so nothing a failed peak query may have written survives.
        found = ScanSamples(*this, first, last);
    }
    found.Get(min, max, minPosition, maxPosition);
    return true;
}

HRESULT OpenCacheSegment(const std::wstring& path, int64_t sampleCount, uint32_t channelTag, CVirtualWavData& segment) {
    std::shared_ptr<CWavData> data;
    if (const HRESULT hr = CWavData::Open(path, sampleCount, 1, data); FAILED(hr))
        return hr;
    data->AttachPeakFile(GetPeakFileName(path));
    // Assigned only after the file has opened, so a failure leaves the caller's segment as it was.
    segment = CVirtualWavData(sampleCount, 0, std::move(data), channelTag);
    return S_OK;
}

SegmentInfo MakeSegmentInfo(const CVirtualWavData& segment) {
    SegmentInfo info;
    info.offset = segment.GetOffset();
    // The length is a first value for both; only a segment that is not silent and has an owner
    // gets the measured size instead, for example 4096 bytes as 1024 samples.
    info.length = info.cacheFileSamples = segment.GetLength();
    info.fileBacked = !segment.IsSilence();
    if (const auto& owner = segment.GetOwner()) {
        info.cachePath = owner->GetPath();
        info.source = owner->GetSource();
        info.hasReferSrc = !info.source.referSrc.empty();
        if (info.fileBacked)
            info.cacheFileSamples = static_cast<int64_t>(GetFileSize64(info.cachePath) / sizeof(float));
    }
    return info;
}

}  // namespace brevasco
