#pragma once

#include <atomic>
#include <cstdint>

namespace brevasco {

/// The spectral edit being prepared. The host sets the options while a preview reads them.
struct SpectralState {
    std::atomic<int32_t> m_nSpectralModeA = 0;
    std::atomic<int32_t> m_nSpectralModeB = 0;
    std::atomic<int32_t> m_nSpectralSwitch = 0;
    std::atomic<int32_t> m_nSpectralLevel = 2;
    std::atomic<int32_t> m_nSpectralKind = 0;
    std::atomic<float> m_fSpectralAmount = 1.0f;
    std::atomic<bool> m_bSpectralFirstBlock = false;  // the preview's next block starts afresh
};

}  // namespace brevasco
