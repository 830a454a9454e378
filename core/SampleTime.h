/// Conversion between times (100 ns) and sample frames.
#pragma once

#include <brevasco/Types.h>

#include "core/Numeric.h"

namespace brevasco {

/// The frame nearest to `time`.
constexpr int64_t TimeToSample(int64_t time, int64_t rate) {
    return SaturatingCast<int64_t>(static_cast<double>(time) * static_cast<double>(rate) / kTimePerSecond + 0.5);
}

/// The duration of `samples` frames, truncated toward zero (so a negative count is rounded up). A rate of 0 gives 0.
constexpr int64_t SampleToTime(int64_t samples, int64_t rate) {
    return MulDiv64(samples, kTimePerSecond, rate);
}

}  // namespace brevasco
