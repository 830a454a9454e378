// One block through the whole chain: segments per track, tasks on the shared pool, rings between the tracks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <new>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/ThreadPool.h"
#include "effects/EffectProcessor.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

/// Parameters that hold the unit's position for these effects.
struct PositionParam {
    uint32_t dspId;
    uint32_t param;
};
// An effect without a row here keeps its parameters as they are, because InjectPosition writes
// only where the id matches. The second value is an index into the unit's params and is checked
// against nParamCount before use.
constexpr PositionParam kPositionParams[] = {{DSP_ID_CHORUS, dsp_param::kChorusPosition},
                                             {DSP_ID_FLANGER, dsp_param::kFlangerPosition},
                                             {DSP_ID_PHASER, dsp_param::kPhaserPosition},
                                             {DSP_ID_TREMOLO, dsp_param::kTremoloPosition}};

// Brings a unit's edge into the scale of the block positions by dividing by m_adjustLengthRatio:
// with a ratio of 2.0, a unit edge at 96000 lies at 48000. The builder and HasActiveUnit both go
// through this, so they agree on where a unit lies.
int64_t Scale(int64_t time, double ratio) {
    return SaturatingCast<int64_t>(static_cast<double>(time) / ratio);
}

// The types are compared first because the casts below are unchecked. A type other than
// kEffectTypeDSP is read as a VSTTrackContext, and two such tracks match when their paths are
// equal.
bool SameEffect(const EffectTrackInfo& track, const EffectTrackInfo& preview) {
    if (track.uType != preview.uType || !track.mainContext || !preview.mainContext)
        return false;
    if (track.uType == kEffectTypeDSP)
        return static_cast<const DSPTrackContext&>(*track.mainContext).dspId ==
               static_cast<const DSPTrackContext&>(*preview.mainContext).dspId;
    return static_cast<const VSTTrackContext&>(*track.mainContext).path ==
           static_cast<const VSTTrackContext&>(*preview.mainContext).path;
}

// The unit is const but its settings are reached through a pointer, so this changes the object
// that the segment's pSettings will refer to. It has to happen while the queues are built, before
// a task reads the parameters. A unit holding another kind of setting makes get_if return null and
// is left alone.
void InjectPosition(const EffectTrackInfo& track, const EffectUnit& unit, int64_t value) {
    if (track.uType != kEffectTypeDSP || !track.mainContext || !unit.settings)
        return;
    auto* setting = std::get_if<DSPUnitSetting>(unit.settings.get());
    const uint32_t dspId = static_cast<const DSPTrackContext&>(*track.mainContext).dspId;
    for (const PositionParam& position : kPositionParams) {
        if (position.dspId == dspId && setting != nullptr && setting->nParamCount > position.param) {
            setting->params[position.param].value = DSPParamCell{};
            setting->params[position.param].value.nValue = SaturatingCast<int32_t>(static_cast<double>(value));
        }
    }
}

// Carries the HRESULT through the pool as the task's uint32_t result; WaitForTrack casts it back,
// so S_FALSE and the failure codes survive the trip and RunPasses can tell them apart.
uint32_t TaskTrampoline(void* context) {
    auto* task = static_cast<CRuntimeEffectTaskExecutor::Task*>(context);
    return static_cast<uint32_t>(task != nullptr ? CRuntimeEffectTaskExecutor::RunTask(*task) : E_POINTER);
}

/// Copies `frames` frames into the output format's planes, silencing the channels that the input lacks.
void CopyWidened(std::span<float* const> input, uint32_t inChannels, std::span<float* const> output,
                 uint32_t outChannels, size_t frames) {
    // Input channels beyond outChannels are dropped: with six in and two out, only the first two
    // are copied. A plane that is both input and output is skipped, which lets a caller work in
    // place.
    for (uint32_t c = 0; c < outChannels; ++c) {
        if (c < inChannels) {
            if (input[c] != output[c])
                std::copy_n(input[c], frames, output[c]);
        } else {
            std::fill_n(output[c], frames, 0.0f);
        }
    }
}

/// Makes the ring unless the one there has these channels and at least this room.
bool EnsureRing(std::unique_ptr<CPlanarRingBuffer>& ring, uint64_t bytesPerChannel, uint32_t channels, bool exact) {
    bytesPerChannel = std::max<uint64_t>(bytesPerChannel, sizeof(float));
    if (ring && ring->GetChannelCount() == channels) {
        // The reset comes before the measurement: only in an empty ring does the writable size
        // equal the whole capacity. It also means that a reused ring starts each block without
        // frames from the one before.
        ring->Reset();
        const uint64_t room = ring->GetWritableSize() / channels;
        if (exact ? room == bytesPerChannel : room >= bytesPerChannel)
            return true;
    }
    try {
        ring = std::make_unique<CPlanarRingBuffer>(bytesPerChannel, channels);
    } catch (const std::bad_alloc&) {
        // When the allocation throws, the old ring is still in place with the wrong size or
        // channel count. It is dropped so that no later step takes it for the one asked for; the
        // callers turn the false into E_OUTOFMEMORY.
        ring.reset();
        return false;
    }
    return true;
}

}  // namespace

CThreadPool& GetThreadPool() {
    // Apart from the engine's pool: mix tasks there wait for the effect tasks here.
    static CThreadPool pool;
    return pool;
}

// hardware_concurrency() may return 0 when the number is unknown. The floor of 1 matters beyond
// the pool, since RunPasses steps through the tracks by the processor count and a step of 0 would
// not advance.
CRuntimeEffectTaskExecutor::CRuntimeEffectTaskExecutor(CRuntimeEffectProcessor* processor)
    : m_processor(processor),
      m_pool(&GetThreadPool()),
      m_processorCount(std::max(1u, std::thread::hardware_concurrency())) {
    m_pool->SetMaxThreads(m_processorCount);
}

// Runs on a pool thread or directly on the thread that called ProcessData. The kind decides the
// cast of the untyped context, so both must come from the same track, as RunPasses fills them.
HRESULT CRuntimeEffectTaskExecutor::RunTask(Task& task) {
    switch (task.kind) {
        case kEffectTypeDSP:
            return ProcessDSPTrack(task.executor, static_cast<DSPTrackContext*>(task.context), &task, task.input,
                                   task.output);
        case kEffectTypeVST:
            return ProcessVSTTrack(task.executor, static_cast<VSTTrackContext*>(task.context), &task, task.input,
                                   task.output);
        default:
            return E_FAIL;
    }
}

// The pool receives the address of the task, not a copy, so the task must stay where it is until
// WaitForTrack has returned. On false nothing was queued, and RunPasses runs the task itself.
bool CRuntimeEffectTaskExecutor::SubmitTrackTask(Task& task, uint32_t* taskId) {
    return SUCCEEDED(m_pool->SubmitTask(&TaskTrampoline, &task, taskId, 0));
}

HRESULT CRuntimeEffectTaskExecutor::WaitForTrack(uint32_t taskId) {
    uint32_t result = 0;
    if (FAILED(m_pool->WaitTask(taskId, CThreadPool::kInfinite, &result)))
        return E_FAIL;
    return static_cast<HRESULT>(result);
}

HRESULT CRuntimeEffectProcessor::GetTrackVectors(TrackVector* ordinary, TrackVector* special, int64_t start,
                                                 int64_t end, int64_t materialLength, uint32_t includeEffectModeTracks,
                                                 uint32_t usePreview) {
    // BuildAllTrackVector takes m_mainLock again on the same thread, so this lock has to be
    // re-entrant. Many public methods of the class nest in this way.
    const AutoLock guard(m_mainLock);
    return BuildAllTrackVector(ordinary, special, start, end, materialLength, includeEffectModeTracks, usePreview);
}

// Turns the block [start, end) into one queue of segments per track that has an output ring. On an
// ordinary timeline track the segments and gaps follow each other: with a ratio of 1, block [0,
// 1000) and a unit at [200, 600) give a gap 0-200, the unit 200-600 and a gap 600-1000. The
// vectors are appended to, not cleared, so callers pass empty ones.
HRESULT CRuntimeEffectProcessor::BuildAllTrackVector(TrackVector* ordinary, TrackVector* special, int64_t start,
                                                     int64_t end, int64_t materialLength,
                                                     uint32_t includeEffectModeTracks, uint32_t usePreview) {
    const AutoLock guard(m_mainLock);
    if (ordinary == nullptr || special == nullptr)
        return E_POINTER;
    if (!Usable())
        return S_OK;
    const double r = m_adjustLengthRatio;
    const EffectTrackInfo& preview = m_timeline->PreviewEntry();
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(static_cast<int32_t>(i));
        // A track whose context could not be rebuilt after a format change is left out of the pipeline.
        if (!track.mainContext || !track.mainContext->outputRing)
            continue;
        // Only the list of units is taken from the preview entry. Whether they apply is still
        // decided by this track's own enabled and channelConflict flags in the lambda below.
        const bool fromPreview = usePreview && !track.TrackEffectMode && SameEffect(track, preview);
        const std::vector<EffectUnit>& units = fromPreview ? preview.units : track.units;
        // A unit that fails this test still gets its segment, but with null pSettings. The frames
        // then pass through the track unchanged, and the tracks after it receive the same length.
        const auto applied = [&](const EffectUnit& unit) {
            return track.enabled && unit.uValid && !track.channelConflict &&
                   (includeEffectModeTracks || !track.TrackEffectMode);
        };
        SegmentQueue queue;
        // Empty ranges are dropped here, so the callers need not test for units that touch. bLast
        // marks the segment that reaches the unit's end or the last frame of the material,
        // whichever comes first: with a scaled end of 48000 and a materialLength of 44100 the
        // limit is min(48000, 44099) = 44099.
        const auto push = [&](int64_t from, int64_t to, uint32_t unitIndex, const EffectUnit* unit) {
            if (to <= from)
                return;
            EffectSegment segment{from, to, unitIndex, 0, nullptr};
            if (unit != nullptr && applied(*unit)) {
                segment.pSettings = unit->settings.get();
                segment.bLast = to >= std::min(Scale(unit->llEnd, r), materialLength - 1) ? 1 : 0;
            }
            queue.push_back(segment);
        };
        // A master track ignores the start and end of its unit: the first unit covers the whole
        // block, and further units are not used. The position it is given is the block's start on
        // the timeline, not an offset into the unit as for the other tracks.
        if (track.master) {
            if (end > start) {
                if (units.empty()) {
                    queue.push_back({start, end, EffectSegment::kGap, 0, nullptr});
                } else {
                    const EffectUnit& first = units.front();
                    EffectSegment segment{start, end, 0, 0, nullptr};
                    if (applied(first))
                        segment.pSettings = first.settings.get();
                    segment.bLast = end >= materialLength - 1 ? 1 : 0;
                    queue.push_back(segment);
                    InjectPosition(track, first, start);
                }
            }
        } else {
            int64_t cursor = start;
            for (uint32_t j = 0; j < units.size(); ++j) {
                const EffectUnit& unit = units[j];
                const int64_t unitStart = Scale(unit.llStart, r);
                const int64_t unitEnd = Scale(unit.llEnd, r);
                // Ranges are half-open, so a unit that ends exactly at the block's start has no
                // frame in it. The walk relies on units in ascending order, because the cursor
                // only moves forward and the loop stops once it reaches the end.
                if (unitEnd <= start)
                    continue;
                if (cursor >= end)
                    break;
                push(cursor, std::min(unitStart, end), EffectSegment::kGap, nullptr);
                const int64_t from = std::max(start, unitStart);
                const int64_t to = std::min(unitEnd, end);
                if (to > from) {
                    // An effect that follows a position learns where in its unit the block starts, and a unit that
                    // begins inside the block starts at 0 rather than where an earlier run left it.
                    InjectPosition(track, unit, unitStart <= start ? start - unitStart : 0);
                    push(from, to, j, &unit);
                }
                // A unit that begins after the block moves the cursor too: for block [0, 1000) and
                // a unit at [1200, 1500), the gap 0-1000 was just pushed, `to` is 1000 and the
                // cursor becomes 1000. The next round then breaks, and the closing push adds
                // nothing.
                cursor = std::max(cursor, to);
            }
            push(cursor, end, EffectSegment::kGap, nullptr);
        }
        // queues and trackIndices grow together, since RunPasses and ProcessSpecialTracks pair
        // them by position. The position in the vector is not the track's index on the timeline
        // once a track has been skipped or sent to the other vector.
        TrackVector& target = track.specialHandling ? *special : *ordinary;
        target.queues.push_back(std::move(queue));
        target.trackIndices.push_back(i);
    }
    DebugLogA("[RuntimeEffectProcessor][BuildAllTrackVector] allTrackVector size = %d", ordinary->queues.size());
    DebugLogA("[RuntimeEffectProcessor][BuildAllTrackVector] allTrackVectorSp size = %d", special->queues.size());
    return S_OK;
}

// A cheap test with the same conditions that the queue builder uses, so that a block without any
// effect can skip the rings and tasks. It reads m_timeline directly; callers hold m_mainLock and
// have checked Usable() first.
bool CRuntimeEffectProcessor::HasActiveUnit(int64_t start, int64_t end, uint32_t includeEffectModeTracks) {
    const double r = m_adjustLengthRatio;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        const EffectTrackInfo& track = *m_timeline->GetTrack(static_cast<int32_t>(i));
        if (!track.enabled || track.channelConflict || (!includeEffectModeTracks && track.TrackEffectMode))
            continue;
        // A master track applies its first unit to every block.
        if (track.master) {
            if (!track.units.empty() && track.units.front().uValid && track.units.front().settings)
                return true;
            continue;
        }
        for (const EffectUnit& unit : track.units)
            if (unit.uValid && unit.settings && Scale(unit.llStart, r) < end && Scale(unit.llEnd, r) > start)
                return true;
    }
    return false;
}

// Tells a caller beforehand whether ProcessData would amount to a copy for this block. Without a
// usable chain the answer is true, whereas ProcessData itself returns E_FAIL in that state.
// Effect-mode tracks are counted here.
bool CRuntimeEffectProcessor::PassesUnchanged(int64_t start, uint32_t inputBytes) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return true;
    const uint32_t inAlign = m_format.Format.nBlockAlign;
    WAVEFORMATEXTENSIBLE outFormat = m_format;
    GetEffectOutputFormat(&outFormat);
    // A wider output would have its further planes cleared.
    if (outFormat.Format.nChannels > m_format.Format.nChannels)
        return false;
    // The test for 0 must stand first, as it guards the division. 8192 bytes with a block align of
    // 8 ask about 1024 frames from start.
    return inAlign == 0 || !HasActiveUnit(start, start + inputBytes / inAlign, 1);
}

// Moves the block through the ordinary tracks as a pipeline: the first task reads `input`, task t
// reads the output ring of track t - 1, and the last one is handed `final`. A pass gives each
// track with work left one turn at its front segment, and passes repeat until the queues are
// empty.
HRESULT CRuntimeEffectProcessor::RunPasses(TrackVector& ordinary, CPlanarRingBuffer& input, CPlanarRingBuffer& final,
                                           float pannerValue) {
    const size_t count = ordinary.queues.size();
    // A wave holds no more tasks than there are processors. Neighbouring tracks in a wave run at
    // the same time, so a ring can be filled by one task while the next drains it; a track that
    // finds too little input gets another turn in the next pass.
    const size_t waveSize = m_executor->GetProcessorCount();
    std::vector<CRuntimeEffectTaskExecutor::Task> tasks(count);
    std::vector<uint32_t> taskIds(count);
    std::vector<CPlanarRingBuffer*> rings(count);
    for (size_t t = 0; t < count; ++t) {
        TrackContext* context = m_timeline->GetMainContext(static_cast<int32_t>(ordinary.trackIndices[t]));
        if (context == nullptr || !context->outputRing)
            return E_POINTER;
        rings[t] = context->outputRing.get();
    }
    for (;;) {
        bool queuedAny = false;
        bool progressed = false;
        for (size_t first = 0; first < count; first += waveSize) {
            const size_t last = std::min(count, first + waveSize);
            std::vector<size_t> queued;
            for (size_t t = first; t < last; ++t) {
                if (ordinary.queues[t].empty())
                    continue;
                const auto index = static_cast<int32_t>(ordinary.trackIndices[t]);
                uint32_t type = 0;
                if (HRESULT hr = m_timeline->GetTrackType(index, &type); FAILED(hr))
                    return hr;
                // The task points at the front segment inside the queue, and a task may advance
                // its llStart. The queue must therefore not be popped or changed until the task's
                // result has been collected.
                tasks[t] = {m_executor.get(),
                            ordinary.trackIndices[t],
                            type,
                            m_timeline->GetMainContext(index),
                            &ordinary.queues[t].front(),
                            t == 0 ? &input : rings[t - 1],
                            t + 1 == count ? &final : nullptr,
                            pannerValue,
                            S_OK};
                queued.push_back(t);
            }
            // Recorded before any task starts, because tasks move llStart in place. Comparing the
            // two values afterwards is how a partly finished segment counts as progress.
            const std::vector<int64_t> startsBefore = [&] {
                std::vector<int64_t> starts;
                for (size_t t : queued)
                    starts.push_back(ordinary.queues[t].front().llStart);
                return starts;
            }();
            // A lone task runs here, which spares the hand-over to a pool thread.
            std::vector<bool> submitted(queued.size(), false);
            for (size_t k = 0; k < queued.size(); ++k) {
                const size_t t = queued[k];
                submitted[k] = queued.size() > 1 && m_executor->SubmitTrackTask(tasks[t], &taskIds[t]);
                if (!submitted[k])
                    tasks[t].result = CRuntimeEffectTaskExecutor::RunTask(tasks[t]);
            }
            for (size_t k = 0; k < queued.size(); ++k)
                if (submitted[k])
                    tasks[queued[k]].result = m_executor->WaitForTrack(taskIds[queued[k]]);
            HRESULT failure = S_OK;
            // Every task of the wave is collected before a failure returns: they use the rings of this block.
            for (size_t k = 0; k < queued.size(); ++k) {
                const size_t t = queued[k];
                const HRESULT hr = tasks[t].result;
                if (FAILED(hr)) {
                    DebugLogA("[RuntimeEffectProcessor][ProcessData] WaitForTrack was failed, hr = %08x", hr);
                    if (SUCCEEDED(failure))
                        failure = hr;
                    continue;
                }
                queuedAny = true;
                SegmentQueue& queue = ordinary.queues[t];
                // S_OK means that the segment is finished. Another success code leaves it at the
                // front, to be continued from its present llStart in the next pass.
                if (hr == S_OK) {
                    queue.pop_front();
                    progressed = true;
                    continue;
                }
                if (queue.front().llStart != startsBefore[k])
                    progressed = true;
                // The rest of a segment is given up once nothing more can arrive: the track before
                // has no segments left and its ring is empty, or, for the first track, the input
                // ring is. Results are handled in track order, so a pop for track t - 1 in this
                // wave is already visible here.
                const bool exhausted = t == 0 ? input.GetReadableSize() == 0
                                              : ordinary.queues[t - 1].empty() && rings[t - 1]->GetReadableSize() == 0;
                if (exhausted) {
                    queue.pop_front();
                    progressed = true;
                }
            }
            if (FAILED(failure))
                return failure;
        }
        if (!queuedAny)
            return S_OK;
        // A pass in which nothing moved would repeat for ever.
        if (!progressed)
            return E_FAIL;
    }
}

// outputBytes carries the capacity in and the bytes written out; the latter can be fewer than the
// input when effects hold frames back. On a failure in the ordinary tracks it keeps the capacity
// it came with, so the caller has to look at the HRESULT first.
HRESULT CRuntimeEffectProcessor::ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                                             std::span<float* const> output, uint32_t* outputBytes,
                                             int64_t materialLength, uint32_t includeEffectModeTracks,
                                             float pannerValue) {
    const AutoLock guard(m_mainLock);
    if (input.empty() || output.empty() || outputBytes == nullptr)
        return E_POINTER;
    if (!Usable())
        return E_FAIL;
    WAVEFORMATEXTENSIBLE outFormat = m_format;
    if (includeEffectModeTracks) {
        GetEffectOutputFormat(&outFormat);
    } else {
        // Without the effect-mode tracks the signal leaves the chain in front of the first of
        // them: if that is track 3, the output has the format that track 2 produces.
        const int32_t firstEffectMode = m_timeline->GetFirstEffectModeTrack();
        if (firstEffectMode > 0)
            GetFormatAfterTrack(static_cast<uint32_t>(firstEffectMode - 1), &outFormat);
    }
    const uint32_t inChannels = m_format.Format.nChannels;
    const uint32_t outChannels = outFormat.Format.nChannels;
    const uint32_t inAlign = m_format.Format.nBlockAlign;
    const uint32_t outAlign = outFormat.Format.nBlockAlign;
    if (inChannels == 0 || outChannels == 0 || inAlign == 0 || outAlign == 0 || input.size() < inChannels ||
        output.size() < outChannels || std::ranges::count(input.first(inChannels), nullptr) != 0 ||
        std::ranges::count(output.first(outChannels), nullptr) != 0)
        return E_POINTER;
    const uint32_t capacity = *outputBytes;
    if (inputBytes % inAlign != 0 || capacity % outAlign != 0)
        return E_FAIL;
    const int64_t frames = inputBytes / inAlign;
    // Every ordinary track gives as many frames as it takes, so the whole block must fit.
    if (static_cast<uint64_t>(frames) * outAlign > capacity)
        return E_FAIL;

    // Segments without settings pass the signal unchanged, so a chain with nothing to apply is a copy.
    const auto bypass = [&] {
        CopyWidened(input, inChannels, output, outChannels, static_cast<size_t>(frames));
        *outputBytes = static_cast<uint32_t>(frames * outAlign);
        DebugLogA("[RuntimeEffectProcessor][ProcessData] by-pass copy, input size %d, output size %d", inputBytes,
                  *outputBytes);
        return S_OK;
    };
    // GetMaxBlockSize answers in bytes per channel, hence the factor. A block smaller than the
    // largest DSP input block is copied through even if a unit lies in it.
    if (!HasActiveUnit(start, start + frames, includeEffectModeTracks) ||
        inputBytes < GetMaxBlockSize(includeEffectModeTracks) * inChannels)
        return bypass();
    TrackVector ordinary;
    TrackVector special;
    BuildAllTrackVector(&ordinary, &special, start, start + frames, materialLength, includeEffectModeTracks, 0);
    if (ordinary.Empty() && special.Empty())
        return bypass();

    // The final ring is made exactly as large as the caller's capacity. That is what bounds the
    // read below: whatever the last track writes, no more than `capacity` bytes can be waiting.
    // The input ring only needs enough room, so a larger one is reused.
    if (!EnsureRing(m_inputRing, inputBytes / inChannels, inChannels, false) ||
        !EnsureRing(m_finalQueue, capacity / outChannels, outChannels, true))
        return E_OUTOFMEMORY;
    if (!m_inputRing->Write(std::span<const float* const>(input.data(), inChannels), inputBytes))
        return E_FAIL;
    if (!ordinary.Empty()) {
        if (HRESULT hr = RunPasses(ordinary, *m_inputRing, *m_finalQueue, pannerValue); FAILED(hr))
            return hr;
    }
    m_totalIn += inputBytes;

    if (special.Empty()) {
        const auto ready = static_cast<uint32_t>(m_finalQueue->GetReadableSize());
        DebugLogA("[RuntimeEffectProcessor][ProcessData] input size %d, final queue size %d", inputBytes, ready);
        if (ready > 0 && !m_finalQueue->Read(output.first(outChannels), ready))
            return E_FAIL;
        *outputBytes = ready;
        m_totalOut += ready;
        return S_OK;
    }
    return ProcessSpecialTracks(special, ordinary.Empty() ? *m_inputRing : *m_finalQueue, output, outputBytes);
}

// Runs after the ordinary tracks on the signal they left, or on the untouched input when there are
// none. It keeps a dry copy of the signal in m_specialHistory, which serves both the channels that
// the effect must not touch and the fallback when the effect fails.
HRESULT CRuntimeEffectProcessor::ProcessSpecialTracks(TrackVector& special, CPlanarRingBuffer& signal,
                                                      std::span<float* const> output, uint32_t* outputBytes) {
    // Only one such track runs: the one of the effect being applied, when there is one.
    size_t chosen = 0;
    const int32_t firstEffectMode = m_timeline->GetFirstEffectModeTrack();
    // Only the first special track at or after the first effect-mode track is considered. With
    // special tracks at 1 and 5 and effect mode from 4, track 5 is chosen if its first unit is
    // valid; otherwise the choice stays with the first entry, track 1.
    if (firstEffectMode >= 0) {
        for (size_t k = 0; k < special.queues.size(); ++k) {
            if (special.trackIndices[k] >= static_cast<uint32_t>(firstEffectMode)) {
                const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(special.trackIndices[k]));
                if (track != nullptr && !track->units.empty() && track->units.front().uValid)
                    chosen = k;
                break;
            }
        }
    }
    const auto channels = static_cast<uint32_t>(signal.GetChannelCount());
    const auto signalBytes = static_cast<uint32_t>(signal.GetReadableSize());
    const auto copyOut = [&](CPlanarRingBuffer& ring, uint32_t bytes) {
        if (bytes > 0 && !ring.Read(output.first(channels), bytes))
            return E_FAIL;
        *outputBytes = bytes;
        m_totalOut += bytes;
        return S_OK;
    };
    if (special.queues[chosen].empty())
        return copyOut(signal, signalBytes);
    if (signalBytes == 0)
        return E_FAIL;
    // The planes and the result ring are kept from block to block, as the other rings are.
    try {
        // The history outlives the block because the effect may return frames later than it takes
        // them. It gets room for four blocks: 8192 signal bytes in 2 channels give 4 * 8192 / 2 =
        // 16384 bytes per channel.
        if (!m_specialHistory || m_specialHistory->GetChannelCount() != channels ||
            m_specialHistory->GetWritableSize() < signalBytes)
            m_specialHistory = std::make_unique<CPlanarRingBuffer>(4ull * signalBytes / channels, channels);
        m_specialPlanes.Ensure(channels, signalBytes / channels / sizeof(float));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::span<float* const> planes = m_specialPlanes.Planes().first(channels);
    // Peek leaves the frames in the signal ring, since ProcessDataSp reads them from there again.
    // The history thus receives a second copy of the same frames.
    if (!signal.Peek(planes, signalBytes) || !m_specialHistory->Write(planes, signalBytes))
        return E_FAIL;
    if (!EnsureRing(m_specialResult, signalBytes / channels, channels, false))
        return E_OUTOFMEMORY;
    CPlanarRingBuffer& result = *m_specialResult;
    const HRESULT hr = ProcessDataSp(special.queues[chosen], special.trackIndices[chosen], signal, result);
    // If the effect could not run, the block is filled from the dry history instead, so the caller
    // gets sound and a success code rather than the failure.
    const HRESULT copied = SUCCEEDED(hr) ? copyOut(result, static_cast<uint32_t>(result.GetReadableSize()))
                                         : copyOut(*m_specialHistory, signalBytes);
    DebugLogA("[RuntimeEffectProcessor][ProcessData] Total in/out result(%I64d, %I64d)", m_totalIn, m_totalOut);
    return copied;
}

HRESULT CRuntimeEffectProcessor::ProcessDataSp(SegmentQueue& queue, uint32_t trackIndex, CPlanarRingBuffer& input,
                                               CPlanarRingBuffer& output) {
    const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(trackIndex));
    if (track == nullptr || track->uType != kEffectTypeDSP) {
        DebugLogA("[RuntimeEffectProcessor][ProcessDataSp] Now we do not regard VST effect as special handled effect.");
        return E_FAIL;
    }
    // Taken while ProcessData already holds m_mainLock. ReconfigByConvert_ChannelChange uses the
    // same order, and reversing it in one place could deadlock the two.
    const AutoLock contexts(m_contextLock);
    auto* context = static_cast<DSPTrackContext*>(track->mainContext.get());
    if (context == nullptr || context->dspId != DSP_ID_LIMITER || !context->instance) {
        DebugLogA("[RuntimeEffectProcessor][ProcessDataSp] Effect(%d) does not need to do special handling",
                  context != nullptr ? context->dspId : DSP_ID_NONE);
        return E_FAIL;
    }
    CPlanarRingBuffer& history = *m_specialHistory;
    const uint32_t align = m_format.Format.nBlockAlign;
    const uint32_t channels = m_format.Format.nChannels;
    const uint32_t block = context->blockInfo.uInputBlockBytes;
    std::span<float* const> in = context->inputBuffers.Planes();
    std::span<float* const> out = context->outputBuffers.Planes();
    // Passes frames on without the effect and drops as many from the history. The history's read
    // position must stay level with what has been written out, or the untouched channels would
    // later be taken from the wrong time.
    const auto passDry = [&](uint32_t bytes) {
        if (!input.Read(in, bytes) || !output.Write(std::span<const float* const>(in.data(), in.size()), bytes))
            return false;
        history.Skip(bytes);
        return true;
    };
    for (EffectSegment& segment : queue) {
        uint64_t remaining = static_cast<uint64_t>(segment.llEnd - segment.llStart) * align;
        const auto* setting = segment.pSettings ? std::get_if<DSPUnitSetting>(segment.pSettings) : nullptr;
        if (setting == nullptr) {
            DebugLogA("[RuntimeEffectProcessor][ProcessDataSp] Copy original data out when handling special effect");
            while (remaining > 0) {
                const auto bytes =
                    static_cast<uint32_t>(std::min<uint64_t>(remaining, kChunkBytesPerChannel * channels));
                if (!passDry(bytes))
                    return E_FAIL;
                remaining -= bytes;
            }
            continue;
        }
        m_adapter->ApplyDSPSetting(context, *setting);
        while (remaining > 0) {
            // Takes one block while more than two remain, then the whole rest at once. With a
            // block of 4096 and 10000 bytes, the chunks are 4096 and 5904. A chunk can thus reach
            // two blocks, which is why twice the output block is offered to Process below.
            const auto chunk = static_cast<uint32_t>(remaining > 2ull * block ? block : remaining);
            const bool last = chunk == remaining && segment.bLast;
            DebugLogA("[RuntimeEffectProcessor][ProcessDataSp] bIsLastProcess=%d", last ? 1 : 0);
            remaining -= chunk;
            if (input.GetReadableSize() < chunk)
                return E_FAIL;
            // A segment shorter than a block goes through dry, unless it is the last of its unit:
            // then the effect still has to run so that it sees the flag for the last block.
            if (chunk < block && !last) {
                if (!passDry(chunk))
                    return E_FAIL;
                continue;
            }
            if (!input.Read(in, chunk))
                return E_FAIL;
            const uint32_t flag = 1;
            const uint32_t clear = 0;
            if (last)
                context->instance->SetParamValue(dsp_param::kLimiterLastBlock, &flag);
            uint32_t produced = 2 * context->blockInfo.uOutputBlockBytes;
            const HRESULT hr = context->instance->Process(std::span<const float* const>(in.data(), channels), chunk,
                                                          out.first(channels), produced);
            // The flag is taken back whether or not Process succeeded. The instance is kept for
            // later blocks, which would otherwise be treated as the end as well.
            if (last)
                context->instance->SetParamValue(dsp_param::kLimiterLastBlock, &clear);
            if (FAILED(hr)) {
                if (!output.Write(std::span<const float* const>(in.data(), channels), chunk))
                    return E_FAIL;
                history.Skip(chunk);
                continue;
            }
            // The effect has kept the input and given nothing yet. The history is not advanced
            // either, so the dry frames wait there until the matching output appears.
            if (produced == 0)
                continue;
            if (setting->dwChannelMask != kAllChannels && history.GetReadableSize() >= produced) {
                // The channels outside the mask keep the signal as it was, delayed as the effect delays the others.
                if (history.Peek(in, produced))
                    for (uint32_t c = 0; c < channels; ++c)
                        if ((m_channelTypes[c] & setting->dwChannelMask) == 0)
                            std::copy_n(in[c], produced / channels / sizeof(float), out[c]);
            }
            // Advances by what came out, not by the chunk that went in. The difference between the
            // two is the effect's delay, and the history holds exactly those frames back.
            history.Skip(produced);
            if (!output.Write(std::span<const float* const>(out.data(), channels), produced))
                return E_FAIL;
        }
    }
    return S_OK;
}

}  // namespace brevasco::RuntimeEffectProcessor
