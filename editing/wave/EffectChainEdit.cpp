// The start of an edit of the current waveform's effect chain.
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

void CBrevasco::BeginEffectChainEdit() try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return;
    // The snapshot lists only the tracks that have units.
    m_waves->m_vecEffectChainBefore = wave->GetEffectChain().Snapshot();
} catch (...) {
    LogException();
}

}  // namespace brevasco
