#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::WaveformObjGroupOverwrite(WaveObjGroupInfo*) {
    return E_FAIL;
}

}  // namespace brevasco
