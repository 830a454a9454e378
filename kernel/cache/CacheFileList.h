#pragma once

#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/database/CacheDatabase.h"

namespace brevasco {

/// Cache files with the size that each had when it was listed, in the order added.
class CacheFileList {
public:
    /// Never lists an empty or missing file. With `unique`, not one that is listed with its present size either.
    void AddFileRecord(const std::wstring& path, bool unique);
    /// The same, with a size that the caller has measured.
    void AddFileRecord(const CacheFileRecord& file, bool unique);
    /// Takes every record of `path` off the list.
    void RemoveFileRecord(const std::wstring& path);

    std::span<const CacheFileRecord> Records() const { return m_records; }

private:
    struct Hash {
        size_t operator()(const CacheFileRecord& file) const { return std::hash<std::wstring>()(file.path); }
    };

    std::vector<CacheFileRecord> m_records;
    std::unordered_set<CacheFileRecord, Hash> m_listed;
};

}  // namespace brevasco
