#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "components/dsp/IZVAudFxMgr.h"
#include "core/Lock.h"

namespace brevasco {

/// The effect manager and the current effect.
struct DspState {
    std::unique_ptr<IZVAudFxMgr> m_pAudFxMgr;        // set once, under m_csPlayback
    std::unique_ptr<IDSPInstance> m_pDSPInst_Speed;  // for fast-forward and rewind; used under m_csPlayback

    // m_pDSPInst is replaced under both locks, so either keeps it alive. A block holds the first; the host's
    // parameter calls hold the second, and so never wait for a whole block.
    CriticalSection m_csSelectDSP;
    CriticalSection m_csParam;
    std::unique_ptr<IDSPInstance> m_pDSPInst;
    std::atomic<uint32_t> m_nCurDSPId = DSP_ID_NONE;
    // Counts the changes of m_pDSPInst, under m_csSelectDSP: a run that lets go of that lock between its blocks
    // tells by it whether it still has its own effect, which a new one at the same address would not show.
    uint64_t m_nSelection = 0;

    std::atomic<bool> m_bApplyEffect = false;     // whether ProcessDSPBlock runs the effect or only reads
    std::atomic<bool> m_bRenewDSPBuffer = false;  // the next block makes the dry-signal ring anew
    // Bytes that a preview has handed to the effect and received from it; they differ while it holds audio back.
    std::atomic<int64_t> m_llPreviewBytesIn = 0;
    std::atomic<int64_t> m_llPreviewBytesOut = 0;
    std::atomic<int64_t> m_llPreviewSilenceBytes = 0;  // the silence that the speed effect got past the range
    std::atomic<bool> m_bEndOfRangeSet = false;        // the current effect was told that a block ends its range

    CriticalSection m_csDSPRegion;  // serialises the runs over whole waveforms; taken before all other locks

    std::map<int32_t, std::vector<uint32_t>> m_mapEffectCustomSetting;  // engine thread only
};

}  // namespace brevasco
