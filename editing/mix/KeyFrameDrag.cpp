// Dragging key frames of a clip, of the master track or of the open waveform, dragging track volumes, and the
// backup and record of a longer envelope edit. Every step applies at once; the last step of a drag records the
// whole drag as one step of the history.
#include <brevasco/commands/TrackCommands.h>

#include <memory>
#include <vector>

#include "editing/mix/ClipEditing.h"
#include "editing/mix/KeyFrameTargets.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

namespace {

// A drag comes in as a series of calls marked bBegin and bEnd: a call moves the envelope at once,
// and the closing one also takes the frames before and after and puts them in an edit node. Volume
// and balance run through the same templates, with the frame type choosing the calls and fields.
// Outside the multitrack the node goes to the waveform's own history, otherwise to that of the
// mix. SetTrackVolumes does this for several tracks with a single node. AdjustKeyFrames moves
// nothing: it records envelopes that have already changed, so the backup has to come first.
bool IsMaster(int64_t trackId) {
    return trackId == BV_MASTER_TRACK_ID;
}

// A null clip stands for the master track. The four calls take the same arguments, so callers need
// not branch on the owner or the kind of frame.
template <class Frame>
void DragOwner(CMasterTrack& master, CWaveFormObj* clip, float delta, bool begin, bool end,
               const std::vector<int32_t>& indices) {
    if constexpr (kIsVolume<Frame>) {
        if (clip)
            clip->UpdateKeyFrame(delta, begin, end, indices);
        else
            master.UpdateKeyFrame(delta, begin, end, indices);
    } else {
        if (clip)
            clip->UpdateBalanceFrame(delta, begin, end, indices);
        else
            master.UpdateBalanceFrame(delta, begin, end, indices);
    }
}

/// The wave editor keeps the drag in the waveform's own history.
template <class Frame>
void DragWaveForm(CWaveForm& wave, const KeyFrameDragInfo& drag, const std::vector<int32_t>& indices) {
    Envelope<Frame>& envelope = wave.GetEnvelopes().Of<Frame>();
    const auto drag_ = [&] {
        if constexpr (kIsVolume<Frame>)
            wave.UpdateKeyFrame(drag.fValue, drag.bBegin, drag.bEnd, indices);
        else
            wave.UpdateBalanceFrame(drag.fValue, drag.bBegin, drag.bEnd, indices);
    };
    // Calls before the last add nothing to the history; what they moved is covered by the lists
    // taken at the end.
    if (!drag.bEnd) {
        drag_();
        return;
    }
    WaveEditNode step;
    // Taken before drag_ runs, because that call changes the envelope. If the drag began in an
    // earlier call, the envelope has already moved, so the drag copy is preferred; the present
    // frames would let undo take back only the last stretch. With empty indices, or with begin and
    // end in one call, the present frames are taken.
    auto before = std::make_unique<std::vector<Frame>>(FramesBefore(envelope, !drag.bBegin && !indices.empty()));
    drag_();
    auto after = std::make_unique<std::vector<Frame>>(envelope.Copy());
    if constexpr (kIsVolume<Frame>) {
        // Both sides hold complete lists, so one type serves undo and redo alike.
        step.nRedoType = step.nUndoType = BV_EDIT_WAVE_VOLUME_KEYS_REPLACE;
        step.pVolumeKeys = {std::move(before), std::move(after)};
    } else {
        step.nRedoType = step.nUndoType = BV_EDIT_WAVE_BALANCE_KEYS_REPLACE;
        step.pBalanceKeys = {std::move(before), std::move(after)};
    }
    wave.AddEditNode(std::move(step));
}

// Without multitrack the owner is ignored and the open waveform is dragged. Otherwise the owner
// picks the envelope, and the remix rule decides whether the closing call is recorded.
template <class Frame>
void DragKeyFrames(CBrevasco& kernel, const KeyFrameDragInfo& drag, IWaveFormObj* owner,
                   const std::vector<int32_t>& indices, bool multitrack) {
    if (!multitrack) {
        // With no waveform open nothing happens, and the public callers still return true.
        if (CWaveForm* wave = kernel.m_waves->m_pCurWaveForm.load())
            DragWaveForm<Frame>(*wave, drag, indices);
        return;
    }
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    CWaveFormObj* clip = AsClip(owner);
    // Null only for a clip without waveform; the master track always has an envelope.
    Envelope<Frame>* envelope = clip ? ClipEnvelope<Frame>(clip) : &MasterEnvelope<Frame>(master);
    const RemixRecording rule = RemixRecordingOf(clip);
    // Refuse stops the record, not the drag: the frames still move, but no node is made.
    if (!drag.bEnd || rule == RemixRecording::Refuse || !envelope) {
        DragOwner<Frame>(master, clip, drag.fValue, drag.bBegin, drag.bEnd, indices);
        return;
    }
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>(1);
    KeyFrameUpdateInfo& state = states->front();
    state.pWaveFormObj = clip;
    state.after.nTrackId = 0;
    if (!clip) {
        state.before.nTrackId = BV_MASTER_TRACK_ID;
        state.before.fVolume = state.after.fVolume = 0.0f;
    } else if constexpr (kIsVolume<Frame>) {
        const CWaveTrack* track = kernel.FindTrack(drag.nTrackId);
        state.before.nTrackId = static_cast<int32_t>(drag.nTrackId);
        // Dragging key frames does not touch the track volume, so both sides carry the same one;
        // it is 1.0 when the id finds no track.
        state.before.fVolume = state.after.fVolume = track ? track->GetVolume() : 1.0f;
    } else {
        state.before.nTrackId = static_cast<int32_t>(clip->GetTrackID());
        state.before.fVolume = state.after.fVolume = 0.0f;
    }
    // The copy that the drag counts from holds the frames before it, unless this very call begins the drag.
    SideList<Frame>(state.before) =
        std::make_unique<std::vector<Frame>>(FramesBefore(*envelope, !drag.bBegin && !indices.empty()));
    // The frames before are already in hand and the frames after are copied next; with this call
    // on either side of the two copies, both lists would be equal.
    DragOwner<Frame>(master, clip, drag.fValue, drag.bBegin, drag.bEnd, indices);
    SideList<Frame>(state.after) = std::make_unique<std::vector<Frame>>(envelope->Copy());

    MixEditNode node;
    node.llKey = drag.nTrackId;
    node.pWaveFormObj = clip;
    if constexpr (kIsVolume<Frame>) {
        node.nRedoType = node.nUndoType = BV_EDIT_VOLUME_KEYS_SET;
        // The node takes a raw pointer, so the list is released to it and not freed when this
        // function returns.
        node.pVolumeStates = states.release();
    } else {
        node.nRedoType = node.nUndoType = BV_EDIT_BALANCE_KEYS_SET;
        node.pBalanceStates = states.release();
    }
    kernel.AddMixEditNode(std::move(node));
    // Only a clip can get this rule, since a null clip gives Record, so the dereference holds. It
    // runs after the drag so that the snapshot takes the moved frames.
    if (rule == RemixRecording::RecordAndStore)
        StoreSnapshotCopy<Frame>(*clip);
}

/// One clip's share of a recorded track-volume drag, taken before the step.
KeyFrameUpdateInfo VolumeState(CWaveFormObj* clip, int32_t trackId, float before, float after,
                               const VolumeEnvelope& envelope, bool begin) {
    KeyFrameUpdateInfo state;
    state.pWaveFormObj = clip;
    state.before.nTrackId = trackId;
    state.before.fVolume = before;
    state.after.nTrackId = 0;
    state.after.fVolume = after;
    state.before.pKeyFrames = std::make_unique<VolumeKeyFrames>(FramesBefore(envelope, !begin));
    return state;
}

}  // namespace

// Returns true even for a null drag, so the result does not tell whether anything moved.
bool CBrevasco::SetVolumeKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip,
                                   const std::vector<int32_t>& indices, bool multitrack) {
    if (drag)
        DragKeyFrames<CVolumeKeyFrame>(*this, *drag, clip, indices, multitrack);
    return true;
}

bool CBrevasco::SetBalanceKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip,
                                    const std::vector<int32_t>& indices, bool multitrack) {
    if (drag)
        DragKeyFrames<CBalanceFrame>(*this, *drag, clip, indices, multitrack);
    return true;
}

// Works in passes: check all ids, find out whether the end of the drag may be recorded, move the
// volumes track by track, then add one node for them all. False means that nothing was moved.
bool CBrevasco::SetTrackVolumes(const std::vector<KeyFrameDragInfo*>* drags) {
    if (!drags || drags->empty())
        return false;
    // Every id is known before any volume moves, so that a refused call changes nothing.
    for (const KeyFrameDragInfo* drag : *drags) {
        if (!drag || (!IsMaster(drag->nTrackId) && !FindTrack(drag->nTrackId)))
            return false;
    }
    // The first entry speaks for the whole call, yet the loop below also reads each entry's own
    // bEnd, so the entries of one call have to agree on it.
    const bool ends = drags->front()->bEnd;
    bool recording = true;
    CWaveFormObj* storeAfter = nullptr;
    if (ends) {
        for (const KeyFrameDragInfo* drag : *drags) {
            if (IsMaster(drag->nTrackId))
                continue;
            for (CWaveFormObj* clip : FindTrack(drag->nTrackId)->Clips()) {
                // On each track only the first clip under the remix effect is asked.
                if (clip->GetCurrentDSPID() != DSP_ID_REMIX)
                    continue;
                const RemixRecording rule = RemixRecordingOf(clip);
                // One refusal stops the record for all tracks of the call, as they share a node.
                // The volumes still move.
                if (rule == RemixRecording::Refuse)
                    recording = false;
                else if (rule == RemixRecording::RecordAndStore)
                    storeAfter = clip;
                break;
            }
        }
    }
    recording = recording && ends;
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    CMasterTrack& master = *m_tracks->m_pMasterTrack;

    for (const KeyFrameDragInfo* drag : *drags) {
        const float volume = drag->fValue;
        if (IsMaster(drag->nTrackId)) {
            // Stays at the level before the drag until the drag ends, so the difference is the
            // whole way and not the last step: from 0.5, a call with 0.6 passes 0.1 and the next
            // with 0.8 passes 0.3. An empty master track takes each volume at once, so there it
            // counts from the previous call.
            const float current = master.GetTrackVolume();
            const bool empty = master.GetLength() < 1;
            if (!drag->bEnd || empty || !recording) {
                master.UpdateKeyFrameValue(volume - current, drag->bBegin, drag->bEnd, -1);
                // The volume follows at the end of a drag, so that the next drag counts from it.
                if (empty || drag->bEnd)
                    master.SetTrackVolume(volume);
                continue;
            }
            KeyFrameUpdateInfo state =
                VolumeState(nullptr, BV_MASTER_TRACK_ID, current, volume, master.GetKeyFrames(), drag->bBegin);
            master.UpdateKeyFrameValue(volume - current, drag->bBegin, drag->bEnd, -1);
            state.after.pKeyFrames = std::make_unique<VolumeKeyFrames>(master.GetKeyFrames().Copy());
            states->push_back(std::move(state));
            master.SetTrackVolume(volume);
            continue;
        }
        CWaveTrack* track = FindTrack(drag->nTrackId);
        // Same reckoning as for the master track, but here the volume is set only at the end, with
        // or without clips.
        const float current = track->GetVolume();
        if (!drag->bEnd || !recording) {
            track->UpdateTrackObjKeyFrame(volume - current, drag->bBegin, drag->bEnd);
            if (drag->bEnd)
                track->SetVolume(volume);
            continue;
        }
        const std::vector<CWaveFormObj*> clips = track->Clips();
        // Marks where this track's states begin in the list that all tracks share.
        const size_t first = states->size();
        for (CWaveFormObj* clip : clips) {
            if (const VolumeEnvelope* envelope = ClipEnvelope<CVolumeKeyFrame>(clip))
                states->push_back(
                    VolumeState(clip, static_cast<int32_t>(drag->nTrackId), current, volume, *envelope, drag->bBegin));
        }
        // A track without clips still keeps its volume change, so that undo can take it back.
        if (states->size() == first) {
            KeyFrameUpdateInfo& state = states->emplace_back();
            state.before = {static_cast<int32_t>(drag->nTrackId), current, nullptr, nullptr};
            state.after = {0, volume, nullptr, nullptr};
        }
        track->UpdateTrackObjKeyFrame(volume - current, drag->bBegin, drag->bEnd);
        // Only this track's states get their frames after the move: with two states from earlier
        // tracks, first is 2, and a track of two clips fills 2 and 3. The state without a clip has
        // a null pWaveFormObj, for which ClipEnvelope gives null, so its lists stay null.
        for (size_t i = first; i < states->size(); ++i) {
            KeyFrameUpdateInfo& state = (*states)[i];
            if (const VolumeEnvelope* envelope = ClipEnvelope<CVolumeKeyFrame>(state.pWaveFormObj))
                state.after.pKeyFrames = std::make_unique<VolumeKeyFrames>(envelope->Copy());
        }
        track->SetVolume(volume);
    }

    if (ends) {
        // The list can be empty, for instance when the only entry was a master track of no length.
        if (recording && !states->empty()) {
            MixEditNode node;
            node.nRedoType = node.nUndoType = BV_EDIT_VOLUME_KEYS_SET;
            node.pVolumeStates = states.release();
            AddMixEditNode(std::move(node));
        }
        // Done once all volumes have moved, so that the snapshot holds the final frames. It does
        // not depend on recording: when another track refuses, this clip's envelope has moved all
        // the same.
        if (storeAfter)
            storeAfter->StoreKeyFrame(kSnapshotCopy);
    }
    return true;
}

// A null list fails but an empty one succeeds. Null entries are passed over, whereas
// AdjustKeyFrames refuses them.
bool CBrevasco::BackupKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) {
    if (!tracks)
        return false;
    for (const MasterKeyFrameMode* entry : *tracks) {
        if (entry)
            BVProcessBackupKeyFrames(*entry);
    }
    return true;
}

bool CBrevasco::AdjustKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) {
    if (!tracks || tracks->empty() || !tracks->front())
        return false;
    // The first entry's mode holds for the whole list; the modes of the others are not read.
    const uint32_t kind = tracks->front()->nMode;
    if (kind != KEY_FRAME_MODE_RECORD_VOLUME && kind != KEY_FRAME_MODE_RECORD_BALANCE)
        return false;
    for (const MasterKeyFrameMode* entry : *tracks) {
        if (!entry || (!IsMaster(entry->nTrackId) && !FindTrack(entry->nTrackId)))
            return false;
    }
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    for (const MasterKeyFrameMode* entry : *tracks) {
        // Null tells CollectAdjustStates to take the master track. An unknown id would give null
        // too and pass for the master, which the check above rules out.
        CWaveTrack* track = IsMaster(entry->nTrackId) ? nullptr : FindTrack(entry->nTrackId);
        const auto trackId = static_cast<int32_t>(entry->nTrackId);
        if (kind == KEY_FRAME_MODE_RECORD_VOLUME)
            CollectAdjustStates<CVolumeKeyFrame>(master, track, trackId, *states);
        else
            CollectAdjustStates<CBalanceFrame>(master, track, trackId, *states);
    }
    MixEditNode node;
    if (kind == KEY_FRAME_MODE_RECORD_VOLUME) {
        node.nRedoType = node.nUndoType = BV_EDIT_VOLUME_KEYS_ADJUST;
        node.pVolumeStates = states.release();
    } else {
        node.nRedoType = node.nUndoType = BV_EDIT_BALANCE_KEYS_ADJUST;
        node.pBalanceStates = states.release();
    }
    AddMixEditNode(std::move(node));
    return true;
}

}  // namespace brevasco
