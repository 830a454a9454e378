#pragma once

#include "core/storage/VirtualWavData.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace brevasco {

/// The ends of an effect's output that are silent by the effect's own settings, whatever their samples.
struct SilentEnds {
    bool start = false;
    bool end = false;
};

/// The audio of one channel, as an ordered list of segments. Edits rearrange the segments and copy
/// no samples. Positions and lengths are in samples.
///
/// Every operation takes the list's lock, which comes before the locks of the cache files. One that
/// returns false has changed nothing, unless it says otherwise.
class CVirtualWavList {
public:
    explicit CVirtualWavList(uint32_t channelIndex = 0, uint32_t channelType = 0);
    /// A list of one segment.
    CVirtualWavList(uint32_t channelIndex, uint32_t channelType, CVirtualWavData segment);
    /// A copy shares the cache files, and takes the total, the channel index and the channel type.
    CVirtualWavList(const CVirtualWavList& source);
    CVirtualWavList& operator=(const CVirtualWavList& source);

    uint32_t GetChannelIndex() const;
    /// The speaker bit. The list only carries it.
    uint32_t GetChannelType() const;
    void SetChannelType(uint32_t channelType);
    int64_t GetTotal() const;
    /// Completes Clear and AppendSegmentCopy; everything else keeps the total itself.
    void SetTotal(int64_t total);
    size_t GetSegmentCount() const;
    std::vector<CVirtualWavData> GetSegments() const;
    /// False for a list without segments.
    bool GetSegmentInfos(std::vector<SegmentInfo>& infos) const;

    /// Removes every segment and leaves the total to the caller.
    void Clear();
    /// Leaves the total to the caller.
    void AppendSegmentCopy(const CVirtualWavData& segment);
    /// Lets go of the cache files and keeps the segments. Not needed before destruction.
    void ReleaseData();

    /// Insertions take a position from 0 to the total, which appends.
    bool InsertSilence(int64_t position, int64_t length);
    bool InsertSegment(int64_t position, CVirtualWavData segment);
    /// With `smooth`, GenContinuousSample first changes `source` in place, except for an append.
    bool InsertList(int64_t position, CVirtualWavList& source, bool smooth);
    /// Without smoothing.
    bool InsertList(int64_t position, const CVirtualWavList& source);
    /// Appends the range to `destination`. When this list ends inside the range, the result is false
    /// and the destination has received what there was.
    bool CopyRangeTo(int64_t start, int64_t length, CVirtualWavList* destination) const;
    /// Cuts the range out, and appends it to `destination` if there is one.
    bool RemoveRange(int64_t start, int64_t length, CVirtualWavList* destination = nullptr);
    /// Follows a recording, which is a list of one file segment (see CWavData::Reopen). With `byPath`,
    /// silence makes up for a file that is shorter. The new total stands even if the reopening fails.
    bool UpdateLength(int64_t total, bool byPath);

    /// 0 outside the list.
    float GetSample(int64_t position) const;
    /// Adds the bytes read to `*byteCounter`, if given. Reads nothing at all unless the whole range
    /// lies inside the list. Allocates nothing.
    void ReadSamples(int64_t start, int64_t count, float* out, uint64_t* byteCounter = nullptr) const;
    /// Widens the caller's `min` and `max` by the samples [first, last]. Does nothing unless both lie
    /// in [0, total]. See CVirtualWavData::GetPeak for `samplesPerPixel`.
    void GetPeak(int64_t first, int64_t last, float& min, float& max, float samplesPerPixel) const;
    /// A position is `first` when the caller's value was not exceeded.
    void GetPeakWithPos(int64_t first, int64_t last, float& min, float& max, int64_t& minPosition, int64_t& maxPosition,
                        float samplesPerPixel) const;

    /// Prepares `inserted` to take the place of this list's [left, right) without clicks: up to 100
    /// samples at each of its ends become a cross-fade with this list's audio, kept in new cache files
    /// in the engine's temporary folder. A side that is too near an end of this list, or whose file
    /// cannot be written, stays as it is. S_FALSE when the setting EnableContiSample is 0. With `keepSilentEnds`, an
    /// end of `inserted` that is silent (its outermost sample is 0) stays as it is too, as an effect that fades to
    /// silence or silences a range made it; so does an end that `silent` names, which the effect made silent by design
    /// although its outermost sample is not quite 0 (a fade-out to 0 % ends one step short of it).
    HRESULT GenContinuousSample(CVirtualWavList* inserted, int64_t left, int64_t right, bool keepSilentEnds = false,
                                SilentEnds silent = {}) const;

private:
    HRESULT GenContinuousSample_LeftSide(CVirtualWavList* inserted, int64_t left, bool keepSilentEnd,
                                         bool silent) const;
    HRESULT GenContinuousSample_RightSide(CVirtualWavList* inserted, int64_t right, bool keepSilentEnd,
                                          bool silent) const;

    bool Holds(int64_t position) const { return position >= 0 && position < m_starts.back(); }
    size_t IndexAt(int64_t position) const;
    template <class Visitor>
    void ForEachPiece(int64_t start, int64_t length, Visitor visit) const;
    std::vector<CVirtualWavData> CopyPieces(int64_t start, int64_t length) const;
    void Append(std::span<const CVirtualWavData> segments);
    bool Insert(int64_t position, std::span<const CVirtualWavData> segments);
    void Reserve(size_t extraSegments);
    size_t SplitAt(int64_t position);
    void RebuildStarts(size_t firstChanged);

    mutable std::recursive_mutex m_lock;
    uint32_t m_channelIndex = 0;
    uint32_t m_channelType = 0;
    std::vector<CVirtualWavData> m_segments;
    std::vector<int64_t> m_starts{0};  // where each segment starts, and where the last one ends
    int64_t m_total = 0;
};

}  // namespace brevasco
