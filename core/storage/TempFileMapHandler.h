#pragma once

#include "core/storage/WavData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace brevasco {

/// The bookkeeping of a project export: which samples of each cache file are in use, so that a pack
/// file need hold only those, and which media file each wholly used cache file came from.
///
/// Every operation takes the lock, but a walk is safe only while nobody changes the maps.
class CTempFileMapHandler {
public:
    struct UsedRanges {
        std::map<int64_t, int64_t> ranges;  ///< first to last sample; never overlapping or adjacent
        int64_t total = 0;
    };
    using IndexMap = std::map<std::wstring, UsedRanges>;
    using Temp2SrcMap = std::map<std::wstring, TempSrcData>;

    /// Merges [first, last] into the path's ranges. E_FAIL unless 0 <= first <= last.
    HRESULT AddIndexRange(const std::wstring& path, int64_t first, int64_t last);
    /// The samples in use, which is the length of the pack file; 0 for an unknown path.
    int64_t CalcSpecDataDuration(const std::wstring& path) const;
    /// Turns indexes of a cache file into those of its pack file. E_FAIL unless one range holds both.
    HRESULT CalcNewIndexMap(const std::wstring& path, int64_t& first, int64_t& last) const;
    int64_t GetTotalIndexCount() const;

    /// E_FAIL without both paths and a channel. S_FALSE, keeping the entry, when there already is one.
    HRESULT AddTemp2SrcData(const std::wstring& path, const TempSrcData& source);
    bool FindTemp2SrcData(const std::wstring& path, Temp2SrcMap::const_iterator& position) const;
    void ClearTemp2SrcData();
    void ClearAll();

    /// Walks go by ascending path. A step returns false when the position was already at the end.
    IndexMap::const_iterator GetIndexMapBegin() const;
    IndexMap::const_iterator GetIndexMapEnd() const;
    bool NextIndexMapEntry(IndexMap::const_iterator& position) const;
    size_t GetIndexMapCount() const;
    Temp2SrcMap::const_iterator GetTemp2SrcBegin() const;
    Temp2SrcMap::const_iterator GetTemp2SrcEnd() const;
    bool NextTemp2SrcEntry(Temp2SrcMap::const_iterator& position) const;
    size_t GetTemp2SrcCount() const;

private:
    mutable std::mutex m_lock;
    IndexMap m_indexMap;
    int64_t m_total = 0;
    Temp2SrcMap m_sources;
};

}  // namespace brevasco
