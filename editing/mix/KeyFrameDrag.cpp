#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::SetTrackVolumes(const std::vector<KeyFrameDragInfo*>*) {
    return false;
}

// Unavailable.
bool CBrevasco::SetVolumeKeyFrames(const KeyFrameDragInfo*, IWaveFormObj*, const std::vector<int32_t>&, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::SetBalanceKeyFrames(const KeyFrameDragInfo*, IWaveFormObj*, const std::vector<int32_t>&, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BackupKeyFrames(const std::vector<MasterKeyFrameMode*>*) {
    return false;
}

// Unavailable.
bool CBrevasco::AdjustKeyFrames(const std::vector<MasterKeyFrameMode*>*) {
    return false;
}

}  // namespace brevasco
