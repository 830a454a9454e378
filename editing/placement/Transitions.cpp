#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::GetOverlapClips(int32_t, int32_t, IWaveFormObj**, IWaveFormObj**) {
    return false;
}

// Unavailable.
bool CBrevasco::GetOverlapSettings(int32_t, int32_t, AuTranConfig*) {
    return false;
}

// Unavailable.
bool CBrevasco::AnalyzeTransitionClip(const TransitionAnalysisParam*, uint32_t*, uint32_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::BeginTransitionPreview(int32_t, int32_t, int32_t, int32_t, IWaveFormObj*, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::RestoreTransitionPreview(bool) {
    return false;
}

// Unavailable.
IWaveFormObj* CBrevasco::GetTransitionPreviewClip() {
    return nullptr;
}

// Unavailable.
bool CBrevasco::BVProcessMoveAddWaveObj4Transition(TransitionMoveInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessEditOverlap(const OverlapEditInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRemoveTransition(const WaveObjEdgeStretchInfo&) {
    return false;
}

}  // namespace brevasco
