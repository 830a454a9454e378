#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::GetBurnListInfo(bool*, bool*, uint32_t*) {
    return false;
}

// Unavailable.
uint32_t CBrevasco::GetBurnFileCount() {
    return 0;
}

// Unavailable.
IWaveForm* CBrevasco::GetBurnFile(int32_t) {
    return nullptr;
}

// Unavailable.
bool CBrevasco::GetBurnFileName(int32_t, wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::SetBurnList(bool, bool, uint32_t, const std::vector<BurnEntry*>*) {
    return false;
}

}  // namespace brevasco
