#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/Lock.h"
#include "model/waveform/WaveEditNode.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// One record of the curve file: a block of the current waveform, inclusive, where it went in the held one, and the
/// ratio of its input frames to its output frames.
struct PitchBenderRatioRecord {
    int64_t sourceFirst = 0;
    int64_t sourceLast = 0;
    int64_t heldFirst = 0;
    int64_t heldLast = 0;
    float ratio = 1.0f;
};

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
    int64_t m_llCurveBlock = 0;  // input frames of each record, as the run that wrote the file had them
    // The records, read at the first mapping after the file was written; dropped with the file.
    std::vector<PitchBenderRatioRecord> m_CurveRecords;
    bool m_bCurveRead = false;
    int32_t m_nLastCurveRecord = 0;  // of the last mapping that found its record
};

}  // namespace brevasco
