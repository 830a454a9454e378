#include "components/dsp/signal/FrameQueue.h"

namespace brevasco::dsp {

void FrameQueue::Clear(size_t channels) {
    m_channels = channels;
    m_begin = m_end = 0;
}

Output FrameQueue::Append(size_t frames) {
    // Moving only once more was dropped than is left keeps the cost per frame constant.
    if (m_begin > 0 && m_begin >= Frames()) {
        for (size_t c = 0; c < m_channels; ++c)
            std::copy_n(m_planes[c].data() + m_begin, Frames(), m_planes[c].data());
        m_end -= m_begin;
        m_begin = 0;
    }
    // The spare half absorbs calls whose sizes vary.
    for (size_t c = 0; c < m_channels; ++c)
        if (m_planes[c].size() < m_end + frames)
            m_planes[c].resize(2 * (m_end + frames));
    m_end += frames;
    return PlanesAt(m_end - frames);
}

Output FrameQueue::PlanesAt(size_t frame) {
    for (size_t c = 0; c < m_channels; ++c)
        m_view[c] = m_planes[c].data() + frame;
    return {m_view.data(), m_channels};
}

}  // namespace brevasco::dsp
