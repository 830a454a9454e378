#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/PlanarBuffer.h"
#include "model/track/WaveTrack.h"

namespace brevasco {

class CMasterTrack;
class CThreadPool;
class IDSPInstance;

/// True if a track that is not marked is soloed.
bool IsAnyTrackSolo(const TrackMap& tracks);

/// What a block passes after the tracks have been added up. Nothing here is owned.
struct MixOutputStages {
    struct Converter {
        IDSPInstance* pInstance = nullptr;
        uint32_t nOutputBytes = 0;  // its capacity
    };

    MixOutputFormat format;
    CMasterTrack* pMaster = nullptr;

    /// Empty while the metronome is off. Writes the clicks into silent planes; false if none falls into the block.
    std::function<bool(int64_t position, int64_t frames, uint32_t rate, std::span<float* const> planes)> metronome;

    /// Above 0, the tracks and the master work with this many channels, and a converter makes the format's of them.
    int32_t nOutputChannels = -1;
    Converter waveConverter;
    Converter surround;  // serves when the format has a surround mode and more channels
};

/// Renders the tracks side by side and adds them in ascending id, so that the result is the same on every run.
/// It keeps its buffers from block to block. One block at a time, and the track map must not change during it.
/// The pool's threads that help with a block stay a little while for the next one, so that blocks that follow one
/// another closely need no tasks of their own; they leave the pool once no block has come for a while.
class ParallelMix {
public:
    /// The pool must not be the one that runs effects, for which the tracks wait, and it must outlive the mix.
    explicit ParallelMix(CThreadPool& pool) : m_pool(pool) {}
    ParallelMix(const ParallelMix&) = delete;
    ParallelMix& operator=(const ParallelMix&) = delete;
    /// Sends the helping threads away and waits until they have left.
    ~ParallelMix();

    /// Adds one block from the mix frame `position` to `output`, which the caller has zeroed. `bytes` and `frameBytes`
    /// count all of its planes. `bytesOut` is set on success.
    HRESULT MixAllTracks(const TrackMap& tracks, const MixOutputStages& stages, std::span<float* const> output,
                         int64_t position, uint32_t bytes, uint32_t& bytesOut, uint32_t frameBytes,
                         bool resetTransitions);

private:
    struct Block {
        int64_t position = 0;
        size_t frames = 0;
        size_t channels = 0;
        bool resetTransitions = false;

        uint32_t Bytes() const { return static_cast<uint32_t>(frames * channels * sizeof(float)); }
    };

    struct MixTrackTask {
        CWaveTrack* pTrack = nullptr;
        PlanarBuffer samples;
        HRESULT result = S_OK;
        uint32_t produced = 0;  // bytes over all planes
        float gains[kMaxChannels] = {};
        bool silent = false;  // it has no buffer for the block, which failed, and adds nothing
    };

    /// A pool thread that helps with the blocks.
    struct Helper {
        ParallelMix* mix = nullptr;
        size_t index = 0;           // among the helpers; the calling thread is none of them
        uint64_t seen = 0;          // the last block it has seen
        uint32_t taskId = 0;        // of its pool task, while `submitted`
        bool submitted = false;     // whether its pool task is yet to be collected
        std::atomic<bool> staying;  // whether its pool task waits for blocks
    };

    static uint32_t HelperProc(void* helper);
    void Help(Helper& helper);
    /// Makes `count` helpers wait for the next block.
    void StartHelpers(size_t count);

    static HRESULT MixOneTrack(MixTrackTask& task, const Block& block);
    void RenderAndMeter(MixTrackTask& task);
    /// Adds the tracks [firstTrack, endTrack) into one slice of the mix.
    void AddTracks(size_t slice, size_t firstTrack, size_t endTrack);

    /// One thread's share of the open block: tracks to render while any are left, then whatever it can add. Returns
    /// once every track is added. `thread` is 0 for the calling thread and counts the helpers from 1.
    void Work(size_t thread);
    /// Moves `m_renderedPrefix` past the tracks that are rendered, and gives it.
    uint32_t AdvanceRendered();
    /// One pass over the slices that adds the first `ready` tracks into those that lack some and that no other thread
    /// adds to. Whether it added any.
    bool AddToSlices(size_t thread, uint32_t ready);
    /// Adds tracks that are rendered into slices that no other thread is adding to, until every slice has all.
    void AddRenderedTracks(size_t thread);
    /// Returns once `m_renderedPrefix` differs from `seen`, in a sleep if that takes long.
    void AwaitRendered(uint32_t seen);

    void SelectAudibleTracks(const TrackMap& tracks);
    /// Renders the tracks and adds them into `mix`, on the pool's threads and the calling one.
    HRESULT RenderAndAddTracks(std::span<float* const> mix);
    HRESULT ApplyMaster(const MixOutputStages& stages, std::span<float* const> mix, uint32_t& bytes);

    CThreadPool& m_pool;
    Block m_block;
    std::vector<MixTrackTask> m_tasks;  // the first m_taskCount belong to the block
    size_t m_taskCount = 0;
    size_t m_sliceCount = 0;
    std::span<float* const> m_mix;  // of the block being added

    // What the threads of a block share. The calling thread sets it while the block is closed.
    std::unique_ptr<std::atomic<bool>[]> m_taken;     // per track: whether a thread renders it
    std::unique_ptr<std::atomic<bool>[]> m_rendered;  // per track
    /// Per slice: the tracks added to it, and whether a thread adds now. On a cache line of its own, because threads
    /// look at all of them often.
    struct alignas(64) SliceState {
        std::atomic<uint32_t> added = 0;
    };
    std::unique_ptr<SliceState[]> m_added;
    size_t m_capacity = 0;                       // of the three
    std::atomic<uint32_t> m_renderedPrefix = 0;  // the tracks before it are rendered
    std::atomic<uint32_t> m_sleepers = 0;        // threads that sleep until m_renderedPrefix moves
    std::atomic<size_t> m_slicesDone = 0;        // slices to which every track is added
    std::atomic<uint32_t> m_silentTracks = 0;    // of the block

    // The hand-over of blocks to the helpers.
    std::vector<std::unique_ptr<Helper>> m_helpers;
    uint64_t m_generation = 0;                // of the last block; only the calling thread writes it
    std::atomic<uint64_t> m_state = 0;        // the generation times two, plus one while that block is open
    std::atomic<size_t> m_helpersWanted = 0;  // helpers with a lower index may take part
    std::atomic<uint32_t> m_inside = 0;       // helpers that take part in the block or look whether they may
    std::atomic<bool> m_closing = false;

    PlanarBuffer m_unconverted;
    PlanarBuffer m_clicks;
};

}  // namespace brevasco
