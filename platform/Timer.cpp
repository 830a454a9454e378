/*
 * Runs the callback on a std::jthread that waits out the interval and wakes early when a stop is
 * requested.
 */
#include "platform/Timer.h"

#include <condition_variable>
#include <mutex>

namespace brevasco {

Timer::Timer(std::chrono::milliseconds interval, std::function<void()> tick)
    : m_thread([interval, tick = std::move(tick)](const std::stop_token& stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock lock(mutex);
          // The wait gives false when the interval has passed, which runs a tick, and true once a
          // stop is requested, which ends the loop. The first tick comes after one whole interval,
          // and a tick's own running time adds to the period.
          while (!wake.wait_for(lock, stop, interval, [&] { return stop.stop_requested(); }))
              tick();
      }) {}

}  // namespace brevasco
