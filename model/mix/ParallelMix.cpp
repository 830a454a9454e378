#include "model/mix/ParallelMix.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <brevasco/Dsp.h>

#include "core/Numeric.h"
#include "core/ThreadPool.h"
#include "model/master/MasterTrack.h"

namespace brevasco {
namespace {

std::span<const float* const> AsConst(std::span<float* const> planes) {
    return {const_cast<const float* const*>(planes.data()), planes.size()};
}

/// The least and the greatest of `gain` times each sample, both with 0. Rounding keeps the order of the samples, so
/// that these are the least and the greatest sample times `gain` (or the other way round for a negative gain); which
/// is what the products give, also for samples or gains that are not numbers. The running extremes are kept in lanes
/// that run side by side, because a single running minimum of floats may not be reordered.
ChannelPeaks::Range Peaks(const float* samples, size_t frames, float gain) {
    constexpr size_t kLanes = 8;
    float lows[kLanes];
    float highs[kLanes];
    std::fill_n(lows, kLanes, std::numeric_limits<float>::infinity());
    std::fill_n(highs, kLanes, -std::numeric_limits<float>::infinity());
    size_t i = 0;
#if defined(__SSE2__)
    // minps and maxps give their second operand unless the first is less, or greater: std::min and std::max with the
    // running value first.
    __m128 low0 = _mm_loadu_ps(lows);
    __m128 low1 = _mm_loadu_ps(lows + 4);
    __m128 high0 = _mm_loadu_ps(highs);
    __m128 high1 = _mm_loadu_ps(highs + 4);
    for (; i + kLanes <= frames; i += kLanes) {
        const __m128 a = _mm_loadu_ps(samples + i);
        const __m128 b = _mm_loadu_ps(samples + i + 4);
        low0 = _mm_min_ps(a, low0);
        low1 = _mm_min_ps(b, low1);
        high0 = _mm_max_ps(a, high0);
        high1 = _mm_max_ps(b, high1);
    }
    _mm_storeu_ps(lows, low0);
    _mm_storeu_ps(lows + 4, low1);
    _mm_storeu_ps(highs, high0);
    _mm_storeu_ps(highs + 4, high1);
#else
    for (; i + kLanes <= frames; i += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
            lows[lane] = std::min(lows[lane], samples[i + lane]);
            highs[lane] = std::max(highs[lane], samples[i + lane]);
        }
    }
#endif
    for (; i < frames; ++i) {
        lows[0] = std::min(lows[0], samples[i]);
        highs[0] = std::max(highs[0], samples[i]);
    }
    float low = *std::min_element(lows, lows + kLanes);
    float high = *std::max_element(highs, highs + kLanes);
    if (gain < 0.0f)
        std::swap(low, high);
    const float least = low * gain;
    const float greatest = high * gain;
    return {least < 0.0f ? least : 0.0f, greatest > 0.0f ? greatest : 0.0f};
}

}  // namespace

bool IsAnyTrackSolo(const TrackMap& tracks) {
    return std::any_of(tracks.begin(), tracks.end(), [](const auto& entry) {
        return entry.second && !entry.second->IsIDMarked() && entry.second->IsSolo();
    });
}

void ParallelMix::SelectAudibleTracks(const TrackMap& tracks) {
    const bool solo = IsAnyTrackSolo(tracks);
    m_taskCount = 0;
    for (const auto& [id, track] : tracks) {
        if (!track || track->IsMute() || track->GetWaveFormObjCount() == 0 || (solo && !track->IsSolo()) ||
            track->IsHide())
            continue;
        if (m_tasks.size() == m_taskCount)
            m_tasks.emplace_back();
        MixTrackTask& task = m_tasks[m_taskCount++];
        task.pTrack = track.get();
        task.result = S_OK;
        task.produced = 0;
    }
}

namespace {

// The frames that one thread adds at a time, for the tracks that are rendered.
constexpr size_t kSliceFrames = 512;
// Marks a slice that a thread adds to.
constexpr uint32_t kAdding = 1u << 31;
// How long a thread that waits for a track to be rendered watches before it sleeps.
constexpr auto kSpinOnRender = std::chrono::microseconds(200);
// How long a helper waits for the next block before it leaves the pool.
constexpr auto kStay = std::chrono::microseconds(200);

void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace

HRESULT ParallelMix::MixOneTrack(MixTrackTask& task, const Block& block) {
    task.samples.Ensure(block.channels, block.frames);
    task.produced = 0;
    return task.pTrack->FillBufferWithKeyFrame(task.samples.Planes(), block.position, block.Bytes(), task.produced,
                                               block.resetTransitions);
}

void ParallelMix::RenderAndMeter(MixTrackTask& task) {
    try {
        task.result = MixOneTrack(task, m_block);
    } catch (const std::bad_alloc&) {
        task.result = E_OUTOFMEMORY;
    } catch (...) {
        task.result = E_FAIL;
    }
    const size_t channels = m_block.channels;
    const size_t frames = m_block.frames;
    // A track writes every frame it reports; the rest is silence.
    size_t written = std::min<size_t>(task.produced / (channels * sizeof(float)), frames);
    task.silent = false;
    if (task.samples.Channels() != channels || task.samples.Frames() < frames) {
        // The render failed before it had the buffer.
        written = 0;
        try {
            task.samples.Ensure(channels, frames);
        } catch (const std::bad_alloc&) {
            // Nothing may leave a thread of the block: the track adds nothing to a block that fails.
            task.silent = true;
            task.result = E_OUTOFMEMORY;
            m_silentTracks.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (!task.silent)
        task.samples.Zero(written, frames - written);

    const TrackPanner panner = task.pTrack->GetPanner();
    CDShowSampleInfo info;
    info.llFirstSample = m_block.position;
    info.llEndSample = m_block.position + task.produced / (channels * sizeof(float));
    for (size_t c = 0; c < channels; ++c) {
        task.gains[c] = c < static_cast<size_t>(kMaxChannels) ? panner.fGain[c] : 0.0f;
        if (!task.silent)
            info.peaks.channel[c] = Peaks(task.samples[c], frames, task.gains[c]);
    }
    try {
        task.pTrack->Meter().Append(info);
    } catch (const std::bad_alloc&) {
        // Nothing may leave a thread of the block.
        if (SUCCEEDED(task.result))
            task.result = E_OUTOFMEMORY;
    }
}

void ParallelMix::AddTracks(size_t slice, size_t firstTrack, size_t endTrack) {
    const size_t first = slice * kSliceFrames;
    const size_t count = std::min(kSliceFrames, m_block.frames - first);
    // In ascending track id, so that every run rounds the same sums; a sum that is stored between two calls is the
    // same float. Nothing is limited here: the sum keeps what lies above full scale until it becomes integers, so
    // that the order of the tracks never matters and a float export keeps it. Eight or four tracks are added in one
    // pass over the slice, each sample in the same order as one at a time.
    if (m_silentTracks.load(std::memory_order_relaxed) != 0) {
        // The block fails; what it gets is added without the tracks that have no buffer.
        for (size_t t = firstTrack; t < endTrack; ++t) {
            if (m_tasks[t].silent)
                continue;
            for (size_t c = 0; c < m_block.channels; ++c) {
                const float* in = m_tasks[t].samples[c] + first;
                for (size_t i = 0; i < count; ++i)
                    m_mix[c][first + i] += in[i] * m_tasks[t].gains[c];
            }
        }
        return;
    }
    for (size_t c = 0; c < m_block.channels; ++c) {
        float* out = m_mix[c] + first;
        size_t t = firstTrack;
        for (; t + 8 <= endTrack; t += 8) {
            const float* in[8];
            float gain[8];
            for (size_t k = 0; k < 8; ++k) {
                in[k] = m_tasks[t + k].samples[c] + first;
                gain[k] = m_tasks[t + k].gains[c];
            }
            for (size_t i = 0; i < count; ++i) {
                float sum = out[i];
                sum += in[0][i] * gain[0];
                sum += in[1][i] * gain[1];
                sum += in[2][i] * gain[2];
                sum += in[3][i] * gain[3];
                sum += in[4][i] * gain[4];
                sum += in[5][i] * gain[5];
                sum += in[6][i] * gain[6];
                sum += in[7][i] * gain[7];
                out[i] = sum;
            }
        }
        for (; t + 4 <= endTrack; t += 4) {
            const float* a = m_tasks[t].samples[c] + first;
            const float* b = m_tasks[t + 1].samples[c] + first;
            const float* d = m_tasks[t + 2].samples[c] + first;
            const float* e = m_tasks[t + 3].samples[c] + first;
            const float ga = m_tasks[t].gains[c];
            const float gb = m_tasks[t + 1].gains[c];
            const float gd = m_tasks[t + 2].gains[c];
            const float ge = m_tasks[t + 3].gains[c];
            for (size_t i = 0; i < count; ++i) {
                float sum = out[i];
                sum += a[i] * ga;
                sum += b[i] * gb;
                sum += d[i] * gd;
                sum += e[i] * ge;
                out[i] = sum;
            }
        }
        for (; t < endTrack; ++t) {
            const float* in = m_tasks[t].samples[c] + first;
            const float gain = m_tasks[t].gains[c];
            for (size_t i = 0; i < count; ++i)
                out[i] += in[i] * gain;
        }
    }
}

uint32_t ParallelMix::AdvanceRendered() {
    // In one order with the stores of the flags, so that of a thread that sets a flag and one that moves the prefix up
    // to it, at least one sees what the other did.
    uint32_t prefix = m_renderedPrefix.load(std::memory_order_seq_cst);
    bool moved = false;
    while (prefix < m_taskCount && m_rendered[prefix].load(std::memory_order_seq_cst)) {
        if (m_renderedPrefix.compare_exchange_weak(prefix, prefix + 1, std::memory_order_seq_cst)) {
            ++prefix;
            moved = true;
        }
    }
    if (moved && m_sleepers.load(std::memory_order_seq_cst) != 0)
        m_renderedPrefix.notify_all();
    return prefix;
}

void ParallelMix::AwaitRendered(uint32_t seen) {
    // Tracks mostly take some tens of microseconds, but one with effects may take much longer.
    const auto until = std::chrono::steady_clock::now() + kSpinOnRender;
    for (uint32_t turn = 1; m_renderedPrefix.load(std::memory_order_acquire) == seen; ++turn) {
        if (turn % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            m_sleepers.fetch_add(1, std::memory_order_seq_cst);
            while (m_renderedPrefix.load(std::memory_order_seq_cst) == seen)
                m_renderedPrefix.wait(seen, std::memory_order_seq_cst);
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        Pause();
    }
}

bool ParallelMix::AddToSlices(size_t thread, uint32_t ready) {
    // Threads start at slices of their own, so that they seldom contend for one.
    const size_t slices = m_sliceCount;
    if (slices == 0)
        return false;
    const size_t start = thread * slices / (m_helpersWanted.load(std::memory_order_relaxed) + 1) % slices;
    bool added = false;
    for (size_t k = 0; k < slices; ++k) {
        const size_t slice = (start + k) % slices;
        uint32_t done = m_added[slice].added.load(std::memory_order_acquire);
        if ((done & kAdding) != 0 || done >= ready ||
            !m_added[slice].added.compare_exchange_strong(done, done | kAdding, std::memory_order_acquire))
            continue;
        const uint32_t end = m_renderedPrefix.load(std::memory_order_acquire);
        AddTracks(slice, done, end);
        m_added[slice].added.store(end, std::memory_order_release);
        if (end == m_taskCount)
            m_slicesDone.fetch_add(1, std::memory_order_acq_rel);
        added = true;
    }
    return added;
}

void ParallelMix::AddRenderedTracks(size_t thread) {
    const size_t slices = m_sliceCount;
    for (;;) {
        if (m_slicesDone.load(std::memory_order_acquire) == slices)
            return;
        const uint32_t ready = m_renderedPrefix.load(std::memory_order_acquire);
        if (AddToSlices(thread, ready))
            continue;
        if (ready < m_taskCount) {
            AwaitRendered(ready);
            continue;
        }
        // Every track is rendered and every slice that lacks one is being added to: that ends soon.
        for (uint32_t turn = 1; m_slicesDone.load(std::memory_order_acquire) != slices; ++turn) {
            if (turn % 1024 == 0)
                std::this_thread::yield();
            else
                Pause();
        }
        return;
    }
}

void ParallelMix::Work(size_t thread) {
    // Each thread renders the tracks that fall to it, so that a track's buffers mostly stay with one processor from
    // block to block, and then whichever tracks are left, so that a slow track does not hold up the others. The
    // first ones in ascending id come first, so that they can be added while the last ones render.
    const auto render = [&](size_t index) {
        if (m_taken[index].load(std::memory_order_relaxed) || m_taken[index].exchange(true, std::memory_order_acquire))
            return;
        RenderAndMeter(m_tasks[index]);
        m_rendered[index].store(true, std::memory_order_seq_cst);
        // What is rendered is added between renders, so that little is left to add after the last one.
        AddToSlices(thread, AdvanceRendered());
    };
    const size_t threads = m_helpersWanted.load(std::memory_order_relaxed) + 1;
    for (size_t index = thread; index < m_taskCount; index += threads)
        render(index);
    for (size_t index = 0; index < m_taskCount; ++index)
        render(index);
    AddRenderedTracks(thread);
}

uint32_t ParallelMix::HelperProc(void* context) {
    if (!context)
        return static_cast<uint32_t>(E_POINTER);
    auto& helper = *static_cast<Helper*>(context);
    helper.mix->Help(helper);
    return S_OK;
}

void ParallelMix::Help(Helper& helper) {
    for (;;) {
        // Watches for the next block for a while, then leaves the pool, which does not wait for it.
        const auto until = std::chrono::steady_clock::now() + kStay;
        uint64_t state = 0;
        for (uint32_t turn = 1;; ++turn) {
            state = m_state.load(std::memory_order_acquire);
            if ((state & 1) != 0 && state >> 1 != helper.seen)
                break;
            if (m_closing.load(std::memory_order_relaxed) ||
                (turn % 64 == 0 && std::chrono::steady_clock::now() >= until)) {
                helper.staying.store(false, std::memory_order_release);
                return;
            }
            Pause();
        }
        helper.seen = state >> 1;
        if (helper.index >= m_helpersWanted.load(std::memory_order_relaxed)) {
            helper.staying.store(false, std::memory_order_release);
            return;  // the block needs fewer threads
        }
        // Once counted inside, the block cannot end before this helper leaves; if it has ended meanwhile, another
        // block may be set up and this one must not take part.
        m_inside.fetch_add(1, std::memory_order_seq_cst);
        if (m_state.load(std::memory_order_seq_cst) == state)
            Work(helper.index + 1);
        m_inside.fetch_sub(1, std::memory_order_release);
    }
}

void ParallelMix::StartHelpers(size_t count) {
    m_helpersWanted.store(count, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i) {
        if (i == m_helpers.size()) {
            auto helper = std::make_unique<Helper>();
            helper->mix = this;
            helper->index = i;
            helper->staying = false;
            m_helpers.push_back(std::move(helper));
        }
        Helper& helper = *m_helpers[i];
        if (helper.staying.load(std::memory_order_acquire))
            continue;
        if (helper.submitted) {
            // It has left or is about to: its task ends at once.
            uint32_t ignored = 0;
            m_pool.WaitTask(helper.taskId, CThreadPool::kInfinite, &ignored);
            helper.submitted = false;
        }
        helper.seen = m_generation;
        helper.staying.store(true, std::memory_order_relaxed);
        if (FAILED(m_pool.SubmitTask(&ParallelMix::HelperProc, &helper, &helper.taskId, 0))) {
            helper.staying.store(false, std::memory_order_relaxed);
            break;  // the threads that run do it all
        }
        helper.submitted = true;
    }
}

ParallelMix::~ParallelMix() {
    m_closing.store(true, std::memory_order_relaxed);
    for (const auto& helper : m_helpers) {
        uint32_t ignored = 0;
        if (helper->submitted)
            m_pool.WaitTask(helper->taskId, CThreadPool::kInfinite, &ignored);
    }
}

HRESULT ParallelMix::RenderAndAddTracks(std::span<float* const> mix) {
    if (m_taskCount == 0)
        return S_OK;
    m_sliceCount = (m_block.frames + kSliceFrames - 1) / kSliceFrames;
    const size_t needed = std::max(m_taskCount, m_sliceCount);
    if (m_capacity < needed) {
        m_taken = std::make_unique<std::atomic<bool>[]>(needed);
        m_rendered = std::make_unique<std::atomic<bool>[]>(needed);
        m_added = std::make_unique<SliceState[]>(needed);
        m_capacity = needed;
    }
    for (size_t i = 0; i < m_taskCount; ++i) {
        m_taken[i].store(false, std::memory_order_relaxed);
        m_rendered[i].store(false, std::memory_order_relaxed);
    }
    for (size_t i = 0; i < m_sliceCount; ++i)
        m_added[i].added.store(0, std::memory_order_relaxed);
    m_renderedPrefix.store(0, std::memory_order_relaxed);
    m_slicesDone.store(0, std::memory_order_relaxed);
    m_silentTracks.store(0, std::memory_order_relaxed);
    m_mix = mix;

    // No more threads than tracks or than the pool runs at once; the calling thread is one of them.
    const size_t threads = std::min<size_t>(m_taskCount, std::max<uint32_t>(m_pool.GetMaxThreads(), 1));
    StartHelpers(threads - 1);
    ++m_generation;
    m_state.store(m_generation << 1 | 1, std::memory_order_seq_cst);
    Work(0);
    m_state.store(m_generation << 1, std::memory_order_seq_cst);
    for (uint32_t turn = 1; m_inside.load(std::memory_order_seq_cst) != 0; ++turn) {
        if (turn % 1024 == 0)
            std::this_thread::yield();
        else
            Pause();
    }

    HRESULT result = S_OK;
    for (size_t i = 0; i < m_taskCount; ++i) {
        if (FAILED(m_tasks[i].result))
            result = static_cast<HRESULT>(static_cast<uint32_t>(result) | static_cast<uint32_t>(m_tasks[i].result));
    }
    return result;
}

HRESULT ParallelMix::ApplyMaster(const MixOutputStages& stages, std::span<float* const> mix, uint32_t& bytes) {
    HRESULT result = S_OK;
    const uint32_t frameBytes = static_cast<uint32_t>(m_block.channels * sizeof(float));
    uint32_t rate = stages.format.nSampleRate;
    if (stages.pMaster) {
        CMasterTrack& master = *stages.pMaster;
        rate = master.GetSampleRate();
        const int64_t length = master.GetLength();
        const int64_t time = rate == 0 ? 0 : m_block.position * kTimePerSecond / rate;
        const float fraction =
            length == 0 ? 0.0f : static_cast<float>(static_cast<double>(time) / static_cast<double>(length));
        uint32_t size = bytes;
        result = static_cast<HRESULT>(
            static_cast<uint32_t>(result) |
            static_cast<uint32_t>(master.ProcessData(m_block.position, mix, bytes, mix, &size, true, fraction)));
        result = static_cast<HRESULT>(static_cast<uint32_t>(result) |
                                      static_cast<uint32_t>(master.EvalKeyFrameEx(mix, static_cast<int32_t>(frameBytes),
                                                                                  m_block.position, size)));
        if (SUCCEEDED(result))
            bytes = size;
    }
    if (stages.metronome) {
        const size_t frames = bytes / frameBytes;
        m_clicks.Ensure(m_block.channels, frames);
        m_clicks.Zero(0, frames);
        if (stages.metronome(m_block.position, static_cast<int64_t>(frames), rate, m_clicks.Planes())) {
            for (size_t c = 0; c < m_block.channels; ++c) {
                for (size_t i = 0; i < frames; ++i)
                    mix[c][i] += m_clicks[c][i];
            }
        }
    }
    return result;
}

HRESULT ParallelMix::MixAllTracks(const TrackMap& tracks, const MixOutputStages& stages, std::span<float* const> output,
                                  int64_t position, uint32_t bytes, uint32_t& bytesOut, uint32_t frameBytes,
                                  bool resetTransitions) {
    const int32_t override = stages.nOutputChannels;
    const size_t channels = override > 0 ? static_cast<size_t>(override) : stages.format.nChannels;
    if (channels == 0 || channels > static_cast<size_t>(kMaxChannels) || frameBytes == 0 || output.empty())
        return E_UNEXPECTED;
    const MixOutputStages::Converter* converter = nullptr;
    if (override > 0) {
        const bool surround = stages.format.nSurroundMode != kNoSurround && override >= 2 &&
                              stages.format.nChannels > static_cast<uint32_t>(override);
        converter = surround ? &stages.surround : &stages.waveConverter;
        if (!converter->pInstance)
            return E_UNEXPECTED;
    } else if (output.size() != channels) {
        return E_UNEXPECTED;
    }

    m_block.position = position;
    m_block.channels = channels;
    m_block.frames = bytes / frameBytes;
    m_block.resetTransitions = resetTransitions;
    std::span<float* const> mix = output;
    if (override > 0) {
        m_unconverted.Ensure(channels, std::max<size_t>(m_block.frames, 1));
        m_unconverted.Zero(0, m_block.frames);
        mix = m_unconverted.Planes();
    }

    SelectAudibleTracks(tracks);
    HRESULT result = RenderAndAddTracks(mix);
    uint32_t size = m_block.Bytes();
    if (SUCCEEDED(result))
        bytesOut = size;
    const HRESULT master = ApplyMaster(stages, mix, size);
    result = static_cast<HRESULT>(static_cast<uint32_t>(result) | static_cast<uint32_t>(master));
    if (SUCCEEDED(result))
        bytesOut = size;

    if (converter) {
        uint32_t converted = converter->nOutputBytes;
        const HRESULT hr = converter->pInstance->Process(AsConst(mix), size, output, converted);
        // An earlier failure stays the result.
        if (SUCCEEDED(result))
            result = hr;
        bytesOut = converted;
    }
    return result;
}

}  // namespace brevasco
