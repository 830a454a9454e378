/*
 * Compares 300 rounds of 32 tiny tasks on one pool with the same work on a new thread per task, so
 * that the cost of handing over and waiting dominates.
 */
#include <thread>
#include <vector>

#include "benchmarks/Bench.h"
#include "core/ThreadPool.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kRounds = 300;
constexpr uint32_t kTasks = 32;

// Adding one ties each result to its input: input 3 must give 4.
uint32_t ShortTask(void* context) {
    return *static_cast<const uint32_t*>(context) + 1;
}

}  // namespace

BENCHMARK(ThreadPoolTasks) {
    // The tasks get addresses into this vector, so it must neither be resized nor go away while
    // they run.
    std::vector<uint32_t> inputs(kTasks);
    for (uint32_t i = 0; i < kTasks; ++i)
        inputs[i] = i;
    CThreadPool pool;
    const double pooled = Seconds([&] {
        for (int round = 0; round < kRounds; ++round) {
            uint32_t ids[kTasks];
            for (uint32_t i = 0; i < kTasks; ++i)
                Require(pool.SubmitTask(ShortTask, &inputs[i], &ids[i]) == S_OK, "every task is taken");
            // Waiting starts only after all 32 are submitted, so they can overlap.
            for (uint32_t i = 0; i < kTasks; ++i) {
                uint32_t result = 0;
                Require(pool.WaitTask(ids[i], CThreadPool::kInfinite, &result) == S_OK && result == i + 1,
                        "every task gives its result");
            }
        }
    });
    // A pool that slept or polled while waiting would lose even against a new thread per task.
    const double threads = Seconds([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::vector<std::thread> started;
            std::vector<uint32_t> results(kTasks);
            // The index is captured by value because the loop goes on changing it; each thread
            // writes its own element, so no lock is needed.
            for (uint32_t i = 0; i < kTasks; ++i)
                started.emplace_back([&, i] { results[i] = ShortTask(&inputs[i]); });
            for (auto& thread : started)
                thread.join();
            Require(results.back() == kTasks, "every thread gives its result");
        }
    });
    Report("32 short tasks through the pool / on 32 new threads", pooled, threads, Target::AtMost(1));
}
