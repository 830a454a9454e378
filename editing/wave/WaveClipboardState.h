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

/// One range copied out of a waveform, and where it lay there.
struct ChannelListRange {
    WavListVector lists;  // one per copied channel
    int64_t llLength = 0;
    int64_t llStartOffset = 0;  // the first frame of the range in its waveform
    int64_t llEndOffset = 0;    // the last frame
};

/// The ranges that a multi-range copy took, in order, with the format that they share.
struct ChannelRangeList {
    std::vector<ChannelListRange> ranges;
    WAVEFORMATEXTENSIBLE format;
};

/// The wave editor's clipboards. Engine thread only.
struct WaveClipboardState {
    ChannelListSet m_WaveClipboard;
    ChannelRangeList m_RangeList;
};

}  // namespace brevasco
