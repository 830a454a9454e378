#pragma once

#include <brevasco/Dsp.h>

#include <memory>
#include <mutex>

#include "core/PlanarBuffer.h"
#include "core/PlanarRingBuffer.h"
#include "core/ThreadPool.h"
#include "kernel/playback/MixBuffers.h"
#include "model/mix/ParallelMix.h"
#include "model/spatial/SpatialAudioWrapper.h"

namespace brevasco {

/// The blocks of one run. Bytes count all channels.
struct DSPBufferSizes {
    int32_t nInputBytes = -1;
    int32_t nOutputBytes = -1;
    int32_t nInputChannels = 1;
    int32_t nOutputChannels = 1;
};

/// A converter or the up-mixer, with the planes that it writes.
struct ConverterStage {
    std::unique_ptr<IDSPInstance> instance;
    DSPBlockInfo blockInfo;
    PlanarBuffer output;
};

/// What turns the model into blocks of audio. All of it is guarded by m_csPlayback.
struct RenderState {
    MixBuffers m_MixBuffers;
    struct {
        DSPBufferSizes wave;  // for the current effect and waveform playback
        DSPBufferSizes mix;
    } m_MixSetup;

    // The dry signal of an effect that delays its output, and where a block of it is read back. Guarded by
    // m_csSelectDSP, like the effect.
    std::unique_ptr<CPlanarRingBuffer> m_pDryRing;
    PlanarBuffer m_DryBlock;

    // The planes that a plug-in reads and writes, sized for the first record of m_MixSetup.
    PlanarBuffer m_ProcessInput;
    PlanarBuffer m_ProcessOutput;

    ConverterStage m_pPlaybackConverter;  // from float to the stream's samples
    ConverterStage m_pWaveConverter;      // to other channels or another rate
    ConverterStage m_pSurround;
    SpatialAudioWrapper m_pSpatialAudio;
    ConverterStage m_pSpatialConverter;  // the renderer's stereo pair to the stream's rate; empty at the same rate

    /// What m_pWaveConverter or m_pSurround turn the mix's tracks into, when a mix export made them for a surround
    /// output count: from `channels` to the mix format's `mixChannels` at its `rate`. {-1, 0, 0} while they serve
    /// no mix.
    struct {
        int32_t channels = -1;
        uint32_t mixChannels = 0;
        uint32_t rate = 0;
    } m_MixConversion;

    /// Output that a read made beyond what it was asked for, at the front of the carry-over planes; bytes over all
    /// channels. putStart empties it.
    int32_t m_nCarryOverBytes = 0;
    std::mutex m_csConverter;  // guards m_pWaveConverter's instance against a rebuild during a block

    CThreadPool m_pThreadPool;  // runs nothing but the tracks of the mix
    ParallelMix mix{m_pThreadPool};
};

}  // namespace brevasco
