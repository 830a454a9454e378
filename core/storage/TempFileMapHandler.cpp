/*
 * Keeps two maps behind one mutex: the merged sample ranges in use per path, and the source
 * recorded per path. AddIndexRange fills the first; CalcSpecDataDuration then gives a path's
 * packed length and CalcNewIndexMap moves indexes into that packed layout. A range added later in
 * front of an index shifts its packed position, so add all ranges before translating. The mutex is
 * not recursive: a method that holds it must not call another one that locks.
 */
#include "core/storage/TempFileMapHandler.h"

#include "core/Log.h"
#include "core/Numeric.h"

#include <algorithm>

namespace brevasco {
namespace {

// Incrementing an end iterator is undefined, hence the test first. The step that reaches the end
// still returns true, so compare the position with the end before reading through it.
template <class Map>
bool Step(const Map& map, typename Map::const_iterator& position) {
    if (map.empty() || position == map.end())
        return false;
    ++position;
    return true;
}

}  // namespace

HRESULT CTempFileMapHandler::AddIndexRange(const std::wstring& path, int64_t first, int64_t last) {
    if (first < 0 || first > last)
        return E_FAIL;
    std::lock_guard lock(m_lock);
    // Creates the entry for a new path. The argument check comes first, so a refused range leaves
    // no empty entry behind.
    UsedRanges& used = m_indexMap[path];
    // upper_bound finds the first range starting after `first`; only the one before it can also
    // overlap or touch the new range from the left.
    auto range = used.ranges.upper_bound(first);
    if (range != used.ranges.begin() && std::prev(range)->second >= first - 1)
        --range;
    int64_t merged = 0;
    // Swallows each range that overlaps or touches. With 0-9 and 20-29 stored, adding 10-19
    // absorbs both: the result is 0-29, merged is 20 and the growth 10. Subtracting 1 from the
    // start, rather than adding 1 to `last`, cannot overflow.
    for (; range != used.ranges.end() && range->first - 1 <= last; range = used.ranges.erase(range)) {
        first = std::min(first, range->first);
        last = std::max(last, range->second);
        merged += range->second - range->first + 1;
    }
    used.ranges.emplace_hint(range, first, last);
    const int64_t growth = SaturatingAdd<int64_t>(last - first, 1) - merged;
    used.total = SaturatingAdd(used.total, growth);
    m_total = SaturatingAdd(m_total, growth);
    return S_OK;
}

int64_t CTempFileMapHandler::CalcSpecDataDuration(const std::wstring& path) const {
    std::lock_guard lock(m_lock);
    if (const auto used = m_indexMap.find(path); used != m_indexMap.end())
        return used->second.total;
    DebugLogW(L"CTempFileMapHandler::CalcSpecDataDuration [CalcDurOfSpecMap], Cannot find path(%s)", path);
    return 0;
}

HRESULT CTempFileMapHandler::CalcNewIndexMap(const std::wstring& path, int64_t& first, int64_t& last) const {
    std::lock_guard lock(m_lock);
    const auto used = m_indexMap.find(path);
    if (used == m_indexMap.end()) {
        DebugLogW(L"CTempFileMapHandler::CalcNewIndexMap CalcNewIndexMap, Cannot find path(%s)", path);
        return E_FAIL;
    }
    int64_t packedBefore = 0;
    for (const auto& [start, end] : used->second.ranges) {
        // Ranges ascend, so no later one can hold the pair either.
        if (last < start)
            break;
        if (first >= start && last <= end) {
            // The gap is the unused samples in front of this range. With 100-199 and 300-399 in
            // use, the pair 310, 320 meets packedBefore 100, so the gap is 200 and the result 110,
            // 120.
            const int64_t gap = start - packedBefore;
            first -= gap;
            last -= gap;
            DebugLogW(
                L"CTempFileMapHandler::CalcNewIndexMap [CalcNewIndexMap], New index pair=(%I64d, %I64d), offset=%I64d",
                first, last, gap);
            return S_OK;
        }
        packedBefore += end - start + 1;
    }
    return E_FAIL;
}

int64_t CTempFileMapHandler::GetTotalIndexCount() const {
    std::lock_guard lock(m_lock);
    return m_total;
}

HRESULT CTempFileMapHandler::AddTemp2SrcData(const std::wstring& path, const TempSrcData& source) {
    if (path.empty() || source.referSrc.empty() || source.channelIndex < 0)
        return E_FAIL;
    std::lock_guard lock(m_lock);
    if (m_sources.try_emplace(path, source).second)
        return S_OK;
    DebugLogW(L"CTempFileMapHandler::AddTemp2SrcData [AddTemp2SrcData], Temp find path(%s) is existed.", path);
    return S_FALSE;
}

bool CTempFileMapHandler::FindTemp2SrcData(const std::wstring& path, Temp2SrcMap::const_iterator& position) const {
    std::lock_guard lock(m_lock);
    // The position outlives the lock; clearing the map invalidates it.
    position = m_sources.find(path);
    return position != m_sources.end();
}

void CTempFileMapHandler::ClearTemp2SrcData() {
    std::lock_guard lock(m_lock);
    m_sources.clear();
}

void CTempFileMapHandler::ClearAll() {
    std::lock_guard lock(m_lock);
    m_indexMap.clear();
    m_sources.clear();
    // m_total sums the totals of all paths, so it must be reset together with m_indexMap.
    m_total = 0;
}

CTempFileMapHandler::IndexMap::const_iterator CTempFileMapHandler::GetIndexMapBegin() const {
    std::lock_guard lock(m_lock);
    return m_indexMap.begin();
}

CTempFileMapHandler::IndexMap::const_iterator CTempFileMapHandler::GetIndexMapEnd() const {
    std::lock_guard lock(m_lock);
    return m_indexMap.end();
}

bool CTempFileMapHandler::NextIndexMapEntry(IndexMap::const_iterator& position) const {
    std::lock_guard lock(m_lock);
    return Step(m_indexMap, position);
}

size_t CTempFileMapHandler::GetIndexMapCount() const {
    std::lock_guard lock(m_lock);
    return m_indexMap.size();
}

CTempFileMapHandler::Temp2SrcMap::const_iterator CTempFileMapHandler::GetTemp2SrcBegin() const {
    std::lock_guard lock(m_lock);
    return m_sources.begin();
}

CTempFileMapHandler::Temp2SrcMap::const_iterator CTempFileMapHandler::GetTemp2SrcEnd() const {
    std::lock_guard lock(m_lock);
    return m_sources.end();
}

bool CTempFileMapHandler::NextTemp2SrcEntry(Temp2SrcMap::const_iterator& position) const {
    std::lock_guard lock(m_lock);
    return Step(m_sources, position);
}

size_t CTempFileMapHandler::GetTemp2SrcCount() const {
    std::lock_guard lock(m_lock);
    return m_sources.size();
}

}  // namespace brevasco
