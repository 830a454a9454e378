#pragma once

#include "platform/ComponentTable.h"

#include <brevasco/WaveFormat.h>

#include <cstdint>

namespace brevasco {

/// Describes the waveform to the spectral engine before every operation.
struct SpectralSetupRecord {
    int32_t nColumns = 0;  ///< Written by the engine: analysis columns of the whole waveform.
    int32_t nBins = 0;     ///< Written by the engine: bins per column.
    int32_t nReserved[2] = {};
    int32_t nParameter = 0;  ///< The mask record's engine parameter: the tolerance of a point selection, in dB.
    int32_t nVersion = 2;
    int32_t nLength = 0;  ///< Of the waveform, in samples.
    WAVEFORMATEXTENSIBLE format = {};
};

/// The time x frequency picture of one channel, its marked cells and the edits of them.
///
/// Column k is a square-root Hann window of 2,048 samples centred on sample 1,024 x k, with zeros
/// outside the waveform; its spectrum has 1,025 bins, the lowest first. Spectra come as per-column
/// arrays: A the magnitudes, B the phases. Marks are per-column u16 arrays, non-zero for a marked cell.
/// Columns, bins and samples are 32-bit. Every operation answers 0 for success.
///
/// Slots 0 to 22 share the state of one selection and are called under one lock by the caller. Slots
/// 23 and 24 share nothing with them and may run at the same time.
class IZVAudSpectral {
public:
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = 1;
    static constexpr int32_t kWindow = 2048;
    static constexpr int32_t kHop = 1024;
    static constexpr int32_t kBins = kWindow / 2 + 1;

    /// Fills the counts for the whole waveform: ceil(length / 1,024) + 1 columns. Fails for a length below 1, and for
    /// one within 1,023 samples of the largest i32, whose last window would end past it.
    virtual int32_t Setup(SpectralSetupRecord& record) = 0;
    /// The samples under the windows of the columns, clamped to the waveform.
    virtual int32_t GetColumnSamples(int32_t firstColumn, int32_t lastColumn, int32_t& firstSample,
                                     int32_t& lastSample) = 0;
    /// The columns that cover a sample range, floor(first / 1,024) to floor(last / 1,024) + 1, and the
    /// samples under them.
    virtual int32_t GetAnalysisRange(int32_t first, int32_t last, int32_t& firstSample, int32_t& lastSample,
                                     int32_t& firstColumn, int32_t& lastColumn) = 0;
    /// Analyses the columns of the last call of slot 1, 2 or 7 from the samples under them.
    virtual int32_t Analyze(const float* samples, float* const* magnitudes, float* const* phases) = 0;
    virtual int32_t Reserved4() { return kOk; }
    /// After an edit: clears the marks.
    virtual int32_t EndEdit(const SpectralSetupRecord& record) = 0;
    virtual int32_t Reserved6() { return kOk; }
    /// The samples that the columns resynthesise: 1,024 x first to 1,024 x last - 1, clamped.
    virtual int32_t GetSynthesisRange(int32_t firstColumn, int32_t lastColumn, int32_t& firstSample,
                                      int32_t& lastSample) = 0;
    /// Resynthesises the columns of the last call of slot 1, 2 or 7 into the samples of slot 7's range.
    virtual int32_t Synthesize(const float* const* magnitudes, const float* const* phases, float* samples) = 0;
    virtual int32_t Reserved9() { return kOk; }
    /// Before an edit and before the extra passes of a point selection: clears the marks.
    virtual int32_t BeginEdit(const SpectralSetupRecord& record) = 0;
    virtual int32_t Reserved11() { return kOk; }
    /// Marks the bins from one to the other, in either order and clamped, in `columns` columns.
    virtual int32_t MarkBand(int32_t firstBin, int32_t lastBin, int32_t columns) = 0;
    /// Marks the non-zero cells of the arrays.
    virtual int32_t MarkCells(int32_t columns, const uint16_t* const* cells) = 0;
    /// Silences the marked cells.
    virtual int32_t SilenceMarked(float* const* magnitudes) = 0;
    /// Silences all cells but the marked ones.
    virtual int32_t KeepMarked(float* const* magnitudes) = 0;
    /// Multiplies the marked cells by `amount`, from 0 to 2.
    virtual int32_t ScaleMarked(float* const* magnitudes, float amount) = 0;
    /// Adds to `cells` the harmonics of the marked cells that stand out of their column.
    virtual int32_t AddHarmonics(const float* const* magnitudes, uint16_t* const* cells) = 0;
    virtual int32_t Reserved18() { return kOk; }
    /// Chooses where slot 20 takes its surroundings from: with mode 1, the same bin in the quieter of the
    /// two contexts (up to 10 columns each, A arrays); otherwise the nearest unmarked bins of the column.
    virtual int32_t SetRepairContext(int32_t mode, const float* const* left, int32_t leftColumns,
                                     const float* const* right, int32_t rightColumns) = 0;
    /// Lowers each marked cell to the mean of 3, 6 or 10 of its surroundings for the levels 1 to 3.
    virtual int32_t RepairMarked(float* const* magnitudes, int32_t level) = 0;
    /// Clamps and keeps the point, and gives up to 64 columns on each side of it.
    virtual int32_t GetPointColumns(const SpectralSetupRecord& record, int32_t column, int32_t bin,
                                    int32_t& firstColumn, int32_t& lastColumn) = 0;
    /// Writes 1 into the cells connected to the point whose level lies within the tolerance of its own,
    /// 0 elsewhere; nothing is marked in silence.
    virtual int32_t MarkConnected(const float* const* magnitudes, uint16_t* const* cells) = 0;
    /// The grid of a mask at another sample rate: the same rows, ceil(columns x new rate / old rate) columns.
    virtual int32_t GetConvertedSize(uint64_t oldRate, int32_t columns, int32_t rows, uint32_t newRate,
                                     int32_t& newColumns, uint32_t& newRows) = 0;
    /// Fills the grid of this thread's last slot 23 with 0 and 1, so that each mark keeps its time and frequency.
    virtual int32_t ConvertMask(const uint16_t* const* input, uint16_t* const* output) = 0;

    virtual ~IZVAudSpectral() = default;
};

template <>
std::unique_ptr<IZVAudSpectral> MakeBuiltInComponent<IZVAudSpectral>();

/// The engine's entry: a new instance that lives as long as the process, so the caller never deletes it.
/// Null when the component is missing.
IZVAudSpectral* fnGetZVAudSpectralInstance();

}  // namespace brevasco
