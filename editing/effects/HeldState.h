#pragma once

#include <atomic>
#include <string>

#include "core/Lock.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// A processed result that waits for the user's decision.
struct HeldState {
    // Engine thread only.
    WaveFormRef m_pHeldWaveForm;
    bool m_bUnprocessedShown = false;

    CriticalSection m_csCurveFile;  // guards the rest, which position queries read on any thread
    int64_t m_llHeldStart = -1;
    int64_t m_llHeldLength = 0;     // in the current waveform
    int64_t m_llHeldNewLength = 0;  // in the held one
    std::wstring m_szCurveFile;
};

}  // namespace brevasco
