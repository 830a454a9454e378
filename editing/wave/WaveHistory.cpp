// Undo and redo of the current waveform's own history: how each kind of step is applied in either direction.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <algorithm>
#include <optional>

#include "core/Log.h"
#include "editing/wave/WaveEditorState.h"
#include "editing/wave/WaveSteps.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// Applies one step to a waveform. Each method is one family of step types, in both directions. The range steps of
/// the wave editor's commands are filled by the functions of WaveSteps.h beside their family; the other creators
/// (the effect, envelope, bookmark and conversion commands) fill what their family reads.
class StepReplay {
public:
    // The object lives for one replay and holds references only. The node is not const, because a
    // replay can store removed key frames in it for the opposite direction.
    StepReplay(CBrevasco& kernel, CWaveForm& wave, WaveEditNode& node, bool undo, WaveChangeInfo& info)
        : m_kernel(kernel), m_wave(wave), m_node(node), m_undo(undo), m_info(info) {}

    void Apply();

private:
    void ApplyType(uint32_t type);
    // The waveform has one volume and one balance envelope for its channels together, so the
    // insert, delete and crop steps shift key frames only when the whole channel set is edited.
    bool All() const { return m_node.dwChannelMask == kAllChannels; }
    uint32_t Mask() const { return m_node.dwChannelMask; }

    // ---- The operations of the waveform, as the steps use them ----

    void Delete(int64_t first, int64_t length) { m_wave.CutWaveData(first, first + length - 1, {}, Mask()); }
    // Inserting always concerns the full channel set. Steps on a part of the channels go through
    // Replace instead.
    void Insert(int64_t position, int64_t count, const WavListArray& lists) {
        m_wave.InsertData(position, count, lists, kAllChannels, false);
    }
    void Replace(int64_t start, int64_t removed, int64_t inserted, WavListView lists, uint32_t mask, bool pad) {
        m_wave.RemoveData(start, removed, inserted, lists, mask, pad, false);
    }
    /// Frames inside [first, first + length) are dropped, or kept in the entry for the opposite replay, and later
    /// ones move back. The entry is emptied first, so that replaying a step again does not pile up frames.
    void ShiftOut(int64_t first, int64_t length, std::optional<size_t> entry);
    /// Later frames move on by `count`; the frames of the entry, if any, come back at `position`.
    void ShiftIn(int64_t position, int64_t count, std::optional<size_t> entry);
    /// The frames of [start, start + oldLength) are spread over newLength frames.
    void Stretch(int64_t start, int64_t oldLength, int64_t newLength);
    // Loads both envelopes whole from the entry, whereas ShiftIn only brings back the frames of an
    // inserted stretch.
    void SetEnvelopes(size_t entry) {
        m_wave.UpdateKeyFrameList(m_node.pVolumeKeys[entry].get());
        m_wave.UpdateBalanceFrameList(m_node.pBalanceKeys[entry].get());
    }
    /// A step that saved no chain leaves the chain alone; an empty snapshot empties it.
    void RestoreChain(const std::unique_ptr<EffectList>& snapshot) {
        if (!snapshot) {
            DebugLogA("[ProcessCommand] SetCurrentEffectListHistory() Error.  m_WavForm or vecEffectList is NULL!");
            return;
        }
        m_wave.SetCurrentEffectListHistory(snapshot.get());
    }
    void RestoreChain() { RestoreChain(m_undo ? m_node.pEffectsBefore : m_node.pEffectsAfter); }

    // Both ends are inclusive. ProcessEditNode passes this record to the host once the step has
    // been applied.
    void Report(int64_t first, int64_t last) {
        m_info.llFirst = first;
        m_info.llLast = last;
        m_info.bValid = 1;
    }
    void ReportPoint() { Report(m_node.llStart, m_node.llStart); }
    // A start of 500 and a length of 100 are reported as 500 to 599.
    void ReportRange(int64_t start, int64_t length) { Report(start, start + length - 1); }
    /// The two values that a range replacement saved to be reported in place of its range.
    bool ReportSaved() {
        // With fewer than two saved values nothing is reported, and the false result tells the
        // caller to report its own range.
        const std::vector<int64_t>& values = m_undo ? m_node.pUndoValues : m_node.pRedoValues;
        if (values.size() < 2)
            return false;
        Report(values[0], values[1]);
        return true;
    }
    void UpdateTracks() { m_kernel.UpdateTracksForWaveForm(nullptr); }

    // ---- The families ----

    void Removal();           // 0, 19
    void InsertionUndo();     // 1
    void InsertionRedo();     // 1
    void CropRedo();          // 2, 3
    void GeneratorOutput();   // 6
    void RangeReplacement();  // 4, 5
    void BakedRanges();       // 59, 60
    void RenderedEffect();    // 61
    void WrittenRanges();     // 76, 77
    void WrittenSamples();    // 78, 79, 80
    template <class Frame>
    void KeyFrameStep(uint32_t type);  // 7 to 18
    void EffectChainStep();            // 42
    void BookmarkStep(uint32_t type);  // 50 to 52
    void Conversion();                 // 58

    CBrevasco& m_kernel;
    CWaveForm& m_wave;
    WaveEditNode& m_node;
    const bool m_undo;
    WaveChangeInfo& m_info;
    bool m_shifted = false;  // the envelopes moved with the audio
};

void StepReplay::ShiftOut(int64_t first, int64_t length, std::optional<size_t> entry) {
    // An empty stretch must not reach the calls below, where its last sample would lie before its
    // first. The entry and m_shifted stay untouched as well.
    if (length <= 0)
        return;
    VolumeKeyFrames* volume = nullptr;
    BalanceFrames* balance = nullptr;
    if (entry) {
        auto& savedVolume = m_node.pVolumeKeys[*entry];
        auto& savedBalance = m_node.pBalanceKeys[*entry];
        savedVolume = std::make_unique<VolumeKeyFrames>();
        savedBalance = std::make_unique<BalanceFrames>();
        volume = savedVolume.get();
        balance = savedBalance.get();
    }
    m_shifted = true;
    // A deletion is described by its first and last sample, an insertion in ShiftIn by position
    // and count. Removing 100 samples at 500 passes 500 and 599 here, while putting them back
    // passes 500 and 100.
    m_wave.OffsetKeyFrame(kFollowDelete, first, first + length - 1, volume, 0);
    m_wave.OffsetBalanceFrame(kFollowDelete, first, first + length - 1, balance, 0);
}

void StepReplay::ShiftIn(int64_t position, int64_t count, std::optional<size_t> entry) {
    // An entry that was never filled yields null, just as no entry does; later frames then move on
    // and none come back.
    VolumeKeyFrames* volume = entry ? m_node.pVolumeKeys[*entry].get() : nullptr;
    BalanceFrames* balance = entry ? m_node.pBalanceKeys[*entry].get() : nullptr;
    m_shifted = true;
    m_wave.OffsetKeyFrame(kFollowInsert, position, count, volume, 0);
    m_wave.OffsetBalanceFrame(kFollowInsert, position, count, balance, 0);
}

void StepReplay::Stretch(int64_t start, int64_t oldLength, int64_t newLength) {
    // At equal lengths the stretch would still nudge the later frames.
    if (oldLength == newLength || oldLength <= 0)
        return;
    // A replacement of 1000 samples by 1200 arrives here as 1000, 1200 on redo and as 1200, 1000
    // on undo, so the same call serves both directions.
    m_shifted = true;
    m_wave.OffsetKeyFrame(kFollowStretch, start, oldLength, nullptr, newLength);
    m_wave.OffsetBalanceFrame(kFollowStretch, start, oldLength, nullptr, newLength);
}

void StepReplay::Apply() {
    const uint32_t type = m_undo ? m_node.nUndoType : m_node.nRedoType;
    // The length is read before the step, because a step on some of the channels can change it
    // without moving any key frame. The comparison after the step catches that case, where
    // m_shifted is still false.
    const int64_t total = m_wave.GetTotalSample();
    ApplyType(type);
    // Whatever moved the frames, the last one belongs at the end: the shift of an insertion moves it too, that of a
    // removal does not. A conversion brings its own envelopes.
    if (type != BV_EDIT_CONVERT && (m_shifted || m_wave.GetTotalSample() != total))
        m_wave.MoveLastKeyFramesToEnd();
}

void StepReplay::ApplyType(uint32_t type) {
    // The two directions of a step may carry different types, so the type of this direction picks
    // the family. The other type is needed to judge an exchange step further down.
    const uint32_t other = m_undo ? m_node.nRedoType : m_node.nUndoType;
    switch (type) {
        case BV_EDIT_CUT:
        case BV_EDIT_DELETE:
            return Removal();
        case BV_EDIT_INSERT:
            return m_undo ? InsertionUndo() : InsertionRedo();
        // Crops are created with BV_EDIT_INSERT as their undo type, so undoing one arrives at
        // InsertionUndo and not here.
        case BV_EDIT_CROP_BOTH_ENDS:
        case BV_EDIT_CROP_ONE_END:
            if (!m_undo)
                CropRedo();
            return;
        case BV_EDIT_REPLACE_RANGE:
        case BV_EDIT_APPLY_DSP_RANGE:
            return RangeReplacement();
        case BV_EDIT_APPLY_DSP:
            return GeneratorOutput();
        case BV_EDIT_WAVE_VOLUME_KEY_ADD:
        case BV_EDIT_WAVE_VOLUME_KEY_DELETE:
        case BV_EDIT_WAVE_VOLUME_KEY_MODIFY:
        case BV_EDIT_WAVE_VOLUME_KEYS_REPLACE:
        case BV_EDIT_WAVE_VOLUME_KEYS_ENDS:
        case BV_EDIT_WAVE_VOLUME_KEYS_REBUILD:
            // The subtraction turns the type into a step from 0 to 5, which relies on the six
            // volume types being numbered in a row, in the order of KeyFrameStep's cases. The
            // balance types below need the same.
            return KeyFrameStep<CVolumeKeyFrame>(type - BV_EDIT_WAVE_VOLUME_KEY_ADD);
        case BV_EDIT_WAVE_BALANCE_KEY_ADD:
        case BV_EDIT_WAVE_BALANCE_KEY_DELETE:
        case BV_EDIT_WAVE_BALANCE_KEY_MODIFY:
        case BV_EDIT_WAVE_BALANCE_KEYS_REPLACE:
        case BV_EDIT_WAVE_BALANCE_KEYS_ENDS:
        case BV_EDIT_WAVE_BALANCE_KEYS_REBUILD:
            return KeyFrameStep<CBalanceFrame>(type - BV_EDIT_WAVE_BALANCE_KEY_ADD);
        case BV_EDIT_WAVE_SNAPSHOT:
            return EffectChainStep();
        case BV_EDIT_ADD_WAVE_BOOKMARK:
        case BV_EDIT_REMOVE_WAVE_BOOKMARK:
        case BV_EDIT_MODIFY_WAVE_BOOKMARK:
            return BookmarkStep(type);
        case BV_EDIT_CONVERT:
            return Conversion();
        case BV_EDIT_BAKE_EFFECT_MUL_RANGE:
        case BV_EDIT_BAKE_EFFECT_LIST:
            return BakedRanges();
        case BV_EDIT_RENDER_EFFECT:
            return RenderedEffect();
        // This type acts on redo alone and BV_EDIT_RESTORE_RANGES on undo alone; both run the same
        // method, which looks at the direction itself.
        case BV_EDIT_WRITE_RANGES:
            if (!m_undo)
                WrittenRanges();
            return;
        case BV_EDIT_RESTORE_RANGES:
            if (m_undo)
                WrittenRanges();
            return;
        case BV_EDIT_WRITE_SAMPLES_FLAGGED:
        case BV_EDIT_WRITE_SAMPLES:
            if (!m_undo)
                WrittenSamples();
            return;
        // As an undo type it reverses both deleted and pasted ranges. As a redo type it is
        // accepted only if the undo type is the same, which is how RangesPasted sets up its node.
        case BV_EDIT_EXCHANGE_SAMPLES:
            if (m_undo || other == BV_EDIT_EXCHANGE_SAMPLES)
                WrittenSamples();
            return;
        default:
            return;  // no meaning at the wave level
    }
}

// `replaced` frames at `position` (pOldLists) replaced by `length` frames (pNewLists), undone and redone as `type`.
WaveEditNode Replacement(uint32_t type, int64_t position, int64_t replaced, int64_t length, uint32_t mask) {
    WaveEditNode node;
    node.nRedoType = node.nUndoType = type;
    // Replacing 300 samples at 1000 by 500 gives 1000, 300 in the first pair and 1000, 500 in the
    // second. Redo takes out the first length and puts in the second; undo does the reverse.
    node.llStart = position;
    node.llLength = replaced;
    node.llStart2 = position;
    node.llLength2 = length;
    node.dwChannelMask = mask;
    return node;
}

}  // namespace

namespace wave_steps {

WaveEditNode Removal(uint32_t redoType, SampleRange removed, uint32_t mask) {
    WaveEditNode node;
    node.nRedoType = redoType;
    // Undo therefore runs InsertionUndo, which tells cuts, deletions and crops apart by the redo
    // type. It takes the removed audio from pOldLists, which is not filled here.
    node.nUndoType = BV_EDIT_INSERT;
    node.llStart = removed.first;
    node.llLength = removed.Length();
    node.dwChannelMask = mask;
    return node;
}

WaveEditNode PastedInsertion(int64_t position, int64_t length) {
    WaveEditNode node;
    node.nRedoType = BV_EDIT_INSERT;
    // The differing types mark a plain insertion: undo runs Removal, and redo runs InsertionRedo,
    // which reads the inserted audio from pOldLists.
    node.nUndoType = BV_EDIT_CUT;
    node.llStart = position;
    node.llLength = length;
    node.dwChannelMask = kAllChannels;
    return node;
}

WaveEditNode PastedReplacement(int64_t position, int64_t replaced, int64_t length, uint32_t mask) {
    // Having BV_EDIT_INSERT in both directions is what tells a replacement from a plain insertion
    // in InsertionUndo and InsertionRedo.
    return Replacement(BV_EDIT_INSERT, position, replaced, length, mask);
}

WaveEditNode RecordedReplacement(int64_t position, int64_t replaced, int64_t length, uint32_t mask) {
    // RangeReplacement handles this type in both directions and, if the duration changes, loads
    // saved envelopes instead of stretching the present ones.
    return Replacement(BV_EDIT_REPLACE_RANGE, position, replaced, length, mask);
}

WaveEditNode CropOfOneEnd(SampleRange removed, uint32_t mask) {
    return Removal(BV_EDIT_CROP_ONE_END, removed, mask);
}

WaveEditNode CropOfBothEnds(int64_t headLength, SampleRange tail, uint32_t mask) {
    // The head becomes an inclusive range: a length of 100 gives 0 to 99, and a length of 0 gives
    // 0 to -1, an empty range.
    WaveEditNode node = Removal(BV_EDIT_CROP_BOTH_ENDS, {0, headLength - 1}, mask);
    // The tail's position is counted in the waveform before the crop, so CropRedo has to delete
    // the tail before the head. On undo the head's audio comes from pOldLists and the tail's from
    // pNewLists.
    node.llStart2 = tail.first;
    node.llLength2 = tail.Length();
    return node;
}

}  // namespace wave_steps

namespace {

// Cut, delete and the undo of an insertion.
void StepReplay::Removal() {
    const WaveEditNode& n = m_node;
    // When a cut or deletion is redone, the frames in the range are dropped without touching the
    // entry, because InsertionUndo reads kBeforeEdit to bring frames back.
    Delete(n.llStart, n.llLength);
    if (All()) {
        // Undoing an insertion keeps the frames inside it, for the redo to put back.
        ShiftOut(n.llStart, n.llLength, m_undo ? std::optional<size_t>(kBeforeEdit) : std::nullopt);
    }
    RestoreChain();
    // The removed range no longer exists, so a single point is reported.
    ReportPoint();
    UpdateTracks();
}

void StepReplay::InsertionUndo() {
    const WaveEditNode& n = m_node;
    // Cuts, deletions, crops and pasted replacements share the undo type BV_EDIT_INSERT, so the
    // redo type decides what has to come back.
    switch (n.nRedoType) {
        case BV_EDIT_CUT:
        case BV_EDIT_DELETE:
            if (All()) {
                Insert(n.llStart, n.llLength, n.pOldLists);
                ShiftIn(n.llStart, n.llLength, kBeforeEdit);
            } else {
                // On a part of the channels as many samples are taken out as are put in, instead
                // of an insertion that would move just those channels out of line with the rest.
                Replace(n.llStart, n.llLength, n.llLength, n.pOldLists, Mask(), true);
            }
            ReportRange(n.llStart, n.llLength);
            break;
        case BV_EDIT_INSERT:
            // The pasted llLength2 frames give way to the llLength frames that they replaced.
            if (All()) {
                Replace(n.llStart2, n.llLength2, n.llLength, n.pOldLists, kAllChannels, true);
                // The pasted frames leave before the old ones return, otherwise the returning
                // frames would be removed with them. With 500 samples pasted over 300, later
                // frames move back by 500 and then on by 300. The pasted frames are kept in
                // kAfterEdit, where InsertionRedo looks for them.
                ShiftOut(n.llStart2, n.llLength2, kAfterEdit);
                ShiftIn(n.llStart2, n.llLength, kBeforeEdit);
            } else {
                Replace(n.llStart2, n.llLength2, n.llLength, n.pOldLists, Mask(), false);
            }
            ReportRange(n.llStart, n.llLength);
            break;
        case BV_EDIT_CROP_BOTH_ENDS:
            if (All()) {
                // The head goes back first, so that the current total then marks the place of the
                // tail. With 1000 samples cropped by 100 in front and 200 behind, 700 remain; the
                // head makes it 800, and the tail is inserted at 800.
                Insert(n.llStart, n.llLength, n.pOldLists);
                ShiftIn(n.llStart, n.llLength, kBeforeEdit);
                // Read before the tail is appended, as this is the last sample of the audio that
                // had survived the crop. In the example above the reported range is 100 to 799.
                const int64_t kept = m_wave.GetTotalSample() - 1;
                const int64_t end = m_wave.GetTotalSample();
                Insert(end, n.llLength2, n.pNewLists);
                ShiftIn(end, n.llLength2, kAfterEdit);
                Report(n.llStart + n.llLength, kept);
            } else {
                Replace(n.llStart, n.llLength, n.llLength, n.pOldLists, Mask(), true);
                Replace(n.llStart2, n.llLength2, n.llLength2, n.pNewLists, Mask(), true);
                Report(n.llStart + n.llLength, n.llStart2);
            }
            break;
        case BV_EDIT_CROP_ONE_END:
            if (All()) {
                Insert(n.llStart, n.llLength, n.pOldLists);
                ShiftIn(n.llStart, n.llLength, kBeforeEdit);
            } else {
                Replace(n.llStart, n.llLength, n.llLength, n.pOldLists, Mask(), true);
            }
            // The report covers what the crop had kept. If 300 samples were cut off the front,
            // that is 300 up to the end; if the tail was cut off at 700, it is 0 to 699.
            if (n.llStart == 0)
                Report(n.llLength, m_wave.GetTotalSample() - 1);
            else
                Report(0, n.llStart - 1);
            break;
        // For any other redo type the audio, envelopes and effect chain stay as they are.
        default:
            UpdateTracks();
            return;
    }
    RestoreChain();
    UpdateTracks();
}

void StepReplay::InsertionRedo() {
    const WaveEditNode& n = m_node;
    // An undo type of BV_EDIT_INSERT means that the paste replaced audio; otherwise it was a plain
    // insertion.
    if (n.nUndoType == BV_EDIT_INSERT) {
        if (All()) {
            Replace(n.llStart, n.llLength, n.llLength2, n.pNewLists, kAllChannels, true);
            // Mirror image of the undo: the replaced frames go to kBeforeEdit, and the pasted ones
            // return from kAfterEdit. Each direction thus fills the entry that the other one
            // reads.
            ShiftOut(n.llStart, n.llLength, kBeforeEdit);
            ShiftIn(n.llStart, n.llLength2, kAfterEdit);
        } else {
            Replace(n.llStart, n.llLength, n.llLength2, n.pNewLists, Mask(), true);
        }
        ReportRange(n.llStart2, n.llLength2);
    } else {
        // A plain insertion keeps the inserted audio in the old lists.
        if (All()) {
            Insert(n.llStart, n.llLength, n.pOldLists);
            // Removal put the frames of this stretch into kBeforeEdit when the insertion was
            // undone.
            ShiftIn(n.llStart, n.llLength, kBeforeEdit);
        } else {
            Replace(n.llStart, n.llLength, n.llLength2, n.pNewLists, Mask(), true);
        }
        ReportRange(n.llStart, n.llLength);
    }
    RestoreChain();
    UpdateTracks();
}

void StepReplay::CropRedo() {
    const WaveEditNode& n = m_node;
    if (n.nRedoType == BV_EDIT_CROP_BOTH_ENDS) {
        // The tail goes first, because its start is counted with the head still in place. With a
        // head of 100 and a tail at 800, deleting the head first would leave the tail at 700.
        Delete(n.llStart2, n.llLength2);
        if (All())
            ShiftOut(n.llStart2, n.llLength2, std::nullopt);
        Delete(0, n.llLength);
        if (All())
            ShiftOut(0, n.llLength, std::nullopt);
    } else {
        Delete(n.llStart, n.llLength);
        if (All())
            ShiftOut(n.llStart, n.llLength, std::nullopt);
    }
    RestoreChain();
    // The total is read after the deletions, so the report spans exactly what is left.
    Report(0, m_wave.GetTotalSample() - 1);
    UpdateTracks();
}

void StepReplay::GeneratorOutput() {
    const WaveEditNode& n = m_node;
    // The generated audio lies in pOldLists and adds llLength samples at llStart. Undo takes them
    // out and puts nothing in; redo puts them in and takes nothing out.
    if (m_undo) {
        if (All()) {
            Delete(n.llStart, n.llLength);
            // The frames within the generated stretch are kept in kBeforeEdit, from where the redo
            // below returns them.
            ShiftOut(n.llStart, n.llLength, kBeforeEdit);
            RestoreChain();
        } else {
            Replace(n.llStart, n.llLength, 0, {}, Mask(), false);
        }
        ReportPoint();
    } else {
        if (All()) {
            Insert(n.llStart, n.llLength, n.pOldLists);
            ShiftIn(n.llStart, n.llLength, kBeforeEdit);
            RestoreChain();
        } else {
            Replace(n.llStart, 0, n.llLength, n.pOldLists, Mask(), true);
        }
        ReportRange(n.llStart, n.llLength);
    }
    UpdateTracks();
}

void StepReplay::RangeReplacement() {
    const WaveEditNode& n = m_node;
    // Rendered ranges stretch the key frames if they cover the whole channel set. Recorded
    // replacements never stretch; they use the saved envelopes further down.
    const bool envelopesFollow = n.nRedoType == BV_EDIT_APPLY_DSP_RANGE ? All() : false;
    // Must be read before the audio is replaced, since the comparison below tells whether the step
    // changed the duration.
    const int64_t durationBefore = m_wave.GetDuration();
    if (m_undo) {
        // For 1000 samples at 5000 rendered to 1200, undo takes out 1200 and puts back 1000, and
        // the stretch swaps its lengths in the same way.
        Replace(n.llStart2, n.llLength2, n.llLength, n.pOldLists, Mask(), false);
        if (envelopesFollow)
            Stretch(n.llStart2, n.llLength2, n.llLength);
    } else {
        Replace(n.llStart, n.llLength, n.llLength2, n.pNewLists, Mask(), true);
        if (envelopesFollow)
            Stretch(n.llStart, n.llLength, n.llLength2);
    }
    // A recorded replacement that leaves the duration alone also leaves the envelopes alone, but
    // its effect chain is restored in either case.
    if (n.nRedoType == BV_EDIT_REPLACE_RANGE) {
        if (m_wave.GetDuration() != durationBefore)
            SetEnvelopes(m_undo ? kBeforeEdit : kAfterEdit);
        RestoreChain();
    } else if (All()) {
        RestoreChain();
    }
    // A saved pair of values takes precedence over the range of the step.
    if (!ReportSaved()) {
        if (m_undo)
            ReportRange(n.llStart, n.llLength);
        else
            ReportRange(n.llStart2, n.llLength2);
    }
    UpdateTracks();
}

void StepReplay::BakedRanges() {
    const WaveEditNode& n = m_node;
    // Only a step with this type in one of its directions touches the envelopes and the effect
    // chain; a plain range bake changes audio alone.
    if (n.nRedoType == BV_EDIT_BAKE_EFFECT_LIST || n.nUndoType == BV_EDIT_BAKE_EFFECT_LIST) {
        if (m_undo) {
            SetEnvelopes(kBeforeEdit);
        } else {
            Envelopes& envelopes = m_wave.GetEnvelopes();
            // Flattening discards the current curves, so undo depends on the envelopes saved in
            // kBeforeEdit.
            envelopes.volume.Flatten();
            envelopes.balance.Flatten();
        }
        RestoreChain();
    }
    // The ranges may overlap: undo goes from the last to the first.
    const auto replace = [&](const EditNodeItem& item) {
        // As many samples go in as come out, so no item shifts the position of another.
        Replace(item.llStart, item.llLength, item.llLength, m_undo ? item.vecOldLists : item.vecNewLists, Mask(), true);
    };
    // Take items at 0 to 99 and 50 to 149: samples 50 to 99 were written twice. Undoing the second
    // item first brings back the first item's result there, and the first item then restores the
    // audio from before both.
    if (m_undo)
        std::for_each(n.pItems.rbegin(), n.pItems.rend(), replace);
    else
        std::for_each(n.pItems.begin(), n.pItems.end(), replace);
}

void StepReplay::RenderedEffect() {
    const WaveEditNode& n = m_node;
    // The length is the same in both directions, so key frames need no shift.
    Replace(n.llStart, n.llLength, n.llLength, m_undo ? n.pOldLists : n.pNewLists, Mask(), true);
    RestoreChain();
    if (n.llStart > 0 && n.llLength > 0)
        ReportRange(n.llStart, n.llLength);
}

void StepReplay::WrittenRanges() {
    const WaveEditNode& n = m_node;
    if (m_undo) {
        // Items can change the length, so each must be undone while the waveform is as it was
        // right after that item. If the first grew from 100 to 150 samples, undoing it first would
        // move later audio back by 50, and the start of a later item would no longer fit.
        for (auto item = n.pItems.rbegin(); item != n.pItems.rend(); ++item)
            Replace(item->llStart, item->llNewLength, item->llLength, item->vecOldLists, Mask(), false);
    } else {
        for (const EditNodeItem& item : n.pItems)
            Replace(item.llStart, item.llLength, item.llNewLength, item.vecNewLists, Mask(), true);
    }
    if (All()) {
        // The envelopes were saved whole; a step without them stretches what is there.
        const size_t entry = m_undo ? kBeforeEdit : kAfterEdit;
        // One saved envelope of the two is enough to choose the snapshots over the stretch.
        if (n.pVolumeKeys[entry] || n.pBalanceKeys[entry])
            SetEnvelopes(entry);
        else if (m_undo)
            Stretch(n.llStart2, n.llLength2, n.llLength);
        else
            Stretch(n.llStart, n.llLength, n.llLength2);
        RestoreChain();
    }
    if (m_undo)
        ReportRange(n.llStart, n.llLength);
    else
        ReportRange(n.llStart2, n.llLength2);
    UpdateTracks();
}

}  // namespace

namespace wave_steps {

WaveEditNode RangesDeleted(SampleRange span, int64_t left, bool copied, int32_t cacheId, uint32_t mask) {
    WaveEditNode node;
    // Both types replay alike in WrittenSamples; the choice only records whether the ranges were
    // copied.
    node.nRedoType = copied ? BV_EDIT_WRITE_SAMPLES_FLAGGED : BV_EDIT_WRITE_SAMPLES;
    node.nUndoType = BV_EDIT_EXCHANGE_SAMPLES;
    node.llStart = span.first;
    node.llLength = span.Length();
    // If 400 samples are left of a span of 1000, redo replaces 1000 by 400 and undo replaces 400
    // by 1000. llLength2 is not set, so WrittenSamples must not read it for these types.
    node.llStart2 = left;  // for these two types a length
    node.dwChannelMask = mask;
    node.nCacheId = cacheId;
    return node;
}

WaveEditNode RangesPasted(int64_t position, int64_t replaced, int64_t span, uint32_t mask) {
    // The same type in both directions lets ApplyType accept the redo. Here llStart2 is a position
    // again and llLength2 the new length.
    return Replacement(BV_EDIT_EXCHANGE_SAMPLES, position, replaced, span, mask);
}

}  // namespace wave_steps

namespace {

void StepReplay::WrittenSamples() {
    const WaveEditNode& n = m_node;
    // Tells the two node layouts apart: for deleted ranges llStart2 is the length that was left,
    // for pasted ones it is a position. The redo type is the one to ask, because both kinds have
    // the same undo type.
    const bool fromRanges = n.nRedoType == BV_EDIT_WRITE_SAMPLES_FLAGGED || n.nRedoType == BV_EDIT_WRITE_SAMPLES;
    if (!m_undo) {
        if (fromRanges)
            Replace(n.llStart, n.llLength, n.llStart2, n.pNewLists, Mask(), true);
        else
            Replace(n.llStart, n.llLength, n.llLength2, n.pNewLists, Mask(), true);
    } else if (fromRanges) {
        Replace(n.llStart, n.llStart2, n.llLength, n.pOldLists, Mask(), false);
    } else if (n.nRedoType == BV_EDIT_EXCHANGE_SAMPLES) {
        Replace(n.llStart2, n.llLength2, n.llLength, n.pOldLists, Mask(), false);
    } else {
        return;
    }
    RestoreChain();
    // Ranges deleted from some of the channels leave the envelopes alone, while a paste loads its
    // saved ones whatever the mask.
    if (All() || !fromRanges)
        SetEnvelopes(m_undo ? kBeforeEdit : kAfterEdit);
    if (m_undo)
        ReportRange(n.llStart, n.llLength);
    else if (fromRanges)
        ReportPoint();
    else
        ReportRange(n.llStart2, n.llLength2);
}

/// `step` counts from the type's ADD: 0 add, 1 delete, 2 modify, 3 replace, 4 ends, 5 rebuild.
template <class Frame>
void StepReplay::KeyFrameStep(uint32_t step) {
    Envelope<Frame>& envelope = m_wave.GetEnvelopes().Of<Frame>();
    const WaveEditNode& n = m_node;
    // Volume and balance frames are different types in separate fields of the node. The constexpr
    // test drops the branch whose return type would not match `Frame`, and the spelled-out return
    // type avoids copying the vector.
    const auto saved = [&]() -> const std::vector<Frame>& {
        if constexpr (kIsVolume<Frame>)
            return n.pSavedVolumeKeys;
        else
            return n.pSavedBalanceKeys;
    };
    const auto entry = [&](size_t index) -> const std::vector<Frame>* {
        if constexpr (kIsVolume<Frame>)
            return n.pVolumeKeys[index].get();
        else
            return n.pBalanceKeys[index].get();
    };
    switch (step) {
        // With nKeyIndex 3, redoing an add inserts after 3, so the frame lands on 4. Undoing a
        // deletion inserts after 2, so the frame is back on 3.
        case 0:
            // Undo puts a deleted frame back at its index; redo inserts again after the frame it followed.
            envelope.InsertAfter(m_undo ? n.nKeyIndex - 1 : n.nKeyIndex, ConvertKeyFrame<Frame>(n.keyFrame));
            break;
        case 1:
            // Undoing an add removes the frame after nKeyIndex, where case 0 had put it; redoing a
            // deletion removes nKeyIndex itself. The removed frame is stored in the node, so that
            // the opposite replay inserts it as it last was. Balance frames are converted, as the
            // node keeps this frame in the volume type.
            if (const auto removed = envelope.Remove(m_undo ? n.nKeyIndex + 1 : n.nKeyIndex))
                m_node.keyFrame = ConvertKeyFrame<CVolumeKeyFrame>(*removed);
            break;
        case 2:
            envelope.Replace(n.nKeyIndex, ConvertKeyFrame<Frame>(m_undo ? n.keyFramePrev : n.keyFrame));
            break;
        case 3:
            // Without a snapshot for this direction the envelope stays as it is.
            if (const std::vector<Frame>* frames = entry(m_undo ? kBeforeEdit : kAfterEdit))
                envelope.Assign(*frames);
            break;
        case 4:
            // Reduces the envelope to the first and last saved frame, both at 1.0. Saved frames at
            // 0, 300 and 999 leave a flat line from 0 to 999. The frames are copied, so the saved
            // ones keep their values for a later rebuild.
            if (const std::vector<Frame>& frames = saved(); !frames.empty()) {
                Frame first = frames.front();
                Frame last = frames.back();
                ValueOf(first) = ValueOf(last) = 1.0f;
                envelope.Assign({first, last});
            }
            break;
        case 5:
            // Unlike the case above, an empty saved list is assigned too.
            envelope.Assign(saved());
            break;
        default:
            break;
    }
}

void StepReplay::EffectChainStep() {
    RestoreChain();
    if (m_node.llStart > 0 && m_node.llLength > 0)
        Report(m_node.llStart, m_node.llLength);
    // Comes after the chain is restored, so that the next chain edit starts from the restored
    // state.
    m_kernel.BeginEffectChainEdit();
}

void StepReplay::BookmarkStep(uint32_t type) {
    const WaveEditNode& n = m_node;
    // Adding and removing use the same stored bookmark. For a modification llStart and llLength
    // are not a range: each is the number handed over with the bookmark, the first for undo and
    // the second for redo.
    if (type != BV_EDIT_MODIFY_WAVE_BOOKMARK)
        m_wave.OffsetBookmark(type, &n.pBookmarks[kBeforeEdit], 0);
    else if (m_undo)
        m_wave.OffsetBookmark(type, &n.pBookmarks[kBeforeEdit], static_cast<int32_t>(n.llStart));
    else
        m_wave.OffsetBookmark(type, &n.pBookmarks[kAfterEdit], static_cast<int32_t>(n.llLength));
}

void StepReplay::Conversion() {
    WaveEditNode& n = m_node;
    const std::vector<int64_t>& values = m_undo ? n.pUndoValues : n.pRedoValues;
    // The values are channel count, rate, bits, channel mask and total, in this order. With fewer
    // than five, nothing of the waveform is changed here.
    if (values.size() < 5) {
        if (m_undo)
            DebugLogA("CBrevasco::ProcessEditNode (BV_EDIT_CONVERT undo), Error. parameter not match!!");
        else
            DebugLogA("CBrevasco::ProcessEditNode (BV_EDIT_CONVERT redo), Error. parameter not match!!");
        return;
    }
    const auto channels = static_cast<int32_t>(values[0]);
    const auto rate = static_cast<int32_t>(values[1]);
    const auto bits = static_cast<int32_t>(values[2]);
    const auto mask = static_cast<uint32_t>(values[3]);
    const int64_t total = values[4];
    // Taken before the format is reset, for the comparison with the end of the view below.
    const int64_t durationBefore = m_wave.GetDuration();
    // Undo follows the flag for any channel count; redo also requires four channels.
    const bool spatial = (m_undo || channels == 4) && n.bMediaSubType;
    const WavListArray& lists = m_undo ? n.pOldLists : n.pNewLists;
    WavListVector present;
    // Null entries are left out and the others close up: lists at 0 and 2 become a vector of two.
    for (int32_t i = 0; i < channels && i < kMaxChannels; ++i) {
        if (lists[i])
            present.push_back(lists[i]);
    }
    {
        // Playback must not see the new format over the old lists.
        const MixLock lock = m_kernel.LockMix();
        // The format is reset before the new lists go in, both under the one lock. If the reset
        // fails, the view, effect chain and envelopes are not touched.
        if (!m_wave.ResetFormat(channels, rate, bits, mask, total, spatial))
            return;
        if (!present.empty())
            m_wave.ReplaceData(present);
    }
    WaveViewRange& view = *m_wave.GetViewRange();
    // In a conversion step these fields hold the visible range, not an edited one: first and last
    // sample, before the conversion in the first pair and after it in the second.
    view.llFirstSample = m_undo ? n.llStart : n.llStart2;
    view.llLastSample = m_undo ? n.llLength : n.llLength2;
    // A view that reached the old end is extended or shortened to the new one; any other view end
    // is kept.
    if (view.llViewEnd == durationBefore)
        view.llViewEnd = m_wave.GetDuration();
    RestoreChain();
    // The envelopes come back whole, which is why Apply does not move the last frames after a
    // conversion.
    SetEnvelopes(m_undo ? kBeforeEdit : kAfterEdit);
}

}  // namespace

void CBrevasco::RecordEffectChainEdit(const SampleRange* range) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return;
    WaveEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_WAVE_SNAPSHOT;
    if (range) {
        node.llStart = range->first;
        // This type stores the last sample here and not a length: a range of 500 to 599 is kept as
        // 500 and 599, and EffectChainStep reports the two values unchanged.
        node.llLength = range->last;
    }
    // The state before the edit comes from the member and the state after it from the waveform, so
    // this must run once the edit is in place. The member is copied and stays usable.
    node.pEffectsBefore = std::make_unique<EffectList>(m_waves->m_vecEffectChainBefore);
    auto after = std::make_unique<EffectList>();
    wave->GetCurrentEffectListHistory(after.get());
    // A track without units is not kept.
    std::erase_if(*after, [](const MasterEffectListEntry& track) { return track.units.empty(); });
    node.pEffectsAfter = std::move(after);
    wave->AddEditNode(std::move(node));
} catch (...) {
    LogException();
}

bool CBrevasco::BVProcessUndoWave() try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    // The index names the last step that is applied, and -1 means that none is. With three steps
    // and index 2, undo reverses step 2 and leaves index 1.
    const int32_t index = wave->GetEditNodeIndex();
    if (index < 0)
        return false;
    // The index moves first, so that a step which fails half-way still counts as undone.
    wave->SetEditNodeIndex(index - 1);
    return ProcessEditNode(wave->GetEditNode(index), true);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessRedoWave() try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const int32_t index = wave->GetEditNodeIndex();
    // With three steps and index 2 nothing is left to redo. An empty history has index -1 and
    // count 0, and the test holds there too.
    if (index >= wave->GetEditNodeCount() - 1)
        return false;
    // As in undo, the index moves before the step runs, so a redo that fails half-way counts as
    // done.
    wave->SetEditNodeIndex(index + 1);
    return ProcessEditNode(wave->GetEditNode(index + 1), false);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ProcessEditNode(WaveEditNode* node, bool undo) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || !node)
        return false;
    WaveChangeInfo info;
    // Only the type of the current direction is filled in, which lets the host tell undo from
    // redo.
    if (undo)
        info.nUndoType = static_cast<int32_t>(node->nUndoType);
    else
        info.nRedoType = static_cast<int32_t>(node->nRedoType);
    StepReplay(*this, *wave, *node, undo, info).Apply();
    // Sent after the replay, which has filled in the range through its reference to `info`. The
    // pointer refers to a local variable, so it is valid only until this function returns.
    NotifyHost(BV_NOTIFY_WAVE_CHANGED, reinterpret_cast<intptr_t>(&info));
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
