#include "model/mix/ParallelMix.h"

#include <algorithm>
#include <limits>
#include <new>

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

// The frames that one thread adds at a time, for all tracks, once every track is rendered.
constexpr size_t kSliceFrames = 512;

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
    if (task.samples.Channels() != channels || task.samples.Frames() < frames) {
        task.samples.Ensure(channels, frames);  // the render failed before it had the buffer
        written = 0;
    }
    task.samples.Zero(written, frames - written);

    const TrackPanner panner = task.pTrack->GetPanner();
    CDShowSampleInfo info;
    info.llFirstSample = m_block.position;
    info.llEndSample = m_block.position + task.produced / (channels * sizeof(float));
    for (size_t c = 0; c < channels; ++c) {
        task.gains[c] = c < static_cast<size_t>(kMaxChannels) ? panner.fGain[c] : 0.0f;
        info.peaks.channel[c] = Peaks(task.samples[c], frames, task.gains[c]);
    }
    task.pTrack->Meter().Append(info);
}

void ParallelMix::AddSlice(size_t slice) {
    const size_t first = slice * kSliceFrames;
    const size_t count = std::min(kSliceFrames, m_block.frames - first);
    // In ascending track id, so that every run rounds the same sums. Nothing is limited here: the sum keeps what lies
    // above full scale until it becomes integers, so that the order of the tracks never matters and a float export
    // keeps it. Four tracks are added in one pass over the slice, each sample in the same order as one at a time.
    constexpr size_t kTogether = 4;
    for (size_t c = 0; c < m_block.channels; ++c) {
        float* out = m_mix[c] + first;
        size_t t = 0;
        for (; t + kTogether <= m_taskCount; t += kTogether) {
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
        for (; t < m_taskCount; ++t) {
            const float* in = m_tasks[t].samples[c] + first;
            const float gain = m_tasks[t].gains[c];
            for (size_t i = 0; i < count; ++i)
                out[i] += in[i] * gain;
        }
    }
}

uint32_t ParallelMix::MixOneTrackProc(void* context) {
    if (!context)
        return static_cast<uint32_t>(E_POINTER);
    auto& mix = *static_cast<ParallelMix*>(context);
    // Each thread renders whichever tracks are left, so that a slow track does not hold up the others, and then adds
    // whichever slices of the block are left. A thread only waits for tracks that running threads have taken.
    for (size_t index = mix.m_nextTask++; index < mix.m_taskCount; index = mix.m_nextTask++) {
        mix.RenderAndMeter(mix.m_tasks[index]);
        if (mix.m_rendered.fetch_add(1) + 1 == mix.m_taskCount)
            mix.m_rendered.notify_all();
    }
    for (size_t done = mix.m_rendered.load(); done < mix.m_taskCount; done = mix.m_rendered.load())
        mix.m_rendered.wait(done);
    const size_t slices = (mix.m_block.frames + kSliceFrames - 1) / kSliceFrames;
    for (size_t slice = mix.m_nextSlice++; slice < slices; slice = mix.m_nextSlice++)
        mix.AddSlice(slice);
    return S_OK;
}

HRESULT ParallelMix::RenderAndAddTracks(std::span<float* const> mix) {
    m_nextTask = 0;
    m_rendered = 0;
    m_nextSlice = 0;
    m_mix = mix;
    m_poolTaskIds.clear();
    HRESULT result = S_OK;
    // No more threads than tracks or than the pool runs at once; the calling thread is one of them.
    const size_t threads = std::min<size_t>(m_taskCount, std::max<uint32_t>(m_pool.GetMaxThreads(), 1));
    for (size_t i = 1; i < threads; ++i) {
        uint32_t id = 0;
        if (FAILED(m_pool.SubmitTask(&ParallelMix::MixOneTrackProc, this, &id, 0)))
            break;  // the threads that run do it all
        m_poolTaskIds.push_back(id);
    }
    MixOneTrackProc(this);
    for (const uint32_t id : m_poolTaskIds) {
        uint32_t taskResult = static_cast<uint32_t>(E_FAIL);
        const HRESULT waited = m_pool.WaitTask(id, CThreadPool::kInfinite, &taskResult);
        result = static_cast<HRESULT>(static_cast<uint32_t>(result) |
                                      static_cast<uint32_t>(FAILED(waited) ? waited : S_OK) | taskResult);
    }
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
