#include "components/dsp/signal/Stretcher.h"

#include <soundtouch/SoundTouch.h>

namespace brevasco::dsp {
namespace {

// The rate only sizes SoundTouch's windows, so one outside its limits still stretches correctly.
constexpr uint32_t kLowestRate = 8'000;
constexpr uint32_t kHighestRate = 192'000;
constexpr unsigned kStepFrames = 2048;

}  // namespace

Stretcher::Stretcher(size_t channels, uint32_t rate) : m_channels(channels), m_rate(rate) {}

Stretcher::~Stretcher() = default;

void Stretcher::SetSpeed(double ratio, bool keepPitch) {
    if (!m_engine) {
        if (ratio == 1)
            return;
        m_interleaved.resize(kStepFrames * m_channels);
        m_engine = std::make_unique<soundtouch::SoundTouch>();
        m_engine->setChannels(static_cast<unsigned>(m_channels));
        m_engine->setSampleRate(std::clamp(m_rate, kLowestRate, kHighestRate));
    }
    m_engine->setTempo(keepPitch ? ratio : 1);
    m_engine->setRate(keepPitch ? 1 : ratio);
    // Switching the anti-alias filter drops the frames inside it, so it is touched only on a change.
    if ((m_engine->getSetting(SETTING_USE_AA_FILTER) != 0) == keepPitch)
        m_engine->setSetting(SETTING_USE_AA_FILTER, keepPitch ? 0 : 1);
}

void Stretcher::Process(Input in, size_t frames, FrameQueue& out) {
    if (!m_engine)
        return CopyPlanes(in, out.Append(frames), frames);

    for (size_t done = 0; done < frames; done += kStepFrames) {
        const size_t count = std::min<size_t>(kStepFrames, frames - done);
        for (size_t c = 0; c < m_channels; ++c)
            for (size_t i = 0; i < count; ++i)
                m_interleaved[i * m_channels + c] = in[c][done + i];
        m_engine->putSamples(m_interleaved.data(), static_cast<unsigned>(count));
        Collect(out);
    }
}

void Stretcher::Collect(FrameQueue& out) {
    while (const size_t count = m_engine->receiveSamples(m_interleaved.data(), kStepFrames)) {
        const Output planes = out.Append(count);
        for (size_t c = 0; c < m_channels; ++c)
            for (size_t i = 0; i < count; ++i)
                planes[c][i] = m_interleaved[i * m_channels + c];
    }
}

}  // namespace brevasco::dsp
