#pragma once

#include <mutex>
#include <vector>

#include "effects/baking/MixBakingEffectMgr.h"
#include "model/baking/ClipBakingSite.h"
#include "model/clip/WaveFormObjRef.h"

namespace brevasco {

class CBrevasco;

/// The tasks that bake effects into clips. The manager's lock guards its tasks; its cancel flag and progress may be
/// used from any thread.
struct BakingState {
    /// Each step that the manager records goes to the mix history with the master track's state.
    explicit BakingState(CBrevasco& kernel);

    ClipBakingSite m_site;
    CMixBakingEffectMgr m_pMixBakingEffectMgr;
    /// The clips that the queued tasks name, kept alive until the tasks are cleared: a clip deleted from the mix and
    /// forgotten by the history before the run would leave its task dangling. Guarded by m_heldLock, which is taken
    /// before the manager's lock, so that a task and its clip's hold are queued and cleared together.
    std::vector<WaveFormObjRef> m_heldClips;
    std::mutex m_heldLock;
};

}  // namespace brevasco
