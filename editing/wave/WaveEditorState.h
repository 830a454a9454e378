#pragma once

#include <brevasco/Types.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "model/chain/EffectList.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// Where an import waits for the host's go-ahead. Safe on any thread.
class ImportGate {
public:
    /// Call before asking the host, so that an answer from inside the question is not lost.
    void Close();
    /// False when it was open already.
    bool Open();
    void WaitUntilOpen();

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_closed = false;  // guarded by m_lock
};

/// The waveforms open in the wave editor. Changed on the engine's thread only; playback reads what is atomic.
struct WaveEditorState {
    std::vector<WaveFormRef> m_OpenWaveForms;
    std::atomic<CWaveForm*> m_pCurWaveForm = nullptr;  // not a reference
    std::atomic<uint32_t> m_nChannelSelection = kAllChannels;
    EffectList m_vecEffectChainBefore;  // the current waveform's chain at BeginEffectChainEdit

    ImportGate importGate;
};

}  // namespace brevasco
