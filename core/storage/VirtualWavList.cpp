/*
 * Edits and reads a channel as a row of segments, with m_starts holding the running sum of their
 * lengths plus one final entry for the end. Reads find the first segment by binary search in
 * m_starts and walk on from there. Edits check their arguments, reserve memory, split segments at
 * the edges of the range, then insert or erase whole segments and rebuild the starts. m_total is
 * kept apart from that sum, because Clear and AppendSegmentCopy change the segments without it.
 * The lock is recursive, since methods call each other while holding it.
 */
#include "core/storage/VirtualWavList.h"

#include "core/FileUtil.h"

#include <algorithm>
#include <limits>

namespace brevasco {
namespace {

// Goes through the piece constructor, so a silent segment drops any owner it still had.
CVirtualWavData WholeCopy(const CVirtualWavData& segment) {
    return {segment, 0, segment.GetLength()};
}

CVirtualWavData Silence(int64_t length) {
    return {length, 0, nullptr, 0, true};
}

}  // namespace

CVirtualWavList::CVirtualWavList(uint32_t channelIndex, uint32_t channelType)
    : m_channelIndex(channelIndex), m_channelType(channelType) {}

// The delegated constructor leaves an empty list with total 0, for which position 0 counts as an
// append. A segment that Insert refuses, such as one of negative length, leaves the list empty.
CVirtualWavList::CVirtualWavList(uint32_t channelIndex, uint32_t channelType, CVirtualWavData segment)
    : CVirtualWavList(channelIndex, channelType) {
    InsertSegment(0, std::move(segment));
}

CVirtualWavList::CVirtualWavList(const CVirtualWavList& source) {
    // Members are assigned in the body rather than in an initializer list, because the source may
    // be read only once its lock is held.
    std::lock_guard lock(source.m_lock);
    m_channelIndex = source.m_channelIndex;
    m_channelType = source.m_channelType;
    m_segments.reserve(source.m_segments.size());
    for (const auto& segment : source.m_segments)
        m_segments.push_back(WholeCopy(segment));
    m_starts = source.m_starts;
    m_total = source.m_total;
}

CVirtualWavList& CVirtualWavList::operator=(const CVirtualWavList& source) {
    // Copying first means this function never holds both lists' locks at once, and makes
    // self-assignment harmless. The old segments end up in `copy`, which is destroyed after the
    // lock is released, so cache files are let go outside it.
    CVirtualWavList copy(source);
    std::lock_guard lock(m_lock);
    m_channelIndex = copy.m_channelIndex;
    m_channelType = copy.m_channelType;
    m_segments.swap(copy.m_segments);
    m_starts.swap(copy.m_starts);
    m_total = copy.m_total;
    return *this;
}

uint32_t CVirtualWavList::GetChannelIndex() const {
    std::lock_guard lock(m_lock);
    return m_channelIndex;
}

uint32_t CVirtualWavList::GetChannelType() const {
    std::lock_guard lock(m_lock);
    return m_channelType;
}

void CVirtualWavList::SetChannelType(uint32_t channelType) {
    std::lock_guard lock(m_lock);
    m_channelType = channelType;
}

int64_t CVirtualWavList::GetTotal() const {
    std::lock_guard lock(m_lock);
    return m_total;
}

void CVirtualWavList::SetTotal(int64_t total) {
    std::lock_guard lock(m_lock);
    // Not compared with the segments, so from here on the total may differ from m_starts.back().
    m_total = total;
}

size_t CVirtualWavList::GetSegmentCount() const {
    std::lock_guard lock(m_lock);
    return m_segments.size();
}

std::vector<CVirtualWavData> CVirtualWavList::GetSegments() const {
    std::lock_guard lock(m_lock);
    // The copies share ownership of the cache files, which stay open for the caller even if the
    // list is edited meanwhile.
    return m_segments;
}

bool CVirtualWavList::GetSegmentInfos(std::vector<SegmentInfo>& infos) const {
    // From a snapshot, so that playback does not wait while the files are measured.
    infos.clear();
    for (const auto& segment : GetSegments())
        infos.push_back(MakeSegmentInfo(segment));
    return !infos.empty();
}

void CVirtualWavList::Clear() {
    std::lock_guard lock(m_lock);
    m_segments.clear();
    // Shrinks m_starts to its first entry, 0, so that Holds is false for every position.
    RebuildStarts(0);
}

void CVirtualWavList::AppendSegmentCopy(const CVirtualWavData& segment) {
    std::lock_guard lock(m_lock);
    // A negative length would make m_starts decrease, and IndexAt relies on its ascending order.
    if (segment.GetLength() < 0)
        return;
    Reserve(1);
    m_segments.push_back(WholeCopy(segment));
    RebuildStarts(m_segments.size() - 1);
}

void CVirtualWavList::ReleaseData() {
    std::lock_guard lock(m_lock);
    // Lengths and starts stay valid; segments that lost their file now read as zeros.
    for (auto& segment : m_segments)
        segment.ReleaseData();
}

/// The segment that holds a position. Random reads make the comparisons unpredictable, so the
/// search is written to compile without branches.
size_t CVirtualWavList::IndexAt(int64_t position) const {
    // The answer stays within [index, index + count). With starts 0, 100, 250, 400 and position
    // 260, index goes 0, 1, 2. Where empty segments share a start, the last segment with that
    // start wins, which is the one that really holds the position.
    size_t index = 0;
    for (size_t count = m_segments.size(); count > 1;) {
        const size_t half = count / 2;
        index += m_starts[index + half] <= position ? half : 0;
        count -= half;
    }
    return index;
}

/// Calls visit(segment, its start in the list, first sample within it, count) over the part of the
/// range that exists.
template <class Visitor>
void CVirtualWavList::ForEachPiece(int64_t start, int64_t length, Visitor visit) const {
    if (!Holds(start))
        return;
    for (size_t index = IndexAt(start); length > 0 && index < m_segments.size(); ++index) {
        // Ends the piece at the segment's end or the range's, whichever comes first. With segments
        // of 100 and 50 samples, start 80 and length 60 give 20 samples from local 80, then 40
        // from local 0.
        const int64_t count = std::min(length, m_starts[index + 1] - start);
        if (count > 0)
            visit(m_segments[index], m_starts[index], start - m_starts[index], count);
        start += count;
        length -= count;
    }
}

std::vector<CVirtualWavData> CVirtualWavList::CopyPieces(int64_t start, int64_t length) const {
    std::vector<CVirtualWavData> pieces;
    ForEachPiece(start, length, [&](const CVirtualWavData& segment, int64_t, int64_t local, int64_t count) {
        pieces.emplace_back(segment, local, count);
    });
    return pieces;
}

/// Called before an edit, so that running out of memory cannot leave it half done.
void CVirtualWavList::Reserve(size_t extraSegments) {
    const size_t needed = m_segments.size() + extraSegments;
    // At least doubles the segment count when it grows, so that a run of single insertions does
    // not reallocate each time.
    if (needed > m_segments.capacity())
        m_segments.reserve(std::max(needed, 2 * m_segments.size()));
    m_starts.reserve(m_segments.capacity() + 1);
}

// Needs m_starts[firstChanged] to be right already, as it is when nothing before that segment
// changed length; only the entries after it are computed.
void CVirtualWavList::RebuildStarts(size_t firstChanged) {
    m_starts.resize(m_segments.size() + 1);
    for (size_t index = firstChanged; index < m_segments.size(); ++index)
        m_starts[index + 1] = m_starts[index] + m_segments[index].GetLength();
}

/// Makes a segment begin at the position and returns its index, or the count for the list's end.
size_t CVirtualWavList::SplitAt(int64_t position) {
    if (!Holds(position))
        return m_segments.size();
    const size_t index = IndexAt(position);
    const int64_t headLength = position - m_starts[index];
    if (headLength == 0)
        return index;
    // The tail must be made before the head is shortened, as it reads the old length. A segment
    // with offset 1000 and length 500, split 200 samples in, becomes offset 1000 with length 200
    // and offset 1200 with length 300.
    CVirtualWavData tail(m_segments[index], headLength, m_segments[index].m_length - headLength);
    m_segments[index].m_length = headLength;
    const auto after = static_cast<ptrdiff_t>(index + 1);
    m_segments.insert(m_segments.begin() + after, std::move(tail));
    // The pieces add up to the old segment, so one new start is enough and later ones stay as they
    // are.
    m_starts.insert(m_starts.begin() + after, position);
    return index + 1;
}

bool CVirtualWavList::Insert(int64_t position, std::span<const CVirtualWavData> segments) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    std::lock_guard lock(m_lock);
    if (!Holds(position) && position != m_total)
        return false;
    // The larger of the two ends counts, so that neither m_total nor the starts can overflow.
    const int64_t room = kLimit - std::max(m_total, m_starts.back());
    int64_t added = 0;
    for (const auto& segment : segments) {
        const int64_t length = segment.GetLength();
        // Compares by subtraction, because adding first could itself overflow. All segments are
        // checked before the first change, so a refusal leaves the list untouched.
        if (length < 0 || length > room - added || segment.GetOffset() > kLimit - length)
            return false;
        added += length;
    }
    // One more than the new segments, for the tail that SplitAt may add.
    Reserve(segments.size() + 1);
    const size_t index = SplitAt(position);
    m_segments.insert(m_segments.begin() + static_cast<ptrdiff_t>(index), segments.begin(), segments.end());
    RebuildStarts(index);
    m_total += added;
    return true;
}

void CVirtualWavList::Append(std::span<const CVirtualWavData> segments) {
    std::lock_guard lock(m_lock);
    Reserve(segments.size());
    for (const auto& segment : segments) {
        // Leaves the total alone, hence the addition after it. The room reserved above spares it
        // from reallocating.
        AppendSegmentCopy(segment);
        m_total += segment.GetLength();
    }
}

bool CVirtualWavList::InsertSilence(int64_t position, int64_t length) {
    return InsertSegment(position, Silence(length));
}

bool CVirtualWavList::InsertSegment(int64_t position, CVirtualWavData segment) {
    return Insert(position, {&segment, 1});
}

bool CVirtualWavList::InsertList(int64_t position, CVirtualWavList& source, bool smooth) {
    std::lock_guard lock(m_lock);
    // Nothing is replaced, so left and right are the same position. The lock is held across both
    // steps, so the neighbouring audio cannot change between the cross-fade and the insertion,
    // which goes ahead whatever the smoothing returned.
    if (smooth && Holds(position))
        GenContinuousSample(&source, position, position);
    return InsertList(position, source);
}

bool CVirtualWavList::InsertList(int64_t position, const CVirtualWavList& source) {
    // Inserts from a temporary copy that lives until Insert returns, so a list can be inserted
    // into itself.
    return Insert(position, CVirtualWavList(source).m_segments);
}

bool CVirtualWavList::CopyRangeTo(int64_t start, int64_t length, CVirtualWavList* destination) const {
    std::unique_lock lock(m_lock);
    if (!destination || length < 0 || !Holds(start))
        return false;
    // If the segments end at 1000, start 900 with length 300 appends 100 samples and returns
    // false.
    const bool complete = length <= m_starts.back() - start;
    const auto pieces = CopyPieces(start, length);
    // Released before the destination locks itself, so this function does not hold both locks. The
    // pieces are already collected, so the destination may even be this list.
    lock.unlock();
    destination->Append(pieces);
    return complete;
}

bool CVirtualWavList::RemoveRange(int64_t start, int64_t length, CVirtualWavList* destination) {
    std::lock_guard lock(m_lock);
    if (length < 0 || !Holds(start) || length > m_total - start)
        return false;
    // The total may reach past the last segment; only samples that segments hold can be cut out.
    length = std::min(length, m_starts.back() - start);
    if (length == 0)
        return true;
    if (destination)
        destination->Append(CopyPieces(start, length));
    // Each of the two splits can add a segment.
    Reserve(2);
    // The start has to be split first, since that split can shift the index of the end. Cutting
    // 200 samples at 300 from one segment of 1000 gives lengths 300, 200 and 500 with indexes 1
    // and 2, and the middle one is erased.
    const size_t first = SplitAt(start);
    const size_t end = SplitAt(start + length);
    m_segments.erase(m_segments.begin() + static_cast<ptrdiff_t>(first),
                     m_segments.begin() + static_cast<ptrdiff_t>(end));
    RebuildStarts(first);
    m_total -= length;
    return true;
}

bool CVirtualWavList::UpdateLength(int64_t total, bool byPath) {
    std::lock_guard lock(m_lock);
    if (total < 0 || m_segments.size() != 1 || !m_segments.front().GetOwner())
        return false;
    // A copy of the pointer, not a reference: GetOwner refers into the segment, which Reserve may
    // move.
    const std::shared_ptr<CWavData> file = m_segments.front().GetOwner();
    int64_t recorded = total;
    if (byPath)
        recorded = std::min(total, static_cast<int64_t>(GetFileSize64(file->GetPath()) / sizeof(float)));
    Reserve(1);
    m_segments.front().m_length = recorded;
    // A total of 1000 over a file of 800 samples gives 800 recorded and 200 of silence. The list
    // then has two segments, so a further call returns false.
    if (recorded < total)
        m_segments.push_back(Silence(total - recorded));
    RebuildStarts(0);
    m_total = total;
    return file->Reopen(recorded, byPath);
}

float CVirtualWavList::GetSample(int64_t position) const {
    // Preset because ReadSamples leaves the output untouched for a position outside the list.
    float sample = 0.0f;
    ReadSamples(position, 1, &sample);
    return sample;
}

void CVirtualWavList::ReadSamples(int64_t start, int64_t count, float* out, uint64_t* byteCounter) const {
    std::lock_guard lock(m_lock);
    if (!out || start < 0 || start >= m_total || count > m_total - start)
        return;
    ForEachPiece(start, count, [&](const CVirtualWavData& segment, int64_t, int64_t local, int64_t pieceCount) {
        segment.ReadSamples(local, pieceCount, out);
        // Captured by reference, so the next piece continues where this one ended.
        out += pieceCount;
        if (byteCounter)
            *byteCounter += static_cast<uint64_t>(pieceCount) * sizeof(float);
    });
}

void CVirtualWavList::GetPeak(int64_t first, int64_t last, float& min, float& max, float samplesPerPixel) const {
    int64_t minPosition = 0;
    int64_t maxPosition = 0;
    GetPeakWithPos(first, last, min, max, minPosition, maxPosition, samplesPerPixel);
}

void CVirtualWavList::GetPeakWithPos(int64_t first, int64_t last, float& min, float& max, int64_t& minPosition,
                                     int64_t& maxPosition, float samplesPerPixel) const {
    std::lock_guard lock(m_lock);
    if (first < 0 || first > m_total || last < 0 || last > m_total)
        return;
    // Starting from the caller's values means that the result can only widen them.
    PeakSearch found{{min, max}, first, first};
    // `last` may equal the total, one past the final sample, so it is pulled back to the last
    // sample that exists. With 1000 samples, first = last = 1000 gives length 0 and visits
    // nothing.
    const int64_t length = std::min(last, m_starts.back() - 1) - first + 1;
    ForEachPiece(first, length, [&](const CVirtualWavData& segment, int64_t start, int64_t local, int64_t count) {
        PeakValue piece;  // a segment without a file does not answer, and counts as zeros
        int64_t minAt = local;
        int64_t maxAt = local;
        segment.GetPeakWithPos(local, local + count - 1, piece.min, piece.max, minAt, maxAt, samplesPerPixel);
        // Positions come back relative to the segment: 30 in a segment that starts at 2000 is
        // reported as 2030.
        found.Add(piece, start + minAt, start + maxAt);
    });
    found.Get(min, max, minPosition, maxPosition);
}

}  // namespace brevasco
