// Undo and redo of the records that change settings rather than where clips lie: envelopes of clips and of the
// master track, effect chains, the project's bookmarks and panners. An envelope is always rewritten in one step
// under its owner's lock, so that the mix threads never read it half filled.
#include <algorithm>

#include "core/Log.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/KeyFrameTargets.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

namespace {

bool IsMaster(int64_t trackId) {
    return trackId == BV_MASTER_TRACK_ID;
}

/// The envelope of the record's clip or of the master track; null for a clip record without a clip.
template <class Frame>
Envelope<Frame>* TargetOf(CBrevasco& kernel, const MixEditNode& node) {
    if (IsMaster(node.llKey))
        return &MasterEnvelope<Frame>(*kernel.m_tracks->m_pMasterTrack);
    return ClipEnvelope<Frame>(node.pWaveFormObj);
}

/// Redo of an add, undo of a delete: the frame goes after the frame at the index, or back to the index it was
/// deleted from.
template <class Frame>
bool InsertFrame(CBrevasco& kernel, MixEditNode& node, bool undo) {
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, node);
    if (!envelope || node.nKeyIndex < 0)
        return false;
    envelope->InsertAfter(undo ? node.nKeyIndex - 1 : node.nKeyIndex, FromRecordFrame<Frame>(node.KeyAfter));
    return true;
}

/// Redo of a delete, undo of an add. An add that appended to a shorter list than its index left its frame last.
template <class Frame>
bool DeleteFrame(CBrevasco& kernel, MixEditNode& node, bool undo) {
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, node);
    if (!envelope)
        return false;
    const int32_t index = undo ? std::min(node.nKeyIndex + 1, envelope->Count() - 1) : node.nKeyIndex;
    if (const std::optional<Frame> removed = envelope->Remove(index))
        node.KeyAfter = ToRecordFrame(*removed);
    return true;
}

template <class Frame>
bool ModifyFrame(CBrevasco& kernel, const MixEditNode& node, bool undo) {
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, node);
    if (!envelope)
        return false;
    envelope->Replace(node.nKeyIndex, FromRecordFrame<Frame>(undo ? node.KeyBefore : node.KeyAfter));
    return true;
}

template <class Frame>
bool ReplaceFrames(CBrevasco& kernel, const MixEditNode& node, bool undo) {
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, node);
    if (!envelope)
        return false;
    const std::vector<Frame>* list = nullptr;
    if constexpr (kIsVolume<Frame>)
        list = undo ? node.pVolumeKeysBefore : node.pVolumeKeysAfter;
    else
        list = undo ? node.pBalanceKeysBefore : node.pBalanceKeysAfter;
    envelope->Assign(list ? *list : std::vector<Frame>{});
    return true;
}

/// Types 26, 31, 67 and 68. Only a volume record of a drag (type 26) sets track volumes.
template <class Frame>
void ApplyStates(CBrevasco& kernel, const std::vector<KeyFrameUpdateInfo>* states, bool undo, bool volumes) {
    if (!states)
        return;
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    for (const KeyFrameUpdateInfo& state : *states) {
        const KeyFrameSide& side = undo ? state.before : state.after;
        const std::unique_ptr<std::vector<Frame>>& list = SideList<Frame>(side);
        if (IsMaster(state.before.nTrackId)) {
            if (list)
                MasterEnvelope<Frame>(master).Assign(*list);
            // A drag of the master's volume changes its volume along with its frames.
            if (volumes && state.before.fVolume != state.after.fVolume)
                master.SetTrackVolume(side.fVolume);
            continue;
        }
        if (volumes) {
            if (CWaveTrack* track = kernel.FindTrack(state.before.nTrackId))
                track->SetVolume(side.fVolume);
        }
        if (Envelope<Frame>* envelope = ClipEnvelope<Frame>(state.pWaveFormObj); envelope && list)
            envelope->Assign(*list);
    }
}

bool ApplyEffectChain(CBrevasco& kernel, const MixEditNode& node, bool undo) {
    const EffectList* snapshot = undo ? node.pEffectTracksBefore : node.pEffectTracksAfter;
    const EffectList empty;
    if (IsMaster(node.llKey)) {
        CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
        master.GetEffectChain().Restore(snapshot ? *snapshot : empty);
        master.Reconfig4MasterTrack_ChannelChange(kernel.MasterChannelCount());
        return true;
    }
    CWaveForm* wave = node.pWaveFormObj ? node.pWaveFormObj->GetWaveForm() : nullptr;
    if (!wave)
        return false;
    wave->GetEffectChain().Restore(snapshot ? *snapshot : empty);
    return true;
}

bool ByTime(const WaveBookmark& a, const WaveBookmark& b) {
    return a.cnsTime < b.cnsTime;
}

/// Each bookmark goes before those of its position; taken from the last, the record's order stays.
void ReplayBookmarkAdd(std::vector<WaveBookmark>& list, const std::vector<WaveBookmark>& bookmarks) {
    for (auto it = bookmarks.rbegin(); it != bookmarks.rend(); ++it)
        list.insert(std::lower_bound(list.begin(), list.end(), *it, ByTime), *it);
}

/// Each bookmark takes out the last entry of its position, searched in the whole list.
void ReplayBookmarkRemoval(std::vector<WaveBookmark>& list, const std::vector<WaveBookmark>& bookmarks) {
    for (auto it = bookmarks.rbegin(); it != bookmarks.rend(); ++it) {
        const auto found = std::find_if(list.rbegin(), list.rend(),
                                        [&](const WaveBookmark& entry) { return entry.cnsTime == it->cnsTime; });
        if (found != list.rend())
            list.erase(std::next(found).base());
    }
}

/// A change puts the new entry after those of its position, which is where its record says it went; undo puts the
/// old entry back where it was.
bool ReplayBookmarkChange(std::vector<WaveBookmark>& list, const MixEditNode& node, bool undo) {
    const std::vector<WaveBookmark>& entry = undo ? node.vecBookmarks : node.vecBookmarksAfter;
    const int64_t from = undo ? node.llKey : node.llValue1;
    if (entry.empty() || from < 0 || from >= std::ssize(list))
        return false;
    list.erase(list.begin() + from);
    if (undo && node.llValue1 <= std::ssize(list))
        list.insert(list.begin() + node.llValue1, entry.front());
    else
        list.insert(std::upper_bound(list.begin(), list.end(), entry.front(), ByTime), entry.front());
    return true;
}

}  // namespace

bool CBrevasco::IsSettingEditType(uint32_t type) {
    switch (type) {
        case BV_EDIT_VOLUME_KEYS_SET:
        case BV_EDIT_ADD_VOLUME_KEY:
        case BV_EDIT_DELETE_VOLUME_KEY:
        case BV_EDIT_MODIFY_VOLUME_KEY:
        case BV_EDIT_REPLACE_VOLUME_KEYS:
        case BV_EDIT_BALANCE_KEYS_SET:
        case BV_EDIT_ADD_BALANCE_KEY:
        case BV_EDIT_DELETE_BALANCE_KEY:
        case BV_EDIT_MODIFY_BALANCE_KEY:
        case BV_EDIT_REPLACE_BALANCE_KEYS:
        case BV_EDIT_VOLUME_KEYS_ADJUST:
        case BV_EDIT_BALANCE_KEYS_ADJUST:
        case BV_EDIT_EFFECT_CHAIN:
        case BV_EDIT_ADD_BOOKMARK:
        case BV_EDIT_REMOVE_BOOKMARK:
        case BV_EDIT_MODIFY_BOOKMARK:
        case BV_EDIT_SET_PANNER:
            return true;
        default:
            return false;
    }
}

bool CBrevasco::ApplySettingEditNode(MixEditNode& node, bool undo, bool& result) {
    result = true;
    std::vector<WaveBookmark>& bookmarks = m_arrangement->m_ProjectBookmarks;
    switch (undo ? node.nUndoType : node.nRedoType) {
        case BV_EDIT_ADD_VOLUME_KEY:
            return InsertFrame<CVolumeKeyFrame>(*this, node, undo);
        case BV_EDIT_ADD_BALANCE_KEY:
            return InsertFrame<CBalanceFrame>(*this, node, undo);
        case BV_EDIT_DELETE_VOLUME_KEY:
            return DeleteFrame<CVolumeKeyFrame>(*this, node, undo);
        case BV_EDIT_DELETE_BALANCE_KEY:
            return DeleteFrame<CBalanceFrame>(*this, node, undo);
        case BV_EDIT_MODIFY_VOLUME_KEY:
            return ModifyFrame<CVolumeKeyFrame>(*this, node, undo);
        case BV_EDIT_MODIFY_BALANCE_KEY:
            return ModifyFrame<CBalanceFrame>(*this, node, undo);
        case BV_EDIT_REPLACE_VOLUME_KEYS:
            return ReplaceFrames<CVolumeKeyFrame>(*this, node, undo);
        case BV_EDIT_REPLACE_BALANCE_KEYS:
            return ReplaceFrames<CBalanceFrame>(*this, node, undo);
        case BV_EDIT_VOLUME_KEYS_SET:
            ApplyStates<CVolumeKeyFrame>(*this, node.pVolumeStates, undo, true);
            return true;
        case BV_EDIT_BALANCE_KEYS_SET:
            ApplyStates<CBalanceFrame>(*this, node.pBalanceStates, undo, false);
            return true;
        case BV_EDIT_VOLUME_KEYS_ADJUST:
            ApplyStates<CVolumeKeyFrame>(*this, node.pVolumeStates, undo, false);
            return true;
        case BV_EDIT_BALANCE_KEYS_ADJUST:
            ApplyStates<CBalanceFrame>(*this, node.pBalanceStates, undo, false);
            return true;
        case BV_EDIT_EFFECT_CHAIN:
            return ApplyEffectChain(*this, node, undo);
        case BV_EDIT_ADD_BOOKMARK:
            ReplayBookmarkAdd(bookmarks, node.vecBookmarks);
            return true;
        case BV_EDIT_REMOVE_BOOKMARK:
            ReplayBookmarkRemoval(bookmarks, node.vecBookmarks);
            return true;
        case BV_EDIT_MODIFY_BOOKMARK:
            result = ReplayBookmarkChange(bookmarks, node, undo);
            return true;
        case BV_EDIT_SET_PANNER: {
            // The master track keeps no panner, so its record is only reported.
            if (IsMaster(node.llKey)) {
                DebugLogA("CBrevasco::ProcessMixEditNode, the master track keeps no panner.");
                return true;
            }
            CWaveTrack* track = FindTrack(node.llKey);
            if (!track)
                return false;
            result = track->SetPanner(undo ? &node.PannerBefore : &node.PannerAfter);
            return true;
        }
        default:
            DebugLogA("CBrevasco::ProcessMixEditNode, Error. Edit type %u is no setting.",
                      undo ? node.nUndoType : node.nRedoType);
            return false;
    }
}

}  // namespace brevasco
