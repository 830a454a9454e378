#pragma once

#include <brevasco/MixEditRecords.h>

#include <map>
#include <memory>
#include <vector>

#include "editing/history/OperationHelper.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/mix/MixEditNode.h"
#include "model/track/Overlap.h"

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

/// A transition preview, from BeginTransitionPreview to a commit or its end. Engine thread only.
struct TransitionPreviewState {
    int32_t nMode = -1;
    WaveFormObjRef clip;     // held while the preview runs; a clip made for it goes with the last holder
    bool bClipMade = false;  // modes 0 and 2
    int32_t nWaveIndex = -1;
    int32_t nTrackId = -1;  // the track of the clip's overlaps
    int32_t nPreviewTrackId = -1;
    bool bOverlapsOnly = false;  // a preview of overlap settings, in place
    int64_t llStartBefore = 0;
    OverlapInfoPair before;                      // the clip's overlaps before
    std::unique_ptr<VolumeKeyFrames> keyFrames;  // the clip's volume key frames before (modes 0 and 1)
    std::unique_ptr<MixEditNode> step;           // the placement step in force, until it is put back
    bool bSettingsInForce = false;               // an overlap-settings step in force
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
    /// The tracks' tied clips before the drag's first step (`TiedClipsOfTracks`).
    std::map<int64_t, std::vector<CWaveFormObj*>> m_tiedBefore;
    // The last step, for the host: its own copies of the records.
    std::vector<WaveFormObjRef> m_lastHeld;
    std::vector<IWaveFormObj*> m_vecLastAddedObjs;
    std::vector<IWaveFormObj*> m_vecLastRemovedObjs;
    std::vector<std::unique_ptr<TrimInfo>> m_lastTrims;
    std::vector<TrimInfo*> m_vecLastTrimInfos;
    std::unique_ptr<TransitionPreviewState> m_preview;

    void ClearLast() {
        m_vecLastAddedObjs.clear();
        m_vecLastRemovedObjs.clear();
        m_vecLastTrimInfos.clear();
        m_lastTrims.clear();
        m_lastHeld.clear();
    }
};

}  // namespace brevasco
