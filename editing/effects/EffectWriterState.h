#pragma once

#include <atomic>
#include <cstdint>

#include "effects/run/SampleFileWriter.h"

namespace brevasco {

/// The writer that turns the chunks of an effect run into cache files. One run at a time uses it, on the engine's
/// thread; the writer guards its own queue.
struct EffectWriterState {
    SampleFileWriter m_writer;
    std::atomic<int32_t> m_nWriterMode = -1;  // 1 while a run feeds the writer, -1 when idle
};

}  // namespace brevasco
