#pragma once

#include <brevasco/Types.h>

#include <optional>
#include <vector>

#include "core/storage/VirtualWavData.h"
#include "model/waveform/WaveEditNode.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

class CBrevasco;
class CWaveForm;

/// The helpers that the wave editor's range commands share.
namespace range_edit {

/// The index of the selected channel, or nothing (and a log line) when no channel has the selection's speaker bit.
std::optional<int32_t> SelectedChannel(const CWaveForm& wave, uint32_t selection);
/// A new list that shares [start, start + length) of the channel, with the channel's index and speaker bit. Null
/// when the waveform does not hold the range.
WavListPtr CopyChannelRange(const CWaveForm& wave, int32_t channel, int64_t start, int64_t length);
/// A list of the channel's index and speaker bit, holding `length` frames of silence.
WavListPtr SilentList(const CWaveForm& wave, int32_t channel, int64_t length);
/// A list of the channel's index and speaker bit that shares all of `source`.
WavListPtr CopyList(const CWaveForm& wave, int32_t channel, const CVirtualWavList& source);
/// A copy of `wave` whose [first, first + removed) is replaced by the `inserted` frames of `segments`: one segment list
/// per channel, or only that of channel `only`, which then replaces that channel alone. Null when the copy cannot be
/// made or the waveform refuses the range.
WaveFormRef CopyWithRangeReplaced(const CWaveForm& wave, int64_t first, int64_t removed, int64_t inserted,
                                  const std::vector<CVirtualWavData>& segments, std::optional<int32_t> only,
                                  uint32_t selection);
/// Both envelopes as they are now, into entry `entry` of the step.
void SaveEnvelopes(const CWaveForm& wave, WaveEditNode& node, size_t entry);
/// An envelope left with fewer than two frames becomes neutral from the start to the end.
void KeepTwoKeyFrames(CWaveForm& wave);
/// BV_NOTIFY_WAVE_CHANGED for [first, last], as a command sends it: without types.
void NotifyWaveChanged(CBrevasco& kernel, int64_t first, int64_t last);

}  // namespace range_edit

}  // namespace brevasco
