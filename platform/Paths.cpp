/*
 * Splits, joins and converts paths as text, and works out the folders for the program, its data
 * and its temporary files. The splitting functions rest on NameStart: FolderOf and FileNameOf cut
 * there, and BaseNameOf and ExtensionOf divide the name further, so folder, base name and
 * extension put together give the path again. Lookups through std::filesystem report by error code
 * instead of throwing, and a failed one mostly ends as an empty path or a "no".
 */
#include "platform/Paths.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Text.h"

namespace brevasco {
namespace {

size_t NameStart(std::wstring_view path) {
    // Without a '/', rfind gives npos, and adding 1 wraps it to 0: the whole text is then the
    // name.
    return path.rfind(L'/') + 1;
}

// The engine's own files, below the data folder.
constexpr std::wstring_view kEngineFilesFolder = L"Kernel/Brevasco";
// An installed copy keeps its data folder in this folder beside the library (see the install rules).
constexpr std::wstring_view kInstalledDataFolder = L"brevasco/";

bool HoldsEngineFiles(std::wstring_view folder) {
    std::error_code error;
    // An empty folder is ruled out because the joined path would be relative and would be looked
    // up in the working folder.
    return !folder.empty() && std::filesystem::is_directory(NativePath(JoinPath(folder, kEngineFilesFolder)), error);
}

bool IsPrivateFolder(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link fails even if it leads to a private folder.
    // The rights must be exactly 0700 and the owner the effective user.
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & ACCESSPERMS) == S_IRWXU;
}

}  // namespace

std::wstring WithForwardSlashes(std::wstring_view path) {
    std::wstring slashed(path);
    std::ranges::replace(slashed, L'\\', L'/');
    return slashed;
}

std::wstring StoredPath(std::wstring_view path) {
    std::error_code error;
    // A path without '\' skips the disk lookup, since the rewrite would not change it.
    if (path.find(L'\\') == std::wstring_view::npos || std::filesystem::exists(NativePath(path), error))
        return std::wstring(path);
    return WithForwardSlashes(path);
}

std::string NativePath(std::wstring_view path) {
    return ToUtf8(path);
}

std::wstring WithFinalSeparator(std::wstring_view folder) {
    std::wstring closed(folder);
    if (!closed.empty() && !IsSeparator(closed.back()))
        closed += L'/';
    return closed;
}

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name) {
    return WithFinalSeparator(folder).append(name);
}

std::wstring FolderOf(std::wstring_view path) {
    return std::wstring(path.substr(0, NameStart(path)));
}

std::wstring FileNameOf(std::wstring_view path) {
    return std::wstring(path.substr(NameStart(path)));
}

std::wstring BaseNameOf(std::wstring_view path) {
    const std::wstring name = FileNameOf(path);
    // The last dot divides the name: "a.tar.gz" gives "a.tar", and ExtensionOf the ".gz" that
    // remains. Without a dot the count is npos, which takes the whole name and leaves no
    // extension. For ".conf" the base name is empty.
    return name.substr(0, name.rfind(L'.'));
}

std::wstring ExtensionOf(std::wstring_view path) {
    return FileNameOf(path).substr(BaseNameOf(path).size());
}

std::wstring AbsolutePath(std::wstring_view path) {
    std::error_code error;
    return path.empty() ? std::wstring() : FromUtf8(std::filesystem::absolute(NativePath(path), error).native());
}

std::wstring GetAppDirectory() {
    std::error_code error;
    // If the link cannot be read, the path is empty and so is the folder.
    return FolderOf(FromUtf8(std::filesystem::read_symlink("/proc/self/exe", error).native()));
}

std::wstring ChooseDataDirectory(std::wstring_view appFolder, std::wstring_view libraryFile) {
    if (HoldsEngineFiles(appFolder))
        return WithFinalSeparator(appFolder);
    if (const std::wstring installed = FolderOf(libraryFile) + std::wstring(kInstalledDataFolder);
        !libraryFile.empty() && HoldsEngineFiles(installed))
        return installed;
    return WithFinalSeparator(appFolder);
}

std::wstring GetDataDirectory() {
    // The library that holds this very function: libbrevasco.so, or the program itself when linked statically.
    Dl_info library{};
    std::wstring libraryFile;
    // The loader may report the file by a relative name, so it is made absolute before its folder
    // is used.
    if (dladdr(reinterpret_cast<const void*>(&GetDataDirectory), &library) != 0 && library.dli_fname != nullptr)
        libraryFile = AbsolutePath(FromUtf8(library.dli_fname));
    return ChooseDataDirectory(GetAppDirectory(), libraryFile);
}

std::wstring DefaultTempFolder() {
    std::error_code error;
    std::filesystem::path root = std::filesystem::temp_directory_path(error);
    if (error)
        root = "/tmp";
    // For the user id 1000 and a root of "/tmp" this gives "/tmp/brevasco-1000", so users do not
    // share a folder.
    std::string folder = std::filesystem::absolute(root, error) / ("brevasco-" + std::to_string(geteuid()));
    // This fails when an earlier run has left the folder there, which is fine: the check below
    // judges whatever now has the name.
    mkdir(folder.c_str(), S_IRWXU);
    if (!IsPrivateFolder(folder)) {
        // Somebody else holds the usual name, and must not get to see or swap the user's audio.
        folder += "-XXXXXX";
        // mkdtemp puts its own characters over the six X's in the string and makes the folder with
        // rights 0700, so `folder` then names the new one.
        if (mkdtemp(folder.data()) == nullptr)
            return {};
    }
    return FromUtf8(folder) + L'/';
}

}  // namespace brevasco
