/// A sound output whose clock the test steps, so that what the engine plays can be heard sample for sample.
#pragma once

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "components/media/NullAudioOutput.h"
#include "platform/ComponentTable.h"
#include "tests/support/Host.h"

namespace brevasco::test {

class SteppedOutput {
public:
    static constexpr size_t kStepFrames = 441;

    SteppedOutput()
        : m_override([this] {
              auto output = std::make_unique<NullAudioOutput>(NullAudioOutput::Clock::Manual);
              m_output = output.get();
              return output;
          }) {}

    /// Moves the clock on by one step, if the engine has opened the output.
    void Step() {
        if (m_output)
            m_output->Step(kStepFrames);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    /// Steps until `message` has come `count` times; false when a minute passes first.
    bool StepUntil(const Host& host, uint32_t message, size_t count) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (host.Count(message) < count) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            Step();
        }
        return true;
    }

    /// How many samples the output has taken so far.
    size_t CapturedSize() const { return m_output ? m_output->GetCaptured().size() : 0; }

    /// The stereo frames captured from sample `from` on, without the silence that the output got while nothing
    /// was queued.
    std::vector<float> Heard(size_t from = 0) const {
        std::vector<float> audio;
        if (!m_output)
            return audio;
        const std::vector<float> captured = m_output->GetCaptured();
        for (size_t i = from; i + 1 < captured.size(); i += 2) {
            if (captured[i] != 0.0f || captured[i + 1] != 0.0f)
                audio.insert(audio.end(), {captured[i], captured[i + 1]});
        }
        return audio;
    }

    /// The left channel of `Heard(from)`.
    std::vector<float> HeardLeft(size_t from = 0) const {
        const std::vector<float> heard = Heard(from);
        std::vector<float> left;
        for (size_t i = 0; i < heard.size(); i += 2)
            left.push_back(heard[i]);
        return left;
    }

private:
    ComponentOverride<IAudioOutput> m_override;
    NullAudioOutput* m_output = nullptr;
};

}  // namespace brevasco::test
