/*
 * Gives a clip access to its volume and balance envelopes, which are stored in the clip's waveform
 * and not in the clip. One group of methods forwards to the waveform's own methods, while the Obj
 * group works on the waveform's envelopes directly. Each frame carries a time and a sample
 * position, and edits made here derive one from the other at the waveform's sample rate. The fill
 * methods apply the envelopes to audio buffers, and the snapshot methods copy the waveform's state
 * into the clip. Without a waveform, methods report failure, null or a value of 1.0.
 */
#include <algorithm>

#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "core/storage/VirtualWavList.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/EnvelopeBlock.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// The time leads and the sample position follows from it, so a sample position set by the caller
// is overwritten.
template <class Frame>
void PlaceFrame(Frame& frame, uint32_t rate) {
    frame.sampleKeyTime = TimeToSample(frame.cnsKeyTime, rate);
}

// Inserts after the given index, once it is in range. With three frames, index 3 is accepted
// either way; index 7 is refused unless mayAppend is set, in which case it is lowered to 3. A
// negative index is refused. The caller's frame gets its new sample position only when the index
// is accepted.
template <class Frame>
bool InsertInto(Envelope<Frame>& envelope, int32_t index, Frame& frame, bool mayAppend, uint32_t rate) {
    if (index < 0 || (!mayAppend && index > envelope.Count()))
        return false;
    PlaceFrame(frame, rate);
    envelope.InsertAfter(index < envelope.Count() ? index : envelope.Count(), frame);
    return true;
}

template <class Frame>
bool ReplaceIn(Envelope<Frame>& envelope, int32_t index, Frame& frame, uint32_t rate) {
    // Checked before the frame is placed, so that a refused call leaves the caller's frame as it
    // was.
    if (!envelope.HasIndex(index))
        return false;
    PlaceFrame(frame, rate);
    return envelope.Replace(index, frame).has_value();
}

// Stretches the range of b samples from a to c samples and shifts the frames behind it. With a =
// 1000, b = 500 and c = 1000, a frame at 1200 goes to 1000 + 201 * 2 = 1402, and one at 2000 goes
// to 2000 + 1000 - 500 + 2 = 2502. The caller must rule out b = 0, which is the divisor.
template <class Frame>
void TimeScale(Envelope<Frame>& envelope, int64_t a, int64_t b, int64_t c, uint32_t rate) {
    const double r = static_cast<double>(c) / static_cast<double>(b);
    envelope.Edit([&](std::vector<Frame>& frames) {
        // The first and last frames keep their places, so a list of fewer than three frames is
        // unchanged. Adding to i instead of subtracting from the size keeps the unsigned
        // comparison right for an empty list.
        for (size_t i = 1; i + 1 < frames.size(); ++i) {
            const int64_t p = frames[i].sampleKeyTime;
            if (p < a)
                continue;
            const int64_t moved =
                p < a + b - 1 ? a + SaturatingCast<int64_t>(static_cast<double>(p - a + 1) * r) : p + c - b + 2;
            frames[i].sampleKeyTime = moved;
            // Here the sample position leads and the time is derived from it, the reverse of
            // PlaceFrame.
            frames[i].cnsKeyTime = SampleToTime(moved, rate);
        }
    });
}

}  // namespace

// ---- The waveform's key-frame methods, on the clip's waveform ----

const VolumeKeyFrames* CWaveFormObj::GetKeyFrameList(int32_t which) {
    return m_pWaveForm ? m_pWaveForm->GetKeyFrameList(which) : nullptr;
}
// Hands the waveform a copy, so the caller's frame stays as passed. InsertObjKeyFrame differs: it
// writes the sample position back into the caller's frame.
bool CWaveFormObj::InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool noRecord) {
    CVolumeKeyFrame copy = frame;
    return m_pWaveForm && m_pWaveForm->InsertKeyFrame(index, copy, noRecord);
}
bool CWaveFormObj::SetKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool record) {
    CVolumeKeyFrame copy = frame;
    return m_pWaveForm && m_pWaveForm->SetKeyFrame(index, copy, record);
}
bool CWaveFormObj::DeleteKeyFrame(int32_t index, const CVolumeKeyFrame& frame) {
    return m_pWaveForm && m_pWaveForm->DeleteKeyFrame(index, frame);
}
bool CWaveFormObj::ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& previous) {
    return m_pWaveForm && m_pWaveForm->ModifyKeyFrame(index, previous);
}
bool CWaveFormObj::ClearKeyFrame(bool record) {
    return m_pWaveForm && m_pWaveForm->ClearKeyFrame(record);
}
const VolumeKeyFrames* CWaveFormObj::GetStoredKeyFrame(bool which) const {
    return m_pWaveForm ? m_pWaveForm->GetStoredKeyFrame(which) : nullptr;
}
bool CWaveFormObj::IsKeyFrameChanged() const {
    return m_pWaveForm && m_pWaveForm->IsKeyFrameChanged();
}
bool CWaveFormObj::GetVolumeRanges(std::vector<SampleRange>& ranges) const {
    return m_pWaveForm && m_pWaveForm->GetVolumeRanges(ranges);
}
bool CWaveFormObj::UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    return m_pWaveForm && m_pWaveForm->UpdateKeyFrame(delta, begin, end, indices);
}
bool CWaveFormObj::UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) {
    return m_pWaveForm && m_pWaveForm->UpdateKeyFrameValue(delta, begin, end, index);
}
// Goes to the clip's own evaluation, which uses the clip's evaluation rule, and not to a method of
// the waveform.
float CWaveFormObj::EvalKeyFrame(int64_t position) const {
    return EvalKeyFrameObjEx(position);
}
const BalanceFrames* CWaveFormObj::GetBalanceFrameList(int32_t which) {
    return m_pWaveForm ? m_pWaveForm->GetBalanceFrameList(which) : nullptr;
}
bool CWaveFormObj::InsertBalanceFrame(int32_t index, CBalanceFrame& frame, bool noRecord) {
    CBalanceFrame copy = frame;
    return m_pWaveForm && m_pWaveForm->InsertBalanceFrame(index, copy, noRecord);
}
bool CWaveFormObj::SetBalanceFrame(int32_t index, CBalanceFrame& frame, bool record) {
    CBalanceFrame copy = frame;
    return m_pWaveForm && m_pWaveForm->SetBalanceFrame(index, copy, record);
}
bool CWaveFormObj::DeleteBalanceFrame(int32_t index, const CBalanceFrame& frame) {
    return m_pWaveForm && m_pWaveForm->DeleteBalanceFrame(index, frame);
}
bool CWaveFormObj::ModifyBalanceFrame(int32_t index, const CBalanceFrame& previous) {
    return m_pWaveForm && m_pWaveForm->ModifyBalanceFrame(index, previous);
}
bool CWaveFormObj::ClearBalanceFrame(bool record) {
    return m_pWaveForm && m_pWaveForm->ClearBalanceFrame(record);
}
const BalanceFrames* CWaveFormObj::GetStoredBalanceFrame(bool which) const {
    return m_pWaveForm ? m_pWaveForm->GetStoredBalanceFrame(which) : nullptr;
}
bool CWaveFormObj::IsBalanceFrameChanged() const {
    return m_pWaveForm && m_pWaveForm->IsBalanceFrameChanged();
}
bool CWaveFormObj::GetBalanceRanges(std::vector<SampleRange>& ranges) const {
    return m_pWaveForm && m_pWaveForm->GetBalanceRanges(ranges);
}
bool CWaveFormObj::UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    return m_pWaveForm && m_pWaveForm->UpdateBalanceFrame(delta, begin, end, indices);
}
float CWaveFormObj::EvalBalanceFrame(int64_t position) const {
    return EvalBalanceFrameObjEx(position);
}

// ---- The clip's own ----

const VolumeKeyFrames* CWaveFormObj::GetObjKeyFrames() {
    // No copy is made here: the pointer leads to the envelope's frames themselves.
    // GetObjKeyFrameList gives a copy instead.
    return m_pWaveForm ? &m_pWaveForm->GetEnvelopes().volume.Frames() : nullptr;
}
const VolumeKeyFrames* CWaveFormObj::GetObjTempKeyFrames(bool which) {
    return GetStoredKeyFrame(which);
}
const BalanceFrames* CWaveFormObj::GetObjBalanceFrames() {
    return m_pWaveForm ? &m_pWaveForm->GetEnvelopes().balance.Frames() : nullptr;
}
const BalanceFrames* CWaveFormObj::GetObjTempBalanceFrames(bool which) {
    return GetStoredBalanceFrame(which);
}
// The copy is kept in a member so that the returned pointer outlives the call. The next call
// overwrites the list behind a pointer returned earlier.
const VolumeKeyFrames* CWaveFormObj::GetObjKeyFrameList() {
    if (!m_pWaveForm)
        return nullptr;
    m_volumeResult = m_pWaveForm->GetEnvelopes().volume.Copy();
    return &m_volumeResult;
}
const BalanceFrames* CWaveFormObj::GetObjBalanceFrameList() {
    if (!m_pWaveForm)
        return nullptr;
    m_balanceResult = m_pWaveForm->GetEnvelopes().balance.Copy();
    return &m_balanceResult;
}

bool CWaveFormObj::InsertObjKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool mayAppend) {
    return m_pWaveForm &&
           InsertInto(m_pWaveForm->GetEnvelopes().volume, index, frame, mayAppend, m_pWaveForm->GetSampleRate());
}
// Has no mayAppend choice: an index beyond the end is lowered to the end.
bool CWaveFormObj::InsertObjBalanceFrame(int32_t index, CBalanceFrame& frame) {
    return m_pWaveForm &&
           InsertInto(m_pWaveForm->GetEnvelopes().balance, index, frame, true, m_pWaveForm->GetSampleRate());
}
bool CWaveFormObj::DeleteObjKeyFrame(int32_t index) {
    return m_pWaveForm && m_pWaveForm->GetEnvelopes().volume.Remove(index).has_value();
}
bool CWaveFormObj::DeleteObjBalanceFrame(int32_t index) {
    return m_pWaveForm && m_pWaveForm->GetEnvelopes().balance.Remove(index).has_value();
}
bool CWaveFormObj::ReplaceObjKeyFrame(int32_t index, CVolumeKeyFrame& frame) {
    return m_pWaveForm && ReplaceIn(m_pWaveForm->GetEnvelopes().volume, index, frame, m_pWaveForm->GetSampleRate());
}
bool CWaveFormObj::ReplaceObjBalanceFrame(int32_t index, CBalanceFrame& frame) {
    return m_pWaveForm && ReplaceIn(m_pWaveForm->GetEnvelopes().balance, index, frame, m_pWaveForm->GetSampleRate());
}
bool CWaveFormObj::ClearObjKeyFrame() {
    if (!m_pWaveForm)
        return false;
    m_pWaveForm->GetEnvelopes().volume.Clear();
    return true;
}
bool CWaveFormObj::ClearObjBalanceFrame() {
    if (!m_pWaveForm)
        return false;
    m_pWaveForm->GetEnvelopes().balance.Clear();
    return true;
}

// Handles only kTimeScaleRange and refuses any other kind. The fourth argument is ignored. Volume
// and balance are scaled by separate calls, so a caller that stretches both has to make both.
bool CWaveFormObj::TimeScaleKeyFrame(int32_t kind, int64_t a, int64_t b, int64_t, int64_t c) {
    if (kind != kTimeScaleRange || !m_pWaveForm || b == 0)
        return false;
    TimeScale(m_pWaveForm->GetEnvelopes().volume, a, b, c, m_pWaveForm->GetSampleRate());
    return true;
}

bool CWaveFormObj::TimeScaleBalanceFrame(int32_t kind, int64_t a, int64_t b, int64_t, int64_t c) {
    if (kind != kTimeScaleRange || !m_pWaveForm || b == 0)
        return false;
    TimeScale(m_pWaveForm->GetEnvelopes().balance, a, b, c, m_pWaveForm->GetSampleRate());
    return true;
}

// Storing either envelope as kSnapshotCopy raises the same flag, so the flag does not tell which
// of the two was stored. It is raised before the waveform is asked.
bool CWaveFormObj::StoreKeyFrame(bool which) {
    if (!m_pWaveForm)
        return false;
    if (which == kSnapshotCopy)
        m_bRemixStateStored = true;
    return m_pWaveForm->StoreKeyFrame(which);
}
bool CWaveFormObj::StoreBalanceFrame(bool which) {
    if (!m_pWaveForm)
        return false;
    if (which == kSnapshotCopy)
        m_bRemixStateStored = true;
    return m_pWaveForm->StoreBalanceFrame(which);
}
bool CWaveFormObj::ClearStoredKeyFrame(bool which) {
    return m_pWaveForm && m_pWaveForm->ClearStoredKeyFrame(which);
}
bool CWaveFormObj::ClearStoredBalanceFrame(bool which) {
    return m_pWaveForm && m_pWaveForm->ClearStoredBalanceFrame(which);
}
bool CWaveFormObj::UpdateVolumeKeyFrameList(const VolumeKeyFrames* list) {
    return m_pWaveForm && m_pWaveForm->UpdateKeyFrameList(list);
}

// Without a waveform the result is 1.0, which as a factor leaves a sample unchanged.
float CWaveFormObj::EvalKeyFrameObjEx(int64_t position) const {
    return m_pWaveForm ? m_pWaveForm->GetEnvelopes().volume.Evaluate(position, EvalRule::ForClip()) : 1.0f;
}

float CWaveFormObj::EvalBalanceFrameObjEx(int64_t position) const {
    return m_pWaveForm ? m_pWaveForm->GetEnvelopes().balance.Evaluate(position, EvalRule::ForClip()) : 1.0f;
}

// Takes the clip's snapshot of its waveform: sample count, trims, channel lists, format, envelopes
// and effects. The envelopes are copied, so later edits of the waveform's frames do not reach it,
// and the effect part holds only tracks that have units.
bool CWaveFormObj::RebuildObjKeyFrame() {
    if (!m_pWaveForm)
        return false;
    CWaveForm& wave = *m_pWaveForm;
    const int64_t total = wave.GetTotalSample();
    m_llSampleCount = total;
    m_restoreTrims = {GetTrimInTime(), GetTrimOutTime()};
    // Taken only while none is held. The waveform's field is zeroed afterwards, so a repeated call
    // would otherwise replace the held value by that zero.
    if (!m_heldVideoSubType) {
        m_heldVideoSubType = wave.GetMediaInfo()->nVideoSubType;
        wave.GetMediaInfo()->nVideoSubType = 0;
    }
    // A conversion may have changed the channel count since the last snapshot.
    const int32_t channels = wave.GetChannelCount();
    // The new lists are filled before they replace the old ones, so the clip does not hold a
    // half-copied set.
    WavListVector lists = MakeWavLists(channels);
    for (int32_t c = 0; c < channels; ++c) {
        lists[static_cast<size_t>(c)]->SetChannelType(wave.GetChannelType(c));
        wave.GetChannelList(static_cast<size_t>(c)).CopyRangeTo(0, total, lists[static_cast<size_t>(c)].get());
    }
    m_channelLists = std::move(lists);
    m_savedFormat = *wave.GetWaveFormat();
    m_savedBits = static_cast<int32_t>(wave.GetBPS());
    m_savedSpatialAudio = wave.GetMediaSpatialAudioFlag();
    m_savedVolume = wave.GetEnvelopes().volume.Copy();
    m_savedBalance = wave.GetEnvelopes().balance.Copy();
    m_effectSnapshot = wave.GetEffectChain().Snapshot();
    return true;
}

// Renews only the effect part of the snapshot. Samples, format and envelopes stay as
// RebuildObjKeyFrame last took them.
bool CWaveFormObj::SyncEffectList() {
    if (!m_pWaveForm)
        return false;
    m_effectSnapshot = m_pWaveForm->GetEffectChain().Snapshot();
    return true;
}

HRESULT CWaveFormObj::FillBufferKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                                         const MasterKeyFrameMode* mode, uint32_t) {
    // Treats the buffer as a complete block. The byte count covers all channels together: 4096
    // bytes in two channels of floats are 4096 / (2 * 4) = 512 frames. Without buffers the
    // division is skipped, and FillPartKeyFrame then refuses the call.
    const int64_t frames = buffers.empty() ? 0 : bytes / (buffers.size() * sizeof(float));
    return FillPartKeyFrame(buffers, start, bytes, mode, start, frames);
}

// Applies the envelopes to one part of a larger block. The part begins at start, while blockStart
// and blockFrames describe the whole block, so that every part of it follows the same decision.
HRESULT CWaveFormObj::FillPartKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                                       const MasterKeyFrameMode* mode, int64_t blockStart, int64_t blockFrames) {
    if (!m_pWaveForm)
        return E_UNEXPECTED;
    const AutoLock guard(m_csRemix);
    const auto channels = static_cast<int32_t>(buffers.size());
    if (channels == 0 || GetStretchRatio() == 0.0)
        return E_UNEXPECTED;
    // Stands in when the caller passes no mode. It has to live as long as blockMode, which may
    // refer to it.
    const MasterKeyFrameMode envelopesOnly;
    const MasterKeyFrameMode& blockMode = mode ? *mode : envelopesOnly;
    if (blockMode.nMode == KEY_FRAME_MODE_IDLE) {
        DebugLogA("[CWaveFormObj] Do not handle key frame by idle mode.");
        return S_OK;
    }
    // Whether an envelope applies, and so whether the samples are limited, is settled for the whole block.
    EnvelopeBlock block(m_pWaveForm->GetEnvelopes(), blockStart, EvalRule::ForClip());
    block.ActivateForMode(blockMode, blockFrames, channels);
    // Comes before the position check, so a block with no active envelope succeeds wherever it
    // starts.
    if (!block.IsActive())
        return S_OK;
    // The clip's length on the time line is its sample count divided by the ratio. With 96000
    // samples and a ratio of 2, a block starting at 48000 still passes and one at 48001 fails.
    if (static_cast<double>(blockStart) > static_cast<double>(GetTotalSample()) / GetStretchRatio())
        return E_FAIL;
    // The track plays the frames before the trim-out; they are faded, and so is the one at the trim-out.
    int64_t frames = bytes / (static_cast<uint32_t>(channels) * sizeof(float));
    // With the trim-out at 1000 and a start of 900, 101 of 512 frames are processed, 900 to 1000.
    // A start of 1200 gives a negative number, which becomes 0, and the call succeeds without
    // touching the samples.
    frames = std::clamp<int64_t>(GetTrimOutPosition() + 1 - start, 0, frames);
    if (frames <= 0)
        return S_OK;
    // The block's own envelope position already fits its first part, so no second object is
    // needed.
    if (start == blockStart) {
        block.ApplyByChannelIndex(buffers, frames);
        return S_OK;
    }
    // A later part needs its own start position but must not decide anew from its shorter length,
    // so it takes over the block's decision.
    EnvelopeBlock part(m_pWaveForm->GetEnvelopes(), start, EvalRule::ForClip());
    part.ActivateLike(block);
    part.ApplyByChannelIndex(buffers, frames);
    return S_OK;
}

}  // namespace brevasco
