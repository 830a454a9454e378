// Baking effects into the sources of clips of the mix, as the host queues them.
#include <algorithm>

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
    const std::lock_guard guard(m_baking->m_heldLock);
    WaveFormObjRef hold(dynamic_cast<CWaveFormObj*>(clip));
    std::vector<WaveFormObjRef>& held = m_baking->m_heldClips;
    if (held.size() == held.capacity())
        held.reserve(std::max<size_t>(4, 2 * held.size()));  // so that the hold cannot fail once the task is queued
    if (FAILED(m_baking->m_pMixBakingEffectMgr.AddTask(clip, dspId, params, mode)))
        return false;
    held.push_back(std::move(hold));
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
    std::vector<WaveFormObjRef> released;
    {
        const std::lock_guard guard(m_baking->m_heldLock);
        m_baking->m_pMixBakingEffectMgr.ClearTasks();
        released.swap(m_baking->m_heldClips);
    }
    // A clip that goes with its last hold is deleted outside the lock.
    released.clear();
    return false;
}

float CBrevasco::GetMixBakingProgress() {
    return m_baking->m_pMixBakingEffectMgr.GetProgress();
}

void CBrevasco::SetMixBakingCancel(bool cancel) {
    m_baking->m_pMixBakingEffectMgr.SetCancel(cancel);
}

}  // namespace brevasco
