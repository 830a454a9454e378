#pragma once

#include "components/dsp/signal/FrameQueue.h"

#include <memory>

struct soxr;

namespace brevasco::dsp {

/// Changes the sample rate without delay: output frame k lies at time k / output rate. The last
/// frames come out only once more input follows. Throws std::runtime_error on failure.
class Resampler {
public:
    Resampler(double inputRate, double outputRate, size_t channels);

    void Process(Input in, size_t frames, FrameQueue& out);

private:
    std::unique_ptr<soxr, void (*)(soxr*)> m_soxr;
};

}  // namespace brevasco::dsp
