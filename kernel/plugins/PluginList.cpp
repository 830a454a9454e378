#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
uint32_t CBrevasco::GetPluginCount() {
    return 0;
}

// Unavailable.
HRESULT CBrevasco::GetPluginEntry(uint32_t, VstPluginEntry*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ScanPluginFolder(const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::LoadPluginList(const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::SavePluginList(const wchar_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::AddPluginEntry(const VstPluginEntry*, uint32_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::RemovePluginEntry(uint32_t) {
    return E_FAIL;
}

}  // namespace brevasco
