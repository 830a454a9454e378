/*
 * Checks how the pool schedules tasks, hands out results and shuts down. Submit and Collect wrap
 * the C-style callback interface, so that jobs can be lambdas and each result is fetched by its
 * task id. Latches rather than sleeps hold tasks at a known point.
 */
#include "core/ThreadPool.h"

#include <gmock/gmock.h>

#include <latch>
#include <thread>

namespace brevasco::test {
namespace {

using Job = std::function<uint32_t()>;

uint32_t Submit(CThreadPool& pool, Job& job) {
    uint32_t id = 0;
    // Only the job's address goes to the pool, so the job must stay alive and in place until it
    // has run.
    EXPECT_EQ(pool.SubmitTask([](void* context) { return (*static_cast<Job*>(context))(); }, &job, &id), S_OK);
    return id;
}

uint32_t Collect(CThreadPool& pool, uint32_t id) {
    uint32_t result = 0;
    EXPECT_EQ(pool.WaitTask(id, CThreadPool::kInfinite, &result), S_OK);
    return result;
}

TEST(ThreadPool, RunsTasksSideBySideAndGivesEachResultOnce) {
    CThreadPool pool;
    pool.SetMaxThreads(4);
    // The first four jobs wait for one another, so the test would hang if the pool ran fewer than
    // four at once.
    std::latch allRunning(4);
    std::vector<Job> jobs;
    // All jobs are stored before the first is submitted, because a growing vector would move jobs
    // the pool points to.
    for (uint32_t i = 0; i < 32; ++i) {
        jobs.push_back([&, i] {
            if (i < 4)
                allRunning.arrive_and_wait();
            return 100 + i;
        });
    }
    for (uint32_t i = 0; i < 32; ++i)
        ASSERT_EQ(Submit(pool, jobs[i]), i);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(Collect(pool, i), 100 + i);

    uint32_t value = 0;
    // Collect has already taken the result of task 0, so its id is no longer known.
    EXPECT_EQ(pool.WaitTask(0, 0, &value), E_FAIL);
    EXPECT_EQ(pool.WaitTask(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(pool.SubmitTask(nullptr, nullptr, &value), E_INVALIDARG);
    // The exception reaches the waiter as the task's result, while WaitTask itself still returns
    // S_OK.
    Job throws = []() -> uint32_t { throw std::bad_alloc(); };
    EXPECT_EQ(static_cast<HRESULT>(Collect(pool, Submit(pool, throws))), E_OUTOFMEMORY);
}

TEST(ThreadPool, PendingTasksRunNewestFirstAndATimeOutKeepsTheTask) {
    CThreadPool pool;
    pool.SetMaxThreads(1);
    std::latch release(1);
    uint32_t turn = 0;
    // Each result is the turn in which the job ran. This one holds the only worker and takes turn
    // 0; then newer gets 1 and older gets 2.
    Job blocked = [&] { return release.wait(), turn++; };
    Job next = [&] { return turn++; };
    const uint32_t first = Submit(pool, blocked), older = Submit(pool, next), newer = Submit(pool, next);
    uint32_t result = 0;
    EXPECT_EQ(pool.WaitTask(first, 0, &result), CThreadPool::kTimedOut);
    release.count_down();
    EXPECT_EQ(Collect(pool, older), 2u);
    EXPECT_EQ(Collect(pool, newer), 1u);
    EXPECT_EQ(Collect(pool, first), 0u);
}

TEST(ThreadPool, DestructionAbortsWaitersAndWaitsForRunningTasks) {
    std::latch started(1);
    // These and the jobs are declared outside the pool's block, since the worker uses them until
    // the destructor has finished.
    uint32_t pending = 0, result = 0;
    HRESULT waited = S_OK;
    bool pendingRan = false;
    Job never = [&] { return pendingRan = true; };
    Job waiter;
    {
        CThreadPool pool;
        pool.SetMaxThreads(1);
        // The only worker waits for a task that cannot start, so only the destructor can free it.
        waiter = [&] {
            pending = Submit(pool, never);
            started.count_down();
            waited = pool.WaitTask(pending, CThreadPool::kInfinite, &result);
            return 0u;
        };
        Submit(pool, waiter);
        // Makes sure the pending task is queued before destruction. The destructor may still start
        // before WaitTask is entered, and E_ABORT is expected either way.
        started.wait();
    }
    EXPECT_EQ(waited, E_ABORT);
    EXPECT_EQ(static_cast<HRESULT>(result), E_ABORT);
    EXPECT_FALSE(pendingRan);
}

}  // namespace
}  // namespace brevasco::test
