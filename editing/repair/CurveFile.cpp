// Positions between the current waveform and the held one through the curve file that records the bend block by
// block: record k is 48 bytes at 48 k, the text "first,last;first,last;ratio" of source block k and of where it went.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/Numeric.h"
#include "editing/effects/HeldState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace brevasco {
namespace {

constexpr size_t kCurveRecordBytes = 48;

// Parses "%lld,%lld;%lld,%lld;%f" up to its terminating zero.
std::optional<PitchBenderRatioRecord> ParseCurveRecord(const std::array<char, kCurveRecordBytes>& bytes) {
    const char* p = bytes.data();
    const char* end = p + strnlen(p, bytes.size());
    PitchBenderRatioRecord record;
    int64_t* const fields[] = {&record.sourceFirst, &record.sourceLast, &record.heldFirst, &record.heldLast};
    const char separators[] = {',', ';', ',', ';'};
    for (size_t i = 0; i < 4; ++i) {
        const auto [next, error] = std::from_chars(p, end, *fields[i]);
        if (error != std::errc() || next == end || *next != separators[i])
            return std::nullopt;
        p = next + 1;
    }
    const auto [next, error] = std::from_chars(p, end, record.ratio);
    if (error != std::errc())
        return std::nullopt;
    return record;
}

// The records of the curve file, parsed at the first mapping after it was written. A record that cannot be parsed
// ends the list. False when there is no file to read.
bool ReadCurveRecords(HeldState& held) {
    if (held.m_szCurveFile.empty() || !IsRegularFile(held.m_szCurveFile))
        return false;
    if (held.m_bCurveRead)
        return true;
    std::string bytes;
    if (FAILED(ReadWholeFile(held.m_szCurveFile, bytes)))
        return false;
    held.m_CurveRecords.clear();
    for (size_t offset = 0; offset + kCurveRecordBytes <= bytes.size(); offset += kCurveRecordBytes) {
        std::array<char, kCurveRecordBytes> record{};
        std::memcpy(record.data(), bytes.data() + offset, kCurveRecordBytes - 1);
        const std::optional<PitchBenderRatioRecord> parsed = ParseCurveRecord(record);
        if (!parsed)
            break;
        held.m_CurveRecords.push_back(*parsed);
    }
    held.m_bCurveRead = true;
    return true;
}

// Maps p of [a, b] into [c, d] in proportion, in single precision as the curve was made.
int64_t MapInto(int64_t p, int64_t a, int64_t b, int64_t c, int64_t d) {
    const float scale = static_cast<float>(d - c + 1) / static_cast<float>(b - a + 1);
    const float mapped = scale * static_cast<float>(p - a + 1) + static_cast<float>(c - 1);
    const auto q = SaturatingCast<int64_t>(std::trunc(static_cast<double>(mapped)));
    return std::min(std::max(q, c), d);
}

// Maps a position through the held range in one direction. `fromLength` is the range's length on the position's
// side and `toLength` on the answer's. Before the range nothing moves and past its end a position moves by the change
// of length; inside it, `search` looks through the curve's first `count` records for the one that maps it.
template <class Search>
bool MapThroughHeldRange(HeldState& held, int64_t position, int64_t* mapped, float* ratio,
                         int64_t HeldState::*fromLength, int64_t HeldState::*toLength, const Search& search) {
    if (!mapped || !ratio)
        return false;
    *mapped = position;
    *ratio = 1.0f;
    const AutoLock guard(held.m_csCurveFile);
    const int64_t block = held.m_llCurveBlock;
    const int64_t start = held.m_llHeldStart;
    const int64_t from = held.*fromLength;
    if (position < start)
        return true;
    if (position > start + from - 1) {
        *mapped = position + held.*toLength - from;
        return true;
    }
    if (block <= 0 || !ReadCurveRecords(held))
        return false;
    const std::vector<PitchBenderRatioRecord>& records = held.m_CurveRecords;
    const auto count = std::min(held.m_llHeldLength / block + 1, static_cast<int64_t>(records.size()));
    return search(records, count, start, block);
}

}  // namespace

bool CBrevasco::ReadCurveFile(int64_t position, int64_t* mapped, float* ratio) try {
    HeldState& held = *m_held;
    const auto search = [&](const std::vector<PitchBenderRatioRecord>& records, int64_t count, int64_t start,
                            int64_t block) {
        // The record of the block that holds the position, then its neighbours while the guess was off. A file whose
        // records leave a gap would send the walk to and fro; no walk is longer than the records.
        int64_t k = (position - start + 1 + block - 1) / block - 1;
        for (int64_t steps = 0; k >= 0 && k < count && steps <= count; ++steps) {
            const PitchBenderRatioRecord* record = &records[static_cast<size_t>(k)];
            if (record->sourceFirst <= position && position <= record->sourceLast) {
                *mapped =
                    MapInto(position, record->sourceFirst, record->sourceLast, record->heldFirst, record->heldLast);
                *ratio = record->ratio;
                held.m_nLastCurveRecord = static_cast<int32_t>(k);
                return true;
            }
            k = record->sourceFirst <= position ? k + 1 : k - 1;
        }
        return false;
    };
    return MapThroughHeldRange(held, position, mapped, ratio, &HeldState::m_llHeldLength, &HeldState::m_llHeldNewLength,
                               search);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::MapHeldPositionBack(int64_t position, int64_t* mapped, float* ratio) try {
    HeldState& held = *m_held;
    const auto search = [&](const std::vector<PitchBenderRatioRecord>& records, int64_t count, int64_t, int64_t) {
        const auto hit = [&](const PitchBenderRatioRecord& record, int64_t k) {
            *mapped = MapInto(position, record.heldFirst, record.heldLast, record.sourceFirst, record.sourceLast);
            *ratio = record.ratio;
            held.m_nLastCurveRecord = static_cast<int32_t>(k);
            return true;
        };
        // Consecutive positions mostly fall in the record of the last hit or in its neighbour.
        for (int64_t k = held.m_nLastCurveRecord, steps = 0; k >= 0 && k < count && steps <= count; ++steps) {
            const PitchBenderRatioRecord* record = &records[static_cast<size_t>(k)];
            const int64_t c = record->heldFirst;
            const int64_t d = record->heldLast;
            if (c <= position && position <= d)
                return hit(*record, k);
            if (position < c && c - position + 1 <= d - c + 1)
                --k;
            else if (position > d && position - d + 1 <= d - c + 1)
                ++k;
            else
                break;
        }
        if (count < 1)
            return false;
        int64_t low = 0;
        int64_t high = count - 1;
        int64_t k = high / 2;
        const int64_t probes = SaturatingCast<int64_t>(std::ceil(std::log2(static_cast<double>(count)))) + 1;
        for (int64_t probe = 0; probe < probes && k >= 0 && k < count; ++probe) {
            const PitchBenderRatioRecord* record = &records[static_cast<size_t>(k)];
            if (record->heldFirst <= position && position <= record->heldLast)
                return hit(*record, k);
            if (position < record->heldFirst)
                high = k - 1;
            else
                low = k + 1;
            k = (low + high) / 2;
        }
        return false;
    };
    return MapThroughHeldRange(held, position, mapped, ratio, &HeldState::m_llHeldNewLength, &HeldState::m_llHeldLength,
                               search);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
