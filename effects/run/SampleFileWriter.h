/// The writer of an effect run's output: a bounded queue of interleaved chunks that a thread of its own splits into
/// one cache file per channel, with its peak file.
#pragma once

#include <brevasco/Result.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/CacheFileWriter.h"

namespace brevasco {

/// One block of output, frame by frame: sample c of frame f is data[f × channels + c].
struct OutputChunk {
    std::vector<float> data;
    int32_t nBytes = -1;  ///< The valid bytes; -1 until the chunk is filled.
};

/// The queue holds at most this much output, so that a producer ahead of the disk waits instead of filling memory.
inline constexpr size_t kMaxQueuedOutputBytes = 64u << 20;

class SampleFileWriter {
public:
    struct Settings {
        std::wstring folder;
        uint32_t frameChannels = 0;  ///< Samples in one frame of the chunks, 1 to 8.
        int32_t onlyChannel = -1;    ///< The one channel of each frame that is written, into a single file; -1 for all.
        CacheFileKind kind = CacheFileKind::Effect;
        /// Polled while writing and waiting; set by the writer when the disk is full or a file fails, so that the
        /// producer stops too. It stays set until the host clears it.
        std::atomic<bool>* cancel = nullptr;
        size_t maxQueuedBytes = kMaxQueuedOutputBytes;
    };

    SampleFileWriter() = default;
    SampleFileWriter(const SampleFileWriter&) = delete;
    SampleFileWriter& operator=(const SampleFileWriter&) = delete;
    /// Abandons a run that was neither finished nor committed.
    ~SampleFileWriter();

    /// Creates the files and starts the thread. E_UNEXPECTED while a run is under way (started and not yet finished
    /// or abandoned), E_INVALIDARG for settings that cannot run, and the files' failure when they cannot be made.
    HRESULT Start(const Settings& settings);
    /// Whether a run has started and not yet been finished or abandoned.
    bool Running() const;

    /// Appends a filled chunk at the tail. Waits while the queue is full. Without a running thread the chunk stays
    /// queued for TakeQueued. Fails with the writer's failure once it has one, and with E_ABORT when cancelled.
    HRESULT Push(OutputChunk&& chunk);

    /// The producer is done: every queued chunk is written, the thread joined and the files closed. On success
    /// `segments` holds one segment per file, over all of it; the files are deleted unless Commit follows. On any
    /// failure, a cancel included, the files are deleted and the failure is returned: E_OUTOFMEMORY for a full
    /// disk or a failed write, E_ABORT for a cancel.
    HRESULT Finish(std::vector<CVirtualWavData>& segments);
    /// The paths of the files of the last run, in channel order.
    std::vector<std::wstring> GetPaths() const;
    /// Keeps the files of a finished run.
    void Commit();
    /// Stops the thread, drops what is queued and deletes the files.
    void Abandon();

    /// Whether the last run stopped because the disk was full or a file could not be written.
    bool DiskFull() const { return m_diskFull.load(); }
    /// Whether that stop set the cancel flag, which was clear until then.
    bool SetCancel() const { return m_setCancel.load(); }
    /// The frames written so far into each file.
    int64_t GetWrittenFrames() const { return m_written.load(); }

    /// Takes the chunks queued while no thread runs, oldest first.
    std::deque<OutputChunk> TakeQueued();

private:
    /// The thread: takes the chunks off the queue and writes them until the producer is done or a stop comes.
    void SampleFileWriterThread();
    HRESULT WriteChunk(const OutputChunk& chunk);
    bool Cancelled() const { return m_settings.cancel && m_settings.cancel->load(std::memory_order_relaxed); }
    void Fail(HRESULT hr);
    /// Stops for a full disk or a failed write, and tells the producer through the cancel flag.
    void StopForDiskFull();
    void Stop();

    Settings m_settings;
    ChannelCacheWriter m_files;  // the thread's while it runs
    std::thread m_thread;
    std::vector<std::vector<float>> m_planes;  // the thread's

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<OutputChunk> m_queue;  // guarded by m_lock
    size_t m_queuedBytes = 0;         // guarded by m_lock
    bool m_producing = false;         // guarded by m_lock
    bool m_stop = false;              // guarded by m_lock
    bool m_running = false;           // guarded by m_lock
    HRESULT m_status = S_OK;          // guarded by m_lock

    std::atomic<bool> m_diskFull = false;
    std::atomic<bool> m_setCancel = false;
    std::atomic<int64_t> m_written = 0;
};

}  // namespace brevasco
