#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::DeleteWaveFormObjGroup(const std::vector<WaveObjOnTrack*>*) {
    return E_FAIL;
}

// Unavailable.
bool CBrevasco::DeleteWaveFormObjRange(IWaveFormObj*, int64_t, int64_t) {
    return false;
}

// Unavailable.
bool CBrevasco::CutWaveFormObjRange(IWaveFormObj*, int64_t, int64_t) {
    return false;
}

}  // namespace brevasco
