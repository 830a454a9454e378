#pragma once

#include <brevasco/commands/PluginCommands.h>

#include <atomic>
#include <vector>

namespace brevasco {

class CVstPlugInHost;

/// The plug-in list and the plug-in being edited. Engine thread only, unless noted.
struct PluginState {
    std::vector<VstPluginEntry> m_vecPluginList;
    std::atomic<CVstPlugInHost*> m_pVstHost = nullptr;  // the instance factory's; a preview reads it under m_csPlayback
    VstPluginEntry m_OpenPluginEntry;
    uint32_t m_nPluginParamCount = 0;
};

}  // namespace brevasco
