#pragma once

#include "components/recorder/IAudioInput.h"

#include <functional>
#include <memory>
#include <mutex>

namespace brevasco {

/// An input device made of arithmetic, for tests: its frames come when the test asks, on the test's thread, which
/// takes the place of the device's. Any rate is taken as asked.
///
///     auto source = std::make_shared<GeneratedSource>(2, [](uint32_t channel, int64_t) { return 0.25f; });
///     ComponentOverride<IAudioInput> input([source] { return source->MakeInput(); });
///     ...                                   // open and begin a recording
///     source->Deliver(48'000);
class GeneratedSource : public std::enable_shared_from_this<GeneratedSource> {
public:
    /// The sample of `channel` at `frame`, counted from the first frame delivered after a start.
    using Generator = std::function<float(uint32_t channel, int64_t frame)>;

    GeneratedSource(uint32_t channels, Generator generator);
    /// An input that offers this source as its one device.
    std::unique_ptr<IAudioInput> MakeInput();

    /// Passes the next `frames` frames, in blocks of `block`, to the input that is started. False when none is.
    bool Deliver(int64_t frames, size_t block = 480);
    /// As if the device were unplugged: the started input reports it lost.
    void Lose();

    /// The rate that the input was last opened with.
    uint32_t GetOpenedRate() const;

private:
    class Input;

    const uint32_t m_channels;
    const Generator m_generator;
    mutable std::mutex m_lock;  // guards what follows; held while the capture is called
    IAudioCapture* m_started = nullptr;
    uint32_t m_openedChannels = 0;
    uint32_t m_openedRate = 0;
    int64_t m_next = 0;
};

}  // namespace brevasco
