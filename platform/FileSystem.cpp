/*
 * Answers questions about paths and changes folder entries, turning wide paths into native ones
 * for each system call. The queries report a failure as false, an empty optional or a shorter
 * list, while the operations that change something return an HRESULT made from errno. Free space
 * can be capped for the whole process through ScopedFreeSpace.
 */
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace brevasco {

namespace fs = std::filesystem;

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool PathExists(std::wstring_view path) {
    struct stat status {};
    return lstat(NativePath(path).c_str(), &status) == 0;
}

bool IsRegularFile(std::wstring_view path) {
    return GetFileStatus(path).has_value();
}

bool IsFolder(std::wstring_view path) {
    std::error_code error;
    return fs::is_directory(NativePath(path), error);
}

bool IsSymbolicLink(std::wstring_view path) {
    struct stat status {};
    return lstat(NativePath(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

bool IsSameFile(std::wstring_view a, std::wstring_view b) {
    std::error_code error;
    return fs::equivalent(NativePath(a), NativePath(b), error);
}

// Follows symbolic links, so a link to a regular file gives the status of that file.
std::optional<FileStatus> GetFileStatus(std::wstring_view path) {
    struct stat status {};
    if (stat(NativePath(path).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // The time is in nanoseconds: 2 seconds and 5 nanoseconds become 2,000,000,005.
    return FileStatus{status.st_size, status.st_mtim.tv_sec * 1'000'000'000 + status.st_mtim.tv_nsec};
}

namespace {

std::atomic<uint64_t> g_freeSpaceLimit = UINT64_MAX;

}  // namespace

std::optional<uint64_t> GetFreeSpace(std::wstring_view path) {
    struct statvfs volume {};
    if (statvfs(NativePath(path).c_str(), &volume) != 0)
        return std::nullopt;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4,096,000. The limit can only lower the result, and its default of UINT64_MAX
    // changes nothing.
    return std::min(uint64_t{volume.f_bavail} * volume.f_frsize, g_freeSpaceLimit.load());
}

ScopedFreeSpace::ScopedFreeSpace(uint64_t bytes) {
    g_freeSpaceLimit = bytes;
}

ScopedFreeSpace::~ScopedFreeSpace() {
    g_freeSpaceLimit = UINT64_MAX;
}

std::vector<std::wstring> ListFolder(std::wstring_view folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, and an error on the way ends the list
    // early.
    for (fs::directory_iterator entry(NativePath(folder), error), end; !error && entry != end; entry.increment(error))
        names.push_back(FromUtf8(entry->path().filename().native()));
    // The system returns entries in no particular order, so sorting makes the result repeatable.
    std::ranges::sort(names);
    return names;
}

HRESULT MakeFolder(std::wstring_view path) {
    if (mkdir(NativePath(path).c_str(), ACCESSPERMS) == 0)
        return S_OK;
    // Taken before IsFolder, whose own system call may change errno. A folder that is already
    // there gives S_FALSE, which still passes SUCCEEDED.
    const HRESULT hr = ResultFromErrno(errno);
    return IsFolder(path) ? S_FALSE : hr;
}

HRESULT RemoveFolder(std::wstring_view path) {
    return rmdir(NativePath(path).c_str()) == 0 ? S_OK : ResultFromErrno(errno);
}

// Removes the name itself, so for a symbolic link the file behind it stays.
HRESULT RemoveFile(std::wstring_view path) {
    return unlink(NativePath(path).c_str()) == 0 ? S_OK : ResultFromErrno(errno);
}

// Replaces an existing file at `to` in one step, which AtomicFile::Commit depends on. It cannot
// move between file systems.
HRESULT RenameFile(std::wstring_view from, std::wstring_view to) {
    return std::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0 ? S_OK : ResultFromErrno(errno);
}

}  // namespace brevasco
