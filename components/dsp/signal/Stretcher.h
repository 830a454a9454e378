#pragma once

#include "components/dsp/signal/FrameQueue.h"

#include <memory>

namespace soundtouch {
class SoundTouch;
}

namespace brevasco::dsp {

/// Changes the speed without delay: output frame k carries the input near frame k * ratio. The last
/// frames come out only once more input follows. Until the ratio first leaves 1 it copies exactly.
class Stretcher {
public:
    static constexpr double kMinRatio = 0.0625;
    static constexpr double kMaxRatio = 16;

    Stretcher(size_t channels, uint32_t rate);
    ~Stretcher();

    /// `ratio` is input length / output length. It may change between blocks.
    void SetSpeed(double ratio, bool keepPitch);
    void Process(Input in, size_t frames, FrameQueue& out);

private:
    size_t OpeningFrames() const;
    void Put(const float* interleaved, size_t frames);
    void Collect(FrameQueue& out);

    size_t m_channels;
    uint32_t m_rate;
    std::unique_ptr<soundtouch::SoundTouch> m_engine;  // null while copying
    std::vector<float> m_interleaved;
    bool m_fed = false;
    std::vector<float> m_opening;  // the first input frames, interleaved, until there are enough
    size_t m_openingFrames = 0;    // 0 once the opening went in
    size_t m_skip = 0;             // output frames still to drop
};

}  // namespace brevasco::dsp
