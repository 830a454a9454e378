/*
 * Moves a run's output from the producer to the disk: Push queues chunks, a thread takes them off
 * and splits each into one plane per file, and Finish drains the queue and hands over the
 * segments. Queue, status and run flags are shared under m_lock, and waits on m_changed also time
 * out, since the host sets its cancel flag without a wake. The first failure stays in m_status and
 * ends both sides. A run goes through Start, Push, Finish and Commit in that order; Abandon ends
 * it early.
 */
#include "effects/run/SampleFileWriter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <utility>

#include <brevasco/Types.h>

#include "core/FileUtil.h"
#include "core/Log.h"

namespace brevasco {
namespace {

// The thread looks at the cancel flag, which the host sets without waking it, this often.
constexpr auto kCancelPoll = std::chrono::milliseconds(50);

// A chunk needs a little more than its bytes on the disk.
uint64_t SpaceFor(uint64_t bytes) {
    return static_cast<uint64_t>(std::trunc(static_cast<float>(bytes) * (1.0f + 1.0f / 250.0f)));
}

}  // namespace

SampleFileWriter::~SampleFileWriter() {
    Abandon();
}

HRESULT SampleFileWriter::Start(const Settings& settings) try {
    {
        const std::lock_guard guard(m_lock);
        if (m_running)
            return E_UNEXPECTED;
    }
    if (m_thread.joinable())
        m_thread.join();
    // What the flags told of the last run is not this one's.
    m_diskFull = false;
    m_setCancel = false;
    if (settings.frameChannels < 1 || settings.frameChannels > kMaxChannels ||
        settings.onlyChannel >= static_cast<int32_t>(settings.frameChannels))
        return E_INVALIDARG;
    m_settings = settings;
    const size_t files = settings.onlyChannel >= 0 ? 1 : settings.frameChannels;
    m_files = ChannelCacheWriter(settings.folder, files, settings.kind);
    if (const HRESULT hr = m_files.GetStatus(); FAILED(hr)) {
        m_files = ChannelCacheWriter();
        m_diskFull = true;
        return hr;
    }
    m_planes.assign(files, {});
    m_written = 0;
    {
        // Set before the thread exists: if it started with m_producing still false and the queue
        // empty, it would take the run for finished and return at once.
        const std::lock_guard guard(m_lock);
        m_status = S_OK;
        m_stop = false;
        m_producing = true;
        m_running = true;
    }
    m_thread = std::thread([this] { SampleFileWriterThread(); });
    return S_OK;
} catch (const std::bad_alloc&) {
    m_files = ChannelCacheWriter();
    const std::lock_guard guard(m_lock);
    m_running = false;
    return E_OUTOFMEMORY;
} catch (const std::system_error&) {
    m_files = ChannelCacheWriter();
    // m_running was already set when the thread failed to start; left true, it would make the next
    // Start refuse with E_UNEXPECTED.
    const std::lock_guard guard(m_lock);
    m_running = false;
    return E_FAIL;
}

bool SampleFileWriter::Running() const {
    const std::lock_guard guard(m_lock);
    return m_running;
}

HRESULT SampleFileWriter::Push(OutputChunk&& chunk) try {
    // Turns away the -1 of an unfilled chunk and a count beyond the data, because WriteChunk
    // relies on nBytes without checking it again.
    if (chunk.nBytes < 0 || static_cast<size_t>(chunk.nBytes) > chunk.data.size() * sizeof(float))
        return E_INVALIDARG;
    std::unique_lock guard(m_lock);
    const auto bytes = static_cast<size_t>(chunk.nBytes);
    // An empty queue admits a chunk of any size, so one larger than the limit does not wait for
    // ever. With a limit of 64 MiB and 60 MiB queued, a chunk of 8 MiB waits.
    while (m_running && SUCCEEDED(m_status) && !Cancelled() && m_queuedBytes > 0 &&
           m_queuedBytes + bytes > m_settings.maxQueuedBytes)
        m_changed.wait_for(guard, kCancelPoll);
    // Checked before the cancel flag: Fail stores the status before it raises that flag, so the
    // producer gets the cause and not E_ABORT.
    if (FAILED(m_status))
        return m_status;
    if (Cancelled())
        return E_ABORT;
    m_queuedBytes += bytes;
    m_queue.push_back(std::move(chunk));
    guard.unlock();
    m_changed.notify_all();
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

void SampleFileWriter::Fail(HRESULT hr) {
    {
        const std::lock_guard guard(m_lock);
        if (SUCCEEDED(m_status))
            m_status = hr;
    }
    if (hr != E_ABORT)
        StopForDiskFull();
    m_changed.notify_all();
}

void SampleFileWriter::StopForDiskFull() {
    // The exchange tells whether the flag was clear. If the host had set it first, m_setCancel
    // stays false and the cancel remains the host's.
    m_diskFull = true;
    if (m_settings.cancel && !m_settings.cancel->exchange(true))
        m_setCancel = true;
}

HRESULT SampleFileWriter::WriteChunk(const OutputChunk& chunk) try {
    const uint32_t width = m_settings.frameChannels;
    const auto frames = static_cast<size_t>(chunk.nBytes) / (width * sizeof(float));
    if (frames == 0)
        return S_OK;
    const size_t files = m_planes.size();
    if (!HasEnoughDiskSpace(SpaceFor(static_cast<uint64_t>(files) * frames * sizeof(float)), m_settings.folder))
        return E_OUTOFMEMORY;
    std::vector<const float*> planes(files);
    for (size_t file = 0; file < files; ++file) {
        const size_t channel = m_settings.onlyChannel >= 0 ? static_cast<size_t>(m_settings.onlyChannel) : file;
        // With two channels, all written, and 24 valid bytes there are 3 frames, and file 1 takes
        // data[1], data[3] and data[5]. A plane only grows, so Write needs the frame count to know
        // how much of it is valid.
        std::vector<float>& plane = m_planes[file];
        if (plane.size() < frames)
            plane.resize(frames);
        const float* frame = chunk.data.data() + channel;
        for (size_t f = 0; f < frames; ++f, frame += width)
            plane[f] = *frame;
        planes[file] = plane.data();
    }
    if (const HRESULT hr = m_files.Write(planes, static_cast<int64_t>(frames)); FAILED(hr))
        return hr;
    m_written += static_cast<int64_t>(frames);
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

void SampleFileWriter::SampleFileWriterThread() {
    for (;;) {
        OutputChunk chunk;
        {
            std::unique_lock guard(m_lock);
            while (m_queue.empty() && m_producing && !m_stop && !Cancelled())
                m_changed.wait_for(guard, kCancelPoll);
            if (m_stop || FAILED(m_status))
                return;
            if (Cancelled()) {
                // Fail takes m_lock itself, and one thread cannot lock a std::mutex twice.
                guard.unlock();
                Fail(E_ABORT);
                return;
            }
            if (m_queue.empty())
                return;  // the producer is done and everything is written
            // Taken off the queue under the lock; the producer may append meanwhile.
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            // The bytes leave the count when the chunk is taken, not when it is written, so one
            // chunk may be in memory beyond the limit.
            m_queuedBytes -= static_cast<size_t>(chunk.nBytes);
        }
        m_changed.notify_all();
        if (const HRESULT hr = WriteChunk(chunk); FAILED(hr)) {
            DebugLogA("[SampleFileWriter] writing a chunk failed= %.8x", static_cast<uint32_t>(hr));
            Fail(hr);
            return;
        }
    }
}

void SampleFileWriter::Stop() {
    {
        const std::lock_guard guard(m_lock);
        m_producing = false;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

HRESULT SampleFileWriter::Finish(std::vector<CVirtualWavData>& segments) {
    Stop();
    HRESULT hr;
    {
        const std::lock_guard guard(m_lock);
        if (!m_running)
            return E_UNEXPECTED;
        m_running = false;
        hr = m_status;
        // A cancel that comes after the last chunk was written still discards the run.
        if (SUCCEEDED(hr) && Cancelled())
            hr = E_ABORT;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    if (SUCCEEDED(hr))
        hr = m_files.Finish(segments);
    if (FAILED(hr)) {
        if (hr != E_ABORT)
            StopForDiskFull();
        m_files = ChannelCacheWriter();
    }
    return hr;
}

std::vector<std::wstring> SampleFileWriter::GetPaths() const {
    // Commit and Abandon replace m_files, so the paths have to be read before either.
    return m_files.GetPaths();
}

void SampleFileWriter::Commit() {
    m_files.Commit();
    m_files = ChannelCacheWriter();
}

void SampleFileWriter::Abandon() {
    {
        const std::lock_guard guard(m_lock);
        m_stop = true;
    }
    Stop();
    // The files are replaced only after the join, since they are the thread's while it runs.
    const std::lock_guard guard(m_lock);
    m_running = false;
    m_stop = false;
    m_queue.clear();
    m_queuedBytes = 0;
    m_files = ChannelCacheWriter();
}

std::deque<OutputChunk> SampleFileWriter::TakeQueued() {
    const std::lock_guard guard(m_lock);
    if (m_running)
        return {};
    m_queuedBytes = 0;
    return std::exchange(m_queue, {});
}

}  // namespace brevasco
