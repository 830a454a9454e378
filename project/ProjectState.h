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
    /// The last export's bookkeeping: its destination, copies and pack files. A save writes the exported form
    /// only for the folder of an export that finished.
    CExportFileCollector m_ExportFileCollector;
    /// Which samples of each cache file the project uses and which media file each came from, for an export.
    CTempFileMapHandler m_TempFileMapHandler;
};

}  // namespace brevasco
