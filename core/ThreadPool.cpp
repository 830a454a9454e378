#include "core/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <system_error>
#include <thread>

namespace brevasco {
namespace {

/// How long a thread watches for what it waits for before it sleeps. Tasks often follow one another closely, as the
/// blocks of a mix do, and a thread that is woken from sleep starts much later than one that is watching.
constexpr auto kWatch = std::chrono::microseconds(200);

/// Whether `ready` becomes true within kWatch.
bool Watch(const std::atomic<bool>& ready) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    while (!ready.load(std::memory_order_acquire)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

uint32_t RunProcedure(CThreadPool::TaskProc procedure, void* context) {
    try {
        return procedure(context);
    } catch (const std::bad_alloc&) {
        return static_cast<uint32_t>(E_OUTOFMEMORY);
    } catch (...) {
        return static_cast<uint32_t>(E_FAIL);
    }
}

}  // namespace

struct CThreadPool::Task {
    TaskProc procedure = nullptr;
    void* context = nullptr;
    uint32_t result = 0;
    std::atomic<bool> finished = false;  // written under the lock
    std::condition_variable done;
};

struct CThreadPool::Worker {
    std::thread thread;
    std::shared_ptr<Task> task;          // null while idle
    std::atomic<bool> assigned = false;  // whether `task` is set; written under the lock
    std::condition_variable wake;
};

CThreadPool::CThreadPool() : m_threadLimit(std::max(1u, std::thread::hardware_concurrency())) {}

CThreadPool::~CThreadPool() {
    {
        std::unique_lock lock(m_lock);
        m_shuttingDown = true;
        for (const auto& [id, task] : m_tasks)
            task->done.notify_all();
        for (const auto& worker : m_workers)
            worker->wake.notify_one();
        m_waitersLeft.wait(lock, [this] { return m_waiters == 0; });
    }
    for (const auto& worker : m_workers)
        worker->thread.join();
}

HRESULT CThreadPool::SubmitTask(TaskProc procedure, void* context, uint32_t* taskId, int32_t) {
    if (!procedure || !taskId)
        return E_INVALIDARG;
    Worker* woken = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_shuttingDown)
            return E_ABORT;
        *taskId = m_nextTaskId++;
        try {
            auto task = std::make_shared<Task>();
            task->procedure = procedure;
            task->context = context;
            m_tasks[*taskId] = task;
            woken = Dispatch(task);
        } catch (const std::exception&) {
            m_tasks.erase(*taskId);
            return E_OUTOFMEMORY;
        }
    }
    // Woken without the lock, so that the worker does not wake only to wait for it. Workers live as long as the pool.
    if (woken)
        woken->wake.notify_one();
    return S_OK;
}

CThreadPool::Worker* CThreadPool::Dispatch(const std::shared_ptr<Task>& task) {
    if (!m_idle.empty()) {
        Worker* worker = m_idle.back();
        worker->task = task;
        worker->assigned.store(true, std::memory_order_release);
        m_idle.pop_back();
        return worker;
    }
    if (m_workers.size() < m_threadLimit) {
        // Reserved beforehand, because nothing may throw once the thread runs.
        m_workers.reserve(m_workers.size() + 1);
        m_idle.reserve(m_workers.size() + 1);
        auto worker = std::make_unique<Worker>();
        worker->task = task;
        try {
            worker->thread = std::thread(&CThreadPool::WorkerThreadProc, this, std::ref(*worker));
            m_workers.push_back(std::move(worker));
            return nullptr;
        } catch (const std::system_error&) {
            if (m_workers.empty())
                throw;
        }
    }
    m_pending.push_back(task);
    return nullptr;
}

HRESULT CThreadPool::WaitTask(uint32_t taskId, uint32_t timeoutMs, uint32_t* result) {
    if (!result)
        return E_POINTER;
    std::unique_lock lock(m_lock);
    const auto found = m_tasks.find(taskId);
    if (found == m_tasks.end())
        return E_FAIL;

    const std::shared_ptr<Task> task = found->second;
    const auto over = [&] { return task->finished || m_shuttingDown; };
    ++m_waiters;  // before the lock is let go, so that the pool outlives this waiter
    if (!over() && timeoutMs != 0) {
        lock.unlock();
        Watch(task->finished);
        lock.lock();
    }
    if (timeoutMs == kInfinite)
        task->done.wait(lock, over);
    else
        task->done.wait_for(lock, std::chrono::milliseconds(timeoutMs), over);
    --m_waiters;

    if (m_shuttingDown) {
        m_waitersLeft.notify_one();
        *result = static_cast<uint32_t>(E_ABORT);
        return E_ABORT;
    }
    if (!task->finished)
        return kTimedOut;
    if (m_tasks.erase(taskId) == 0)
        return E_FAIL;  // another waiter collected it first
    *result = task->result;
    return S_OK;
}

void CThreadPool::SetMaxThreads(uint32_t limit) {
    std::lock_guard lock(m_lock);
    m_threadLimit = limit == 0 ? std::numeric_limits<uint32_t>::max() : limit;
}

uint32_t CThreadPool::GetMaxThreads() const {
    std::lock_guard lock(m_lock);
    return m_threadLimit;
}

void CThreadPool::WorkerThreadProc(Worker& worker) {
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!worker.task && !m_shuttingDown) {
            lock.unlock();
            Watch(worker.assigned);
            lock.lock();
        }
        worker.wake.wait(lock, [&] { return worker.task || m_shuttingDown; });
        if (m_shuttingDown)
            return;
        const Task& task = *worker.task;
        lock.unlock();
        const uint32_t result = RunProcedure(task.procedure, task.context);
        lock.lock();
        const std::shared_ptr<Task> finished = OnTaskDone(worker, result);
        // The waiters are woken without the lock, so that they do not wake only to wait for it.
        lock.unlock();
        finished->done.notify_all();
        lock.lock();
    }
}

std::shared_ptr<CThreadPool::Task> CThreadPool::OnTaskDone(Worker& worker, uint32_t result) {
    std::shared_ptr<Task> finished = worker.task;
    finished->result = result;
    finished->finished = true;
    if (m_pending.empty()) {
        worker.task.reset();
        worker.assigned.store(false, std::memory_order_relaxed);
        m_idle.push_back(&worker);
    } else {
        worker.task = std::move(m_pending.back());
        m_pending.pop_back();
    }
    return finished;
}

}  // namespace brevasco
