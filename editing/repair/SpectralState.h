#pragma once

#include <brevasco/Spectral.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/Lock.h"
#include "editing/wave/WaveClipboardState.h"
#include "kernel/OwnerThreadHolder.h"

namespace brevasco {

class SpectralEngineWrapper;

/// The spectral engine's bridge, made on first use on the thread that made the engine, and seen by every thread
/// once it exists.
using SpectralEngineHolder = OwnerThreadHolder<SpectralEngineWrapper>;

/// The cache files that the lists' segments lie in.
std::set<std::wstring> CacheFilesOf(std::span<const WavListPtr> lists);

/// A region taken from the spectral view: the audio of its range in lists that share the source's cache files, the
/// source's format, a copy of the region data and the positions that tie the data to the audio.
struct ChannelCacheBuildState {
    int64_t llValue = 0;
    SpectralRegionData region;  // its columns span the host's view range
    int32_t nFirstColumn = 0;   // columns of the aligned first and last sample
    int32_t nLastColumn = 0;
    ChannelListSet set;  // every channel, or the selected one alone
    int64_t llAlignedFirst = 0;
    int64_t llAlignedLast = 0;
    int64_t llFirst = 0;  // the host's selection
    int64_t llLast = 0;
};

/// The spectral edit being prepared. The host sets the options while a preview reads them.
struct SpectralState {
    std::atomic<int32_t> m_nSpectralModeA = 0;
    std::atomic<int32_t> m_nSpectralModeB = 0;
    std::atomic<int32_t> m_nSpectralSwitch = 0;
    std::atomic<int32_t> m_nSpectralLevel = 2;
    std::atomic<int32_t> m_nSpectralKind = 0;
    std::atomic<float> m_fSpectralAmount = 1.0f;
    std::atomic<bool> m_bSpectralFirstBlock = false;  // the preview's next block starts afresh

    // The host's parameter record, whose mask points into the engine's copy of its block, or is null without one.
    // The host sets it while the preview reads it, both under the lock.
    CriticalSection m_csSpectralParams;
    SpectralMaskRecord m_SpectralParams;
    std::vector<uint8_t> m_SpectralParamData;
    // The preview's thread alone: where its current run of blocks began, and where the next block would follow.
    int64_t m_llPreviewFirst = -1;
    int64_t m_llPreviewNext = -1;

    // Engine thread only: what command 92 took last.
    ChannelCacheBuildState m_ChannelCacheBuild;
    // The bridge to the spectral engine, made on the engine's own thread.
    SpectralEngineHolder m_engine;

    SpectralState();
    ~SpectralState();
};

}  // namespace brevasco
