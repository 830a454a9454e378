#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessAddVolumeKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessModifyVolumeKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDeleteVolumeKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessReplaceVolumeKeyFrames(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessVolumeKeyFramesChanged(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessAddBalanceKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessModifyBalanceKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDeleteBalanceKeyFrame(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessReplaceBalanceKeyFrames(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessBalanceKeyFramesChanged(const KeyFrameEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetTrackKeyFrameMode(const MasterKeyFrameMode&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessBackupKeyFrames(const MasterKeyFrameMode&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCommitKeyFrames(const MasterKeyFrameMode&) {
    return false;
}

}  // namespace brevasco
