#pragma once

// The cache database records which cache files the saved projects use, and thereby which files
// must outlive the engine. After any failure here, take the database as not usable and keep the files.

#include "core/database/TinyDB.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// A cache file is known by its exact path and its size.
struct CacheFileRecord {
    std::wstring path;
    int64_t size = 0;  ///< bytes

    bool operator==(const CacheFileRecord&) const = default;
};

void CreateTinyDB(std::unique_ptr<CZVTinyDB>& holder);
void ReleaseTinyDB(std::unique_ptr<CZVTinyDB>& holder);

// Each of the following fails with E_FAIL for a null database.

/// For a file that exists; one that holds no table yet gets the tables. Begins the transaction that stays open while
/// the database is loaded.
HRESULT OpenCacheDatabase(CZVTinyDB* database, const std::wstring& path);
/// For a file that does not exist.
HRESULT CreateCacheDatabase(CZVTinyDB* database, const std::wstring& path);
HRESULT CloseCacheDatabase(CZVTinyDB* database);
/// Makes all tables or none.
HRESULT CreateSchema(CZVTinyDB* database);

/// Makes the database list exactly these files for the project, and commits. A file may be named
/// more than once. A failure leaves the project's earlier list as it was. After success, `forgotten` (when given)
/// holds the files that the project listed before and that no project lists now.
HRESULT SyncProjectCacheList(CZVTinyDB* database, std::span<const CacheFileRecord> files,
                             const std::wstring& projectPath, std::vector<CacheFileRecord>* forgotten = nullptr);
/// Adds these files to the project's list, keeping the files that it lists already, and commits.
HRESULT AddToProjectCacheList(CZVTinyDB* database, std::span<const CacheFileRecord> files,
                              const std::wstring& projectPath);
/// Whether any project lists the file. `listed` means nothing when the lookup fails.
[[nodiscard]] HRESULT IsCacheFileInDatabase(CZVTinyDB* database, const CacheFileRecord& file, bool& listed);
/// Whether any project lists a file of this path, at any size. `listed` means nothing when the lookup fails.
[[nodiscard]] HRESULT IsCachePathInDatabase(CZVTinyDB* database, const std::wstring& path, bool& listed);

}  // namespace brevasco
