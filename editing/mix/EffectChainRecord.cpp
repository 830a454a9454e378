// A change of a clip's or the master track's effect chain as one step of the mix history: the chain as its owner
// last kept it, and the chain now. Both are snapshots of the one kind that chains take and restore, so that a
// switched-off track stays off and a track whose plug-in is missing is left out rather than half rebuilt.
#include <brevasco/commands/EffectCommands.h>

#include <memory>

#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

bool CBrevasco::BVProcessRecordEffectChain(const EffectChainRecordParam& param) {
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_EFFECT_CHAIN;
    node.llKey = param.nTrackID;
    std::unique_ptr<EffectList> before;
    std::unique_ptr<EffectList> after;
    if (param.nTrackID == BV_MASTER_TRACK_ID) {
        const CMasterTrack& master = *m_tracks->m_pMasterTrack;
        before = std::make_unique<EffectList>(master.GetEffectList());
        after = std::make_unique<EffectList>(master.GetEffectChain().Snapshot());
    } else {
        CWaveFormObj* clip = AsClip(param.pWaveFormObj);
        CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
        if (!wave)
            return false;
        before = std::make_unique<EffectList>(clip->GetEffectListSnapshot());
        after = std::make_unique<EffectList>(wave->GetEffectChain().Snapshot());
        node.pWaveFormObj = clip;
    }
    node.pEffectTracksBefore = before.release();
    node.pEffectTracksAfter = after.release();
    AddMixEditNode(std::move(node));
    return true;
}

}  // namespace brevasco
