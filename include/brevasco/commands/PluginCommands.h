// Records for VST plug-ins.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

/// The plug-in has no editor to open.
inline constexpr HRESULT E_BV_PLUGIN_EDITOR_FAILED = static_cast<HRESULT>(0xA0000001);

/// What the `owner` of a plug-in instance points to.
enum BV_PLUGIN_OWNER : int32_t {
    BV_PLUGIN_OWNER_WAVEFORM = 0,  ///< An IWaveForm.
    BV_PLUGIN_OWNER_CLIP = 1,      ///< An IWaveFormObj.
    BV_PLUGIN_OWNER_MASTER = 2,    ///< The IMasterTrack.
};

/// BV_CMD_OPEN_VST_PLUGIN
struct OpenVstPluginInfo {
    uint32_t nUnused = 0;  ///< Not read.
    wchar_t szPath[MAX_PATH] = {};
};

struct VstPluginEntry {
    wchar_t szPath[MAX_PATH] = {};
    wchar_t szEffectName[MAX_PATH] = {};
    wchar_t szVendor[MAX_PATH] = {};
    wchar_t szProduct[MAX_PATH] = {};
};

struct VstParamInfo {
    uint32_t nIndex = 0;
    float fValue = 0;  ///< 0 to 1.
    wchar_t szName[MAX_PATH] = {};
    wchar_t szDisplay[MAX_PATH] = {};  ///< The value as text.
    wchar_t szLabel[MAX_PATH] = {};    ///< Its unit.
};

struct VstPluginState {
    uint32_t nParamCount = 0;
    float fHasEditor = -1.0f;  ///< 1 with an editor, -1 without.
};

/// Where a plug-in's editor goes inside the host's window, in pixels.
struct PluginEditorPlacement {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t extra = 0;  ///< The width that the host needs beside the editor.
};

}  // namespace brevasco
