// The spectral engine: a short-time Fourier transform on a fixed grid, whose square-root Hann windows
// at half overlap add up to one, so that unedited columns give the audio back.
#include "components/spectral/IZVAudSpectral.h"
#include "core/Numeric.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <deque>
#include <map>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/tx.h>
}

namespace brevasco {
namespace {

constexpr int32_t kWindow = IZVAudSpectral::kWindow;
constexpr int32_t kHop = IZVAudSpectral::kHop;
constexpr int32_t kPointReach = 64;  // columns on each side of a point
// The longest waveform whose columns' samples, up to the end of the last window, are 32-bit positions.
constexpr int32_t kLongest = INT32_MAX - (kHop - 1);
constexpr double kDefaultToleranceDb = 12;
constexpr float kSilence = 1e-4f;  // a magnitude below it counts as silence
// Indexed by repair level less one.
constexpr int32_t kNeighbours[] = {3, 6, 10};

/// One direction of the transform, built on first use and kept.
class Transform {
public:
    Transform(bool inverse) : m_inverse(inverse) {}
    // The destructor frees the context, so a copy would free it twice.
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;
    ~Transform() { av_tx_uninit(&m_context); }

    // Must answer true before Run, which calls through m_run unchecked. A failed set-up leaves the
    // context null, so the next call tries again.
    bool Ready() {
        if (!m_context) {
            // The transform itself does not normalise; 1 forward and 1 / 2,048 back make a round
            // trip keep its level.
            const float scale = m_inverse ? 1.0f / float(kWindow) : 1.0f;
            if (av_tx_init(&m_context, &m_run, AV_TX_FLOAT_RDFT, m_inverse ? 1 : 0, kWindow, &scale, AV_TX_UNALIGNED) <
                0)
                m_context = nullptr;
        }
        return m_context != nullptr;
    }

    // The stride is the spacing of the elements on the frequency or time side that libavutil
    // expects: real samples going forward, complex values going back.
    void Run(void* out, void* in) {
        m_run(m_context, out, in, m_inverse ? ptrdiff_t(sizeof(AVComplexFloat)) : ptrdiff_t(sizeof(float)));
    }

private:
    bool m_inverse;
    AVTXContext* m_context = nullptr;
    av_tx_fn m_run = nullptr;
};

// Keeps the state that links the slots. Setup fixes the length and column count, a range call then
// selects columns, and Analyze, the edits and Synthesize work on that selection: element 0 of
// every column array belongs to m_firstColumn, not to column 0 of the waveform. Marks are kept
// apart from the selection and are counted from the same element 0. A new range call therefore
// changes the meaning of arrays already filled, so it has to be followed by arrays that match it.
class SpectralEngine final : public IZVAudSpectral {
public:
    // Sample m of one window lies under sample m + 1,024 of the one before, and sin² + cos² = 1.
    // The window is applied once in Analyze and once in Synthesize, which gives the squares.
    SpectralEngine() {
        for (int32_t m = 0; m < kWindow; ++m)
            m_window[size_t(m)] = static_cast<float>(std::sin(std::numbers::pi * double(m) / kWindow));
    }

    int32_t Setup(SpectralSetupRecord& record) override {
        // A refused length leaves the earlier waveform's values in place. The upper limit also
        // keeps the rounding below and every window position within 32 bits.
        if (record.nLength < 1 || record.nLength > kLongest)
            return kFailed;
        m_length = record.nLength;
        // Rounds up and adds one, so that the last centre lies at or past the end and each sample
        // has two windows over it. 3,000 samples give 4 columns, centred on 0, 1,024, 2,048 and
        // 3,072.
        m_columns = (m_length + kHop - 1) / kHop + 1;
        m_toleranceDb = record.nParameter > 0 ? double(record.nParameter) : kDefaultToleranceDb;
        record.nColumns = m_columns;
        record.nBins = kBins;
        return kOk;
    }

    int32_t GetColumnSamples(int32_t firstColumn, int32_t lastColumn, int32_t& firstSample,
                             int32_t& lastSample) override {
        if (!SelectColumns(firstColumn, lastColumn))
            return kFailed;
        firstSample = m_firstSample;
        lastSample = m_lastSample;
        return kOk;
    }

    int32_t GetAnalysisRange(int32_t first, int32_t last, int32_t& firstSample, int32_t& lastSample,
                             int32_t& firstColumn, int32_t& lastColumn) override {
        // Has to come before the clamps, whose upper bound would be -1 without a waveform.
        if (m_length < 1)
            return kFailed;
        first = std::clamp(first, 0, m_length - 1);
        // A range given backwards shrinks to its first sample.
        last = std::clamp(last, first, m_length - 1);
        // The extra column supplies the second window over the last sample: samples 1,500 to 2,500
        // select columns 1 to 3, whose synthesis range is 1,024 to 3,071.
        if (!SelectColumns(first / kHop, last / kHop + 1))
            return kFailed;
        firstColumn = m_firstColumn;
        lastColumn = m_lastColumn;
        firstSample = m_firstSample;
        lastSample = m_lastSample;
        return kOk;
    }

    int32_t Analyze(const float* samples, float* const* magnitudes, float* const* phases) override {
        // Before any range call the last column is -1 and the first 0, so this also refuses an
        // analysis without a selection.
        if (!samples || !magnitudes || !phases || m_lastColumn < m_firstColumn || !m_forward.Ready())
            return kFailed;
        for (int32_t k = m_firstColumn; k <= m_lastColumn; ++k) {
            float* a = magnitudes[k - m_firstColumn];
            float* b = phases[k - m_firstColumn];
            if (!a || !b)
                return kFailed;
            // A window starts one hop before its centre, so column 0 starts at -1,024 and its
            // first half is filled with zeros.
            const int32_t start = k * kHop - kHop;
            for (int32_t m = 0; m < kWindow; ++m) {
                const int32_t at = start + m;
                // `samples` starts at m_firstSample. The selected range already holds every
                // waveform sample under these windows, so the zeros stand only for positions
                // outside the waveform.
                const bool inside = at >= m_firstSample && at <= m_lastSample;
                m_frame[size_t(m)] = inside ? samples[at - m_firstSample] * m_window[size_t(m)] : 0.0f;
            }
            m_forward.Run(m_spectrum.data(), m_frame.data());
            for (int32_t bin = 0; bin < kBins; ++bin) {
                const std::complex<float> z(m_spectrum[size_t(bin)].re, m_spectrum[size_t(bin)].im);
                // Keeping magnitude and phase apart lets the edits change the level of a cell
                // without touching its phase.
                a[bin] = std::abs(z);
                b[bin] = std::arg(z);
            }
        }
        return kOk;
    }

    int32_t EndEdit(const SpectralSetupRecord&) override {
        ClearMarks();
        return kOk;
    }

    int32_t GetSynthesisRange(int32_t firstColumn, int32_t lastColumn, int32_t& firstSample,
                              int32_t& lastSample) override {
        if (!SelectColumns(firstColumn, lastColumn))
            return kFailed;
        firstSample = m_synthesisFirst;
        lastSample = m_synthesisLast;
        return kOk;
    }

    int32_t Synthesize(const float* const* magnitudes, const float* const* phases, float* samples) override {
        if (!samples || !magnitudes || !phases || m_lastColumn < m_firstColumn || !m_inverse.Ready())
            return kFailed;
        // A lone column inside the waveform has no neighbour to overlap with: column 5 gives 5,120
        // to 5,119, an empty range, and `samples` is left untouched.
        if (m_synthesisLast < m_synthesisFirst)
            return kOk;
        // The columns are added on top of each other below, so the buffer must start at zero.
        std::fill(samples, samples + (m_synthesisLast - m_synthesisFirst + 1), 0.0f);
        for (int32_t k = m_firstColumn; k <= m_lastColumn; ++k) {
            const float* a = magnitudes[k - m_firstColumn];
            const float* b = phases[k - m_firstColumn];
            if (!a || !b)
                return kFailed;
            for (int32_t bin = 0; bin < kBins; ++bin) {
                // std::polar is undefined for a negative magnitude, which an edited array could
                // hold.
                const std::complex<float> z = std::polar(std::max(a[bin], 0.0f), b[bin]);
                m_spectrum[size_t(bin)] = {z.real(), z.imag()};
            }
            // The inverse transform may overwrite its input, which does no harm because m_spectrum
            // is refilled for each column.
            m_inverse.Run(m_frame.data(), m_spectrum.data());
            const int32_t start = k * kHop - kHop;
            for (int32_t m = 0; m < kWindow; ++m) {
                const int32_t at = start + m;
                // Windows reach one hop beyond the synthesis range on both sides. Those parts have
                // only one selected window over them and would come out faded, so they are
                // dropped.
                if (at >= m_synthesisFirst && at <= m_synthesisLast)
                    samples[at - m_synthesisFirst] += m_frame[size_t(m)] * m_window[size_t(m)];
            }
        }
        return kOk;
    }

    int32_t BeginEdit(const SpectralSetupRecord&) override {
        ClearMarks();
        return kOk;
    }

    int32_t MarkBand(int32_t firstBin, int32_t lastBin, int32_t columns) override {
        if (columns < 1)
            return kFailed;
        // By value: std::minmax of two temporaries would hand back references to them.
        const int32_t one = std::clamp(firstBin, 0, kBins - 1), other = std::clamp(lastBin, 0, kBins - 1);
        const int32_t low = std::min(one, other), high = std::max(one, other);
        // Marks survive when the column count is unchanged, so several bands can be collected by
        // repeated calls. A different count starts from nothing.
        SizeMarks(columns);
        for (int32_t c = 0; c < columns; ++c)
            for (int32_t bin = low; bin <= high; ++bin)
                Mark(c, bin) = 1;
        return kOk;
    }

    int32_t MarkCells(int32_t columns, const uint16_t* const* cells) override {
        if (columns < 1 || !cells)
            return kFailed;
        // Adds to the marks in the same way as MarkBand. A null column adds none.
        SizeMarks(columns);
        for (int32_t c = 0; c < columns; ++c)
            if (cells[c])
                for (int32_t bin = 0; bin < kBins; ++bin)
                    Mark(c, bin) |= cells[c][bin] != 0 ? 1 : 0;
        return kOk;
    }

    int32_t SilenceMarked(float* const* magnitudes) override {
        return EachCell(magnitudes, [](float& cell, bool marked) { cell = marked ? 0.0f : cell; });
    }

    // With no marks at all, as after BeginEdit, every cell counts as unmarked and the whole
    // selection falls silent.
    int32_t KeepMarked(float* const* magnitudes) override {
        return EachCell(magnitudes, [](float& cell, bool marked) { cell = marked ? cell : 0.0f; });
    }

    int32_t ScaleMarked(float* const* magnitudes, float amount) override {
        // std::clamp hands a NaN back unchanged, and it would then spread into every marked cell.
        if (std::isnan(amount))
            return kFailed;
        amount = std::clamp(amount, 0.0f, 2.0f);
        return EachCell(magnitudes, [amount](float& cell, bool marked) { cell = marked ? cell * amount : cell; });
    }

    int32_t AddHarmonics(const float* const* magnitudes, uint16_t* const* cells) override {
        if (!magnitudes || !cells)
            return kFailed;
        // A tolerance of 12 dB gives about 0.25, so a harmonic counts when it has at least a
        // quarter of the magnitude of the column's strongest marked cell.
        const double share = std::pow(10.0, -m_toleranceDb / 20);
        // The arrays follow the selection and the marks their own count, so only columns present
        // in both are read.
        for (int32_t c = 0; c < std::min(ArrayColumns(), m_markColumns); ++c) {
            const float* a = magnitudes[c];
            if (!a || !cells[c])
                continue;
            double strongest = 0;
            for (int32_t bin = 0; bin < kBins; ++bin)
                if (Mark(c, bin))
                    strongest = std::max(strongest, double(a[bin]));
            // In a silent column the threshold would be so low that noise, or plain zeros, would
            // pass as harmonics.
            if (strongest < double(kSilence))
                continue;
            // A fundamental anywhere within its bin puts harmonic h within h / 2 bins of h times it.
            for (int32_t bin = 1; bin < kBins; ++bin) {
                // The loop begins at bin 1 because every multiple of bin 0 is 0, and the loop over
                // h would never end.
                if (!Mark(c, bin))
                    continue;
                // Bin 100 is searched at 199 to 201 for h = 2, at 299 to 301 for h = 3 and at 398
                // to 402 for h = 4. Hits go to `cells` only; the marks stay as they are, so
                // harmonics found here do not produce further ones.
                for (int32_t h = 2; h * bin < kBins; ++h)
                    for (int32_t at = std::max(0, h * bin - h / 2); at <= std::min(kBins - 1, h * bin + h / 2); ++at)
                        if (double(a[at]) >= share * strongest)
                            cells[c][at] = 1;
            }
        }
        return kOk;
    }

    int32_t SetRepairContext(int32_t mode, const float* const* left, int32_t leftColumns, const float* const* right,
                             int32_t rightColumns) override {
        m_repairMode = mode;
        // Leaving mode 1 drops the old context, so later repairs use the column itself.
        m_context.clear();
        m_contextFromLeft = true;
        if (mode != 1)
            return kOk;
        // Copies the values, so the caller's arrays need not outlive this call. Null columns are
        // left out and do not count towards the mean.
        const auto copy = [](const float* const* arrays, int32_t columns) {
            std::vector<std::vector<float>> copied;
            for (int32_t c = 0; arrays && c < columns; ++c)
                if (arrays[c])
                    copied.emplace_back(arrays[c], arrays[c] + kBins);
            return copied;
        };
        auto before = copy(left, std::min(leftColumns, 10));
        auto after = copy(right, std::min(rightColumns, 10));
        const auto energy = [](const std::vector<std::vector<float>>& columns) {
            double sum = 0;
            for (const auto& column : columns)
                for (float cell : column)
                    sum += double(cell) * double(cell);
            // The mean per column makes sides of different length comparable. An empty side counts
            // as infinitely loud, so the other one wins; when both are empty the context stays
            // empty and RepairMarked falls back to the column.
            return columns.empty() ? HUGE_VAL : sum / double(columns.size());
        };
        m_contextFromLeft = energy(before) <= energy(after);
        m_context = m_contextFromLeft ? std::move(before) : std::move(after);
        return kOk;
    }

    int32_t RepairMarked(float* const* magnitudes, int32_t level) override {
        if (!magnitudes)
            return kFailed;
        // Levels outside 1 to 3 take the nearest one: 0 uses 3 surroundings and 7 uses 10.
        const int32_t wanted = kNeighbours[std::clamp(level, 1, 3) - 1];
        for (int32_t c = 0; c < std::min(ArrayColumns(), m_markColumns); ++c) {
            float* a = magnitudes[c];
            if (!a)
                return kFailed;
            for (int32_t bin = 0; bin < kBins; ++bin) {
                if (!Mark(c, bin))
                    continue;
                // Neither source includes a cell repaired in this pass: the context is a copy and
                // ColumnMean skips marked bins. The result therefore does not depend on the order
                // of the bins.
                const double mean =
                    m_repairMode == 1 && !m_context.empty() ? ContextMean(bin, wanted) : ColumnMean(c, a, bin, wanted);
                // A mean of -1 says that no surroundings were found, and the cell keeps its level.
                // The minimum means a repair never raises a cell.
                if (mean >= 0)
                    a[bin] = std::min(a[bin], static_cast<float>(mean));
            }
        }
        return kOk;
    }

    int32_t GetPointColumns(const SpectralSetupRecord& record, int32_t column, int32_t bin, int32_t& firstColumn,
                            int32_t& lastColumn) override {
        const int32_t columns = record.nColumns > 0 ? record.nColumns : m_columns;
        if (columns < 1)
            return kFailed;
        // Here 0 keeps the tolerance in force, whereas Setup takes 0 as the default. A negative
        // value restores the default in both.
        if (record.nParameter != 0)
            m_toleranceDb = record.nParameter > 0 ? double(record.nParameter) : kDefaultToleranceDb;
        // Keeps the point as a waveform column and selects nothing: a range call has to follow
        // before MarkConnected can place it in the arrays. Column 10 of 500 gives columns 0 to 74.
        m_pointColumn = std::clamp(column, 0, columns - 1);
        m_pointBin = std::clamp(bin, 0, kBins - 1);
        firstColumn = std::max(0, m_pointColumn - kPointReach);
        lastColumn = std::min(columns - 1, m_pointColumn + kPointReach);
        return kOk;
    }

    int32_t MarkConnected(const float* const* magnitudes, uint16_t* const* cells) override {
        const int32_t columns = ArrayColumns();
        if (!magnitudes || !cells)
            return kFailed;
        // Clearing comes first because a non-zero cell means "already visited" to the search
        // below.
        for (int32_t c = 0; c < columns; ++c)
            if (cells[c])
                std::fill(cells[c], cells[c] + kBins, uint16_t{0});
        // From a waveform column to an array index: a point at column 70 in a selection that
        // starts at 6 is element 64. A point outside the selection marks nothing and still
        // succeeds.
        const int32_t pc = m_pointColumn - m_firstColumn;
        if (pc < 0 || pc >= columns || !magnitudes[pc] || !cells[pc])
            return kOk;
        const float level = magnitudes[pc][m_pointBin];
        if (level < kSilence)
            return kOk;
        // The tolerance applies both ways. With 12 dB, a point of magnitude 0.5 accepts about
        // 0.126 to 1.99.
        const double low = level * std::pow(10.0, -m_toleranceDb / 20),
                     high = level * std::pow(10.0, m_toleranceDb / 20);
        // The bounds and null tests stand before the reads of the arrays, so neighbours beyond the
        // edge can be passed in unchecked.
        const auto belongs = [&](int32_t c, int32_t bin) {
            if (c < 0 || c >= columns || bin < 0 || bin >= kBins || !magnitudes[c] || !cells[c] || cells[c][bin])
                return false;
            const double cell = magnitudes[c][bin];
            return cell >= double(kSilence) && cell >= low && cell <= high;
        };
        // A flood fill, breadth first, over the four direct neighbours; cells that touch only at a
        // corner are not connected. Each cell is compared with the point itself, not with the cell
        // it was reached from, so levels cannot drift along a path.
        std::deque<std::pair<int32_t, int32_t>> open{{pc, m_pointBin}};
        cells[pc][m_pointBin] = 1;
        while (!open.empty()) {
            const auto [c, bin] = open.front();
            open.pop_front();
            for (auto [dc, db] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                if (belongs(c + dc, bin + db)) {
                    // Marking on entry to the queue, not on leaving it, keeps a cell from being
                    // queued by several neighbours.
                    cells[c + dc][bin + db] = 1;
                    open.emplace_back(c + dc, bin + db);
                }
            }
        }
        return kOk;
    }

    int32_t GetConvertedSize(uint64_t oldRate, int32_t columns, int32_t rows, uint32_t newRate, int32_t& newColumns,
                             uint32_t& newRows) override {
        if (oldRate == 0 || newRate == 0 || oldRate > UINT32_MAX || columns < 1 || rows < 1)
            return kFailed;
        // Rounds up in 64 bits; both rates fit 32 bits and the columns 31, so the product cannot
        // overflow. 100 columns from 44,100 to 48,000 give 109.
        const uint64_t scaled = (uint64_t(columns) * newRate + oldRate - 1) / oldRate;
        if (scaled > uint64_t(INT32_MAX))
            return kFailed;
        const Conversion grid{oldRate, newRate, columns, rows, static_cast<int32_t>(scaled)};
        {
            const std::scoped_lock guard(m_conversionLock);
            // Replaces this thread's earlier grid, so each size call must be followed by its own
            // ConvertMask before the next one.
            m_conversions[std::this_thread::get_id()] = grid;
        }
        newColumns = grid.newColumns;
        newRows = static_cast<uint32_t>(rows);
        return kOk;
    }

    int32_t ConvertMask(const uint16_t* const* input, uint16_t* const* output) override {
        Conversion grid;
        {
            // Copies the grid out, so that the long loops run without the lock and threads do not
            // wait for each other. A thread that never asked for a size keeps the default grid
            // with no columns and is refused below.
            const std::scoped_lock guard(m_conversionLock);
            if (const auto found = m_conversions.find(std::this_thread::get_id()); found != m_conversions.end())
                grid = found->second;
        }
        if (!input || !output || grid.newColumns < 1)
            return kFailed;
        // An output cell is marked when a marked input cell overlaps it in time and frequency. A column
        // lasts old rate / new rate input columns; a row spans new rate / old rate input rows, and rows
        // beyond the old range stay empty.
        const double columnSpan = double(grid.oldRate) / double(grid.newRate);
        const double rowSpan = 1 / columnSpan;
        // The whole cells touched by a half-open span. From 44,100 to 48,000, output column 2
        // spans 1.84 to 2.76 and takes input columns 1 and 2; an end exactly on a border does not
        // take in the next cell.
        const auto cover = [](double from, double to, int32_t count) {
            const auto first = SaturatingCast<int32_t>(std::floor(from));
            const auto last = std::max(first, SaturatingCast<int32_t>(std::ceil(to)) - 1);
            return std::pair(std::min(first, count - 1), std::min(last, count - 1));
        };
        for (int32_t c = 0; c < grid.newColumns; ++c) {
            if (!output[c])
                return kFailed;
            const auto [firstColumn, lastColumn] = cover(c * columnSpan, (c + 1) * columnSpan, grid.columns);
            for (int32_t row = 0; row < grid.rows; ++row) {
                const auto [firstRow, lastRow] = cover(row * rowSpan, (row + 1) * rowSpan, grid.rows);
                bool marked = false;
                // One marked cell is enough, so both loops stop at the first. A null input column
                // counts as unmarked.
                for (int32_t from = firstColumn; from <= lastColumn && !marked; ++from)
                    for (int32_t at = firstRow; input[from] && at <= lastRow && !marked; ++at)
                        marked = input[from][at] != 0;
                output[c][row] = marked ? 1 : 0;
            }
        }
        return kOk;
    }

private:
    struct Conversion {
        uint64_t oldRate = 0;
        uint64_t newRate = 0;
        int32_t columns = 0;
        int32_t rows = 0;
        int32_t newColumns = 0;
    };

    // Sets the column range and both sample ranges together, so they always describe the same
    // selection. Columns 1 to 3 of 10,000 samples are analysed from samples 0 to 4,095 but
    // resynthesise only 1,024 to 3,071, where two selected windows overlap.
    bool SelectColumns(int32_t first, int32_t last) {
        if (m_columns < 1)
            return false;
        m_firstColumn = std::clamp(first, 0, m_columns - 1);
        m_lastColumn = std::clamp(last, m_firstColumn, m_columns - 1);
        // The last window ends at the largest i32 itself, so its end is reckoned in 64 bits.
        const auto within = [this](int64_t sample, int64_t lowest) {
            return static_cast<int32_t>(std::clamp<int64_t>(sample, lowest, m_length - 1));
        };
        m_firstSample = within(int64_t(m_firstColumn) * kHop - kHop, 0);
        m_lastSample = within(int64_t(m_lastColumn) * kHop + kHop - 1, 0);
        m_synthesisFirst = within(int64_t(m_firstColumn) * kHop, 0);
        // The lower bound of -1 allows an empty range: column 0 alone gives 0 to -1.
        m_synthesisLast = within(int64_t(m_lastColumn) * kHop - 1, -1);
        return true;
    }

    int32_t ArrayColumns() const { return m_lastColumn - m_firstColumn + 1; }

    void ClearMarks() {
        m_markColumns = 0;
        m_marks.clear();
    }

    // The same count keeps the marks and another count resets them to zero.
    void SizeMarks(int32_t columns) {
        if (columns != m_markColumns) {
            m_markColumns = columns;
            m_marks.assign(size_t(columns) * kBins, 0);
        }
    }

    // Does not check its arguments: callers must first make sure that the column is below
    // m_markColumns.
    uint8_t& Mark(int32_t column, int32_t bin) { return m_marks[size_t(column) * kBins + size_t(bin)]; }

    // Calls `edit` for every cell of the selection. A null column ends the pass with a failure,
    // after the columns before it have been edited.
    template <class Edit>
    int32_t EachCell(float* const* magnitudes, Edit edit) {
        if (!magnitudes)
            return kFailed;
        for (int32_t c = 0; c < ArrayColumns(); ++c) {
            if (!magnitudes[c])
                return kFailed;
            // The column test must come first, since Mark would read past the end of the marks;
            // columns beyond them count as unmarked.
            for (int32_t bin = 0; bin < kBins; ++bin)
                edit(magnitudes[c][bin], c < m_markColumns && Mark(c, bin) != 0);
        }
        return kOk;
    }

    /// The same bin in the context columns nearest the selection; -1 for none.
    double ContextMean(int32_t bin, int32_t wanted) const {
        const auto count = std::min<size_t>(size_t(wanted), m_context.size());
        double sum = 0;
        // The context is in time order, so the columns nearest the selection are the last ones on
        // the left and the first ones on the right. With 10 columns on the left and 3 wanted,
        // these are 9, 8 and 7.
        for (size_t i = 0; i < count; ++i)
            sum += double(m_context[m_contextFromLeft ? m_context.size() - 1 - i : i][size_t(bin)]);
        return count > 0 ? sum / double(count) : -1;
    }

    /// The nearest unmarked bins of the column; -1 for none.
    double ColumnMean(int32_t column, const float* a, int32_t bin, int32_t wanted) {
        double sum = 0;
        int32_t found = 0;
        // Widens one step at a time, the lower bin first. With bins 98 to 102 marked and 3 wanted,
        // bin 100 takes 97, 103 and 96.
        for (int32_t distance = 1; found < wanted && distance < kBins; ++distance) {
            for (const int32_t other : {bin - distance, bin + distance}) {
                if (found < wanted && other >= 0 && other < kBins && !Mark(column, other)) {
                    sum += double(a[other]);
                    ++found;
                }
            }
        }
        return found > 0 ? sum / double(found) : -1;
    }

    std::array<float, kWindow> m_window{};
    // Scratch buffers shared by Analyze and Synthesize, which therefore must not run at the same
    // time on one engine.
    std::array<float, kWindow> m_frame{};
    std::array<AVComplexFloat, kBins + 1> m_spectrum{};
    Transform m_forward{false};
    Transform m_inverse{true};

    int32_t m_length = 0;
    int32_t m_columns = 0;
    double m_toleranceDb = kDefaultToleranceDb;
    int32_t m_firstColumn = 0;  // of the last call of slot 1, 2 or 7
    // Below the first column, which makes the selection empty until a range call succeeds.
    int32_t m_lastColumn = -1;
    int32_t m_firstSample = 0;
    int32_t m_lastSample = -1;
    int32_t m_synthesisFirst = 0;
    int32_t m_synthesisLast = -1;

    int32_t m_markColumns = 0;
    std::vector<uint8_t> m_marks;  // column after column, lowest bin first

    int32_t m_repairMode = 0;
    bool m_contextFromLeft = true;
    std::vector<std::vector<float>> m_context;  // the quieter context, in time order

    // Counted from the start of the waveform, not of the selection.
    int32_t m_pointColumn = 0;
    int32_t m_pointBin = 0;

    // Slots 23 and 24 run beside the others and on several threads at once; each thread's slot 24 fills the grid of
    // its own last slot 23, whose arrays it was given.
    std::mutex m_conversionLock;  // guards m_conversions
    std::map<std::thread::id, Conversion> m_conversions;
};

}  // namespace

template <>
std::unique_ptr<IZVAudSpectral> MakeBuiltInComponent<IZVAudSpectral>() {
    return std::make_unique<SpectralEngine>();
}

IZVAudSpectral* fnGetZVAudSpectralInstance() {
    static std::mutex lock;
    // Holds pointers, so a growing vector moves those and not the engines, and the addresses
    // handed out earlier stay valid.
    static std::vector<std::unique_ptr<IZVAudSpectral>> instances;  // guarded by lock; live as the process does
    std::unique_ptr<IZVAudSpectral> instance = CreateComponent<IZVAudSpectral>();
    if (!instance)
        return nullptr;
    // Taken only after the instance exists, so creating one does not hold up other callers.
    const std::scoped_lock guard(lock);
    instances.push_back(std::move(instance));
    return instances.back().get();
}

}  // namespace brevasco
