#pragma once

#include <brevasco/Spectral.h>

#include <atomic>
#include <cstdint>
#include <vector>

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

    // Engine thread only: the host's parameter record, whose mask points into the engine's copy of its block, or is
    // null without one.
    SpectralMaskRecord m_SpectralParams;
    std::vector<uint8_t> m_SpectralParamData;
};

}  // namespace brevasco
