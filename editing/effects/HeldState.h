#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/Lock.h"
#include "model/waveform/WaveEditNode.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// A processed result that waits for the user's decision.
struct HeldState {
    // Engine thread only.
    std::unique_ptr<WaveEditNode> m_pHeldRecord;  // a step that holds both the processed and the unprocessed ranges
    WaveFormRef m_pHeldWaveForm;
    bool m_bUnprocessedShown = false;

    CriticalSection m_csCurveFile;  // guards the rest, which position queries read on any thread
    int64_t m_llHeldStart = -1;
    int64_t m_llHeldLength = 0;     // in the current waveform
    int64_t m_llHeldNewLength = 0;  // in the held one
    std::wstring m_szCurveFile;
    int32_t m_nLastCurveRecord = 0;  // of the last mapping that found its record
};

}  // namespace brevasco
