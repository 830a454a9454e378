#pragma once

#include "components/dsp/signal/Signal.h"

#include <vector>

namespace brevasco::dsp {

/// Planar frames, first in, first out, in one piece. It grows as needed and keeps its memory.
/// A plane list that it returns is valid until the next call of Append or Front.
class FrameQueue {
public:
    void Clear(size_t channels);
    size_t Frames() const { return m_end - m_begin; }

    /// Adds `frames` at the back, for the caller to fill.
    Output Append(size_t frames);
    /// Takes back the last `frames` that were appended.
    void Retract(size_t frames) { m_end -= frames; }

    Input Front() { return PlanesAt(m_begin); }
    void Drop(size_t frames) { m_begin += frames; }

private:
    Output PlanesAt(size_t frame);

    PerChannel<std::vector<float>> m_planes;
    PerChannel<float*> m_view{};
    size_t m_channels = 0;
    size_t m_begin = 0;
    size_t m_end = 0;
};

}  // namespace brevasco::dsp
