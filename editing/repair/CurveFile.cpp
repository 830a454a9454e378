// Positions between the current waveform and the held one through the curve file that records the bend block by
// block: record k is 48 bytes at 48 k, the text "first,last;first,last;ratio" of source block k and of where it went.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/Numeric.h"
#include "editing/effects/HeldState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace brevasco {
namespace {

constexpr size_t kCurveRecordBytes = 48;

struct CurveRecord {
    int64_t sourceFirst = 0;
    int64_t sourceLast = 0;
    int64_t heldFirst = 0;
    int64_t heldLast = 0;
    float ratio = 1.0f;
};

// Parses "%lld,%lld;%lld,%lld;%f" up to its terminating zero.
std::optional<CurveRecord> ParseCurveRecord(const std::array<char, kCurveRecordBytes>& bytes) {
    const char* p = bytes.data();
    const char* end = p + strnlen(p, bytes.size());
    CurveRecord record;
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

// The records of one mapping; the file is closed when it goes.
class CurveReader {
public:
    explicit CurveReader(const std::wstring& path) { m_open = SUCCEEDED(m_file.Open(path, File::Mode::Read)); }
    bool IsOpen() const { return m_open; }
    std::optional<CurveRecord> Read(int64_t k) const {
        std::array<char, kCurveRecordBytes> bytes{};
        if (k < 0 || m_file.ReadAt(k * static_cast<int64_t>(kCurveRecordBytes), bytes.data(), bytes.size()) <= 0)
            return std::nullopt;
        bytes.back() = '\0';
        return ParseCurveRecord(bytes);
    }

private:
    File m_file;
    bool m_open = false;
};

// Maps p of [a, b] into [c, d] in proportion, in single precision as the curve was made.
int64_t MapInto(int64_t p, int64_t a, int64_t b, int64_t c, int64_t d) {
    const float scale = static_cast<float>(d - c + 1) / static_cast<float>(b - a + 1);
    const float mapped = scale * static_cast<float>(p - a + 1) + static_cast<float>(c - 1);
    const auto q = SaturatingCast<int64_t>(std::trunc(static_cast<double>(mapped)));
    return std::min(std::max(q, c), d);
}

// The block length of the curve: the input block of the effect set-up, in frames. Read before the held range's lock,
// which playback takes inside m_csPlayback.
int64_t CurveBlockLength(CBrevasco& kernel) {
    const AutoLock guard(kernel.m_play->m_csPlayback);
    const DSPBufferSizes& sizes = kernel.m_render->m_MixSetup.wave;
    if (sizes.nInputBytes <= 0 || sizes.nInputChannels <= 0)
        return 0;
    return sizes.nInputBytes / (sizes.nInputChannels * static_cast<int32_t>(sizeof(float)));
}

}  // namespace

bool CBrevasco::ReadCurveFile(int64_t position, int64_t* mapped, float* ratio) try {
    if (!mapped || !ratio)
        return false;
    *mapped = position;
    *ratio = 1.0f;
    const int64_t block = CurveBlockLength(*this);
    HeldState& held = *m_held;
    const AutoLock guard(held.m_csCurveFile);
    const int64_t start = held.m_llHeldStart;
    const int64_t length = held.m_llHeldLength;
    if (position < start)
        return true;
    if (position > start + length - 1) {
        *mapped = position + held.m_llHeldNewLength - length;
        return true;
    }
    if (block <= 0 || held.m_szCurveFile.empty() || !IsRegularFile(held.m_szCurveFile))
        return false;
    const CurveReader reader(held.m_szCurveFile);
    if (!reader.IsOpen())
        return false;
    const int64_t count = length / block + 1;
    // The record of the block that holds the position, then its neighbours while the guess was off. A file whose
    // records leave a gap would send the walk to and fro; no walk is longer than the records.
    int64_t k = (position - start + 1 + block - 1) / block - 1;
    for (int64_t steps = 0; k >= 0 && k < count && steps <= count; ++steps) {
        const std::optional<CurveRecord> record = reader.Read(k);
        if (!record)
            return false;
        if (record->sourceFirst <= position && position <= record->sourceLast) {
            *mapped = MapInto(position, record->sourceFirst, record->sourceLast, record->heldFirst, record->heldLast);
            *ratio = record->ratio;
            held.m_nLastCurveRecord = static_cast<int32_t>(k);
            return true;
        }
        k = record->sourceFirst <= position ? k + 1 : k - 1;
    }
    return false;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::MapHeldPositionBack(int64_t position, int64_t* mapped, float* ratio) try {
    if (!mapped || !ratio)
        return false;
    *mapped = position;
    *ratio = 1.0f;
    const int64_t block = CurveBlockLength(*this);
    HeldState& held = *m_held;
    const AutoLock guard(held.m_csCurveFile);
    const int64_t start = held.m_llHeldStart;
    const int64_t length = held.m_llHeldLength;
    const int64_t newLength = held.m_llHeldNewLength;
    if (position < start)
        return true;
    if (position > start + newLength - 1) {
        *mapped = position + length - newLength;
        return true;
    }
    if (block <= 0 || held.m_szCurveFile.empty() || !IsRegularFile(held.m_szCurveFile))
        return false;
    const CurveReader reader(held.m_szCurveFile);
    if (!reader.IsOpen())
        return false;
    const int64_t count = length / block + 1;
    const auto hit = [&](const CurveRecord& record, int64_t k) {
        *mapped = MapInto(position, record.heldFirst, record.heldLast, record.sourceFirst, record.sourceLast);
        *ratio = record.ratio;
        held.m_nLastCurveRecord = static_cast<int32_t>(k);
        return true;
    };
    // Consecutive positions mostly fall in the record of the last hit or in its neighbour.
    for (int64_t k = held.m_nLastCurveRecord, steps = 0; k >= 0 && k < count && steps <= count; ++steps) {
        const std::optional<CurveRecord> record = reader.Read(k);
        if (!record)
            break;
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
    int64_t low = 0;
    int64_t high = count - 1;
    int64_t k = high / 2;
    const auto probes = static_cast<int64_t>(std::ceil(std::log2(static_cast<double>(count)))) + 1;
    for (int64_t probe = 0; probe < probes && k >= 0 && k < count; ++probe) {
        const std::optional<CurveRecord> record = reader.Read(k);
        if (!record)
            return false;
        if (record->heldFirst <= position && position <= record->heldLast)
            return hit(*record, k);
        if (position < record->heldFirst)
            high = k - 1;
        else
            low = k + 1;
        k = (low + high) / 2;
    }
    return false;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
