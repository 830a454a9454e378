// The spectral bridge over waveforms of cache files, driven as a render drives it: blocks of 2,048 frames of
// one selection, each channel in turn.
#include "effects/spectral/SpectralEngineWrapper.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Spectra.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int64_t kBlock = 2048;
constexpr double kBinHz = double(kRate) / IZVAudSpectral::kWindow;
constexpr int32_t kBins = IZVAudSpectral::kBins;

double LargestDifference(const Samples& a, const Samples& b) {
    // Different lengths count as an infinite difference, so a render that is too short or too long
    // cannot pass by matching over the shared part.
    double largest = a.size() == b.size() ? 0 : HUGE_VAL;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(double(a[i]) - double(b[i])));
    return largest;
}

/// `hz` between `first` and `last`, silence elsewhere.
Samples Burst(size_t length, size_t first, size_t last, double hz, double amplitude) {
    // The tone's phase runs from sample 0 wherever the burst begins, and both ends are cut hard,
    // with `last` still included. Such an edge spreads over many frequencies, so levels are best
    // measured at a distance from it.
    Samples tone = Sine(length, hz, kRate, amplitude);
    for (size_t i = 0; i < length; ++i)
        tone[i] = i >= first && i <= last ? tone[i] : 0.0f;
    return tone;
}

// Without a mask, only the size of the view is set and the caller marks a band through nTop and
// nBottom. The record borrows the mask's cells, so the mask has to outlive it. The view covers the
// whole waveform, and its end is the last sample, not one past it.
SpectralMaskRecord Selection(const CWaveForm& wave, BandMask* mask, int32_t width = 400, int32_t height = 200) {
    SpectralMaskRecord record;
    record.pMask = mask ? mask->cells.data() : nullptr;
    record.nWidth = mask ? mask->width : width;
    record.nHeight = mask ? mask->height : height;
    record.llViewStart = 0;
    record.llViewEnd = wave.GetTotalSample() - 1;
    return record;
}

/// Renders [first, last] of every channel through the bridge; the result holds one channel after the other.
std::vector<Samples> Render(SpectralEngineWrapper& bridge, CWaveForm& wave, SpectralMaskRecord record,
                            const SpectralEditParams& params, int64_t first, int64_t last) {
    std::vector<Samples> out(size_t(wave.GetChannelCount()));
    record.llFoundStart = first;
    record.llFoundEnd = last;
    // Both ends of a block are inclusive, and the last block may be short. For 100 to 5,000 the
    // blocks are 100 to 2,147, 2,148 to 4,195 and 4,196 to 5,000, the last with 805 frames.
    for (int64_t pos = first; pos <= last; pos += kBlock) {
        record.llEditStart = pos;
        record.llEditEnd = std::min(pos + kBlock, last + 1) - 1;
        const auto frames = size_t(record.llEditEnd - pos + 1);
        // The channels alternate within each block, so whatever the bridge carries from block to
        // block has to be kept apart by channel.
        for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
            // The filler 9 lies far outside the amplitudes used here, so a sample the bridge did
            // not write shows up in the comparison.
            Samples block(frames, 9.0f);
            uint64_t bytes = 0;
            EXPECT_EQ(bridge.ApplySpectralEdit(&record, &params, &wave, c, c, block.data(), &bytes), S_OK);
            EXPECT_EQ(bytes, frames * sizeof(float));
            out[size_t(c)].insert(out[size_t(c)].end(), block.begin(), block.end());
        }
    }
    return out;
}

// The braces follow the member order of SpectralEditParams, which is not the order of these
// parameters. In the tests below, kind 0 repairs from the columns beside the selection, 3
// silences, 4 scales by the amount and 6 pastes a copy.
SpectralEditParams Kind(int32_t kind, int32_t switchValue = 0, int32_t level = 2, float amount = 1.0f) {
    return {switchValue, level, kind, amount};
}

TEST(SpectralBridge, UneditedPassGivesTheAudioBack) {
    const Samples left = Sum(Sine(40'000, 440, kRate, 0.4), Sine(40'000, 3000, kRate, 0.3));
    const Samples right = Ramp(40'000, -1.0f);
    WaveFormRef wave = MakeWaveForm({left, right}, kRate);
    // A band from -1 to -1 Hz takes in no cell, so the edits that use this mask have nothing to
    // change.
    BandMask empty(400, 200, -1, -1);
    struct Case {
        const char* name;
        SpectralEditParams params;
        bool mask;
    };
    const Case cases[] = {
        {"scaled by one over a band", Kind(4, 0, 2, 1.0f), false},
        {"silence of no cell", Kind(3), true},
        {"repair of no cell beside the selection", Kind(0, 1, 3), true},
    };
    // The whole waveform, from its first frame, and a range inside it.
    const std::pair<int64_t, int64_t> ranges[] = {{0, 39'999}, {8192, 20'479}, {100, 5000}};
    for (const Case& edit : cases) {
        // The first range ends with the waveform, the second is exactly six blocks, and the third
        // starts at 100, off the block grid, and ends in a short block.
        for (const auto& [first, last] : ranges) {
            SCOPED_TRACE(testing::Message() << edit.name << " over " << first << ".." << last);
            // A new bridge for each range, so that nothing left from an earlier render can reach
            // this one.
            SpectralEngineWrapper bridge;
            SpectralMaskRecord record = Selection(*wave, edit.mask ? &empty : nullptr);
            // All rows, so the scaling by one, which has no mask, works on the full height of the
            // view.
            record.nTop = 0;
            record.nBottom = record.nHeight;
            const auto out = Render(bridge, *wave, record, edit.params, first, last);
            const auto count = size_t(last - first + 1);
            EXPECT_LT(LargestDifference(out[0], Slice(left, size_t(first), count)), 1e-5);
            EXPECT_LT(LargestDifference(out[1], Slice(right, size_t(first), count)), 1e-5);
        }
    }
}

TEST(SpectralBridge, EditsOnlyTheMarkedBand) {
    // 500 Hz throughout, 3 kHz only inside the selection, so that the columns beside it hold none.
    constexpr size_t kLength = 65'536;
    constexpr int64_t kFirst = 16'384, kLast = 49'151;
    const Samples low = Sine(kLength, 500, kRate, 0.3);
    const Samples left = Sum(low, Burst(kLength, kFirst, kLast, 3000, 0.3));
    // The right channel is half as loud, so a mix-up of channels would shift the 500 Hz level by 6
    // dB, far beyond the 0.2 dB allowed below. Its 3 kHz tone runs through the whole length, not
    // just the selection.
    WaveFormRef wave =
        MakeWaveForm({left, Sum(Sine(kLength, 500, kRate, 0.15), Burst(kLength, 0, kLength, 3000, 0.15))}, kRate);
    BandMask band(300, 256, 2700, 3300);
    struct Case {
        const char* name;
        SpectralEditParams params;
        bool mask;
    };
    const Case cases[] = {
        {"silenced through the mask", Kind(3), true},
        {"silenced as a band of rows", Kind(3), false},
        {"scaled to nothing", Kind(4, 0, 2, 0.0f), true},
        {"repaired from the columns beside it", Kind(0, 1, 3), true},
    };
    for (const Case& edit : cases) {
        SCOPED_TRACE(edit.name);
        SpectralEngineWrapper bridge;
        SpectralMaskRecord record = Selection(*wave, edit.mask ? &band : nullptr, 300, 256);
        // Rows counted from the top; bins are |row - height| x bins / height.
        record.nTop = 256 - static_cast<int32_t>(3300 / kBinHz * 256 / kBins);
        // 3,300 Hz gives row 218 and 2,700 Hz gives row 225, with 3 kHz near row 221 between them.
        // The higher frequency has the smaller row number, so nTop comes from the upper edge of
        // the band.
        record.nBottom = 256 - static_cast<int32_t>(2700 / kBinHz * 256 / kBins);
        const auto out = Render(bridge, *wave, record, edit.params, kFirst, kLast);
        // The middle of the selection, away from the onset of the tone.
        const size_t from = 4096, count = 24'576;
        // The amplitudes that went in, by channel. The levels below are relative to them: -30 dB
        // leaves about 3 % of the tone, and 0.2 dB is a change of about 2 % in the 500 Hz that
        // must stay.
        const double amplitudes[2] = {0.3, 0.15};
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE(c);
            const double tone = AmplitudeAt(out[c], from, count, 3000);
            const double kept = AmplitudeAt(out[c], from, count, 500);
            if (c == 0 || edit.params.nKind != 0) {  // the right channel's contexts hold the tone too
                EXPECT_LT(20 * std::log10(tone / amplitudes[c]), -30);
            }
            EXPECT_NEAR(20 * std::log10(kept / amplitudes[c]), 0, 0.2);
        }
    }
}

TEST(SpectralBridge, APreviewBetweenTheBlocksOfARenderLeavesTheRenderAsItWouldBeAlone) {
    // 3 kHz before and through the selection, none where the preview plays: the preview's surroundings differ.
    constexpr size_t kLength = 65'536;
    // The render takes six blocks from 8,192. The preview takes as many from 45,056, well after
    // the 3 kHz tone has stopped at 32,767.
    constexpr int64_t kFirst = 8192, kLast = 20'479, kPreviewFirst = 45'056;
    WaveFormRef wave = MakeWaveForm({Sum(Sine(kLength, 500, kRate, 0.3), Burst(kLength, 0, 32'767, 3000, 0.3))}, kRate);
    BandMask band(300, 256, 2700, 3300);
    const SpectralEditParams repair = Kind(0, 1, 3);
    SpectralMaskRecord record = Selection(*wave, &band, 300, 256);

    SpectralEngineWrapper alone;
    const Samples expected = Render(alone, *wave, record, repair, kFirst, kLast)[0];
    // Makes sure the comparison means something: if the repair removed the tone even without a
    // preview, two equal results would prove nothing about the surroundings.
    ASSERT_GT(AmplitudeAt(expected, 4096, 8192, 3000), 0.2) << "the tone beside the selection is kept";

    SpectralEngineWrapper bridge;
    SpectralMaskRecord preview = record;
    preview.llFoundStart = kPreviewFirst;
    Samples rendered;
    record.llFoundStart = kFirst;
    // Both positions advance together, so one preview block falls after each block of the render,
    // on the same bridge and the same channel.
    for (int64_t pos = kFirst, heard = kPreviewFirst; pos <= kLast; pos += kBlock, heard += kBlock) {
        record.llEditStart = pos;
        record.llEditEnd = std::min(pos + kBlock, kLast + 1) - 1;
        Samples block(size_t(record.llEditEnd - pos + 1));
        uint64_t bytes = 0;
        ASSERT_EQ(bridge.ApplySpectralEdit(&record, &repair, wave.get(), 0, 0, block.data(), &bytes), S_OK);
        rendered.insert(rendered.end(), block.begin(), block.end());
        preview.llEditStart = heard;
        preview.llEditEnd = heard + kBlock - 1;
        Samples played(kBlock);
        // The run argument keeps the two apart, while the render's calls leave it at its default.
        // If they shared their surroundings, the render would be repaired from a place without 3
        // kHz. The preview's samples are not compared, only its result code.
        ASSERT_EQ(
            bridge.ApplySpectralEdit(&preview, &repair, wave.get(), 0, 0, played.data(), &bytes, SpectralRun::kPreview),
            S_OK);
    }
    // Exactly zero, with no tolerance: the same blocks in the same order have to give the same
    // samples, preview or not.
    EXPECT_EQ(LargestDifference(rendered, expected), 0.0);
}

TEST(SpectralBridge, PastesTheMarkedCellsOfTheCopy) {
    constexpr size_t kLength = 65'536;
    constexpr int64_t kFirst = 16'384, kCopyLength = 30'000;
    const Samples target = Sine(kLength, 500, kRate, 0.3);
    WaveFormRef wave = MakeWaveForm({target}, kRate);
    // The copy holds the tone that is pasted and another one outside the marked rows.
    CVirtualWavList copy = StoredList(Sum(Sine(kCopyLength, 3000, kRate, 0.25), Sine(kCopyLength, 8000, kRate, 0.25)));
    BandMask region(100, 128, 2500, 3500);

    SpectralEngineWrapper bridge;
    // No mask on the target: what is pasted is marked by the reference mask, which lies over the
    // copy and not over the waveform.
    SpectralMaskRecord record = Selection(*wave, nullptr);
    record.pReferenceData = region.cells.data();
    record.nReferenceWidth = 100;
    record.nReferenceHeight = 128;
    // Columns 0 to 99 span samples 0 to 29,999, both ends inclusive, so one column stands for 300
    // samples of the copy.
    record.nReferenceFirstColumn = 0;
    record.nReferenceLastColumn = 99;
    record.llReferenceFirst = 0;
    record.llReferenceLast = kCopyLength - 1;
    // Slot 0, because Render passes the channel number as the reference index too, and this
    // waveform has one channel. The record only points to the copy and the region, so both have to
    // live until the render is done.
    record.pReferences[0] = &copy;
    record.referenceFormat = *wave->GetWaveFormat();
    const auto out = Render(bridge, *wave, record, Kind(6), kFirst, kFirst + kCopyLength - 1);

    const size_t from = 4096, count = 20'480;
    // Inside the marked rows the copy's level counts, and outside them the target's: 500 Hz stays
    // as it was, and the copy's 8 kHz must stay under 0.0025, or 40 dB below its own level.
    EXPECT_NEAR(20 * std::log10(AmplitudeAt(out[0], from, count, 3000) / 0.25), 0, 0.5);
    EXPECT_NEAR(20 * std::log10(AmplitudeAt(out[0], from, count, 500) / 0.3), 0, 0.2);
    EXPECT_LT(AmplitudeAt(out[0], from, count, 8000), 0.25 * 0.01);
}

TEST(SpectralBridge, RefusesWithoutChangingAnything) {
    WaveFormRef wave = MakeWaveForm({Sine(20'000, 500, kRate), Sine(20'000, 700, kRate)}, kRate);
    WaveFormRef empty = WaveFormRef::Make();
    // Given a format but no samples, which makes it the waveform that cannot be set up.
    ASSERT_TRUE(empty->Init(FloatFormat(2, kRate)));
    BandMask band(100, 64, 2000, 4000);
    CVirtualWavList copy = StoredList(Sine(4096, 3000, kRate));
    struct Case {
        const char* name;
        // Changes the arguments of a call that is otherwise in order, so that the refusal comes
        // from the one thing the case names. The waveform pointer and both indices come by
        // reference for that reason.
        std::function<void(SpectralMaskRecord&, SpectralEditParams&, IWaveForm*&, int32_t& reference, int32_t& channel)>
            spoil;
        bool noEngine = false;
    };
    const Case cases[] = {
        {"no spectral engine", [](auto&, auto&, auto&, auto&, auto&) {}, true},
        {"a mask of width 0", [](SpectralMaskRecord& r, auto&, auto&, auto&, auto&) { r.nWidth = 0; }},
        {"a mask of height 0", [](SpectralMaskRecord& r, auto&, auto&, auto&, auto&) { r.nHeight = 0; }},
        {"a waveform the engine cannot set up", [&](auto&, auto&, IWaveForm*& w, auto&, auto&) { w = empty.get(); }},
        {"a block past the end",
         [](SpectralMaskRecord& r, auto&, auto&, auto&, auto&) {
             // The waveform has samples 0 to 19,999, so this block starts just past the end. It is
             // still 2,048 frames long and fits the output buffer.
             r.llEditStart = 20'000;
             r.llEditEnd = 22'047;
         }},
        {"a channel the waveform lacks", [](auto&, auto&, auto&, auto&, int32_t& c) { c = 2; }},
        {"a reference index above 7", [](auto&, auto&, auto&, int32_t& i, auto&) { i = 8; }},
        {"an unknown kind", [](auto&, SpectralEditParams& p, auto&, auto&, auto&) { p.nKind = 7; }},
        {"a paste without a copy", [](auto&, SpectralEditParams& p, auto&, auto&, auto&) { p.nKind = 6; }},
        {"a paste of a copy at another rate",
         [&](SpectralMaskRecord& r, SpectralEditParams& p, auto&, auto&, auto&) {
             // A copy, its mask and its range are all given here, unlike in the case before, so
             // this is not just another missing copy. The rate is 48,000 against the waveform's
             // 44,100.
             p.nKind = 6;
             r.pReferences[0] = &copy;
             r.pReferenceData = band.cells.data();
             r.nReferenceWidth = 100;
             r.nReferenceHeight = 64;
             r.llReferenceLast = 4095;
             r.referenceFormat.Format.nSamplesPerSec = 48'000;
         }},
    };
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Declared before the bridge, so the override is in place when the bridge is built and is
        // removed only after the bridge is gone.
        std::optional<ComponentOverride<IZVAudSpectral>> missing;
        if (bad.noEngine)
            missing.emplace(nullptr);
        SpectralEngineWrapper bridge;
        SpectralMaskRecord record = Selection(*wave, &band);
        record.llFoundStart = record.llEditStart = 4096;
        record.llEditEnd = 6143;
        SpectralEditParams params = Kind(3);
        IWaveForm* target = wave.get();
        int32_t reference = 0, channel = 0;
        bad.spoil(record, params, target, reference, channel);
        Samples out(2048, 9.0f);
        uint64_t bytes = 12'345;
        // A refusal must leave both outputs alone, so the byte count and the samples start with
        // values that no successful call would give: 12,345 is not even a multiple of four.
        EXPECT_EQ(bridge.ApplySpectralEdit(&record, &params, target, reference, channel, out.data(), &bytes), E_FAIL);
        EXPECT_EQ(bytes, 12'345u);
        EXPECT_EQ(out, Samples(2048, 9.0f));
    }
}

TEST(SpectralBridge, MovesRegionDataToAnotherRate) {
    // A mark at column 10, bin 5 of 16 lies at 10 x 1,024 / 44,100 s and 5 x 44,100 / 2,048 Hz. At half the rate
    // the same time is column 5, and the same frequency bins 10 and 11.
    constexpr int32_t kColumns = 40, kRows = 16;
    std::vector<uint8_t> mask(kColumns * kRows);
    // Cells are stored row by row from the highest bin down, so bin 5 of 16 is row 10 and the
    // index is 10 x 40 + 10 = 410.
    mask[size_t(kRows - 1 - 5) * kColumns + 10] = 255;
    SpectralEngineWrapper bridge;
    int32_t columns = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> converted;
    ASSERT_EQ(bridge.GetRegionData(44'100, kColumns, kRows, 22'050, &columns, &rows, mask.data(), converted), S_OK);
    // Half the rate makes half the columns for the same time, while the number of rows stays the
    // same.
    EXPECT_EQ(columns, 20);
    EXPECT_EQ(rows, 16u);
    std::vector<uint8_t> expected(20 * kRows);
    // Bins 10 and 11 are rows 5 and 4 from the top, at indices 105 and 85 in a mask 20 columns
    // wide.
    expected[size_t(kRows - 1 - 10) * 20 + 5] = expected[size_t(kRows - 1 - 11) * 20 + 5] = 255;
    EXPECT_EQ(converted, expected);

    // Twice the rate: columns 20 and 21 hold the time, and bin 2 (bins 4 and 5 before) the frequency.
    ASSERT_EQ(bridge.GetRegionData(22'050, kColumns, kRows, 44'100, &columns, &rows, mask.data(), converted), S_OK);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(converted.size(), size_t(80 * kRows));
    expected.assign(80 * kRows, 0);
    expected[size_t(kRows - 1 - 2) * 80 + 20] = expected[size_t(kRows - 1 - 2) * 80 + 21] = 255;
    EXPECT_EQ(converted, expected);

    const ComponentOverride<IZVAudSpectral> missing(nullptr);
    SpectralEngineWrapper none;
    // Marker values: a failed call must change neither the column count nor the converted mask.
    converted = {7};
    columns = -5;
    EXPECT_EQ(none.GetRegionData(44'100, kColumns, kRows, 22'050, &columns, &rows, mask.data(), converted), E_FAIL);
    EXPECT_EQ(bridge.GetRegionData(0, kColumns, kRows, 22'050, &columns, &rows, mask.data(), converted), E_FAIL);
    EXPECT_EQ(columns, -5);
    EXPECT_EQ(converted, std::vector<uint8_t>{7});
}

TEST(SpectralBridge, PointSelectionFindsTheConnectedCells) {
    constexpr size_t kLength = 88'200;
    WaveFormRef wave = MakeWaveForm({Burst(kLength, 20'000, 30'000, 3000, 0.4)}, kRate);
    // As many rows as bins: a shrinking resize samples only two rows of each span, and would miss a tone.
    constexpr int32_t kWidth = 400, kHeight = 1025;
    // The 7 marks cells not yet written. The call has to replace each of them, with 255 for a
    // found cell or 0.
    std::vector<uint8_t> view(kWidth * kHeight, 7);
    SpectralMaskRecord record;
    record.pMask = view.data();
    record.nWidth = kWidth;
    record.nHeight = kHeight;
    record.llClickPosition = 25'000;
    // Row 140 from the bottom is bin 140, at 3,015 Hz.
    record.nClickRow = kHeight - 140;
    SpectralEngineWrapper bridge;
    ASSERT_EQ(bridge.ProcessSelection(wave.get(), &record), S_OK);
    // The row goes in counted from the top, as 885, and comes back counted from the bottom, as
    // 140.
    EXPECT_EQ(record.nClickRow, 140);
    // The ends are found only to within 2,048 samples, the length of one analysis window.
    EXPECT_NEAR(double(record.llFoundStart), 20'000, 2048);
    EXPECT_NEAR(double(record.llFoundEnd), 30'000, 2048);
    // The view shows 88,200 samples in 400 pixels, and 3 kHz at row 1,024 - 3,000 / 22,050 x 1,024 = 884.7.
    EXPECT_NEAR(record.nLeft, 20'000.0 * kWidth / kLength, 5);
    // The burst covers pixels 90.7 to 136.1, and five pixels are about 1,100 samples.
    EXPECT_NEAR(record.nRight, 30'000.0 * kWidth / kLength, 5);
    EXPECT_GE(record.nTop, 880);
    EXPECT_LE(record.nBottom, 890);
    ASSERT_LE(record.nTop, record.nBottom);
    EXPECT_EQ(std::count(view.begin(), view.end(), 7), 0);
    // Column 113 is the clicked position: 25,000 x 400 / 88,200 = 113.4. Row 500, checked next, is
    // near 11 kHz, far from the tone.
    EXPECT_EQ(view[size_t(record.nTop) * kWidth + 113], 255);
    EXPECT_EQ(view[size_t(500) * kWidth + 113], 0);

    // In silence nothing is found, and the view is cleared.
    record.llClickPosition = 60'000;
    // The row has to be set again, because the first call turned it into a count from the bottom.
    record.nClickRow = kHeight - 140;
    ASSERT_EQ(bridge.ProcessSelection(wave.get(), &record), S_OK);
    // The value -1 stands for nothing found, in the sample range as well as in the pixel range.
    EXPECT_EQ(record.llFoundStart, -1);
    EXPECT_EQ(record.llFoundEnd, -1);
    EXPECT_EQ(record.nLeft, -1);
    EXPECT_EQ(std::count(view.begin(), view.end(), 0), kWidth * kHeight);

    const ComponentOverride<IZVAudSpectral> missing(nullptr);
    SpectralEngineWrapper none;
    // The size does not change, so the vector keeps its memory and record.pMask still points to
    // it. The 7s must survive the failed call.
    view.assign(view.size(), 7);
    EXPECT_EQ(none.ProcessSelection(wave.get(), &record), E_FAIL);
    EXPECT_EQ(std::count(view.begin(), view.end(), 7), kWidth * kHeight);
}

TEST(SpectralBridge, PointSelectionRoundsItsWidthAwayFromZero) {
    // 258 x 1,024 + 1 samples have 259 + 1 columns, 26 for each of 10 pixels. A click at the start analyses columns 0
    // to 64, which are 65 / 26 = 2.5 pixels wide, so 3.
    constexpr size_t kLength = 258 * 1024 + 1;
    WaveFormRef wave = MakeWaveForm({Sine(kLength, 3000, kRate, 0.4)}, kRate);
    constexpr int32_t kWidth = 10, kHeight = 1025;
    std::vector<uint8_t> view(kWidth * kHeight);
    SpectralMaskRecord record;
    record.pMask = view.data();
    record.nWidth = kWidth;
    record.nHeight = kHeight;
    record.llClickPosition = 0;
    record.nClickRow = kHeight - 140;  // bin 140, at 3,015 Hz
    SpectralEngineWrapper bridge;
    ASSERT_EQ(bridge.ProcessSelection(wave.get(), &record), S_OK);
    EXPECT_EQ(record.nLeft, 0);
    // The right edge is inclusive, so a width of 3 from pixel 0 ends at 2. Rounding 2.5 to the
    // nearest even number would give a width of 2 and end at 1.
    EXPECT_EQ(record.nRight, 2);
}

TEST(SpectralMask, ResizesLinearlyAndThresholdsAtTen) {
    struct Case {
        std::vector<uint8_t> source;
        int32_t width;
        std::vector<uint8_t> expected;
    };
    // Pixel centres line up, and the border repeats: target x samples source (x + 0.5) x from / to - 0.5.
    const Case cases[] = {
        {{0, 255}, 4, {0, 1, 1, 1}},  // 0, 63.75, 191.25, 255
        {{0, 20}, 4, {0, 0, 1, 1}},   // 0, 5, 15, 20
        {{255, 0, 0, 0}, 2, {1, 0}},  // 127.5, 0
        {{9, 9, 10}, 3, {0, 0, 1}},   // the threshold itself
    };
    // For {0, 20} at width 4, target 1 samples the source at 1.5 x 2 / 4 - 0.5 = 0.25, which gives
    // 5 and stays clear. Target 2 samples it at 0.75, which gives 15 and is marked. A value of
    // exactly ten is marked too.
    for (const Case& c : cases) {
        const ByteMask source{int32_t(c.source.size()), 1, c.source};
        const ByteMask resized = ResizeMask(source, c.width, 1, 1);
        EXPECT_EQ(resized.cells, c.expected);
    }
    // No source cells or no target width gives an empty mask, not an error.
    EXPECT_TRUE(ResizeMask(ByteMask{}, 4, 4, 1).Empty());
    EXPECT_TRUE(ResizeMask(ByteMask{1, 1, {255}}, 0, 4, 1).Empty());
    // Rows: the top row becomes the highest bin.
    const CellColumns cells = ToCellColumns(ByteMask{1, 3, {255, 0, 0}});
    // Indexed by column and then by bin, with bin 0 at the bottom: the 255 in the top row of three
    // becomes bin 2.
    EXPECT_EQ(cells[0][2], 1);
    EXPECT_EQ(cells[0][0], 0);
    // The way back turns the rows round again and writes the given value, here 255, so the
    // original mask returns.
    EXPECT_EQ(ToByteMask(cells, 255).cells, (std::vector<uint8_t>{255, 0, 0}));
}

}  // namespace
}  // namespace brevasco::test
