/*
 * Changes the volume and balance envelopes of a waveform and turns edits into steps for the undo
 * history. The methods that can record go through the KeyFrameOps templates, which place a frame
 * on a sample, change the envelope of that frame type and hand a step to AddEditNode. Dragging,
 * storing, assigning and following go straight to the envelope and record nothing here. The
 * envelope change comes before the step, so a refused change leaves the history as it was.
 */
#include <brevasco/EditTypes.h>

#include <algorithm>

#include "core/SampleTime.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The edit types of one kind of envelope.
struct KeyStepTypes {
    // The types pair up as redo and undo: add with remove, ends with rebuild, and modify with
    // itself.
    uint32_t add, remove, modify, ends, rebuild;
};

// The frame type picks the set at compile time, so a balance edit cannot be recorded with a volume
// type.
template <class Frame>
constexpr KeyStepTypes kStepTypes =
    kIsVolume<Frame>
        ? KeyStepTypes{BV_EDIT_WAVE_VOLUME_KEY_ADD, BV_EDIT_WAVE_VOLUME_KEY_DELETE, BV_EDIT_WAVE_VOLUME_KEY_MODIFY,
                       BV_EDIT_WAVE_VOLUME_KEYS_ENDS, BV_EDIT_WAVE_VOLUME_KEYS_REBUILD}
        : KeyStepTypes{BV_EDIT_WAVE_BALANCE_KEY_ADD, BV_EDIT_WAVE_BALANCE_KEY_DELETE, BV_EDIT_WAVE_BALANCE_KEY_MODIFY,
                       BV_EDIT_WAVE_BALANCE_KEYS_ENDS, BV_EDIT_WAVE_BALANCE_KEYS_REBUILD};

// The steps of single frames, recorded and read through these alone.
template <class Frame>
WaveEditNode FrameStep(uint32_t redo, uint32_t undo, int32_t index, const Frame& frame, const Frame& previous) {
    // Frames of both kinds are stored as CVolumeKeyFrame, so one pair of fields serves both
    // envelopes. Only the edit type tells which envelope the step belongs to, and whoever replays
    // it must convert back accordingly.
    WaveEditNode step;
    step.nRedoType = redo;
    step.nUndoType = undo;
    step.nKeyIndex = index;
    step.keyFrame = ConvertKeyFrame<CVolumeKeyFrame>(frame);
    step.keyFramePrev = ConvertKeyFrame<CVolumeKeyFrame>(previous);
    return step;
}

template <class Frame>
WaveEditNode ClearStep(std::vector<Frame> frames) {
    // Flattening loses the inner frames, so the step carries the whole former list for the
    // rebuild. It goes into the field of its own kind, and the other field stays as the node was
    // constructed.
    WaveEditNode step;
    step.nRedoType = kStepTypes<Frame>.ends;
    step.nUndoType = kStepTypes<Frame>.rebuild;
    if constexpr (kIsVolume<Frame>)
        step.pSavedVolumeKeys = std::move(frames);
    else
        step.pSavedBalanceKeys = std::move(frames);
    return step;
}

}  // namespace

/// The operations that the volume and the balance envelope share, written once.
struct CWaveForm::KeyFrameOps {
    // Derives the sample position from the key time and keeps it within the audio; the key time
    // itself is not changed.
    template <class Frame>
    static void Place(const CWaveForm& waveform, Frame& frame) {
        const int64_t last = waveform.m_total - 1;
        int64_t position = TimeToSample(frame.cnsKeyTime, static_cast<int32_t>(waveform.m_format.sampleRate));
        if (position >= last)
            position = last;
        // The lower limit comes last because an empty waveform has a last sample of -1. With 48000
        // samples, a position of 48000 becomes 47999; with none, it becomes -1 and then 0.
        frame.sampleKeyTime = std::max<int64_t>(position, 0);
    }

    // Fills a list that the waveform owns and returns its address, so the next request for the
    // same envelope overwrites what the caller is looking at. -1 asks for the whole envelope;
    // another index that does not exist gives an empty list, not null.
    template <class Frame>
    static const std::vector<Frame>* List(CWaveForm& waveform, std::vector<Frame>& result, int32_t which) {
        const Envelope<Frame>& envelope = waveform.m_envelopes.Of<Frame>();
        std::lock_guard guard(waveform.m_envelopes.lock);
        result.clear();
        if (which == -1)
            envelope.AppendTo(result);
        else if (envelope.HasIndex(which))
            result.push_back(envelope.Frames()[which]);
        return &result;
    }

    // The caller's frame is updated too, since Place writes its sample position through the
    // reference. The flag is the reverse of the one in Set: true here means that no step is
    // recorded.
    template <class Frame>
    static bool Insert(CWaveForm& waveform, int32_t index, Frame& frame, bool noRecord) {
        if (index < 0)
            return false;
        Place(waveform, frame);
        // The step needs the index that the envelope reports for the new frame, not the index it
        // was asked to follow.
        const int32_t follows = waveform.m_envelopes.Of<Frame>().InsertAfter(index, frame);
        if (!noRecord)
            waveform.AddEditNode(FrameStep(kStepTypes<Frame>.add, kStepTypes<Frame>.remove, follows, frame, Frame{}));
        return true;
    }

    template <class Frame>
    static bool Set(CWaveForm& waveform, int32_t index, Frame& frame, bool record) {
        Envelope<Frame>& envelope = waveform.m_envelopes.Of<Frame>();
        // Checked before Place, so that a wrong index leaves the caller's frame untouched.
        if (!envelope.HasIndex(index))
            return false;
        Place(waveform, frame);
        // Replace hands back the old frame, which is what undo needs; without one, nothing is
        // recorded.
        const std::optional<Frame> previous = envelope.Replace(index, frame);
        if (!previous)
            return false;
        if (record)
            waveform.AddEditNode(
                FrameStep(kStepTypes<Frame>.modify, kStepTypes<Frame>.modify, index, frame, *previous));
        return true;
    }

    template <class Frame>
    static bool Delete(CWaveForm& waveform, int32_t index) {
        // The recorded frame is the one taken out of the envelope, so undo restores what was
        // really there. This edit has no flag to suppress its step.
        const std::optional<Frame> removed = waveform.m_envelopes.Of<Frame>().Remove(index);
        if (!removed)
            return false;
        waveform.AddEditNode(FrameStep(kStepTypes<Frame>.remove, kStepTypes<Frame>.add, index, *removed, Frame{}));
        return true;
    }

    // Changes no frame: it records a change that the envelope already holds, with the caller
    // supplying the frame as it was before.
    template <class Frame>
    static bool Modify(CWaveForm& waveform, int32_t index, const Frame& previous) {
        const Envelope<Frame>& envelope = waveform.m_envelopes.Of<Frame>();
        std::optional<Frame> current;
        {
            // The lock covers only the copy. AddEditNode calls the notification callback, which
            // therefore does not run under this lock.
            std::lock_guard guard(waveform.m_envelopes.lock);
            if (envelope.HasIndex(index))
                current = envelope.Frames()[index];
        }
        if (!current)
            return false;
        waveform.AddEditNode(FrameStep(kStepTypes<Frame>.modify, kStepTypes<Frame>.modify, index, *current, previous));
        return true;
    }

    template <class Frame>
    static bool Clear(CWaveForm& waveform, bool record) {
        Envelope<Frame>& envelope = waveform.m_envelopes.Of<Frame>();
        // Copied before Flatten, which would otherwise leave nothing for undo to rebuild. Fewer
        // than two frames are refused, as there is nothing to clear between the ends.
        std::vector<Frame> before = envelope.Copy();
        if (before.size() < 2 || !envelope.Flatten())
            return false;
        if (record)
            waveform.AddEditNode(ClearStep(std::move(before)));
        return true;
    }
};

void CWaveForm::MoveLastKeyFramesToEnd() {
    // An empty waveform gives 0 instead of -1. Both envelopes get the same end, and no step is
    // recorded.
    const int64_t position = std::max<int64_t>(m_total - 1, 0);
    m_envelopes.volume.MoveLastFrame(m_duration, position);
    m_envelopes.balance.MoveLastFrame(m_duration, position);
}

const VolumeKeyFrames* CWaveForm::GetKeyFrameList(int32_t which) {
    return KeyFrameOps::List(*this, m_volumeResult, which);
}

bool CWaveForm::InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool noRecord) {
    return KeyFrameOps::Insert(*this, index, frame, noRecord);
}

bool CWaveForm::SetKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool record) {
    return KeyFrameOps::Set(*this, index, frame, record);
}

// The frame argument is ignored; the index alone decides what goes.
bool CWaveForm::DeleteKeyFrame(int32_t index, const CVolumeKeyFrame&) {
    return KeyFrameOps::Delete<CVolumeKeyFrame>(*this, index);
}

bool CWaveForm::ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& previous) {
    return KeyFrameOps::Modify(*this, index, previous);
}

bool CWaveForm::ClearKeyFrame(bool record) {
    return KeyFrameOps::Clear<CVolumeKeyFrame>(*this, record);
}

bool CWaveForm::GetVolumeRanges(std::vector<SampleRange>& ranges) const {
    m_envelopes.volume.AppendRanges(ranges);
    return true;
}

// Records no step. ModifyKeyFrame can record the outcome afterwards, given the frame from before
// the drag.
bool CWaveForm::UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    m_envelopes.volume.DragFrames(delta, begin, end, indices);
    return true;
}

bool CWaveForm::UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) {
    return m_envelopes.volume.DragValue(delta, begin, end, index);
}

// Storing, restoring and clearing the stored frames use the same flag to select the store, and
// none of them touches the history.
bool CWaveForm::StoreKeyFrame(bool which) {
    m_envelopes.volume.Store(which);
    return true;
}

bool CWaveForm::RestoreKeyFrame(bool which) {
    m_envelopes.volume.Restore(which);
    return true;
}

bool CWaveForm::ClearStoredKeyFrame(bool which) {
    m_envelopes.volume.ClearStored(which);
    return true;
}

void CWaveForm::CopyKeyFrame(VolumeKeyFrames* list) const {
    if (list != nullptr)
        m_envelopes.volume.AppendTo(*list);
}

// The frames are taken with the sample positions they carry, since Place is not run on them.
bool CWaveForm::UpdateKeyFrameList(const VolumeKeyFrames* list) {
    if (list == nullptr)
        return false;
    m_envelopes.volume.Assign(*list);
    return true;
}

// The current sample rate goes along with the arguments, and the result is whatever the envelope
// answers.
bool CWaveForm::OffsetKeyFrame(int32_t mode, int64_t a, int64_t b, VolumeKeyFrames* saved, int64_t c) {
    return m_envelopes.volume.Follow(mode, a, b, saved, c, m_format.sampleRate);
}

// The balance methods use the same templates on the other envelope. Their result list is separate,
// so asking for balance frames leaves a volume list that was handed out earlier intact.
const BalanceFrames* CWaveForm::GetBalanceFrameList(int32_t which) {
    return KeyFrameOps::List(*this, m_balanceResult, which);
}

bool CWaveForm::InsertBalanceFrame(int32_t index, CBalanceFrame& frame, bool noRecord) {
    return KeyFrameOps::Insert(*this, index, frame, noRecord);
}

bool CWaveForm::SetBalanceFrame(int32_t index, CBalanceFrame& frame, bool record) {
    return KeyFrameOps::Set(*this, index, frame, record);
}

bool CWaveForm::DeleteBalanceFrame(int32_t index, const CBalanceFrame&) {
    return KeyFrameOps::Delete<CBalanceFrame>(*this, index);
}

bool CWaveForm::ModifyBalanceFrame(int32_t index, const CBalanceFrame& previous) {
    return KeyFrameOps::Modify(*this, index, previous);
}

bool CWaveForm::ClearBalanceFrame(bool record) {
    return KeyFrameOps::Clear<CBalanceFrame>(*this, record);
}

bool CWaveForm::GetBalanceRanges(std::vector<SampleRange>& ranges) const {
    m_envelopes.balance.AppendRanges(ranges);
    return true;
}

bool CWaveForm::UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    m_envelopes.balance.DragFrames(delta, begin, end, indices);
    return true;
}

bool CWaveForm::StoreBalanceFrame(bool which) {
    m_envelopes.balance.Store(which);
    return true;
}

bool CWaveForm::RestoreBalanceFrame(bool which) {
    m_envelopes.balance.Restore(which);
    return true;
}

bool CWaveForm::ClearStoredBalanceFrame(bool which) {
    m_envelopes.balance.ClearStored(which);
    return true;
}

void CWaveForm::CopyBalanceFrame(BalanceFrames* list) const {
    if (list != nullptr)
        m_envelopes.balance.AppendTo(*list);
}

bool CWaveForm::UpdateBalanceFrameList(const BalanceFrames* list) {
    if (list == nullptr)
        return false;
    m_envelopes.balance.Assign(*list);
    return true;
}

bool CWaveForm::OffsetBalanceFrame(int32_t mode, int64_t a, int64_t b, BalanceFrames* saved, int64_t c) {
    return m_envelopes.balance.Follow(mode, a, b, saved, c, m_format.sampleRate);
}

}  // namespace brevasco
