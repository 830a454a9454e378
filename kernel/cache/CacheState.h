#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kernel/cache/CacheFileList.h"

namespace brevasco {

/// What decides which cache files outlive the engine.
struct CacheState {
    std::mutex lock;  // guards all of it; innermost

    CacheFileList m_CacheFileList;
    std::unordered_set<std::wstring> tempFolders;  // every folder that has been the temporary one

    std::unique_ptr<CZVTinyDB> m_pCacheDatabaseHolder;  // null while there is no usable database
    /// A database was asked for and could not be read, so nobody knows what other projects need.
    bool databaseFailed = false;

    std::unordered_set<std::wstring> projectFiles;  // named by a project that this engine saved or opened
    std::unordered_set<std::wstring> keptFiles;     // those of them that the present database cannot vouch for
    /// Files of an earlier list of a project that this engine saved over, which no project listed any more then, each
    /// with the path of the database that forgot it.
    std::unordered_map<std::wstring, std::wstring> forgottenFiles;
};

}  // namespace brevasco
