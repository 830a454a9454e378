/*
 * Pulls audio from a feed and plays it nowhere. Open stores the feed and the layout and, with the
 * system clock, starts a thread in Tick, which asks for 10 ms at a time until Close stops and
 * joins it. With the manual clock there is no thread: Step calls the feed itself and appends to
 * the buffer that GetCaptured copies. The feed is called under the one mutex, so once Close
 * returns it is not called again until another Open.
 */
#include "components/media/NullAudioOutput.h"

#include <chrono>

namespace brevasco {
namespace {

constexpr auto kPeriod = std::chrono::milliseconds(10);

}  // namespace

NullAudioOutput::NullAudioOutput(Clock clock) : m_clock(clock) {}

NullAudioOutput::~NullAudioOutput() {
    Close();
}

std::optional<FrameLayout> NullAudioOutput::Open(const std::wstring&, FrameLayout wanted, IAudioFeed& feed) {
    Close();
    if (wanted.channels == 0 || wanted.rate == 0)
        return std::nullopt;
    const std::lock_guard guard(m_lock);
    m_feed = &feed;
    m_layout = wanted;
    m_closing = false;
    m_period.assign(static_cast<size_t>(wanted.rate / 100) * wanted.channels, 0.0f);
    if (m_clock == Clock::System) {
        try {
            // Tick first takes the lock, so the thread waits there until Open returns.
            m_thread = std::thread([this] { Tick(); });
        } catch (const std::system_error&) {
            m_feed = nullptr;
            return std::nullopt;
        }
    }
    return wanted;
}

void NullAudioOutput::Close() {
    {
        const std::lock_guard guard(m_lock);
        m_closing = true;
    }
    m_wake.notify_all();
    // Joined without the lock, which Tick needs to wake up and see the flag.
    if (m_thread.joinable())
        m_thread.join();
    const std::lock_guard guard(m_lock);
    m_feed = nullptr;
}

void NullAudioOutput::Tick() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(m_lock);
    const size_t frames = m_layout.rate / 100;
    while (!m_closing) {
        std::fill(m_period.begin(), m_period.end(), 0.0f);
        m_feed->Fill(m_period.data(), frames, 0);
        // Counted from the last deadline, not from now, so time spent in the feed does not add up
        // as drift.
        next += kPeriod;
        m_wake.wait_until(lock, next, [this] { return m_closing; });
    }
}

size_t NullAudioOutput::Step(size_t frames) {
    const std::lock_guard guard(m_lock);
    if (m_feed == nullptr || m_clock != Clock::Manual)
        return 0;
    const size_t start = m_captured.size();
    m_captured.resize(start + frames * m_layout.channels);
    return m_feed->Fill(m_captured.data() + start, frames, 0);
}

std::vector<float> NullAudioOutput::GetCaptured() const {
    const std::lock_guard guard(m_lock);
    return m_captured;
}

}  // namespace brevasco
