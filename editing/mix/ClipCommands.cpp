#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessAddWaveObj(const AddWaveObjInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRemoveWaveObj(const WaveObjOnTrack&, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessMoveWaveObj(const MoveWaveObjInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCopyWaveObj(const WaveObjOnTrack&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessPasteWaveObj(const PasteWaveObjInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetTimeStretchRatio(const TimeStretchInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDeleteWaveObjFromTrack(const WaveObjOnTrack&) {
    return false;
}

// Unavailable.
HRESULT CBrevasco::UpdateWaveObjKeyFrameForTrackChange(int32_t, int32_t, CWaveFormObj*,
                                                       std::vector<KeyFrameUpdateInfo>*) {
    return E_FAIL;
}

}  // namespace brevasco
