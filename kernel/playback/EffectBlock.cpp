#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::GetDSPBufferSize(DSPBufferSizes&, uint32_t, bool) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ProcessDSPBlock(int64_t, std::span<float* const>, int32_t, std::span<float* const>, int32_t&,
                                   CWaveForm*, bool, uint32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ProcessVstPluginChunk(int64_t, int32_t, std::span<float* const>, int32_t&, CWaveForm*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ApplyFadeToBlock(int64_t, std::span<const float* const>, int32_t, std::span<float* const>, int32_t*,
                                    CWaveForm*) {
    return E_FAIL;
}

}  // namespace brevasco
