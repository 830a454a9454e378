/// What the commands that run the current effect over a range of the current waveform share.
#pragma once

#include <cstdint>

#include "model/waveform/WaveForm.h"

namespace brevasco::effect_run {

/// Whether [first, last] is a range of the waveform's frames, in order.
inline bool RangeInside(const CWaveForm& wave, int64_t first, int64_t last) {
    return first >= 0 && first <= last && last < wave.GetTotalSample();
}

}  // namespace brevasco::effect_run
