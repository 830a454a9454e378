/*
 * Prepares the material of range edits: lists of samples for single channels, copies of the
 * envelopes, and a copy of a whole waveform with one range replaced. The list builders leave the
 * waveform as it is, so an edit can gather all its lists and give up on a null one before it
 * changes anything. KeepTwoKeyFrames does alter the waveform and belongs after the edit.
 */
#include "editing/wave/RangeEditSupport.h"

#include <brevasco/Notifications.h>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

namespace brevasco::range_edit {

// The selection has to name one channel type; callers deal with kAllChannels before they ask.
std::optional<int32_t> SelectedChannel(const CWaveForm& wave, uint32_t selection) {
    int32_t index = -1;
    if (!wave.FindChannelByType(selection, &index) || index < 0 || index >= kMaxChannels) {
        DebugLogA("[FindChannelByType] not found!!!");
        return std::nullopt;
    }
    return index;
}

// A length of zero or less gives an empty list, so null means that the copy failed.
WavListPtr CopyChannelRange(const CWaveForm& wave, int32_t channel, int64_t start, int64_t length) {
    auto list = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(channel), wave.GetChannelType(channel));
    if (length > 0 && !wave.GetChannelList(static_cast<size_t>(channel)).CopyRangeTo(start, length, list.get()))
        return nullptr;
    return list;
}

WavListPtr SilentList(const CWaveForm& wave, int32_t channel, int64_t length) {
    auto list = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(channel), wave.GetChannelType(channel));
    if (length > 0 && !list->InsertSilence(0, length))
        return nullptr;
    return list;
}

WavListPtr CopyList(const CWaveForm& wave, int32_t channel, const CVirtualWavList& source) {
    auto list = std::make_shared<CVirtualWavList>(source);
    // The samples keep their source but take the type of the target channel.
    list->SetChannelType(wave.GetChannelType(channel));
    return list;
}

// With only set, segments needs just one entry, used for that channel; otherwise it needs one for
// each channel. An empty reference reports failure.
WaveFormRef CopyWithRangeReplaced(const CWaveForm& wave, int64_t first, int64_t removed, int64_t inserted,
                                  const std::vector<CVirtualWavData>& segments, std::optional<int32_t> only,
                                  uint32_t selection) {
    WaveFormRef copy = WaveFormRef::MakeCopy(&wave, true);
    if (!copy)
        return copy;
    WavListArray lists;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
        if (only && c != *only)
            continue;
        const auto index = static_cast<size_t>(c);
        lists[index] = std::make_shared<CVirtualWavList>(
            static_cast<uint32_t>(c), Index2ChannelType(static_cast<uint32_t>(c)), segments[only ? 0 : index]);
    }
    if (!copy->RemoveData(first, removed, inserted, lists, selection, true, true))
        return {};
    return copy;
}

void SaveEnvelopes(const CWaveForm& wave, WaveEditNode& node, size_t entry) {
    node.pVolumeKeys[entry] = std::make_unique<VolumeKeyFrames>(wave.GetEnvelopes().volume.Copy());
    node.pBalanceKeys[entry] = std::make_unique<BalanceFrames>(wave.GetEnvelopes().balance.Copy());
}

// An envelope with fewer than two frames is replaced by neutral ones at both ends, and a single
// frame is lost. For 48000 samples the last lies at 47999; an empty waveform gets 0.
void KeepTwoKeyFrames(CWaveForm& wave) {
    const int64_t end = std::max<int64_t>(wave.GetTotalSample() - 1, 0);
    Envelopes& envelopes = wave.GetEnvelopes();
    if (envelopes.volume.Count() < 2)
        envelopes.volume.Assign({{0, 0, kNeutralValue}, {wave.GetDuration(), end, kNeutralValue}});
    if (envelopes.balance.Count() < 2)
        envelopes.balance.Assign({{0, 0, kNeutralValue}, {wave.GetDuration(), end, kNeutralValue}});
}

void NotifyWaveChanged(CBrevasco& kernel, int64_t first, int64_t last) {
    // The host gets the address of a local, valid just during the call.
    WaveChangeInfo info{.llFirst = first, .llLast = last, .nUndoType = -1, .nRedoType = -1, .bValid = 1};
    kernel.NotifyHost(BV_NOTIFY_WAVE_CHANGED, reinterpret_cast<intptr_t>(&info));
}

}  // namespace brevasco::range_edit
