/*
 * Deletes or crops sample ranges of a clip, clones clips, and rescales the positions of envelope
 * frames and effect units. Ranges are given as first and last sample, both included. A delete or
 * crop removes the samples, then adjusts envelopes and effect units for the same range, then moves
 * the last frames to the new duration, and sets the trims last because their limit is that new
 * duration. What was removed goes into a MixEditNode, together with the trims before and after.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include <brevasco/EditTypes.h>

#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "core/storage/VirtualWavList.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

/// New lists, one per channel of the waveform, owned by the node from now on.
std::array<CVirtualWavList*, kMaxChannels> NewLists(const CWaveForm& wave) {
    // Entries beyond the channel count stay null.
    std::array<CVirtualWavList*, kMaxChannels> lists{};
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c)
        lists[static_cast<size_t>(c)] = new CVirtualWavList(static_cast<uint32_t>(c), wave.GetChannelType(c));
    return lists;
}

/// Puts the last frame of each envelope at the end of the waveform, at the position that its duration gives.
void MoveLastFramesToDuration(CWaveForm& wave) {
    // Reads the duration as it is now, so this has to run after the cut.
    const int64_t duration = wave.GetDuration();
    const int64_t position = TimeToSample(duration, wave.GetSampleRate());
    wave.GetEnvelopes().volume.MoveLastFrame(duration, position);
    wave.GetEnvelopes().balance.MoveLastFrame(duration, position);
}

/// Removes first..last from the waveform, its envelopes and its effect units, into the node's members.
void CutRange(CWaveForm& wave, int64_t first, int64_t last, std::array<CVirtualWavList*, kMaxChannels>* lists,
              VolumeKeyFrames* volume, BalanceFrames* balance, EffectList* before, EffectList* after) {
    // Without lists the pieces are let go.
    wave.CutWaveData(first, last, lists ? WavListView(*lists) : WavListView(), kAllChannels);
    // The range still counts in samples as they were before the cut, so all these calls take the
    // same numbers although the samples are already gone.
    wave.OffsetKeyFrame(kFollowDelete, first, last, volume, -1);
    wave.OffsetBalanceFrame(kFollowDelete, first, last, balance, -1);
    wave.UpdateEffectUnits(kFollowDelete, first, last, before, after, kAllChannels, -1);
}

}  // namespace

bool CWaveFormObj::DeleteObjRange(int64_t first, int64_t last, MixEditNode* node) {
    if (!m_pWaveForm || !node || first > last)
        return false;
    CWaveForm& wave = *m_pWaveForm;
    const int64_t total = wave.GetTotalSample();
    // The length is checked before the range is clamped. With 100 samples, -10..94 is refused
    // because it spans 105, while -10..50 passes and becomes 0..50.
    if (last - first + 1 > total)
        return false;
    first = std::max<int64_t>(first, 0);
    last = std::min(last, total - 1);
    if (first > last)
        return false;
    const int64_t count = last - first + 1;
    const double ratio = GetStretchRatio();
    const uint32_t rate = wave.GetSampleRate();

    // Written only once the range is accepted, so a refused call leaves the node alone. The node
    // must arrive without lists of its own, since its pointers are overwritten and not freed.
    node->nRedoType = node->nUndoType = BV_EDIT_DELETE_WAVE_OBJ_RANGE;
    node->llKey = static_cast<int32_t>(GetTrackID());
    node->llValue1 = first;
    node->llValue2 = count;
    node->vecItems = new std::vector<EditNodeItem>(1);
    EditNodeItem& item = node->vecItems->front();
    // Has to be read before the cut, which changes the sample count.
    item.before = {GetTrimInTime(), GetObjTrimOutRaw(), GetTrimInTime1X(), GetTrimOutTime1X(), GetTotalSample()};

    node->pChannelListsBefore = NewLists(wave);
    node->pVolumeKeysBefore = new VolumeKeyFrames;
    node->pBalanceKeysBefore = new BalanceFrames;
    node->pEffectTracksBefore = new EffectList;
    node->pEffectTracksAfter = new EffectList;
    CutRange(wave, first, last, &node->pChannelListsBefore, node->pVolumeKeysBefore, node->pBalanceKeysBefore,
             node->pEffectTracksBefore, node->pEffectTracksAfter);
    MoveLastFramesToDuration(wave);

    // The removed source time is shorter on a stretched clip's time line.
    const int64_t newIn = std::max<int64_t>(item.before.llTrimIn, 0);
    // With a ratio of 2, deleting 4 s and leaving 16 s of source takes 2 s off the trim-out and
    // limits it to 8 s: a trim-out of 9 s becomes 7 s. It never drops below the trim-in, so the
    // clip may end up empty but not reversed.
    const int64_t removed = SaturatingCast<int64_t>(static_cast<double>(SampleToTime(count, rate)) / ratio);
    const int64_t bound = SaturatingCast<int64_t>(static_cast<double>(wave.GetDuration()) / ratio);
    const int64_t newOut = std::max(std::min(item.before.llTrimOut - removed, bound), newIn);
    SetTrimRange(newIn, newOut);
    item.after = {newIn, newOut, GetTrimInTime1X(), GetTrimOutTime1X(), GetTotalSample()};
    return true;
}

// Keeps first..last and removes what lies outside it. If the clamped range covers the whole
// waveform there is nothing to remove, and the call returns false with the node unchanged.
bool CWaveFormObj::CutObjRange(int64_t first, int64_t last, MixEditNode* node) {
    if (!m_pWaveForm || !node || first > last)
        return false;
    CWaveForm& wave = *m_pWaveForm;
    const int64_t total = wave.GetTotalSample();
    first = std::max<int64_t>(first, 0);
    last = std::min(last, total - 1);
    if (first > last || (first == 0 && last >= total - 1))
        return false;

    node->llKey = static_cast<int32_t>(GetTrackID());
    node->vecItems = new std::vector<EditNodeItem>(1);
    EditNodeItem& item = node->vecItems->front();
    item.before = {GetTrimInTime(), GetObjTrimOutRaw(), GetTrimInTime1X(), GetTrimOutTime1X(), GetTotalSample()};
    node->pEffectTracksBefore = new EffectList;
    node->pEffectTracksAfter = new EffectList;
    node->pVolumeKeysBefore = new VolumeKeyFrames;
    node->pBalanceKeysBefore = new BalanceFrames;

    // Only one end goes. With 100 samples, keeping 0..59 removes 60..99, stored as start 60 and
    // count 40; keeping 40..99 removes 0..39.
    if (first == 0 || last >= total - 1) {
        const int64_t from = first == 0 ? last + 1 : 0;
        const int64_t to = first == 0 ? total - 1 : first - 1;
        node->nRedoType = node->nUndoType = BV_EDIT_CROP_WAVE_OBJ_ONE_END;
        node->llValue1 = from;
        node->llValue2 = to - from + 1;
        node->pChannelListsBefore = NewLists(wave);
        CutRange(wave, from, to, &node->pChannelListsBefore, node->pVolumeKeysBefore, node->pBalanceKeysBefore,
                 node->pEffectTracksBefore, node->pEffectTracksAfter);
    } else {
        // Two start and count pairs, head first. With 100 samples, keeping 20..59 gives 0, 20 and
        // 60, 40.
        node->nRedoType = node->nUndoType = BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS;
        node->llValue1 = 0;
        node->llValue2 = first;
        node->llValue3 = last + 1;
        node->llValue4 = total - (last + 1);
        node->pVolumeKeysAfter = new VolumeKeyFrames;
        node->pBalanceKeysAfter = new BalanceFrames;
        node->pChannelListsBefore = NewLists(wave);
        node->pChannelListsAfter = NewLists(wave);
        // The cuts below are given no lists, so both ends must be copied first: the head into the
        // Before lists, the tail into the After lists.
        for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
            const CVirtualWavList& list = wave.GetChannelList(static_cast<size_t>(c));
            list.CopyRangeTo(0, first, node->pChannelListsBefore[static_cast<size_t>(c)]);
            list.CopyRangeTo(last + 1, total - (last + 1), node->pChannelListsAfter[static_cast<size_t>(c)]);
        }
        // The tail goes first, because cutting the head would shift the position of the tail. The
        // effect list from before is taken with this first cut and the one from after with the
        // second, so the pair spans both.
        CutRange(wave, last + 1, total - 1, nullptr, node->pVolumeKeysAfter, node->pBalanceKeysAfter,
                 node->pEffectTracksBefore, nullptr);
        CutRange(wave, 0, first - 1, nullptr, node->pVolumeKeysBefore, node->pBalanceKeysBefore, nullptr,
                 node->pEffectTracksAfter);
    }
    MoveLastFramesToDuration(wave);

    const int64_t newOut = std::min(item.before.llTrimOut, wave.GetDuration());
    // Starting from the current trims keeps the fields that are not set here, such as the start.
    Trims trims = ReadTrims();
    trims.in = 0;
    trims.in1X = 0;
    trims.out = newOut;
    trims.out1X = newOut;
    StoreTrims(trims, true);
    item.after = {0, newOut, 0, newOut, GetTotalSample()};
    return true;
}

// The caller owns the result. Null means that there is no waveform, that memory ran out, or that
// the new clip came out without a waveform.
CWaveFormObj* CWaveFormObj::Clone() const {
    if (!m_pWaveForm)
        return nullptr;
    std::unique_ptr<CWaveFormObj> clone;
    try {
        clone = std::make_unique<CWaveFormObj>(m_pWaveForm.get(), GetTrackID(), false, true, true);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!clone->GetWaveForm())
        return nullptr;
    // Trims, position and idle mode are set on the new clip after its construction.
    const Trims trims = ReadTrims();
    clone->SetTrimInTime(trims.in);
    clone->SetTrimOutTime(trims.out);
    clone->SetTrimInTime1X(trims.in1X);
    clone->SetTrimOutTime1X(trims.out1X);
    clone->SetObjPosition(trims.start);
    clone->SetIdleMode(IsIdleMode());
    return clone.release();
}

// Scales the time of every envelope frame by a / b, drops the fraction and limits the result to
// between 0 and the clip's duration divided by b. With a = 3 and b = 2, time 100 becomes 150, but
// a duration of 260 limits it to 130. The sample position is then derived from the limited time,
// so the two agree.
bool CWaveFormObj::UpdateTrackObjRange(double a, double b) {
    if (!m_pWaveForm || b == 0.0)
        return false;
    CWaveForm& wave = *m_pWaveForm;
    const double bound = static_cast<double>(GetDuration()) / b;
    const uint32_t rate = wave.GetSampleRate();
    const auto rescale = [&](auto& frames) {
        for (auto& frame : frames) {
            const double scaled = std::trunc(static_cast<double>(frame.cnsKeyTime) * a / b);
            const double limited = std::min(scaled, bound);
            const int64_t time = limited < 0.0 ? 0 : SaturatingCast<int64_t>(limited);
            frame.cnsKeyTime = time;
            frame.sampleKeyTime = TimeToSample(time, rate);
        }
    };
    wave.GetEnvelopes().balance.Edit(rescale);
    wave.GetEnvelopes().volume.Edit(rescale);
    return true;
}

void CWaveFormObj::UpdateTrackObjRangeEx(double a, double b) {
    if (!m_pWaveForm || b == 0.0)
        return;
    CWaveForm& wave = *m_pWaveForm;
    EffectChain& chain = wave.GetEffectChain();
    const int64_t last = wave.GetTotalSample() - 1;
    for (uint32_t track = 0; track < chain.GetTrackCount(); ++track) {
        MasterEffectListEntry entry = chain.ReadTrack(track);
        if (entry.units.empty())
            continue;
        // All ranges of a track are computed first and set together, so that no unit is refused for meeting a
        // neighbour that has not moved yet.
        for (EffectListHistoryItem& unit : entry.units) {
            int64_t end = SaturatingCast<int64_t>(static_cast<double>(unit.llEnd) * a / b);
            if (end >= last)
                end = last;
            int64_t start = SaturatingCast<int64_t>(static_cast<double>(unit.llStart) * a / b);
            if (start <= 0)
                start = 0;
            unit.llStart = start;
            unit.llEnd = end;
        }
        chain.ReplaceUnits(track, entry.units);
    }
}

}  // namespace brevasco
