/*
 * Finds unused names for new files and folders, and wraps a few size, space and deletion requests
 * with a fixed answer for failure. The name makers differ only in their checks and patterns; a
 * shared loop counts up until a name is free. Between that check and the creation of the file,
 * another process can still take the name.
 */
#include "core/FileUtil.h"

#include <brevasco/Types.h>

#include "core/Log.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/System.h"

namespace brevasco {
namespace {

/// Tries `candidate(0)`, `candidate(1)` and so on until one is free, and appends `ending` to it.
template <class Candidate>
bool FindFreeName(std::wstring& name, std::wstring_view ending, Candidate candidate) {
    for (int counter = 0;; ++counter) {
        const std::wstring path = candidate(counter);
        // Leaves room for the terminator, so 259 characters is the longest result. The test is
        // repeated for each candidate because a growing counter lengthens the name.
        if (path.size() + ending.size() >= MAX_PATH) {
            name.clear();
            return false;
        }
        if (!PathExists(path)) {
            name = path;
            name += ending;
            return true;
        }
    }
}

}  // namespace

bool MakeUniqueTempTextFileName(std::wstring_view folder, std::wstring& name, bool effect, int32_t channelCode) {
    const std::wstring root = WithFinalSeparator(folder);
    const std::wstring_view prefix = effect ? L"~RQ_EFFECT" : kCacheFilePrefix;
    // The folder was copied into root first, so it may be a view of the string that is cleared
    // here.
    name.clear();
    return IsFolder(root) && FindFreeName(name, {}, [&](int counter) {
               // The counter has at least four digits and the code follows directly: counter 12
               // with code 6 gives "_00126".
               return FormatText("%ls%ls_%.4d%d.txt", root, prefix, counter, channelCode);
           });
}

bool MakeUniqueFileNameInFolder(std::wstring_view source, std::wstring_view folder, std::wstring& name) {
    const std::wstring root = WithFinalSeparator(folder);
    const std::wstring base = BaseNameOf(source);
    const std::wstring extension = ExtensionOf(source);
    name.clear();
    if (root.empty() || FileNameOf(source).empty())
        return false;
    // Comes after the checks, so a refused source leaves no new folder behind.
    MakeFolder(root);
    return FindFreeName(name, {}, [&](int counter) { return FormatText("%s%s_%d%s", root, base, counter, extension); });
}

bool MakeDatedTempFolderName(std::wstring_view parent, std::wstring& name) {
    const std::wstring root = WithFinalSeparator(parent);
    const std::tm now = LocalTimeNow();
    name.clear();
    return IsFolder(root) && FindFreeName(name, L"/", [&](int clashes) {
               // The time is read once, so all candidates share it. The first has no suffix, the
               // second ends in _00 and the third in _01.
               return FormatText(
                   clashes == 0 ? "%lsTemp_%.4d%.2d%.2d%.2d%.2d%.2d" : "%lsTemp_%.4d%.2d%.2d%.2d%.2d%.2d_%.2d", root,
                   now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, clashes - 1);
           });
}

uint64_t GetFileSize64(std::wstring_view path) {
    // A missing file and an empty one look alike here, which is why DeleteFileIfEmpty asks for the
    // status itself.
    return GetFileStatus(path).value_or(FileStatus()).size;
}

int64_t GetFileSizeByHandle(const File& file) {
    return std::max<int64_t>(file.Size(), 0);
}

bool HasEnoughDiskSpace(uint64_t bytes, std::wstring_view path) {
    // An unknown amount is replaced by the amount needed, so the comparison holds.
    return GetFreeSpace(path).value_or(bytes) >= bytes;
}

void DeleteFileIfEmpty(std::wstring_view path) {
    // A file whose size cannot be read just now may still hold audio.
    if (const auto status = GetFileStatus(path); status && status->size == 0)
        RemoveFile(path);
}

bool DeleteFolderWithFiles(std::wstring_view folder) {
    if (folder.empty())
        return false;
    // Files that cannot be deleted are passed over. On a false result, others may already be gone.
    for (const std::wstring& name : ListFolder(folder))
        RemoveFile(JoinPath(folder, name));
    return SUCCEEDED(RemoveFolder(folder));
}

}  // namespace brevasco
