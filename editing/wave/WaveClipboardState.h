#pragma once

#include <brevasco/WaveFormat.h>

#include <vector>

#include "model/waveform/ChannelLists.h"

namespace brevasco {

/// Audio that was copied out of a waveform, whose cache files it shares.
struct ChannelListSet {
    WavListVector lists;  // one per copied channel
    int64_t llLength = 0;
    WAVEFORMATEXTENSIBLE format;  // of the source
};

/// One of several ranges copied together. The offsets are those of its first and last frame from the first frame of
/// the first range, so that the ranges keep their distances when they are pasted.
struct ChannelListRange {
    WavListVector lists;  // one per copied channel
    int64_t llLength = 0;
    int64_t llStartOffset = 0;
    int64_t llEndOffset = 0;
};

/// The ranges that a multi-range copy took, in order, with the format that they share.
struct ChannelRangeList {
    std::vector<ChannelListRange> ranges;  // ascending, without overlaps
    WAVEFORMATEXTENSIBLE format;           // of the waveform that the ranges came from
};

/// The wave editor's clipboards. Engine thread only.
struct WaveClipboardState {
    ChannelListSet m_WaveClipboard;
    ChannelRangeList m_RangeList;
};

}  // namespace brevasco
