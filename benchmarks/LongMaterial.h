/// Ten minutes of stereo as cache files, and an engine whose current waveform plays them, for benchmarks of wave
/// editor commands over long material.
#pragma once

#include <brevasco/IBrevasco.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/storage/VirtualWavData.h"

namespace brevasco {
class CWaveForm;
}

namespace brevasco::bench {

/// Two channels of a 440 Hz sine of `amplitude` at `rate`, written block by block into cache files of the
/// benchmark's folder whose names start with `name`.
std::vector<CVirtualWavData> WriteSine(const std::wstring& name, int64_t frames, uint32_t rate, double amplitude);

/// A new engine, with an emptied temporary folder in the benchmark's folder, whose current waveform plays the
/// segments at `rate`; `current` receives that waveform. The caller releases the engine.
IBrevasco* EngineOver(const std::vector<CVirtualWavData>& segments, int64_t frames, uint32_t rate, CWaveForm** current);

}  // namespace brevasco::bench
