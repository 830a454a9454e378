#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>

#include <atomic>
#include <functional>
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
class ParallelMix {
public:
    /// The pool must not be the one that runs effects, for which the tracks wait.
    explicit ParallelMix(CThreadPool& pool) : m_pool(pool) {}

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
    };

    static uint32_t MixOneTrackProc(void* mix);
    static HRESULT MixOneTrack(MixTrackTask& task, const Block& block);
    void RenderAndMeter(MixTrackTask& task);
    void AddSlice(size_t slice);

    void SelectAudibleTracks(const TrackMap& tracks);
    /// Renders the tracks and adds them into `mix`, on the pool's threads and the calling one.
    HRESULT RenderAndAddTracks(std::span<float* const> mix);
    HRESULT ApplyMaster(const MixOutputStages& stages, std::span<float* const> mix, uint32_t& bytes);

    CThreadPool& m_pool;
    Block m_block;
    std::vector<MixTrackTask> m_tasks;  // the first m_taskCount belong to the block
    size_t m_taskCount = 0;
    std::atomic<size_t> m_nextTask = 0;
    std::atomic<size_t> m_rendered = 0;
    std::atomic<size_t> m_nextSlice = 0;
    std::span<float* const> m_mix;  // of the block being added
    std::vector<uint32_t> m_poolTaskIds;
    PlanarBuffer m_unconverted;
    PlanarBuffer m_clicks;
};

}  // namespace brevasco
