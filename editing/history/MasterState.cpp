#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::SaveMasterStateToEditNode(MixEditNode&) {
    return false;
}

// Unavailable.
void CBrevasco::RestoreMasterTrackState(const MixEditNode&, bool) {}

}  // namespace brevasco
