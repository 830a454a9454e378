#pragma once

#include <brevasco/WaveFormat.h>

#include "model/waveform/ChannelLists.h"

namespace brevasco {

/// Audio that was copied out of a waveform, whose cache files it shares.
struct ChannelListSet {
    WavListVector lists;  // one per copied channel
    int64_t llLength = 0;
    WAVEFORMATEXTENSIBLE format;  // of the source
};

/// The wave editor's clipboards. Engine thread only.
struct WaveClipboardState {
    ChannelListSet m_WaveClipboard;
};

}  // namespace brevasco
