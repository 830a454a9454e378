#include <new>
#include <vector>

#include "editing/repair/SpectralState.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"

namespace brevasco {

SpectralState::SpectralState() = default;
SpectralState::~SpectralState() = default;

SpectralEngineWrapper* CBrevasco::SpectralEngine() {
    return m_spectral->m_engine.Get([] { return std::make_unique<SpectralEngineWrapper>(); });
}

// Unavailable.
bool CBrevasco::ProcessSpectralSelection(SpectralMaskRecord*) {
    return false;
}

bool CBrevasco::SetSpectralParams(const SpectralMaskRecord* record) try {
    if (!record)
        return false;
    SpectralState& state = *m_spectral;
    // The fields are kept even when the block is not; a block that cannot be copied is dropped, never kept beside
    // sizes that are not its own.
    state.m_SpectralParams = *record;
    state.m_SpectralParams.pMask = nullptr;
    std::vector<uint8_t>().swap(state.m_SpectralParamData);
    if (!record->pMask || record->nWidth < 0 || record->nHeight < 0)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(record->nWidth) * static_cast<uint64_t>(record->nHeight);
    try {
        state.m_SpectralParamData.assign(record->pMask, record->pMask + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.m_SpectralParams.pMask = state.m_SpectralParamData.data();
    return true;
} catch (...) {
    return AfterException(false);
}

// Unavailable.
bool CBrevasco::HasSpectralEngine() {
    return false;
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
