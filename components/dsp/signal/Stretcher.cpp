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
    // Until input comes, the opening follows the settings.
    if (!m_fed)
        m_openingFrames = keepPitch ? OpeningFrames() : 0;
}

// The first sequence of splices comes out at normal speed, and the stretch then turns about its
// middle rather than about frame 0. So half a sequence of the input, mirrored, goes in front of
// it, and what that gives is dropped: the turning point moves to frame 0, which still carries
// input frame 0.
size_t Stretcher::OpeningFrames() const {
    const double overlap =
        m_engine->getSetting(SETTING_OVERLAP_MS) * double(std::clamp(m_rate, kLowestRate, kHighestRate)) / 1000;
    const double sequence = m_engine->getSetting(SETTING_NOMINAL_OUTPUT_SEQUENCE) + overlap;
    return SaturatingCast<size_t>(std::round(sequence / 2));
}

void Stretcher::Put(const float* interleaved, size_t frames) {
    if (!m_fed)
        m_opening.reserve(m_openingFrames * m_channels);
    m_fed = true;
    if (m_opening.size() < m_openingFrames * m_channels) {
        const size_t taken = std::min(frames, m_openingFrames - m_opening.size() / m_channels);
        m_opening.insert(m_opening.end(), interleaved, interleaved + taken * m_channels);
        interleaved += taken * m_channels;
        frames -= taken;
        if (m_opening.size() < m_openingFrames * m_channels)
            return;

        std::vector<float> mirrored(m_opening.size());
        for (size_t i = 0; i < m_openingFrames; ++i)
            std::copy_n(&m_opening[(m_openingFrames - 1 - i) * m_channels], m_channels, &mirrored[i * m_channels]);
        m_engine->putSamples(mirrored.data(), static_cast<unsigned>(m_openingFrames));
        m_engine->putSamples(m_opening.data(), static_cast<unsigned>(m_openingFrames));
        m_skip = m_openingFrames;
        m_openingFrames = 0;
    }
    if (frames > 0)
        m_engine->putSamples(interleaved, static_cast<unsigned>(frames));
}

void Stretcher::Process(Input in, size_t frames, FrameQueue& out) {
    if (!m_engine)
        return CopyPlanes(in, out.Append(frames), frames);

    for (size_t done = 0; done < frames; done += kStepFrames) {
        const size_t count = std::min<size_t>(kStepFrames, frames - done);
        for (size_t c = 0; c < m_channels; ++c)
            for (size_t i = 0; i < count; ++i)
                m_interleaved[i * m_channels + c] = in[c][done + i];
        Put(m_interleaved.data(), count);
        Collect(out);
    }
}

void Stretcher::Collect(FrameQueue& out) {
    while (const size_t received = m_engine->receiveSamples(m_interleaved.data(), kStepFrames)) {
        const size_t skipped = std::min(m_skip, received), count = received - skipped;
        m_skip -= skipped;
        const Output planes = out.Append(count);
        for (size_t c = 0; c < m_channels; ++c)
            for (size_t i = 0; i < count; ++i)
                planes[c][i] = m_interleaved[(skipped + i) * m_channels + c];
    }
}

}  // namespace brevasco::dsp
