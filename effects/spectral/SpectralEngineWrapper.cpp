/*
 * Turns edits of a spectrum region into samples by driving an IZVAudSpectral engine over one block
 * of one channel at a time. ApplySpectralEdit analyses a padded range, has the engine mark and
 * change cells, and resynthesises the edit range; Paste instead swaps in the spectrum of a copy.
 * ProcessSelection finds the region around a click and draws it as a pixel mask, and GetRegionData
 * converts a mask between rates. Edits and selections hold m_lock, as they share the engine, the
 * view's columns and the caches. Blocks of a selection come in ascending order, since m_runs
 * carries contexts and masks from one to the next.
 */
#include "effects/spectral/SpectralEngineWrapper.h"

#include "core/AudioFormat.h"
#include "core/Numeric.h"
#include "core/storage/VirtualWavList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace brevasco {
namespace {

constexpr int32_t kOk = IZVAudSpectral::kOk;
constexpr int32_t kHop = IZVAudSpectral::kHop;
constexpr int64_t kPadBefore = 2048;  // an edit is analysed with this margin before it
constexpr int64_t kPadAfter = 2047;   // and this one after it
constexpr int32_t kContextColumns = 10;
constexpr int32_t kSetupVersion = 2;
constexpr uint32_t kSetupChannelMask = 3;
// Masks in pixels for the view are marked with 255, cells handed to the engine with 1.
constexpr uint8_t kViewMark = 255;
constexpr uint8_t kCellMark = 1;

// The values of SpectralEditParams::nKind, which arrives as a plain integer, so the numbers cannot
// change without the callers.
enum Kind : int32_t {
    kRepair = 0,
    kKeepA = 1,
    kKeepB = 2,
    kSilence = 3,
    kScale = 4,
    kKeepC = 5,
    kPaste = 6,
};

/// The sample range [first - 2048, last + 2047] within a waveform of `length` samples.
std::pair<int32_t, int32_t> Padded(int64_t first, int64_t last, int32_t length) {
    // Needs a length of at least 1, or clamp would get an upper bound below its lower one. For
    // 1000 to 5000 in 6000 samples the result is 0 to 5999.
    return {static_cast<int32_t>(std::clamp<int64_t>(first - kPadBefore, 0, length - 1)),
            static_cast<int32_t>(std::clamp<int64_t>(last + kPadAfter, 0, length - 1))};
}

bool ValidIndex(int32_t index) {
    return index >= 0 && index < kMaxChannels;
}

/// A record whose edit range lies inside a waveform of `length` samples.
bool HasEditRange(const SpectralMaskRecord& record, int32_t length) {
    // Only the start has to lie inside the waveform; an end beyond it is accepted here and cut by
    // the clamp in Padded.
    return record.llEditStart >= 0 && record.llEditEnd >= record.llEditStart && record.llEditStart < length;
}

}  // namespace

// Both spectra of a column lie side by side in one buffer: with 3 bins, A of column 0 starts at
// cell 0, B at 3, and A of column 1 at 6. The pointers go into m_cells, which must therefore not
// be resized later. Negative sizes give an empty object.
SpectralColumns::SpectralColumns(int32_t columns, int32_t bins)
    : m_cells(size_t(std::max(columns, 0)) * size_t(std::max(bins, 0)) * 2),
      m_a(size_t(std::max(columns, 0))),
      m_b(size_t(std::max(columns, 0))) {
    for (size_t c = 0; c < m_a.size(); ++c) {
        m_a[c] = m_cells.data() + 2 * c * size_t(bins);
        m_b[c] = m_a[c] + bins;
    }
}

SpectralEngineWrapper::SpectralEngineWrapper() {
    LoadEngine();
}

bool SpectralEngineWrapper::LoadEngine() {
    if (!m_engine)
        m_engine = fnGetZVAudSpectralInstance();
    return m_engine != nullptr;
}

HRESULT SpectralEngineWrapper::GetSpectralInstance(IZVAudSpectral** instance) {
    if (!instance || !m_engine)
        return E_FAIL;
    *instance = m_engine;
    return S_OK;
}

bool SpectralEngineWrapper::Setup(IWaveForm& wave, const SpectralMaskRecord& record, SpectralSetupRecord& setup) {
    const int64_t length = wave.GetTotalSample();
    const int32_t channels = wave.GetChannelCount();
    // The length has to fit the engine's 32-bit field, and it must not be 0, because positions are
    // clamped to length - 1 and divided by it.
    if (!m_engine || length < 1 || length > INT32_MAX || channels < 1)
        return false;
    setup = {};
    setup.nParameter = record.nEngineParam;
    setup.nVersion = kSetupVersion;
    setup.nLength = static_cast<int32_t>(length);
    setup.format = MakeFloatFormat(uint32_t(channels), wave.GetSampleRate(), kSetupChannelMask);
    // Later code divides by the column count and sizes buffers by both counts, so an engine that
    // reports none counts as a failure.
    return m_engine->Setup(setup) == kOk && setup.nColumns > 0 && setup.nBins > 0;
}

bool SpectralEngineWrapper::Read(IWaveForm& wave, int32_t channel, int32_t first, int32_t last,
                                 std::vector<float>& samples) {
    // Both ends are inclusive: 100 to 103 gives 4 samples. An empty range is refused, and so is a
    // short read, because success requires every byte.
    if (last < first)
        return false;
    samples.assign(size_t(last - first + 1), 0.0f);
    int64_t bytes = 0;
    wave.GetSamples(first, std::ssize(samples), samples.data(), &bytes, channel, false);
    return bytes == std::ssize(samples) * int64_t(sizeof(float));
}

bool SpectralEngineWrapper::Analyze(IWaveForm& wave, int32_t channel, int32_t firstColumn, int32_t lastColumn,
                                    SpectralColumns& spectra) {
    int32_t first = 0, last = -1;
    std::vector<float> samples;
    if (m_engine->GetColumnSamples(firstColumn, lastColumn, first, last) != kOk ||
        !Read(wave, channel, first, last, samples))
        return false;
    spectra = SpectralColumns(lastColumn - firstColumn + 1, IZVAudSpectral::kBins);
    return m_engine->Analyze(samples.data(), spectra.A(), spectra.B()) == kOk;
}

bool SpectralEngineWrapper::RebuildContexts(SpectralRunState& run, IWaveForm& wave, int32_t channel, int32_t first,
                                            int32_t last, int32_t columns) {
    // At most 10 columns on each side, fewer at the ends of the waveform: with 100 columns and a
    // block of 4 to 95, the left context is columns 0 to 3 and the right one 96 to 99. Both are
    // emptied first, so a side without neighbours does not keep the columns of an earlier
    // selection.
    const int32_t left = std::min(kContextColumns, first);
    const int32_t right = std::clamp(columns - 1 - last, 0, kContextColumns);
    SpectralContext& before = run.leftContexts[size_t(channel)];
    SpectralContext& after = run.rightContexts[size_t(channel)];
    before = {};
    after = {};
    return (left < 1 || Analyze(wave, channel, first - left, first - 1, before.spectra)) &&
           (right < 1 || Analyze(wave, channel, last + 1, last + right, after.spectra));
}

bool SpectralEngineWrapper::Restrict(SpectralRunState& run, const SpectralMaskRecord& record, int32_t channel,
                                     int32_t firstColumn, int32_t lastColumn, int32_t columns, int32_t bins) {
    const int32_t count = lastColumn - firstColumn + 1;
    if (!record.pMask) {
        // Pixel rows count from the top and bins from the bottom: with 100 rows and 1000 bins, row
        // 25 becomes bin 75 * 1000 / 100 = 750.
        const auto bandBin = [&](int32_t row) {
            return static_cast<int32_t>(std::abs(int64_t(row) - record.nHeight) * bins / record.nHeight);
        };
        return m_engine->MarkBand(bandBin(record.nTop), bandBin(record.nBottom), count) == kOk;
    }

    // The pixel columns under the analysed columns, through the view's columns when they lie inside it.
    const bool inView = firstColumn >= m_viewFirstColumn && lastColumn <= m_viewLastColumn;
    const int64_t base = inView ? m_viewFirstColumn : 0;
    const int64_t span = inView ? int64_t(m_viewLastColumn) - m_viewFirstColumn + 1 : columns;
    // Rounds outwards, so that a pixel touched only in part is included. With 50 pixels over 100
    // columns, columns 11 to 14 start at 550 / 100 = 5 and end at (750 + 99) / 100 - 1 = 7.
    const int64_t firstPixel = (firstColumn - base) * record.nWidth / span;
    const int64_t lastPixel = ((lastColumn - base + 1) * record.nWidth + span - 1) / span - 1;
    const ByteMask cut = CutColumns(record.pMask, record.nWidth, record.nHeight,
                                    static_cast<int32_t>(std::clamp<int64_t>(firstPixel, 0, record.nWidth - 1)),
                                    static_cast<int32_t>(std::clamp<int64_t>(lastPixel, 0, record.nWidth - 1)));
    CellColumns cells = ToCellColumns(ResizeMask(cut, count, bins, kCellMark));
    if (cells.Columns() != count)
        return false;

    // Blocks of one selection overlap by some columns; those keep the cells of the earlier block, so that
    // both blocks resynthesise the same spectrum there.
    SpectralChannelMask& previous = run.previousMasks[size_t(channel)];
    // An edit start equal to the found start means the first block, which has nothing to inherit.
    // After a block of columns 10 to 20, one of 18 to 30 takes over 18 to 20, from indexes 8 to 10
    // into 0 to 2. A repeat of the same block does not start later than itself, so it keeps its
    // new cells.
    if (record.llFoundStart == record.llEditStart) {
        previous = {};
    } else if (previous.cells.Bins() == bins && firstColumn > previous.firstColumn &&
               firstColumn <= previous.lastColumn) {
        for (int32_t c = firstColumn; c <= std::min(lastColumn, previous.lastColumn); ++c)
            std::copy_n(previous.cells[c - previous.firstColumn], bins, cells[c - firstColumn]);
    }
    previous = {std::move(cells), firstColumn, lastColumn};
    // The cells were moved into previous, so the engine has to be given them from there.
    return m_engine->MarkCells(count, previous.cells.Data()) == kOk;
}

bool SpectralEngineWrapper::Edit(SpectralRunState& run, const SpectralEditParams& params, int32_t channel,
                                 SpectralColumns& spectra) {
    switch (params.nKind) {
        case kRepair: {
            int32_t result = kOk;
            if (params.nSwitch == 1) {
                SpectralColumns& left = run.leftContexts[size_t(channel)].spectra;
                SpectralColumns& right = run.rightContexts[size_t(channel)].spectra;
                result = m_engine->SetRepairContext(1, left.A(), left.Columns(), right.A(), right.Columns());
            } else {
                // The context is set for every repair, even when there is none to use, so that an
                // earlier repair's context is not left in the engine.
                result = m_engine->SetRepairContext(params.nSwitch, nullptr, 0, nullptr, 0);
            }
            return result == kOk && m_engine->RepairMarked(spectra.A(), params.nLevel) == kOk;
        }
        case kKeepA:
        case kKeepB:
        case kKeepC:
            return m_engine->KeepMarked(spectra.A()) == kOk;
        case kSilence:
            return m_engine->SilenceMarked(spectra.A()) == kOk;
        case kScale:
            return m_engine->ScaleMarked(spectra.A(), params.fAmount) == kOk;
        default:
            // Paste does not come this way; ApplySpectralEdit branches off to it before.
            return false;
    }
}

HRESULT SpectralEngineWrapper::Deliver(const SpectralMaskRecord& record, int32_t firstColumn, int32_t lastColumn,
                                       SpectralColumns& spectra, float* out, uint64_t& bytes) {
    int32_t first = 0, last = -1;
    if (m_engine->GetSynthesisRange(firstColumn, lastColumn, first, last) != kOk || last < first)
        return E_FAIL;
    std::vector<float> samples(size_t(last - first + 1));
    if (m_engine->Synthesize(spectra.A(), spectra.B(), samples.data()) != kOk)
        return E_FAIL;
    // The synthesised range is usually wider than the edit. If it is 9000 to 13000 and the edit
    // 10000 to 12000, the copy skips 1000 samples and takes 2001, which is 8004 bytes. The
    // caller's buffer has to hold the whole edit range.
    const int64_t offset = std::max<int64_t>(0, record.llEditStart - first);
    const int64_t count = std::min(record.llEditEnd - record.llEditStart + 1, std::ssize(samples) - offset);
    if (count < 1)
        return E_FAIL;
    std::copy_n(samples.begin() + offset, count, out);
    bytes = uint64_t(count) * sizeof(float);
    return S_OK;
}

HRESULT SpectralEngineWrapper::ApplySpectralEdit(SpectralMaskRecord* record, const SpectralEditParams* params,
                                                 IWaveForm* wave, int32_t reference, int32_t channel, float* out,
                                                 uint64_t* bytes, SpectralRun run) {
    if (!record || !params || !wave || !out || !bytes || !ValidIndex(reference) || !ValidIndex(channel) ||
        record->nWidth < 1 || record->nHeight < 1 || channel >= wave->GetChannelCount() ||
        (run != SpectralRun::kRender && run != SpectralRun::kPreview))
        return E_FAIL;
    try {
        const AutoLock guard(m_lock);
        // Render and preview each have their own contexts and masks, so a preview between two
        // rendered blocks does not disturb what the second inherits.
        SpectralRunState& blocks = m_runs[static_cast<size_t>(run)];
        if (params->nKind == kPaste)
            return Paste(*record, *params, *wave, reference, channel, out, *bytes);

        SpectralSetupRecord setup;
        if (!Setup(*wave, *record, setup) || !HasEditRange(*record, setup.nLength))
            return E_FAIL;
        const int32_t bins = setup.nBins;
        int32_t s = 0, e = 0, c0 = 0, c1 = -1;
        // Only the view's columns are wanted here, for the mapping of pixels in Restrict; s and e
        // are overwritten below.
        const auto [viewFirst, viewLast] = Padded(record->llViewStart, record->llViewEnd, setup.nLength);
        if (m_engine->GetAnalysisRange(viewFirst, viewLast, s, e, m_viewFirstColumn, m_viewLastColumn) != kOk)
            return E_FAIL;

        const auto [editFirst, editLast] = Padded(record->llEditStart, record->llEditEnd, setup.nLength);
        const bool repairFromContext = params->nSwitch == 1 && (params->nKind == kRepair || params->nKind == kKeepB);
        // Contexts are built on the first block only and stay in blocks for the later ones. Taken
        // anew for each block, they would come from inside the selection.
        if (repairFromContext && record->llFoundStart == record->llEditStart) {
            if (m_engine->GetAnalysisRange(editFirst, editLast, s, e, c0, c1) != kOk ||
                !RebuildContexts(blocks, *wave, channel, c0, c1, setup.nColumns))
                return E_FAIL;
        }

        std::vector<float> samples;
        // Asked again even after the query above, because RebuildContexts makes range queries of
        // its own and Analyze is passed neither a length nor a column count.
        if (m_engine->GetAnalysisRange(editFirst, editLast, s, e, c0, c1) != kOk ||
            !Read(*wave, channel, s, e, samples))
            return E_FAIL;
        SpectralColumns spectra(c1 - c0 + 1, bins);
        // The order matters: marks are set between BeginEdit and the edit that uses them, and
        // EndEdit comes before the synthesis in Deliver.
        if (m_engine->Analyze(samples.data(), spectra.A(), spectra.B()) != kOk || m_engine->BeginEdit(setup) != kOk ||
            !Restrict(blocks, *record, channel, c0, c1, setup.nColumns, bins) ||
            !Edit(blocks, *params, channel, spectra) || m_engine->EndEdit(setup) != kOk)
            return E_FAIL;
        return Deliver(*record, c0, c1, spectra, out, *bytes);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

const CellColumns* SpectralEngineWrapper::ReferenceMask(const SpectralMaskRecord& record, int32_t bins) {
    const int64_t length = record.llReferenceLast - record.llReferenceFirst + 1;
    ReferenceCells& cached = m_reference;
    // Compared by content: a later copy may reuse the address of an earlier one.
    const size_t bytes = size_t(record.nReferenceWidth) * size_t(record.nReferenceHeight);
    // Equal size and width imply equal height, so the height is not stored. The size is compared
    // before the bytes, which keeps std::equal within the caller's data.
    if (record.pReferenceData && cached.data.size() == bytes && cached.width == record.nReferenceWidth &&
        cached.firstColumn == record.nReferenceFirstColumn && cached.lastColumn == record.nReferenceLastColumn &&
        cached.length == length && cached.bins == bins && cached.cells.Columns() > 0 &&
        std::equal(cached.data.begin(), cached.data.end(), record.pReferenceData))
        return &cached.cells;
    // Emptied before the checks, so that a failure below does not leave an outdated entry to be
    // matched later.
    cached = {};
    if (!record.pReferenceData || record.nReferenceWidth < 1 || record.nReferenceHeight < 1 ||
        record.nReferenceWidth > INT32_MAX || record.nReferenceHeight > INT32_MAX || length < 1 || length > INT32_MAX)
        return nullptr;
    const auto width = static_cast<int32_t>(record.nReferenceWidth);
    const auto height = static_cast<int32_t>(record.nReferenceHeight);
    // The region's data columns cover its samples; the engine's columns of them are centred on 1,024 x k.
    const auto columns = static_cast<int32_t>((length + kHop - 1) / kHop + 1);
    const ByteMask cut =
        CutColumns(record.pReferenceData, width, height, record.nReferenceFirstColumn, record.nReferenceLastColumn);
    CellColumns cells = ToCellColumns(ResizeMask(cut, columns, bins, kCellMark));
    if (cells.Columns() != columns)
        return nullptr;
    cached = {{record.pReferenceData, record.pReferenceData + bytes},
              record.nReferenceWidth,
              record.nReferenceFirstColumn,
              record.nReferenceLastColumn,
              length,
              bins,
              std::move(cells)};
    // The pointer leads into m_reference and holds until the next call replaces the entry, which
    // m_lock prevents during a paste.
    return &cached.cells;
}

HRESULT SpectralEngineWrapper::Paste(SpectralMaskRecord& record, const SpectralEditParams&, IWaveForm& wave,
                                     int32_t reference, int32_t channel, float* out, uint64_t& bytes) {
    const CVirtualWavList* source = record.pReferences[reference];
    const uint32_t rate = record.referenceFormat.Format.nSamplesPerSec;
    SpectralSetupRecord setup;
    // A rate of 0 passes as unspecified. Any other has to match, because the samples are laid in
    // without conversion.
    if (!source || (rate != 0 && rate != wave.GetSampleRate()) || record.llFoundStart < 0 ||
        !Setup(wave, record, setup) || !HasEditRange(record, setup.nLength))
        return E_FAIL;
    const int32_t bins = setup.nBins;
    const CellColumns* region = ReferenceMask(record, bins);
    if (!region)
        return E_FAIL;

    int32_t s = 0, e = 0, c0 = 0, c1 = -1;
    std::vector<float> samples;
    const auto [editFirst, editLast] = Padded(record.llEditStart, record.llEditEnd, setup.nLength);
    if (m_engine->GetAnalysisRange(editFirst, editLast, s, e, c0, c1) != kOk || !Read(wave, channel, s, e, samples))
        return E_FAIL;
    SpectralColumns target(c1 - c0 + 1, bins);
    if (m_engine->Analyze(samples.data(), target.A(), target.B()) != kOk)
        return E_FAIL;

    // The copy starts at the found start: its sample i lies under sample found start + i of this waveform.
    std::fill(samples.begin(), samples.end(), 0.0f);
    // With a found start of 5000, a range of 3000 to 9000 and a copy of 3000 samples, from is 0
    // and to is 2999, written from index 2000 on. What the copy does not cover stays silent.
    const int64_t from = std::max<int64_t>(s - record.llFoundStart, 0);
    const int64_t to = std::min<int64_t>(e - record.llFoundStart, source->GetTotal() - 1);
    if (to >= from)
        source->ReadSamples(from, to - from + 1, samples.data() + (from - (s - record.llFoundStart)));
    SpectralColumns pasted(c1 - c0 + 1, bins);
    // Uses the same sample range as the first analysis, so that column c of both spectra lies at
    // the same time.
    if (m_engine->Analyze(samples.data(), pasted.A(), pasted.B()) != kOk)
        return E_FAIL;

    CellColumns cells(c1 - c0 + 1, bins);
    for (int32_t c = c0; c <= c1; ++c) {
        // Picks the nearest region column: with a hop of 1024 and a found start of 5000, column 5
        // gives (5120 - 5000 + 512) / 1024 = 0 and column 6 gives 1. The test below keeps out
        // column 4, whose -392 / 1024 would also truncate to 0 and repeat the region's first
        // column.
        const int64_t k = (int64_t(c) * kHop - record.llFoundStart + kHop / 2) / kHop;
        if (int64_t(c) * kHop + kHop / 2 >= record.llFoundStart && k < region->Columns())
            std::copy_n((*region)[static_cast<int32_t>(k)], bins, cells[c - c0]);
    }
    if (m_engine->BeginEdit(setup) != kOk || m_engine->MarkCells(cells.Columns(), cells.Data()) != kOk)
        return E_FAIL;
    for (int32_t c = 0; c < cells.Columns(); ++c) {
        for (int32_t bin = 0; bin < bins; ++bin) {
            // Both spectra of a marked cell are replaced together; the other cells keep the
            // waveform's own.
            if (cells[c][bin]) {
                target.A()[c][bin] = pasted.A()[c][bin];
                target.B()[c][bin] = pasted.B()[c][bin];
            }
        }
    }
    if (m_engine->EndEdit(setup) != kOk)
        return E_FAIL;
    return Deliver(record, c0, c1, target, out, bytes);
}

HRESULT SpectralEngineWrapper::ProcessSelection(IWaveForm* wave, SpectralMaskRecord* record) {
    if (!wave || !record || !record->pMask || record->nWidth < 1 || record->nHeight < 1 || record->nChannel < 0 ||
        record->nChannel >= wave->GetChannelCount())
        return E_FAIL;
    try {
        const AutoLock guard(m_lock);
        SpectralSetupRecord setup;
        if (!Setup(*wave, *record, setup))
            return E_FAIL;
        const int32_t bins = setup.nBins;
        // Turns the row to count from the bottom, as bins do: 100 of 400 becomes 300. It is
        // written back to the record, so a second call with the same record would turn it round
        // again.
        const int32_t row = record->nHeight - record->nClickRow;
        record->nClickRow = row;
        const double columnsPerPixel = double(setup.nColumns) / double(record->nWidth);

        const double where = double(record->llClickPosition) / double(setup.nLength) * double(setup.nColumns - 1);
        int32_t a = 0, b = -1, s = 0, e = -1;
        if (m_engine->GetPointColumns(setup, SaturatingCast<int32_t>(where),
                                      SaturatingCast<int32_t>(double(row) * bins / record->nHeight), a, b) != kOk ||
            m_engine->GetColumnSamples(a, b, s, e) != kOk)
            return E_FAIL;
        std::vector<float> samples;
        if (!Read(*wave, record->nChannel, s, e, samples))
            return E_FAIL;
        SpectralColumns spectra(b - a + 1, bins);
        CellColumns cells(b - a + 1, bins);
        if (m_engine->Analyze(samples.data(), spectra.A(), spectra.B()) != kOk ||
            m_engine->MarkConnected(spectra.A(), cells.Data()) != kOk)
            return E_FAIL;
        if (record->bExtraAnalysis &&
            (m_engine->BeginEdit(setup) != kOk || m_engine->MarkCells(cells.Columns(), cells.Data()) != kOk ||
             m_engine->AddHarmonics(spectra.A(), cells.Data()) != kOk))
            return E_FAIL;

        const ByteMask found = ToByteMask(cells, kViewMark);
        // Scales columns to pixels: with 200 columns over 100 pixels, 21 columns from column 40
        // become 11 pixels from pixel 20. A region narrower than a pixel still gets one, or it
        // would vanish from the view.
        const auto width = static_cast<int32_t>(std::round(double(found.width) / columnsPerPixel));
        const auto left = static_cast<int32_t>(std::round(double(a) / columnsPerPixel));
        ByteMask view{record->nWidth, record->nHeight,
                      std::vector<uint8_t>(size_t(record->nWidth) * size_t(record->nHeight))};
        PasteMask(view, ResizeMask(found, width < 2 ? 1 : width, record->nHeight, kViewMark), left, 0);

        const MaskBounds columns = FindBounds(found, kViewMark);
        record->llFoundStart = record->llFoundEnd = -1;
        // A single column would divide by zero below, so it leaves both positions at -1. Otherwise
        // they are interpolated: with 20 column steps over samples 1000 to 21000, column 5 lies at
        // 6000.
        if (b > a && columns.left >= 0) {
            const auto at = [&](int32_t column) {
                return int64_t(float(column) / float(b - a) * float(e - s) + float(s));
            };
            record->llFoundStart = at(columns.left);
            record->llFoundEnd = at(columns.right);
        }
        const MaskBounds marked = FindBounds(view, kViewMark);
        record->nLeft = marked.left;
        record->nRight = marked.right;
        record->nTop = marked.top;
        record->nBottom = marked.bottom;
        // pMask serves only as output here and has to hold nWidth * nHeight bytes; it is
        // overwritten only once everything has succeeded.
        std::copy(view.cells.begin(), view.cells.end(), record->pMask);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

HRESULT SpectralEngineWrapper::GetRegionData(uint64_t oldRate, int32_t columns, int32_t rows, uint32_t newRate,
                                             int32_t* outColumns, uint32_t* outRows, const uint8_t* mask,
                                             std::vector<uint8_t>& outMask) {
    if (!m_engine || !outColumns || !outRows || !mask || columns < 1 || rows < 1)
        return E_FAIL;
    try {
        // A lock apart from m_lock, so a conversion does not wait for an edit. It keeps the size
        // query and ConvertMask together, since the latter is passed no sizes.
        const std::scoped_lock guard(m_regionLock);
        int32_t newColumns = 0;
        uint32_t newRows = 0;
        if (m_engine->GetConvertedSize(oldRate, columns, rows, newRate, newColumns, newRows) != kOk || newColumns < 1 ||
            newRows < 1 || newRows > INT32_MAX)
            return E_FAIL;
        const CellColumns input = ToCellColumns({columns, rows, {mask, mask + size_t(columns) * size_t(rows)}});
        CellColumns output(newColumns, static_cast<int32_t>(newRows));
        if (m_engine->ConvertMask(input.Data(), output.Data()) != kOk)
            return E_FAIL;
        // The outputs are written only after the conversion has succeeded, so a refused one leaves
        // the caller's values alone.
        outMask = ToByteMask(output, kViewMark).cells;
        *outColumns = newColumns;
        *outRows = newRows;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
}

}  // namespace brevasco
