#pragma once

#include "components/media/IAudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace brevasco {

/// Takes the place of a sound device: it takes audio at the pace of a clock and plays it nowhere.
///
/// With the system clock a thread of its own takes one period every period. With the manual clock nothing happens
/// until `Step`, so that a test sets the pace; it also keeps what it was given.
class NullAudioOutput final : public IAudioOutput {
public:
    enum class Clock { System, Manual };

    explicit NullAudioOutput(Clock clock = Clock::System);
    ~NullAudioOutput() override;

    std::vector<std::wstring> GetDevices() override { return {}; }
    std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout wanted, IAudioFeed& feed) override;
    void Close() override;

    /// Manual clock: takes `frames` frames from the feed, as a device would, and answers the frames of audio.
    /// Any thread.
    size_t Step(size_t frames);
    /// Interleaved, silence included, since the manual clock was first stepped.
    std::vector<float> GetCaptured() const;

private:
    void Tick();

    const Clock m_clock;
    mutable std::mutex m_lock;  // guards what follows; held while the feed is called
    std::condition_variable m_wake;
    IAudioFeed* m_feed = nullptr;
    FrameLayout m_layout;
    std::vector<float> m_period;
    std::vector<float> m_captured;
    bool m_closing = false;
    std::thread m_thread;
};

}  // namespace brevasco
