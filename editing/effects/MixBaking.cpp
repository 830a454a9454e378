// Baking effects into the sources of clips of the mix, as the host queues them.
#include "editing/effects/BakingState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

BakingState::BakingState(CBrevasco& kernel)
    : m_site(
          [&kernel](MixEditNode&& node) {
              kernel.SaveMasterStateToEditNode(node);
              kernel.AddMixEditNode(std::move(node));
          },
          [&kernel](const std::function<void()>& change) {
              const MixLock lock = kernel.LockMix();
              change();
          }),
      m_pMixBakingEffectMgr(&kernel, &m_site) {}

bool CBrevasco::AddMixBakingTask(IWaveFormObj* clip, uint32_t dspId, const std::vector<DSPParamRecord>& params,
                                 uint8_t mode) try {
    if (FAILED(m_baking->m_pMixBakingEffectMgr.AddTask(clip, dspId, params, mode)))
        return false;
    m_baking->m_heldClips.emplace_back(dynamic_cast<CWaveFormObj*>(clip));
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ProcessMixBakingTasks() try {
    return SUCCEEDED(m_baking->m_pMixBakingEffectMgr.ProcessTasks());
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ClearMixBakingTasks() {
    m_baking->m_pMixBakingEffectMgr.ClearTasks();
    m_baking->m_heldClips.clear();
    return false;
}

float CBrevasco::GetMixBakingProgress() {
    return m_baking->m_pMixBakingEffectMgr.GetProgress();
}

void CBrevasco::SetMixBakingCancel(bool cancel) {
    m_baking->m_pMixBakingEffectMgr.SetCancel(cancel);
}

}  // namespace brevasco
