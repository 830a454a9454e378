// Records for project files.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevasco {

/// The record of the four project commands.
struct ProjectFileInfo {
    wchar_t projectFile[MAX_PATH] = {};
    /// An exported project's paths are relative to this folder. The engine adds a final '/' unless it is empty,
    /// and refuses the command when there is no room for one.
    wchar_t projectFolder[MAX_PATH] = {};
    bool ExportPrj = false;  ///< Whether this is an exported project; set by an export and by reading one.
    /// For an export: set leaves out the cache files that can be decoded again from the copied media.
    bool IncludeTempFiles = false;
    float Version = 0;  ///< Filled in on reading.
};

/// BV_QUERY_EVALUATE_PROJECT_INFO, IBrevasco::GetExportProjectInfo
struct ExportProjectInfo {
    uint64_t ullSourceFileCount = 0;
    uint64_t ullPackBytes = 0;                  ///< Of the audio that is packed.
    uint64_t ullTotalBytes = 0;                 ///< With the copied media.
    std::vector<std::wstring> vecSourceFiles;   ///< The copies of the media.
    std::vector<std::wstring> vecCreatedFiles;  ///< The pack files and their peak files.
    bool IncludeTempFiles = false;              ///< Input of the evaluation; as in ProjectFileInfo.
};

/// BV_QUERY_MIX_ENGINE_SETUP
struct ProjectLoadStatus {
    uint32_t bMissingMedia = 0;   ///< A source of the project could not be loaded.
    uint32_t bOutsidePlugin = 0;  ///< See IBrevasco::GetProjectPluginPaths.
    uint32_t reserved[2] = {};
};

}  // namespace brevasco
