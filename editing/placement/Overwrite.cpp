#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
const std::vector<IWaveFormObj*>* CBrevasco::GetLastAddedObjs() {
    return nullptr;
}

// Unavailable.
const std::vector<IWaveFormObj*>* CBrevasco::GetLastRemovedObjs() {
    return nullptr;
}

// Unavailable.
const std::vector<TrimInfo*>* CBrevasco::GetLastTrimInfos() {
    return nullptr;
}

// Unavailable.
HRESULT CBrevasco::MoveWaveFormObjGroup(const std::vector<PlaceInfo*>*, bool, bool) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::PlaceWaveFormObjOverwrite(const PlaceInfo*) {
    return E_FAIL;
}

}  // namespace brevasco
