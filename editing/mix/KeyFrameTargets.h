// The envelopes that the key-frame commands, the drags and their replay work on, and the rule that decides whether a
// clip under the remix effect may record a change of them.
#pragma once

#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/KeyFrame.h>

#include <memory>
#include <vector>

#include "editing/history/OperationHelper.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/Envelope.h"
#include "model/master/MasterTrack.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

template <class Frame>
Envelope<Frame>& MasterEnvelope(CMasterTrack& master) {
    if constexpr (kIsVolume<Frame>)
        return master.GetKeyFrames();
    else
        return master.GetBalanceFrames();
}

/// Null for a clip without waveform.
template <class Frame>
Envelope<Frame>* ClipEnvelope(CWaveFormObj* clip) {
    CWaveForm* wave = clip ? clip->GetWaveForm() : nullptr;
    return wave ? &wave->GetEnvelopes().Of<Frame>() : nullptr;
}

/// The list that one side of a KeyFrameUpdateInfo keeps for this kind of frame.
template <class Frame>
std::unique_ptr<std::vector<Frame>>& SideList(KeyFrameSide& side) {
    if constexpr (kIsVolume<Frame>)
        return side.pKeyFrames;
    else
        return side.pBalanceFrames;
}

template <class Frame>
const std::unique_ptr<std::vector<Frame>>& SideList(const KeyFrameSide& side) {
    if constexpr (kIsVolume<Frame>)
        return side.pKeyFrames;
    else
        return side.pBalanceFrames;
}

/// What the envelope held before the change that is being recorded: its drag or backup copy when one was taken for
/// this change, otherwise the frames as they stand (an undo must never empty an envelope that nobody backed up).
template <class Frame>
std::vector<Frame> FramesBefore(const Envelope<Frame>& envelope, bool copyTaken) {
    return copyTaken && envelope.IsStored(kDragCopy) ? envelope.Stored(kDragCopy) : envelope.Copy();
}

/// A clip under the remix effect records envelope changes only in work mode 1, or in work mode 2 once the remix is
/// applied; in that case its snapshot copy must follow the change.
enum class RemixRecording { Record, RecordAndStore, Refuse };

inline RemixRecording RemixRecordingOf(const CWaveFormObj* clip) {
    if (!clip || clip->GetCurrentDSPID() != DSP_ID_REMIX || clip->GetWorkMode() == 1)
        return RemixRecording::Record;
    if (clip->GetApplyDSP() && clip->GetWorkMode() == 2)
        return RemixRecording::RecordAndStore;
    return RemixRecording::Refuse;
}

/// Makes the clip's snapshot copy of this envelope follow its present frames.
template <class Frame>
void StoreSnapshotCopy(CWaveFormObj& clip) {
    if constexpr (kIsVolume<Frame>)
        clip.StoreKeyFrame(kSnapshotCopy);
    else
        clip.StoreBalanceFrame(kSnapshotCopy);
}

/// A record keeps a balance frame in the fields of a volume frame.
template <class Frame>
CVolumeKeyFrame ToRecordFrame(const Frame& frame) {
    return {frame.cnsKeyTime, frame.sampleKeyTime, ValueOf(frame)};
}

template <class Frame>
Frame FromRecordFrame(const CVolumeKeyFrame& frame) {
    Frame out{frame.cnsKeyTime, frame.sampleKeyTime, {}};
    ValueOf(out) = frame.volume;
    return out;
}

/// The edit types of one kind of envelope.
template <class Frame>
struct KeyFrameEditTypes;

template <>
struct KeyFrameEditTypes<CVolumeKeyFrame> {
    static constexpr uint32_t kAdd = BV_EDIT_ADD_VOLUME_KEY;
    static constexpr uint32_t kDelete = BV_EDIT_DELETE_VOLUME_KEY;
    static constexpr uint32_t kModify = BV_EDIT_MODIFY_VOLUME_KEY;
    static constexpr uint32_t kReplace = BV_EDIT_REPLACE_VOLUME_KEYS;
    static constexpr uint32_t kSet = BV_EDIT_VOLUME_KEYS_SET;
    static constexpr uint32_t kAdjust = BV_EDIT_VOLUME_KEYS_ADJUST;
};

template <>
struct KeyFrameEditTypes<CBalanceFrame> {
    static constexpr uint32_t kAdd = BV_EDIT_ADD_BALANCE_KEY;
    static constexpr uint32_t kDelete = BV_EDIT_DELETE_BALANCE_KEY;
    static constexpr uint32_t kModify = BV_EDIT_MODIFY_BALANCE_KEY;
    static constexpr uint32_t kReplace = BV_EDIT_REPLACE_BALANCE_KEYS;
    static constexpr uint32_t kSet = BV_EDIT_BALANCE_KEYS_SET;
    static constexpr uint32_t kAdjust = BV_EDIT_BALANCE_KEYS_ADJUST;
};

/// The states of an adjustment of one envelope, recorded against the backup that the owners took: one for the master
/// track (null track), or one per clip of the track, in clip order.
template <class Frame>
void CollectAdjustStates(CMasterTrack& master, CWaveTrack* track, int32_t trackId,
                         std::vector<KeyFrameUpdateInfo>& states) {
    const auto add = [&](CWaveFormObj* clip, const Envelope<Frame>& envelope) {
        KeyFrameUpdateInfo& state = states.emplace_back();
        state.pWaveFormObj = clip;
        state.before.nTrackId = trackId;
        state.before.fVolume = 0.0f;
        state.after.nTrackId = 0;
        state.after.fVolume = 0.0f;
        SideList<Frame>(state.before) = std::make_unique<std::vector<Frame>>(FramesBefore(envelope, true));
        SideList<Frame>(state.after) = std::make_unique<std::vector<Frame>>(envelope.Copy());
    };
    if (!track) {
        add(nullptr, MasterEnvelope<Frame>(master));
        return;
    }
    for (CWaveFormObj* clip : track->Clips()) {
        if (const Envelope<Frame>* envelope = ClipEnvelope<Frame>(clip))
            add(clip, *envelope);
    }
}

}  // namespace brevasco
