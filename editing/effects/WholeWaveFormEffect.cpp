#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::ApplyDSPToWaveFormObjs(const std::vector<WaveObjOnTrack*>*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ApplyDSPToBurnList(const std::vector<BurnEntry*>*) {
    return E_FAIL;
}

}  // namespace brevasco
