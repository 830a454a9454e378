#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::RecordEffectChainEdit(const SampleRange*) {}

// Unavailable.
bool CBrevasco::BVProcessUndoWave() {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRedoWave() {
    return false;
}

// Unavailable.
bool CBrevasco::ProcessEditNode(WaveEditNode*, bool) {
    return false;
}

}  // namespace brevasco
