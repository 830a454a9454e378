#pragma once

#include <atomic>
#include <vector>

#include "model/waveform/WaveFormRef.h"

namespace brevasco {

struct MetronomeState {
    std::atomic<bool> m_bMetronomeOn = false;
    std::atomic<uint32_t> m_nMetronomeTempo = 0;      // beats per minute; 0 is silent
    std::atomic<int64_t> m_llMetronomePos = -1;       // the frame that the clicks over a waveform have reached
    std::atomic<int64_t> m_llMetronomeClickPos = -1;  // the last frame written of a sounding click; -1 for none

    // Guarded by m_csPlayback.
    WaveFormRef m_pMetronomeWaveForm;
    std::vector<float> m_pMetronomeClickCache;  // the click at the stream's rate; empty until it is needed
};

}  // namespace brevasco
