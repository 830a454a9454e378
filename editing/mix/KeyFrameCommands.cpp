// The key-frame commands of the mix: one frame added, removed or changed, a list reset, a change that the host made
// itself, the backup and record of an adjustment, and a track's key-frame mode. The commands neither sort frames
// nor limit values; each recorded change keeps the frames exactly as the list stores them.
#include <brevasco/commands/TrackCommands.h>

#include "core/SampleTime.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/KeyFrameTargets.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

namespace {

bool IsMaster(int64_t trackId) {
    return trackId == BV_MASTER_TRACK_ID;
}

/// The envelope that the record names; null for a clip without waveform.
template <class Frame>
Envelope<Frame>* TargetOf(CBrevasco& kernel, const KeyFrameEditInfo& info, CWaveFormObj*& clip) {
    // A null clip marks the master for the functions below: StoredForm and AddKeyFrame both go by
    // it.
    clip = nullptr;
    if (IsMaster(info.nTrackID))
        return &MasterEnvelope<Frame>(*kernel.m_tracks->m_pMasterTrack);
    clip = AsClip(info.pWaveFormObj);
    return ClipEnvelope<Frame>(clip);
}

/// The record's frame as the list would store it: the master keeps no positions, a clip derives them from the time.
template <class Frame>
Frame StoredForm(const KeyFrameEditInfo& info, CWaveFormObj* clip) {
    Frame frame{info.cnsKeyTime, 0, {}};
    ValueOf(frame) = info.fValue;
    // Dereferences the waveform, so call this only after TargetOf has given an envelope, which it
    // does not for a clip without one. For the master the position stays 0.
    if (clip)
        frame.sampleKeyTime = TimeToSample(info.cnsKeyTime, clip->GetWaveForm()->GetSampleRate());
    return frame;
}

/// Applies the remix rule to a change that is about to be recorded; false when the clip may not record it.
template <class Frame>
bool MayRecord(CWaveFormObj* clip) {
    // Callers ask this once the list has changed, so a snapshot stored here is taken after the
    // change. A refusal keeps the change and merely leaves out the step: the callers still return
    // true.
    switch (RemixRecordingOf(clip)) {
        case RemixRecording::Refuse:
            return false;
        case RemixRecording::RecordAndStore:
            // The clip must not be null here: RecordAndStore may come only for a clip, not for the
            // master.
            StoreSnapshotCopy<Frame>(*clip);
            return true;
        case RemixRecording::Record:
            return true;
    }
    return true;
}

// Fills what all frame records share; the caller adds the frames or lists. For the master the clip
// is null and the track id alone names the target.
MixEditNode FrameRecord(uint32_t redo, uint32_t undo, CWaveFormObj* clip, const KeyFrameEditInfo& info) {
    MixEditNode node;
    node.nRedoType = redo;
    node.nUndoType = undo;
    node.pWaveFormObj = clip;
    node.llKey = info.nTrackID;
    node.nKeyIndex = info.nIndex;
    return node;
}

// The insertion goes through the owner's own methods, chosen by clip or master and by frame type,
// rather than through the envelope as in DeleteKeyFrame and ModifyKeyFrame. The envelope then
// serves to read back what was stored.
template <class Frame>
bool AddKeyFrame(CBrevasco& kernel, const KeyFrameEditInfo& info) {
    using Types = KeyFrameEditTypes<Frame>;
    CWaveFormObj* clip = nullptr;
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, info, clip);
    // An index beyond the end is allowed here, unlike in the other frame commands, because the
    // frame is then appended.
    if (!envelope || info.nIndex < 0)
        return false;
    Frame frame = StoredForm<Frame>(info, clip);
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    bool inserted = false;
    if (!clip) {
        // The constexpr test keeps the call for the other frame type from being instantiated,
        // since each insert method takes one type.
        if constexpr (kIsVolume<Frame>)
            inserted = master.InsertKeyFrame(info.nIndex, frame);
        else
            inserted = master.InsertBalanceFrame(info.nIndex, frame);
    } else if constexpr (kIsVolume<Frame>) {
        inserted = clip->InsertObjKeyFrame(info.nIndex, frame, false);
    } else {
        inserted = clip->InsertObjBalanceFrame(info.nIndex, frame);
    }
    if (!inserted)
        return false;
    // The frame is in the list already, so the command has succeeded even when the host wants no
    // record or the remix rule forbids one.
    if (!info.bAddEditNode || !MayRecord<Frame>(clip))
        return true;
    // The frame follows the one at the index, or ends a list that is not that long.
    const int32_t at = std::min(info.nIndex + 1, envelope->Count() - 1);
    MixEditNode node = FrameRecord(Types::kAdd, Types::kDelete, clip, info);
    // Read back from the list instead of from info. With three frames and index 0, the list now
    // has four and at is min(1, 3) = 1; index 9 gives min(10, 3) = 3, the last.
    node.KeyAfter = ToRecordFrame(envelope->Frames()[static_cast<size_t>(at)]);
    kernel.AddMixEditNode(std::move(node));
    return true;
}

template <class Frame>
bool DeleteKeyFrame(CBrevasco& kernel, const KeyFrameEditInfo& info) {
    using Types = KeyFrameEditTypes<Frame>;
    CWaveFormObj* clip = nullptr;
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, info, clip);
    if (!envelope || !envelope->HasIndex(info.nIndex))
        return false;
    const std::optional<Frame> removed = envelope->Remove(info.nIndex);
    if (!removed)
        return false;
    if (!info.bAddEditNode || !MayRecord<Frame>(clip))
        return true;
    MixEditNode node = FrameRecord(Types::kDelete, Types::kAdd, clip, info);
    // The same field as in AddKeyFrame, so that one layout serves adding and deleting in either
    // direction.
    node.KeyAfter = ToRecordFrame(*removed);
    kernel.AddMixEditNode(std::move(node));
    return true;
}

template <class Frame>
bool ModifyKeyFrame(CBrevasco& kernel, const KeyFrameEditInfo& info) {
    using Types = KeyFrameEditTypes<Frame>;
    CWaveFormObj* clip = nullptr;
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, info, clip);
    if (!envelope || !envelope->HasIndex(info.nIndex))
        return false;
    // Gives back the replaced frame for KeyBefore; the new one is read from the list, so both are
    // recorded in stored form.
    const std::optional<Frame> old = envelope->Replace(info.nIndex, StoredForm<Frame>(info, clip));
    if (!old)
        return false;
    if (!info.bAddEditNode)
        return true;
    MixEditNode node = FrameRecord(Types::kModify, Types::kModify, clip, info);
    node.KeyAfter = ToRecordFrame(envelope->Frames()[static_cast<size_t>(info.nIndex)]);
    node.KeyBefore = ToRecordFrame(*old);
    kernel.AddMixEditNode(std::move(node));
    // The change is recorded in every work mode; the rule only decides whether the snapshot copy follows.
    if (RemixRecordingOf(clip) == RemixRecording::RecordAndStore)
        StoreSnapshotCopy<Frame>(*clip);
    return true;
}

template <class Frame>
bool KeyFrameChanged(CBrevasco& kernel, const KeyFrameEditInfo& info) {
    using Types = KeyFrameEditTypes<Frame>;
    // Nothing to change and nothing to record: the host has already changed the frame, so even a
    // bad index counts as success.
    if (!info.bAddEditNode)
        return true;
    CWaveFormObj* clip = nullptr;
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, info, clip);
    if (!envelope || !envelope->HasIndex(info.nIndex))
        return false;
    const Frame now = envelope->Frames()[static_cast<size_t>(info.nIndex)];
    if (!MayRecord<Frame>(clip))
        return true;
    MixEditNode node = FrameRecord(Types::kModify, Types::kModify, clip, info);
    node.KeyAfter = ToRecordFrame(now);
    // The reverse of ModifyKeyFrame: info carries the frame's former time and value here, while
    // the list already holds the new ones.
    node.KeyBefore = ToRecordFrame(StoredForm<Frame>(info, clip));
    kernel.AddMixEditNode(std::move(node));
    return true;
}

// Gives a reference to the node's pointer itself, so that the caller can assign it; the frame type
// picks the volume or the balance pair.
template <class Frame>
std::vector<Frame>*& ReplaceList(MixEditNode& node, bool after) {
    if constexpr (kIsVolume<Frame>)
        return after ? node.pVolumeKeysAfter : node.pVolumeKeysBefore;
    else
        return after ? node.pBalanceKeysAfter : node.pBalanceKeysBefore;
}

/// Leaves the first and the last frame, both neutral. An empty list has neither, so it is refused unchanged.
template <class Frame>
bool ResetKeyFrames(CBrevasco& kernel, const KeyFrameEditInfo& info) {
    using Types = KeyFrameEditTypes<Frame>;
    CWaveFormObj* clip = nullptr;
    Envelope<Frame>* envelope = TargetOf<Frame>(kernel, info, clip);
    if (!envelope || envelope->Count() == 0)
        return false;
    // Copied before the edit, which drops the inner frames for good.
    auto before = std::make_unique<std::vector<Frame>>(envelope->Copy());
    // Times stay, values become 1.0: frames of 0.5, 0.8 and 1.3 end up as two of 1.0 at the first
    // and the last time.
    envelope->Edit([](std::vector<Frame>& frames) {
        Frame first = frames.front();
        Frame last = frames.back();
        ValueOf(first) = 1.0f;
        ValueOf(last) = 1.0f;
        frames = {first, last};
    });
    if (!info.bAddEditNode || !MayRecord<Frame>(clip))
        return true;
    MixEditNode node = FrameRecord(Types::kReplace, Types::kReplace, clip, info);
    ReplaceList<Frame>(node, false) = before.release();
    ReplaceList<Frame>(node, true) = new std::vector<Frame>(envelope->Copy());
    kernel.AddMixEditNode(std::move(node));
    return true;
}

constexpr uint32_t kVolumeList = KEY_FRAME_MODE_RECORD_VOLUME;
constexpr uint32_t kBalanceList = KEY_FRAME_MODE_RECORD_BALANCE;

}  // namespace

// The commands from here to the mode command only choose the frame type; the templates above do
// the work, the same for volume and balance.
bool CBrevasco::BVProcessAddVolumeKeyFrame(const KeyFrameEditInfo& info) {
    return AddKeyFrame<CVolumeKeyFrame>(*this, info);
}

bool CBrevasco::BVProcessModifyVolumeKeyFrame(const KeyFrameEditInfo& info) {
    return ModifyKeyFrame<CVolumeKeyFrame>(*this, info);
}

bool CBrevasco::BVProcessDeleteVolumeKeyFrame(const KeyFrameEditInfo& info) {
    return DeleteKeyFrame<CVolumeKeyFrame>(*this, info);
}

bool CBrevasco::BVProcessReplaceVolumeKeyFrames(const KeyFrameEditInfo& info) {
    return ResetKeyFrames<CVolumeKeyFrame>(*this, info);
}

bool CBrevasco::BVProcessVolumeKeyFramesChanged(const KeyFrameEditInfo& info) {
    return KeyFrameChanged<CVolumeKeyFrame>(*this, info);
}

bool CBrevasco::BVProcessAddBalanceKeyFrame(const KeyFrameEditInfo& info) {
    return AddKeyFrame<CBalanceFrame>(*this, info);
}

bool CBrevasco::BVProcessModifyBalanceKeyFrame(const KeyFrameEditInfo& info) {
    return ModifyKeyFrame<CBalanceFrame>(*this, info);
}

bool CBrevasco::BVProcessDeleteBalanceKeyFrame(const KeyFrameEditInfo& info) {
    return DeleteKeyFrame<CBalanceFrame>(*this, info);
}

bool CBrevasco::BVProcessReplaceBalanceKeyFrames(const KeyFrameEditInfo& info) {
    return ResetKeyFrames<CBalanceFrame>(*this, info);
}

bool CBrevasco::BVProcessBalanceKeyFramesChanged(const KeyFrameEditInfo& info) {
    return KeyFrameChanged<CBalanceFrame>(*this, info);
}

bool CBrevasco::BVProcessSetTrackKeyFrameMode(const MasterKeyFrameMode& mode) {
    if (IsMaster(mode.nTrackId))
        return m_tracks->m_pMasterTrack->SetKeyFrameMode(&mode);
    CWaveTrack* track = FindTrack(mode.nTrackId);
    return track && track->SetKeyFrameMode(&mode);
}

bool CBrevasco::BVProcessBackupKeyFrames(const MasterKeyFrameMode& mode) {
    // An unknown mode fails here, while BVProcessCommitKeyFrames accepts it and records nothing.
    if (mode.nMode != kVolumeList && mode.nMode != kBalanceList)
        return false;
    const bool volume = mode.nMode == kVolumeList;
    if (IsMaster(mode.nTrackId)) {
        CMasterTrack& master = *m_tracks->m_pMasterTrack;
        // The copy has to be taken before the adjustment, since it is to hold the frames from
        // before it. BVProcessCommitKeyFrames comes afterwards and makes the step.
        return volume ? master.StoreKeyFrame(kDragCopy) : master.StoreBalanceFrame(kDragCopy);
    }
    CWaveTrack* track = FindTrack(mode.nTrackId);
    if (!track)
        return false;
    return volume ? track->StoreKeyFrame(kDragCopy) : track->StoreBalanceFrame(kDragCopy);
}

bool CBrevasco::BVProcessCommitKeyFrames(const MasterKeyFrameMode& mode) {
    // Stays null for the master, and CollectAdjustStates gets it that way together with the master
    // track.
    CWaveTrack* track = nullptr;
    if (!IsMaster(mode.nTrackId)) {
        track = FindTrack(mode.nTrackId);
        if (!track)
            return false;
    }
    if (mode.nMode != kVolumeList && mode.nMode != kBalanceList)
        return true;
    const int32_t trackId = static_cast<int32_t>(mode.nTrackId);
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    MixEditNode node;
    if (mode.nMode == kVolumeList) {
        // The volume and the balance branch differ in frame type, edit type and the member that
        // receives the states; each record fills one of the two.
        CollectAdjustStates<CVolumeKeyFrame>(master, track, trackId, *states);
        node.nRedoType = node.nUndoType = BV_EDIT_VOLUME_KEYS_ADJUST;
        node.pVolumeStates = states.release();
    } else {
        CollectAdjustStates<CBalanceFrame>(master, track, trackId, *states);
        node.nRedoType = node.nUndoType = BV_EDIT_BALANCE_KEYS_ADJUST;
        node.pBalanceStates = states.release();
    }
    node.llKey = trackId;
    AddMixEditNode(std::move(node));
    return true;
}

}  // namespace brevasco
