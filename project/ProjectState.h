#pragma once

#include <brevasco/commands/ProjectCommands.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/storage/TempFileMapHandler.h"
#include "model/waveform/WaveFormRef.h"
#include "project/ExportFileCollector.h"

namespace brevasco {

/// An audio disc.
struct BurnListInfo {
    bool AudioNormalize = false;
    bool AudioHasGap = false;
    uint32_t AudioGapTime = 0;
    std::vector<WaveFormRef> files;  // in disc order
};

/// What only project files read or write. Engine thread only, but for the collector's cancel flag.
struct ProjectState {
    ProjectLoadStatus loadStatus;
    std::set<std::wstring> m_ProjectPluginPaths;
    std::unique_ptr<BurnListInfo> m_pBurnList;  // null until one is set
    /// The last project export: the used cache ranges and the files it copied and made. Kept until the next export
    /// resets them, for slot 200 and for saving the exported form again.
    CTempFileMapHandler m_TempFileMap;
    CExportFileCollector m_ExportCollector;
};

}  // namespace brevasco
