#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::GetOpenPluginNames(VstPluginEntry*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::OpenPlugin(const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ClosePlugin() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::SetPluginParentWindow(WindowId) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetPluginEditorRect(WindowRect*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::OpenPluginEditor(WindowRect*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ClosePluginEditor() {
    return E_FAIL;
}

// Unavailable.
void CBrevasco::PlacePluginEditor(WindowId, const PluginEditorPlacement*, bool, float) {}

// Unavailable.
HRESULT CBrevasco::SetPluginParameter(VstParamInfo*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::SetPluginParameterEx(IWaveForm*, VstParamInfo*, const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetPluginParameter(VstParamInfo*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetPluginState(VstPluginState*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetVSTDefaultParams(const wchar_t*, std::vector<float>*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::GetVSTChannelCounts(const wchar_t*, std::vector<uint32_t>*) {
    return E_FAIL;
}

// Unavailable.
bool CBrevasco::SelectPluginInstance(void*, int32_t, const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::ReleasePluginInstance(void*, int32_t, const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::HasPluginInstance(void*, int32_t, const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessOpenVstPluginEntry(const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::VerifyVstPlugin(const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessOpenVstPlugin(const OpenVstPluginInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCloseVstPlugin() {
    return false;
}

}  // namespace brevasco
