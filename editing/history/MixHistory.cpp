#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::RemoveBalanceEditRecords() {
    return false;
}

// Unavailable.
bool CBrevasco::RemovePannerEditRecords() {
    return false;
}

// Unavailable.
bool CBrevasco::IsCanJumpToEditRecord(IWaveFormObj*) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessUndoMix(bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRedoMix() {
    return false;
}

// Unavailable.
bool CBrevasco::CanUndoMix() const {
    return false;
}

// Unavailable.
bool CBrevasco::CanRedoMix() const {
    return false;
}

// Unavailable.
bool CBrevasco::GetMixUndoType(uint32_t&) const {
    return false;
}

// Unavailable.
bool CBrevasco::IsProjectModified() const {
    return false;
}

// Unavailable.
bool CBrevasco::AddMixEditNode(MixEditNode&&) {
    return false;
}

// Unavailable.
bool CBrevasco::ProcessMixEditNode(MixEditNode*, bool, bool) {
    return false;
}

// Unavailable.
void CBrevasco::RemoveMixEditNodesOf(CWaveForm*) {}

// Unavailable.
void CBrevasco::ClearMixHistory() {}

// Unavailable.
void CBrevasco::NotifyTrackUpdate(const MixEditNode&, bool) {}

}  // namespace brevasco
