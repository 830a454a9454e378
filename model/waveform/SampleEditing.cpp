/*
 * Edits the sample lists of a waveform, one list per channel, and changes its format and length.
 * CutWaveData, InsertData and Replace hold m_sampleLock, check bounds and list lengths before they
 * touch a list, edit the lists channel by channel, and call SetLength once the total changes.
 * RemoveData, PutEffectOutput and ReplaceRange only fill in a Replacement and leave the work to
 * Replace, which also keeps all channels equally long when just some of them are edited. The
 * format methods share SetFormat; ResetFormat first stops a running sub-sample pass.
 */
#include <algorithm>

#include "core/AudioFormat.h"
#include "core/SampleTime.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

/// A range of every channel, or of some, replaced by new lists.
struct CWaveForm::Replacement {
    int64_t start = 0;
    int64_t removeCount = 0;
    int64_t insertCount = 0;
    WavListView lists;
    uint32_t channelMask = kAllChannels;
    // Counts only with a channel mask and a change of length: true lengthens the shorter channels
    // with silence, false trims the longer ones.
    bool pad = false;
    bool smoothEnds = false;      // smooth the new lists against both ends of the range first
    bool keepSilentEnds = false;  // but not an end of a new list that is silent
    SilentEnds silent;            // or that the effect made silent
    bool smoothInsert = false;    // let the insertion smooth its start
    bool packed = false;          // the j-th selected channel takes list j
};

namespace {

// The equality test comes first, so that a channel type of zero, which shares no bit with a mask,
// still counts when all channels are meant.
bool Selects(uint32_t channelMask, uint32_t channelType) {
    return channelMask == kAllChannels || (channelType & channelMask) != 0;
}

}  // namespace

// Takes out the samples from `first` to `last`, both included. Without a mask every channel gets
// shorter; with one, a single channel is cut and refilled with silence, so that it stays in line
// with the others and the total does not change. The single channel uses cut[0], whatever its own
// index.
bool CWaveForm::CutWaveData(int64_t first, int64_t last, WavListView cut, uint32_t channelMask) {
    if (m_format.sampleRate == 0)
        return false;
    const std::lock_guard samples(m_sampleLock);
    const int64_t total = m_total;
    // With a total of 100, a request from -5 to 200 becomes 0 to 99, a length of 100. A range
    // wholly outside the waveform ends up with a length of zero or less and fails.
    first = std::max<int64_t>(first, 0);
    last = std::min(last, total - 1);
    const int64_t length = last - first + 1;
    if (length <= 0)
        return false;
    const int32_t channels = m_format.channels;
    // The mask has to equal the type of one channel; sharing a bit with it is not enough.
    if (channelMask != kAllChannels) {
        int32_t channel = -1;
        for (int32_t i = 0; i < channels && channel < 0; ++i) {
            if (m_lists[i].GetChannelType() == channelMask)
                channel = i;
        }
        if (channel < 0 || m_lists[channel].GetTotal() < first + length)
            return false;
        return m_lists[channel].RemoveRange(first, length, cut[0]) && m_lists[channel].InsertSilence(first, length);
    }
    // All lists are checked in a loop of their own, because a short one found halfway would leave
    // the channels with different lengths.
    for (int32_t i = 0; i < channels; ++i) {
        if (m_lists[i].GetTotal() < first + length)
            return false;
    }
    bool result = true;
    for (int32_t i = 0; i < channels; ++i)
        result = m_lists[i].RemoveRange(first, length, cut[i]) && result;
    SetLength(total - length);
    return result;
}

// Inserts at `position` in every channel; a position equal to the total appends. Each channel
// needs a list of exactly `count` samples, even when `count` is zero.
bool CWaveForm::InsertData(int64_t position, int64_t count, WavListView lists, uint32_t channelMask, bool smooth) {
    if (m_format.sampleRate == 0 || channelMask != kAllChannels)
        return false;
    const std::lock_guard samples(m_sampleLock);
    const int64_t total = m_total;
    const int32_t channels = m_format.channels;
    if (position < 0 || position > total || count < 0)
        return false;
    for (int32_t i = 0; i < channels; ++i) {
        if (lists[i] == nullptr || lists[i]->GetTotal() != count || m_lists[i].GetTotal() != total)
            return false;
    }
    const int64_t durationBefore = m_duration;
    bool result = true;
    for (int32_t i = 0; i < channels; ++i)
        result = m_lists[i].InsertList(position, *lists[i], smooth) && result;
    SetLength(total + count);
    // A waveform that had no duration gets a view that ends with its new content.
    if (durationBefore == 0 && m_duration > 0)
        m_view.llViewEnd = m_duration;
    return result;
}

bool CWaveForm::RemoveData(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists,
                           uint32_t channelMask, bool pad, bool smooth) {
    return Replace({.start = start,
                    .removeCount = removeCount,
                    .insertCount = insertCount,
                    .lists = lists,
                    .channelMask = channelMask,
                    .pad = pad,
                    .smoothEnds = smooth});
}

// Because it always pads, a masked call never shortens the waveform; an unmasked one can.
bool CWaveForm::PutEffectOutput(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists,
                                uint32_t channelMask, SilentEnds silent) {
    return Replace({.start = start,
                    .removeCount = removeCount,
                    .insertCount = insertCount,
                    .lists = lists,
                    .channelMask = channelMask,
                    .pad = true,
                    .smoothEnds = true,
                    .keepSilentEnds = true,
                    .silent = silent});
}

// With a mask the lists are packed and no ends are smoothed; without one, list i belongs to
// channel i.
bool CWaveForm::ReplaceRange(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists,
                             uint32_t channelMask, bool pad) {
    const bool all = channelMask == kAllChannels;
    if (!Replace({.start = start,
                  .removeCount = removeCount,
                  .insertCount = insertCount,
                  .lists = lists,
                  .channelMask = channelMask,
                  .pad = pad,
                  .smoothEnds = all,
                  .packed = !all}))
        return false;
    // Checked after the edit: an empty or reversed view starts again at zero, and its end stays.
    if (m_view.llViewStart >= m_view.llViewEnd)
        m_view.llViewStart = 0;
    return true;
}

// Smooths, removes and inserts in the selected channels, then evens out the lengths. A list
// operation that fails does not stop the rest; it only turns the result false.
bool CWaveForm::Replace(const Replacement& r) {
    if (m_format.sampleRate == 0)
        return false;
    const std::lock_guard samples(m_sampleLock);
    const int64_t total = m_total;
    const int32_t channels = m_format.channels;
    // Compares with total - start instead of adding the two counts, so that a huge removeCount
    // cannot overflow. The test of `start` before it keeps that difference from being negative.
    if (r.start < 0 || r.removeCount < 0 || r.insertCount < 0 || r.start > total || r.removeCount > total - r.start)
        return false;
    // Which list each channel takes, checked before anything changes.
    std::array<CVirtualWavList*, kMaxChannels> newLists{};
    std::array<bool, kMaxChannels> selected{};
    // Moves on only at a selected channel: if channels 1 and 3 are selected, they take lists 0 and
    // 1.
    size_t packedIndex = 0;
    bool any = false;
    for (int32_t i = 0; i < channels; ++i) {
        if (m_lists[i].GetTotal() != total)
            return false;
        selected[i] = Selects(r.channelMask, m_lists[i].GetChannelType());
        if (!selected[i])
            continue;
        any = true;
        newLists[i] = r.lists[r.packed ? packedIndex++ : static_cast<size_t>(i)];
        // A pure removal accepts null lists, since nothing below reads them when insertCount is
        // zero.
        if (r.insertCount > 0 && (newLists[i] == nullptr || newLists[i]->GetTotal() != r.insertCount))
            return false;
    }
    if (!any)
        return false;

    const int64_t durationBefore = m_duration;
    const int64_t delta = r.insertCount - r.removeCount;
    bool result = true;
    for (int32_t i = 0; i < channels; ++i) {
        if (!selected[i])
            continue;
        CVirtualWavList& list = m_lists[i];
        // Has to come before the removal: the two positions are the ends of the old range in the
        // unchanged list.
        if (r.smoothEnds && r.insertCount > 0)
            list.GenContinuousSample(newLists[i], r.start, r.start + r.removeCount, r.keepSilentEnds, r.silent);
        if (r.removeCount > 0)
            result = list.RemoveRange(r.start, r.removeCount) && result;
        if (r.insertCount > 0)
            result = list.InsertList(r.start, *newLists[i], r.smoothInsert) && result;
    }
    int64_t newTotal = total + delta;
    if (r.channelMask != kAllChannels && delta != 0) {
        // Bring all channels back to one length right after the range, so that what follows it stays in line in
        // every channel. The frames that a pad adds there are the ones that the same replacement without a pad, run
        // the other way, takes away again.
        const int64_t afterOld = r.start + r.removeCount;  // in a channel left out
        const int64_t afterNew = r.start + r.insertCount;  // in a selected channel
        for (int32_t i = 0; i < channels; ++i) {
            CVirtualWavList& list = m_lists[i];
            // Take a total of 1000 where 50 frames at 100 give way to 80, so delta is 30. With a
            // pad, the channels left out get 30 silent frames at 150. Without one, the selected
            // channels lose the 30 frames at 180, which follow the new ones.
            if (r.pad) {
                if (selected[i] && delta < 0)
                    result = list.InsertSilence(afterNew, -delta) && result;
                else if (!selected[i] && delta > 0)
                    result = list.InsertSilence(afterOld, delta) && result;
            } else {
                // A range that ends the waveform has nothing after it: there the new frames lose their end.
                if (selected[i] && delta > 0)
                    result = list.RemoveRange(std::min(afterNew, total), delta) && result;
                else if (!selected[i] && delta < 0)
                    result = list.RemoveRange(afterNew, -delta) && result;
            }
        }
        // In that example the total becomes 1030 with a pad and stays 1000 without; if delta were
        // -30, it would be 1000 and 970.
        newTotal = r.pad ? std::max(total, total + delta) : std::min(total, total + delta);
    }
    SetLength(newTotal);
    if (durationBefore == 0 && m_duration > 0)
        m_view.llViewEnd = m_duration;
    return result;
}

// Empties every channel slot, then fills those that have a list; a null entry leaves its channel
// empty. The format, m_total and the view are not touched.
bool CWaveForm::ReplaceData(WavListView lists) {
    const std::lock_guard samples(m_sampleLock);
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        m_lists[i].Clear();
        m_lists[i].SetTotal(0);
    }
    for (int32_t i = 0; i < kMaxChannels; ++i) {
        if (lists[i] == nullptr)
            continue;
        m_lists[i].SetChannelType(lists[i]->GetChannelType());
        m_lists[i].InsertList(0, *lists[i], true);
    }
    return true;
}

// Sets a new length for lists that each consist of one segment with an owner, and makes the view
// span the whole waveform.
bool CWaveForm::SetTotalSample(int64_t totalSamples, bool reopen) {
    if (m_format.sampleRate < 1 || totalSamples < 0)
        return false;
    // A list follows a growing file only while it is that one file; check all before any changes.
    for (int32_t i = 0; i < m_format.channels; ++i) {
        const std::vector<CVirtualWavData> segments = m_lists[i].GetSegments();
        if (segments.size() != 1 || !segments.front().GetOwner())
            return false;
    }
    const std::lock_guard samples(m_sampleLock);
    SetLength(totalSamples);
    m_view.llViewStart = 0;
    m_view.llViewEnd = m_duration;
    bool result = true;
    for (int32_t i = 0; i < m_format.channels; ++i)
        result = m_lists[i].UpdateLength(totalSamples, reopen) && result;
    return result;
}

std::unique_lock<std::mutex> CWaveForm::StopSubSamplePass() {
    // Raised before waiting for the lock: a pass holds m_formatLock until it ends and polls this
    // flag, so the other order would wait for the complete pass. The returned lock keeps the next
    // pass out until the caller lets go of it.
    m_subSampleCancelled = true;
    return std::unique_lock(m_formatLock);
}

// Does not check its arguments. Both callers here have ruled out negative values, which the casts
// to unsigned would turn into huge ones.
void CWaveForm::SetFormat(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                          int64_t totalSamples, bool spatialAudio) {
    m_format.channels = channels;
    m_format.sampleRate = static_cast<uint32_t>(sampleRate);
    m_format.channelMask = channelMask;
    m_format.bitsPerSample = bitsPerSample;
    SetLength(totalSamples);
    m_waveFormat = MakeChainFormat(static_cast<uint32_t>(channels), static_cast<uint32_t>(sampleRate), channelMask);
    m_mediaInfo.bSpatialAudio = spatialAudio;
}

bool CWaveForm::ResetFormat(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                            int64_t totalSamples, bool spatialAudio) {
    if (channels < 0 || channels > kMaxChannels || sampleRate <= 0 || totalSamples < 0)
        return false;
    // Needs a name: as a temporary it would release the lock at once, and a pass could start while
    // the format changes.
    const auto pass = StopSubSamplePass();
    SetFormat(channels, sampleRate, bitsPerSample, channelMask, totalSamples, spatialAudio);
    ResetEffectFormat();
    return true;
}

bool CWaveForm::ReconfigByConvert(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                                  int64_t newTotal, int64_t oldTotal,
                                  std::span<const uint32_t, kMaxChannels> channelTypes, bool spatialAudio) {
    if (channels < 0 || channels > kMaxChannels || sampleRate <= 0 || newTotal < 0)
        return false;
    // Read before SetFormat sets the new length, because the envelopes are retimed from the old
    // duration to the new one.
    const int64_t oldDuration = m_duration;
    SetFormat(channels, sampleRate, bitsPerSample, channelMask, newTotal, spatialAudio);
    ConvertEffects(channelMask, newTotal, oldTotal, channelTypes);
    m_envelopes.volume.Retime(m_format.sampleRate, oldDuration, m_duration);
    m_envelopes.balance.Retime(m_format.sampleRate, oldDuration, m_duration);
    return true;
}

}  // namespace brevasco
