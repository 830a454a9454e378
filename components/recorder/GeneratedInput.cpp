/*
 * Feeds computed samples to a capture through the audio input interface. Open notes the channel
 * count, rate and capture, and Start publishes that capture as the source's m_started, the one
 * pointer that Deliver and Lose act on. Every Input shares ownership of its source and keeps its
 * state under the source's m_lock. That lock is held during OnFrames and OnLost and is not
 * recursive, so a capture must not call back into the input or source from there.
 */
#include "components/recorder/GeneratedInput.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brevasco {

class GeneratedSource::Input final : public IAudioInput {
public:
    explicit Input(std::shared_ptr<GeneratedSource> source) : m_source(std::move(source)) {}
    ~Input() override { Close(); }

    std::vector<InputDevice> ScanDevices() override { return {{L"Generated input", m_source->m_channels, true}}; }

    std::optional<uint32_t> Open(size_t device, uint32_t channels, uint32_t rate, IAudioCapture& capture) override {
        // Runs before the guard because Close takes the same lock. A refused open has therefore
        // already ended the earlier stream.
        Close();
        if (device != 0 || channels == 0 || channels > m_source->m_channels || rate == 0)
            return std::nullopt;
        const std::lock_guard guard(m_source->m_lock);
        m_source->m_openedChannels = channels;
        m_source->m_openedRate = rate;
        m_capture = &capture;
        return rate;
    }

    bool Start() override {
        const std::lock_guard guard(m_source->m_lock);
        if (!m_capture || m_source->m_started)
            return false;
        m_source->m_started = m_capture;
        m_source->m_next = 0;
        return true;
    }

    void Close() override {
        const std::lock_guard guard(m_source->m_lock);
        // Another Input of this source may be the started one; its capture differs, so it keeps
        // running.
        if (m_source->m_started == m_capture)
            m_source->m_started = nullptr;
        m_capture = nullptr;
    }

private:
    const std::shared_ptr<GeneratedSource> m_source;
    IAudioCapture* m_capture = nullptr;
};

GeneratedSource::GeneratedSource(uint32_t channels, Generator generator)
    : m_channels(channels), m_generator(std::move(generator)) {}

std::unique_ptr<IAudioInput> GeneratedSource::MakeInput() {
    return std::make_unique<Input>(shared_from_this());
}

bool GeneratedSource::Deliver(int64_t frames, size_t block) {
    // A block of 0 would make each count 0, and the loop would never end.
    block = std::max<size_t>(block, 1);
    std::vector<std::vector<float>> samples;
    std::vector<const float*> planes;
    // Checked ahead of the loop so that a request for 0 frames also answers false when nothing is
    // started.
    if (const std::lock_guard guard(m_lock); !m_started)
        return false;
    for (int64_t done = 0; done < frames;) {
        // Taken anew for each block, so another thread can close or lose the input between blocks.
        const std::lock_guard guard(m_lock);
        if (!m_started)
            return false;
        // 1000 frames in blocks of 480 go out as 480, 480 and 40.
        const size_t count = static_cast<size_t>(std::min<int64_t>(frames - done, static_cast<int64_t>(block)));
        samples.resize(m_openedChannels);
        planes.clear();
        for (uint32_t channel = 0; channel < m_openedChannels; ++channel) {
            samples[channel].resize(count);
            for (size_t i = 0; i < count; ++i)
                samples[channel][i] = m_generator(channel, m_next + static_cast<int64_t>(i));
            planes.push_back(samples[channel].data());
        }
        m_started->OnFrames(planes, count);
        m_next += static_cast<int64_t>(count);
        done += static_cast<int64_t>(count);
    }
    return true;
}

void GeneratedSource::Lose() {
    const std::lock_guard guard(m_lock);
    if (m_started)
        std::exchange(m_started, nullptr)->OnLost();
}

uint32_t GeneratedSource::GetOpenedRate() const {
    const std::lock_guard guard(m_lock);
    return m_openedRate;
}

}  // namespace brevasco
