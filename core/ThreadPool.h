#pragma once

#include <brevasco/Result.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brevasco {

/// Runs short, independent tasks on a bounded set of threads, which are started on demand.
/// Submit any number of tasks, then wait once for each id. Any thread may submit and wait.
/// Tasks that find every thread busy run newest first.
class CThreadPool {
public:
    /// A procedure that throws yields a failure code as its result.
    using TaskProc = uint32_t (*)(void* context);

    static constexpr uint32_t kInfinite = 0xFFFFFFFF;
    static constexpr HRESULT kTimedOut = static_cast<HRESULT>(0xE0000102);

    /// The thread limit starts as the number of processors.
    CThreadPool();
    /// Abandons every task: waiters get E_ABORT at once, and tasks not yet started never run.
    /// Returns when the running procedures have ended and the waiters have left.
    ~CThreadPool();

    /// E_INVALIDARG without a procedure or a place for the id. The priority is ignored.
    HRESULT SubmitTask(TaskProc procedure, void* context, uint32_t* taskId, int32_t priority = 0);
    /// S_OK collects the task and stores its result. After kTimedOut it can be waited for again.
    /// E_FAIL for an unknown or collected id; E_ABORT (also stored) when the pool is destroyed.
    HRESULT WaitTask(uint32_t taskId, uint32_t timeoutMs, uint32_t* result);
    /// 0 means no limit. Threads that already exist stay.
    void SetMaxThreads(uint32_t limit);
    /// The thread limit, at most the number of threads that run tasks at once.
    uint32_t GetMaxThreads() const;

private:
    struct Task;
    struct Worker;

    /// The idle worker that takes the task, to be woken once the lock is released; null when none takes it that way.
    Worker* Dispatch(const std::shared_ptr<Task>& task);
    void WorkerThreadProc(Worker& worker);
    /// The finished task, whose waiters are woken once the lock is released.
    std::shared_ptr<Task> OnTaskDone(Worker& worker, uint32_t result);

    mutable std::mutex m_lock;  // guards everything, the task and worker records too; no procedure runs under it
    std::unordered_map<uint32_t, std::shared_ptr<Task>> m_tasks;  // submitted and not yet collected
    std::vector<std::shared_ptr<Task>> m_pending;                 // newest last
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker*> m_idle;
    std::condition_variable m_waitersLeft;
    uint32_t m_waiters = 0;
    uint32_t m_nextTaskId = 0;
    uint32_t m_threadLimit;
    bool m_shuttingDown = false;
};

}  // namespace brevasco
