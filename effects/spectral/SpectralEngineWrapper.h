/// The bridge to the spectral engine: describes a waveform to it, turns sample ranges into analysis columns
/// and back, turns the view's masks into the engine's cells, and reads and hands back the samples.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/Spectral.h>
#include <brevasco/WaveForm.h>

#include "components/spectral/IZVAudSpectral.h"
#include "core/Lock.h"
#include "effects/spectral/SpectralMask.h"

#include <array>
#include <mutex>
#include <vector>

namespace brevasco {

/// The spectra of some columns: per column the engine's A and B arrays.
class SpectralColumns {
public:
    SpectralColumns() = default;
    SpectralColumns(int32_t columns, int32_t bins);
    SpectralColumns(const SpectralColumns&) = delete;
    SpectralColumns& operator=(const SpectralColumns&) = delete;
    SpectralColumns(SpectralColumns&&) = default;
    SpectralColumns& operator=(SpectralColumns&&) = default;

    int32_t Columns() const { return static_cast<int32_t>(m_a.size()); }
    float* const* A() { return m_a.data(); }
    float* const* B() { return m_b.data(); }

private:
    std::vector<float> m_cells;
    std::vector<float*> m_a;
    std::vector<float*> m_b;
};

/// Whose blocks an edit belongs to. A render and the preview of playback may run at once, each with its own
/// sequence of blocks, so each keeps its own cells and surroundings between its blocks.
enum class SpectralRun : int32_t { kRender = 0, kPreview = 1 };

/// One engine instance for every waveform that is edited. Its operations on a selection take its lock;
/// GetRegionData and GetSpectralInstance take none and may run beside them. Nothing here throws.
class SpectralEngineWrapper {
public:
    /// Obtains the engine; without one, every operation that needs it fails.
    SpectralEngineWrapper();
    SpectralEngineWrapper(const SpectralEngineWrapper&) = delete;
    SpectralEngineWrapper& operator=(const SpectralEngineWrapper&) = delete;

    /// True when an engine is held, or was obtained now.
    bool LoadEngine();
    /// The engine, which lives as long as the process. E_FAIL without engine or `instance`.
    HRESULT GetSpectralInstance(IZVAudSpectral** instance);

    /// Finds the cells connected to the record's click and draws them into its view mask, whose size it keeps;
    /// writes the bounding box, the click row (as height - row) and the found range into the record.
    /// E_FAIL, with the mask unchanged, without waveform, record, mask or engine, or when the engine refuses.
    HRESULT ProcessSelection(IWaveForm* wave, SpectralMaskRecord* record);

    /// Edits `channel` over the record's edit range and writes the result into `out`, which holds room for the
    /// range; `*bytes` becomes the bytes written. Kind 6 pastes reference `reference` of the record.
    /// E_FAIL, with `out` and `*bytes` untouched, for a missing pointer, an index above 7, an empty mask size,
    /// a missing engine, a refused set-up or an edit that gives no samples. `run` names the sequence of blocks
    /// whose earlier blocks the edit continues.
    HRESULT ApplySpectralEdit(SpectralMaskRecord* record, const SpectralEditParams* params, IWaveForm* wave,
                              int32_t reference, int32_t channel, float* out, uint64_t* bytes,
                              SpectralRun run = SpectralRun::kRender);

    /// `mask` (columns x rows bytes, top row the highest bin) at `oldRate` on the engine's grid at `newRate`.
    /// `*outColumns`, `*outRows` and `outMask` get the new grid, 255 for a marked cell. E_FAIL, with nothing
    /// written, when the engine is missing or refuses.
    HRESULT GetRegionData(uint64_t oldRate, int32_t columns, int32_t rows, uint32_t newRate, int32_t* outColumns,
                          uint32_t* outRows, const uint8_t* mask, std::vector<uint8_t>& outMask);

private:
    /// Up to 10 columns beside a selection.
    struct SpectralContext {
        SpectralColumns spectra;
    };
    /// The cells of the previous edit of a selection.
    struct SpectralChannelMask {
        CellColumns cells;
        int32_t firstColumn = 0;
        int32_t lastColumn = -1;
    };
    /// What one sequence of blocks keeps from block to block, per channel.
    struct SpectralRunState {
        std::array<SpectralChannelMask, kMaxChannels> previousMasks;
        std::array<SpectralContext, kMaxChannels> leftContexts;
        std::array<SpectralContext, kMaxChannels> rightContexts;
    };
    /// The whole pasted region on the engine's grid, resized once per region.
    struct ReferenceCells {
        std::vector<uint8_t> data;  // the region data it was made from
        uint32_t width = 0;
        int32_t firstColumn = 0;
        int32_t lastColumn = 0;
        int64_t length = 0;
        int32_t bins = 0;
        CellColumns cells;  // column 0 is the column centred on the region's first sample
    };

    bool Setup(IWaveForm& wave, const SpectralMaskRecord& record, SpectralSetupRecord& setup);
    /// The samples first to last of the channel; false when they cannot all be read.
    static bool Read(IWaveForm& wave, int32_t channel, int32_t first, int32_t last, std::vector<float>& samples);
    bool Analyze(IWaveForm& wave, int32_t channel, int32_t firstColumn, int32_t lastColumn, SpectralColumns& spectra);
    bool RebuildContexts(SpectralRunState& run, IWaveForm& wave, int32_t channel, int32_t first, int32_t last,
                         int32_t columns);
    bool Restrict(SpectralRunState& run, const SpectralMaskRecord& record, int32_t channel, int32_t firstColumn,
                  int32_t lastColumn, int32_t columns, int32_t bins);
    bool Edit(SpectralRunState& run, const SpectralEditParams& params, int32_t channel, SpectralColumns& spectra);
    HRESULT Paste(SpectralMaskRecord& record, const SpectralEditParams& params, IWaveForm& wave, int32_t reference,
                  int32_t channel, float* out, uint64_t& bytes);
    const CellColumns* ReferenceMask(const SpectralMaskRecord& record, int32_t bins);
    /// Resynthesises the columns and copies the record's edit range out of them.
    HRESULT Deliver(const SpectralMaskRecord& record, int32_t firstColumn, int32_t lastColumn, SpectralColumns& spectra,
                    float* out, uint64_t& bytes);

    IZVAudSpectral* m_engine = nullptr;      // lives as long as the process
    CriticalSection m_lock;                  // guards everything below
    std::array<SpectralRunState, 2> m_runs;  // by SpectralRun
    int32_t m_viewFirstColumn = 0;
    int32_t m_viewLastColumn = -1;
    ReferenceCells m_reference;
    std::mutex m_regionLock;  // pairs slot 23 with its slot 24; taken by GetRegionData alone
};

}  // namespace brevasco
