#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::ProcessSpectralSelection(SpectralMaskRecord*) {
    return false;
}

// Unavailable.
bool CBrevasco::SetSpectralParams(const SpectralMaskRecord*) {
    return false;
}

// Unavailable.
bool CBrevasco::HasSpectralEngine() {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessRenderMixIntoWave(SpectralMaskRecord&) {
    return false;
}

// Unavailable.
HRESULT CBrevasco::BVProcessMapChannelCache(SpectralMaskRecord&) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::BVProcessBuildChannelCache(SpectralMaskRecord&) {
    return E_FAIL;
}

// Unavailable.
bool CBrevasco::GetSpectralInstance(void**) {
    return false;
}

// Unavailable.
HRESULT CBrevasco::RenderSpectralPreview(int64_t, int64_t, std::span<float* const>, int32_t&, CWaveForm*) {
    return E_FAIL;
}

}  // namespace brevasco
