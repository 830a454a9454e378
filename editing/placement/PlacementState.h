#pragma once

#include <brevasco/MixEditRecords.h>

#include <memory>
#include <vector>

#include "editing/history/OperationHelper.h"
#include "model/clip/WaveFormObjRef.h"

namespace brevasco {

/// What one overwrite changed: clips it split off, clips it covered, the trims it made, and in the change set the
/// overlaps it detached or handed to a split-off clip. Every clip it names is held.
struct OverwriteChanges {
    std::vector<WaveFormObjRef> added;
    std::vector<WaveFormObjRef> removed;
    std::vector<std::unique_ptr<TrimInfo>> trims;
    std::vector<WaveFormObjRef> trimmed;  // the clips of `trims`, held
    std::shared_ptr<CGOperationHelper> overlaps = std::make_shared<CGOperationHelper>();

    void Clear() { *this = {}; }
};

/// What a drag in overwrite mode has changed so far, and what its last step changed. Engine thread only.
struct PlacementState {
    OverwriteChanges m_drag;  // until MoveWaveFormObjGroup takes it over
    /// Where each clip that the drag moved lay before its first step: track id and start.
    struct Origin {
        WaveFormObjRef clip;
        int32_t nTrackId = -1;
        int64_t llStart = 0;
    };
    std::vector<Origin> m_origins;
    // The last step, for the host: its own copies of the records.
    std::vector<WaveFormObjRef> m_lastHeld;
    std::vector<IWaveFormObj*> m_vecLastAddedObjs;
    std::vector<IWaveFormObj*> m_vecLastRemovedObjs;
    std::vector<std::unique_ptr<TrimInfo>> m_lastTrims;
    std::vector<TrimInfo*> m_vecLastTrimInfos;

    void ClearLast() {
        m_vecLastAddedObjs.clear();
        m_vecLastRemovedObjs.clear();
        m_vecLastTrimInfos.clear();
        m_lastTrims.clear();
        m_lastHeld.clear();
    }
};

}  // namespace brevasco
