/// What the save loop program and the test that kills it agree on: the folder's layout, the mix, and how a project
/// tells which save it is.
#pragma once

#include <brevasco/IBrevasco.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace brevasco::test {

inline constexpr uint32_t kSaveLoopRate = 8'000;
inline constexpr uint32_t kSaveLoopTracks = 3;

struct SaveLoopFolders {
    std::wstring sources;       ///< the media that a new project imports
    std::wstring cache;         ///< the engine's temporary folder, the same at every start
    std::wstring database;      ///< the cache database
    std::wstring project;       ///< the project file
    std::wstring exportFolder;  ///< where the project is exported to, the same each time
    std::wstring exported;      ///< the exported project file

    /// The layout under `root`, which ends with '/'.
    static SaveLoopFolders In(const std::wstring& root) {
        return {root + L"sources/",        root + L"cache/",  root + L"cache.db",
                root + L"project/mix.prj", root + L"export/", root + L"export/mix.prj"};
    }
};

/// N of the project bookmark 0 named "save N", or -1 without one.
inline int64_t SaveNumberOf(IBrevasco& engine) {
    const std::vector<WaveBookmark>* bookmarks = engine.GetBookmarkList(BV_BOOKMARK_PROJECT);
    long long number = -1;
    if (!bookmarks || bookmarks->empty() || std::swscanf(bookmarks->front().description, L"save %lld", &number) != 1)
        return -1;
    return number;
}

inline std::string DigestText(uint64_t digest) {
    char text[17] = {};
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(digest));
    return text;
}

}  // namespace brevasco::test
