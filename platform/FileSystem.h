/// Questions about, and changes to, files and folders by path.
#pragma once

#include <brevasco/Result.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevasco {

/// True if anything has the name, even a symbolic link that leads nowhere.
bool PathExists(std::wstring_view path);
bool IsRegularFile(std::wstring_view path);
bool IsFolder(std::wstring_view path);
bool IsSymbolicLink(std::wstring_view path);

/// True if both paths lead to one existing file or folder.
bool IsSameFile(std::wstring_view a, std::wstring_view b);

struct FileStatus {
    int64_t size = 0;
    int64_t modified = 0;  ///< Nanoseconds since 1970.

    bool operator==(const FileStatus&) const = default;
};

/// Nothing if the path is not a regular file.
std::optional<FileStatus> GetFileStatus(std::wstring_view path);

/// Bytes that the user may still write to the volume of `path`. Nothing if the system cannot tell.
std::optional<uint64_t> GetFreeSpace(std::wstring_view path);

/// For tests: while it lives, no volume has more than `bytes` free, as on a disk that is nearly full.
class ScopedFreeSpace {
public:
    explicit ScopedFreeSpace(uint64_t bytes);
    ScopedFreeSpace(const ScopedFreeSpace&) = delete;
    ScopedFreeSpace& operator=(const ScopedFreeSpace&) = delete;
    ~ScopedFreeSpace();
};

/// The names in a folder, sorted, without "." and "..".
std::vector<std::wstring> ListFolder(std::wstring_view folder);

HRESULT MakeFolder(std::wstring_view path);    ///< One level. `S_FALSE` if the folder is already there.
HRESULT RemoveFolder(std::wstring_view path);  ///< Only an empty one.
HRESULT RemoveFile(std::wstring_view path);
HRESULT RenameFile(std::wstring_view from, std::wstring_view to);  ///< Replaces `to`.

}  // namespace brevasco
