/*
 * Keeps the records in the order added, beside a set that tells whether a record is new.
 */
#include "kernel/cache/CacheFileList.h"

#include "core/FileUtil.h"

namespace brevasco {

void CacheFileList::AddFileRecord(const std::wstring& path, bool unique) {
    AddFileRecord(CacheFileRecord{path, static_cast<int64_t>(GetFileSize64(path))}, unique);
}

void CacheFileList::AddFileRecord(const CacheFileRecord& file, bool unique) {
    if (file.size <= 0)
        return;
    // The set is filled even when unique is false, so a later unique call recognises a record that
    // was added without it.
    const bool isNew = m_listed.insert(file).second;
    if (isNew || !unique)
        m_records.push_back(file);
}

void CacheFileList::RemoveFileRecord(const std::wstring& path) {
    std::erase_if(m_records, [&path](const CacheFileRecord& file) { return file.path == path; });
    std::erase_if(m_listed, [&path](const CacheFileRecord& file) { return file.path == path; });
}

}  // namespace brevasco
