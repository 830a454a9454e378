/// Paths as text, and the folders that the engine knows. Only '/' separates names: '\' is a character of a name.
#pragma once

#include <string>
#include <string_view>

namespace brevasco {

constexpr bool IsSeparator(wchar_t c) {
    return c == L'/';
}

/// A separator in a path that a stored file gives, which another system may have written with '\'.
constexpr bool IsStoredSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

/// The path with each '\' read as '/', for comparing paths that stored files give.
std::wstring WithForwardSlashes(std::wstring_view path);

/// A path that a stored file gives: as written when that names a file or folder, else with each '\' read as '/'.
std::wstring StoredPath(std::wstring_view path);

/// The path as the system and other libraries take it: UTF-8.
std::string NativePath(std::wstring_view path);

/// The folder ending in a separator. An empty folder stays empty, since "/" would be the root.
std::wstring WithFinalSeparator(std::wstring_view folder);

std::wstring JoinPath(std::wstring_view folder, std::wstring_view name);

std::wstring FolderOf(std::wstring_view path);     ///< "a/b.wav" gives "a/".
std::wstring FileNameOf(std::wstring_view path);   ///< "a/b.wav" gives "b.wav".
std::wstring BaseNameOf(std::wstring_view path);   ///< "a/b.wav" gives "b".
std::wstring ExtensionOf(std::wstring_view path);  ///< "a/b.wav" gives ".wav".

/// The path taken from the working folder. An empty path stays empty.
std::wstring AbsolutePath(std::wstring_view path);

/// The folder of the host's executable, with a final '/'.
std::wstring GetAppDirectory();

/// The folder below which the engine's own files lie (the metronome click, the 360-degree template, the surround
/// panner, all under "Kernel/Brevasco/"), with a final '/'. It is the program's folder when that holds them, as in
/// the build or in an application that ships the engine beside itself; else the folder that an installed copy keeps
/// them in beside the library; else the program's folder, where a missing file is then reported.
std::wstring GetDataDirectory();

/// The choice of GetDataDirectory, made between the program's folder and the file of the loaded library.
std::wstring ChooseDataDirectory(std::wstring_view appFolder, std::wstring_view libraryFile);

/// Makes the user's private folder for temporary files and gives it with a final '/'. Empty if there can be none.
std::wstring DefaultTempFolder();

}  // namespace brevasco
