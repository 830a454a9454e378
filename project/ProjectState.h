#pragma once

#include <brevasco/commands/ProjectCommands.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// An audio disc.
struct BurnListInfo {
    bool AudioNormalize = false;
    bool AudioHasGap = false;
    uint32_t AudioGapTime = 0;
    std::vector<WaveFormRef> files;  // in disc order
};

/// What only project files read or write. Engine thread only.
struct ProjectState {
    ProjectLoadStatus loadStatus;
    std::set<std::wstring> m_ProjectPluginPaths;
    std::unique_ptr<BurnListInfo> m_pBurnList;  // null until one is set
};

}  // namespace brevasco
