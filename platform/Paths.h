/// Paths as text, and the folders that the engine knows. Both '/' and '\' separate names.
#pragma once

#include <string>
#include <string_view>

namespace brevasco {

constexpr bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

/// The path with every separator written as '/'.
std::wstring NormalizePath(std::wstring_view path);

/// The path as the system and other libraries take it: UTF-8, with '/'.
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

/// Makes the user's private folder for temporary files and gives it with a final '/'. Empty if there can be none.
std::wstring DefaultTempFolder();

}  // namespace brevasco
