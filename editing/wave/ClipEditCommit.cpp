#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessCommitWaveObjEdit(const CommitWaveObjEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessWaveObjDataOperation(const WaveObjRef&) {
    return false;
}

}  // namespace brevasco
