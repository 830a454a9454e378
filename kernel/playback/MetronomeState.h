#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// Below the engine's data folder (GetDataDirectory). The file holds raw 32-bit floats, mono, at 44,100 Hz, despite
/// its name.
inline constexpr const wchar_t* kMetronomeClickFile = L"Kernel/Brevasco/Common/Metronome/metronome.txt";

struct MetronomeState {
    std::wstring m_szClickFile;  // empty for the one below the data folder; set before the click is built
    std::atomic<bool> m_bMetronomeOn = false;
    std::atomic<uint32_t> m_nMetronomeTempo = 0;      // beats per minute; 0 is silent
    std::atomic<int64_t> m_llMetronomePos = -1;       // the frame that the clicks over a waveform have reached
    std::atomic<int64_t> m_llMetronomeClickPos = -1;  // the last frame written of a sounding click; -1 for none

    // Guarded by m_csPlayback.
    WaveFormRef m_pMetronomeWaveForm;
    std::vector<float> m_pMetronomeClickCache;  // the click at m_nClickCacheRate; empty until it is needed
    uint32_t m_nClickCacheRate = 0;
    std::vector<float> m_OverlayBuffer;  // the clicks of one block of waveform playback
};

}  // namespace brevasco
