// The spectral engine, driven as the spectral bridge drives it: blocks of 2,048 samples, each analysed
// with a margin of 2,048 samples, edited and resynthesised.
#include "components/spectral/IZVAudSpectral.h"
#include "tests/components/dsp/EffectRig.h"
#include "tests/components/support/Speech.h"

#include <climits>
#include <thread>

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int32_t kBlock = 2048;
// The distance between two bins, about 21.5 Hz, by which the tests turn a frequency into a bin.
constexpr double kBinHz = double(kRate) / IZVAudSpectral::kWindow;

/// Per-column arrays of one spectrum.
template <class T>
struct Grid {
    Grid(int32_t columns, T fill = 0)
        : cells(size_t(columns), std::vector<T>(IZVAudSpectral::kBins, fill)), rows(size_t(columns)) {
        for (size_t c = 0; c < cells.size(); ++c)
            rows[c] = cells[c].data();
    }
    std::vector<std::vector<T>> cells;
    // Points into `cells`, in the form the engine takes. A copied Grid would still point at the
    // columns of the original, so pass it by reference.
    std::vector<T*> rows;
};

// Joins one engine to the waveform it works on. The waveform is held by reference and has to
// outlive this object.
class Engine {
public:
    explicit Engine(const Samples& audio, int32_t parameter = 0) : m_audio(audio) {
        m_setup.nLength = static_cast<int32_t>(audio.size());
        m_setup.nParameter = parameter;
        // Fills in the record's column and bin counts as well, and the record is handed back to
        // the engine at each edit.
        EXPECT_EQ(m_engine->Setup(m_setup), 0);
    }

    // Lets a test make raw calls on the same engine between the helpers, sharing the state those
    // calls leave.
    IZVAudSpectral* operator->() { return m_engine.get(); }
    const SpectralSetupRecord& Setup() const { return m_setup; }

    /// Analyses the columns of the last range call.
    void Analyze(int32_t first, int32_t last, Grid<float>& a, Grid<float>& b) {
        // No length is passed: the engine takes the extent from the range call before it, so no
        // other range call may come between the two.
        ASSERT_EQ(m_engine->Analyze(m_audio.data() + first, a.rows.data(), b.rows.data()), 0);
        (void)last;
    }

    /// Renders every block of `edited` through `edit`, which gets the block's columns and spectra.
    Samples Render(const std::function<void(int32_t firstColumn, int32_t columns, Grid<float>& a)>& edit) {
        Samples out;
        const auto length = static_cast<int32_t>(m_audio.size());
        for (int32_t pos = 0; pos < length; pos += kBlock) {
            // Inclusive, like the ends of all the ranges here; the last block may be short.
            const int32_t last = std::min(length, pos + kBlock) - 1;
            int32_t s = 0, e = 0, c0 = 0, c1 = 0;
            // Widens the block by 2,048 samples on each side, as far as the waveform goes, so that
            // the windows reaching into the block are complete.
            EXPECT_EQ(
                m_engine->GetAnalysisRange(std::max(0, pos - 2048), std::min(length - 1, last + 2047), s, e, c0, c1),
                0);
            Grid<float> a(c1 - c0 + 1), b(c1 - c0 + 1);
            Analyze(s, e, a, b);
            // Comes before the callback, because beginning an edit drops the marks that the
            // callback is about to set.
            EXPECT_EQ(m_engine->BeginEdit(m_setup), 0);
            edit(c0, c1 - c0 + 1, a);
            int32_t t0 = 0, t1 = 0;
            EXPECT_EQ(m_engine->GetSynthesisRange(c0, c1, t0, t1), 0);
            Samples synthesised(size_t(t1 - t0 + 1));
            EXPECT_EQ(m_engine->Synthesize(a.rows.data(), b.rows.data(), synthesised.data()), 0);
            EXPECT_EQ(m_engine->EndEdit(m_setup), 0);
            // The synthesised stretch is wider than the block. Keeping just `pos` to `last` drops
            // the margins and makes the blocks join without gap or overlap.
            out.insert(out.end(), synthesised.begin() + (pos - t0), synthesised.begin() + (last - t0 + 1));
        }
        return out;
    }

private:
    std::unique_ptr<IZVAudSpectral> m_engine = CreateComponent<IZVAudSpectral>();
    SpectralSetupRecord m_setup;
    const Samples& m_audio;
};

// Speech with a quiet 3 kHz tone laid over it, which the edits below aim at.
Samples SpeechWithTone(size_t* length = nullptr) {
    Samples speech = Phrase({SpokenWord("seven", kRate), SpokenWord("bright", kRate)}, {kRate / 5}, kRate / 5);
    const Samples tone = Sine(speech.size(), 3000, kRate, 0.1);
    std::ranges::transform(speech, tone, speech.begin(), std::plus{});
    if (length)
        *length = speech.size();
    return speech;
}

TEST(SpectralEngine, DescribesItsGridAndRefusesAnEmptyWaveform) {
    const auto engine = CreateComponent<IZVAudSpectral>();
    SpectralSetupRecord setup;
    EXPECT_NE(engine->Setup(setup), 0);
    // Columns stand 1,024 samples apart, with one more to close the end: 44,100 samples make 44
    // steps, rounded up, and so 45 columns.
    for (auto [length, columns] : {std::pair{1, 2}, {1024, 2}, {1025, 3}, {44'100, 45}}) {
        setup.nLength = length;
        ASSERT_EQ(engine->Setup(setup), 0);
        EXPECT_EQ(setup.nColumns, columns);
        EXPECT_EQ(setup.nBins, 1025);
    }
    int32_t s, e, c0, c1;
    // The last window of the longest waveform still ends at a 32-bit sample; a longer one is refused.
    setup.nLength = INT32_MAX - 1023;
    ASSERT_EQ(engine->Setup(setup), 0);
    EXPECT_EQ(setup.nColumns, 2'097'152);
    ASSERT_EQ(engine->GetColumnSamples(2'097'150, 2'097'151, s, e), 0);
    // A column's window reaches from 1,024 samples before its centre to 1,023 after it, cut at the
    // ends of the waveform; here the end is the last sample.
    EXPECT_EQ(std::pair(s, e), std::pair(2'097'149 * 1024, INT32_MAX - 1024));
    setup.nLength = INT32_MAX - 1022;
    EXPECT_NE(engine->Setup(setup), 0);
    setup.nLength = 44'100;
    ASSERT_EQ(engine->Setup(setup), 0);
    ASSERT_EQ(engine->GetAnalysisRange(5000, 9000, s, e, c0, c1), 0);
    // Sample 5,000 lies after column 4 and 9,000 before column 9, so those two enclose the range,
    // and their windows span samples 3,072 to 10,239.
    EXPECT_EQ(std::tuple(s, e, c0, c1), std::tuple(3 * 1024, 9 * 1024 + 1023, 4, 9));
    ASSERT_EQ(engine->GetColumnSamples(0, 44, s, e), 0);
    EXPECT_EQ(std::pair(s, e), std::pair(0, 44'099));
    ASSERT_EQ(engine->GetSynthesisRange(4, 9, s, e), 0);
    // Narrower than the analysis range: from the centre of column 4 to just before the centre of
    // column 9, where neighbouring windows overlap.
    EXPECT_EQ(std::pair(s, e), std::pair(4096, 9215));
}

TEST(SpectralEngine, GivesUneditedAudioBackBlockByBlock) {
    const Samples speech = SpeechWithTone();
    Engine engine(speech);
    const Samples out = engine.Render([](int32_t, int32_t, Grid<float>&) {});
    // Equal lengths show that no block was lost or doubled where they join.
    ASSERT_EQ(out.size(), speech.size());
    const double error = LargestDifference(out, speech);
    EXPECT_LT(error, 1e-5);
    EXPECT_LT(Decibels(error), -90);
}

/// Marks the band around 3 kHz in the columns whose windows lie inside [first, last].
std::function<void(int32_t, int32_t, Grid<float>&)> Selecting(Engine& engine, int32_t first, int32_t last,
                                                              std::function<void(Grid<float>&)> edit) {
    // Captures the engine by reference, so the returned function must not outlive it; `edit` is
    // copied.
    return [&engine, first, last, edit](int32_t c0, int32_t columns, Grid<float>& a) {
        Grid<uint16_t> cells(columns);
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t centre = (c0 + c) * 1024;
            // A window that is only partly inside stays unmarked, which keeps the edit from
            // changing samples outside the selection.
            if (centre - 1024 >= first && centre + 1023 <= last)
                for (int32_t bin = int32_t(2800 / kBinHz); bin <= int32_t(3200 / kBinHz); ++bin)
                    cells.cells[size_t(c)][size_t(bin)] = 1;
        }
        // Marks are set anew for each block, counted from the block's own first column.
        EXPECT_EQ(engine->MarkCells(columns, cells.rows.data()), 0);
        edit(a);
    };
}

TEST(SpectralEngine, EditsTheToneInsideTheSelectionOnly) {
    size_t length = 0;
    const Samples speech = SpeechWithTone(&length);
    const int32_t first = 10'000, last = static_cast<int32_t>(length) - 10'000;
    struct Case {
        const char* name;
        std::function<void(IZVAudSpectral*, Grid<float>&)> edit;
        // The range in which the tone's change in level has to lie, upper bound first.
        double atMostDb, atLeastDb;
    };
    // Halving an amplitude is a change of about -6.02 dB, hence the bounds of -5.5 and -6.5.
    const Case cases[] = {
        {"silenced", [](IZVAudSpectral* e, Grid<float>& a) { EXPECT_EQ(e->SilenceMarked(a.rows.data()), 0); }, -30,
         -200},
        {"halved", [](IZVAudSpectral* e, Grid<float>& a) { EXPECT_EQ(e->ScaleMarked(a.rows.data(), 0.5f), 0); }, -5.5,
         -6.5},
        {"nothing marked",
         [](IZVAudSpectral* e, Grid<float>& a) {
             // Beginning again clears the marks that Selecting has just set, so the silencing
             // finds nothing and the tone keeps its level.
             EXPECT_EQ(e->BeginEdit(SpectralSetupRecord{}), 0);
             EXPECT_EQ(e->SilenceMarked(a.rows.data()), 0);
         },
         0.001, -0.001},
        {"repaired from its column",
         [](IZVAudSpectral* e, Grid<float>& a) {
             // With no columns on either side, the repair has to work from the edited column
             // itself.
             EXPECT_EQ(e->SetRepairContext(0, nullptr, 0, nullptr, 0), 0);
             EXPECT_EQ(e->RepairMarked(a.rows.data(), 3), 0);
         },
         -20, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine(speech);
        const Samples out =
            engine.Render(Selecting(engine, first, last, [&](Grid<float>& a) { c.edit(engine.operator->(), a); }));
        ASSERT_EQ(out.size(), length);
        // Leaves out 2,048 samples at each end of the selection, where marked and unmarked windows
        // overlap and the tone is only partly changed.
        const auto inner = [&](const Samples& s) { return std::span(s).subspan(first + 2048, last - first - 4096); };
        const double change = Decibels(AmplitudeAt(inner(out), 3000, kRate) / AmplitudeAt(inner(speech), 3000, kRate));
        EXPECT_LE(change, c.atMostDb);
        EXPECT_GE(change, c.atLeastDb);
        // Before and after the selection the audio has to come back as it was, to the same
        // tolerance as without an edit.
        EXPECT_LT(LargestDifference(std::span(out).first(first), std::span(speech).first(first)), 1e-5);
        EXPECT_LT(LargestDifference(std::span(out).subspan(last + 1), std::span(speech).subspan(last + 1)), 1e-5);
    }
}

TEST(SpectralEngine, KeepsOnlyTheMarkedBand) {
    size_t length = 0;
    const Samples speech = SpeechWithTone(&length);
    Engine engine(speech);
    const Samples out = engine.Render([&](int32_t, int32_t columns, Grid<float>& a) {
        // The higher bin is given first here and the lower one first in the repair test; both
        // orders mark the band.
        EXPECT_EQ(engine->MarkBand(int32_t(3200 / kBinHz), int32_t(2800 / kBinHz), columns), 0);
        EXPECT_EQ(engine->KeepMarked(a.rows.data()), 0);
    });
    const Samples tone = Sine(length, 3000, kRate, 0.1);
    const auto middle = [&](const Samples& s) { return std::span(s).subspan(4096, length - 8192); };
    EXPECT_NEAR(Decibels(AmplitudeAt(middle(out), 3000, kRate) / 0.1), 0, 0.5);
    // Speech left in the output would raise its level above that of the tone alone.
    EXPECT_LT(Decibels(RmsOf(middle(out)) / RmsOf(middle(tone))), 0.5) << "the speech around it is gone";
}

TEST(SpectralEngine, RepairsFromTheQuieterContext) {
    // A tone in the selection only, silence to its left and louder noise to its right.
    Samples audio = WhiteNoise(40'000, 5, 0.001f);
    const Samples loud = WhiteNoise(10'000, 6, 0.3f);
    std::copy(loud.begin(), loud.end(), audio.begin() + 30'000);
    const Samples tone = Sine(16'000, 3000, kRate, 0.3);
    for (size_t i = 0; i < tone.size(); ++i)
        audio[12'000 + i] += tone[i];
    Engine engine(audio);
    int32_t s, e, c0, c1;
    // Takes columns 13 to 26, which lie well inside the tone that runs from sample 12,000 to
    // 28,000.
    ASSERT_EQ(engine->GetAnalysisRange(14'000, 26'000, s, e, c0, c1), 0);
    const int32_t columns = c1 - c0 + 1;
    Grid<float> a(columns), b(columns);
    engine.Analyze(s, e, a, b);
    Grid<float> left(3), leftPhase(3), right(3), rightPhase(3);
    // Columns 6 to 8 end at sample 9,215, before the tone begins.
    ASSERT_EQ(engine->GetColumnSamples(c0 - 7, c0 - 5, s, e), 0);
    ASSERT_EQ(engine->Analyze(audio.data() + s, left.rows.data(), leftPhase.rows.data()), 0);
    // Columns 38 to 40 begin at sample 37,888, inside the loud noise.
    ASSERT_EQ(engine->GetColumnSamples(c1 + 12, c1 + 14, s, e), 0);
    ASSERT_EQ(engine->Analyze(audio.data() + s, right.rows.data(), rightPhase.rows.data()), 0);
    const int32_t bin = static_cast<int32_t>(std::lround(3000 / kBinHz));
    // Asked again because the two context calls replaced the engine's current range with their
    // three columns.
    ASSERT_EQ(engine->GetAnalysisRange(14'000, 26'000, s, e, c0, c1), 0);
    ASSERT_EQ(engine->BeginEdit(engine.Setup()), 0);
    ASSERT_EQ(engine->MarkBand(bin - 3, bin + 3, columns), 0);
    ASSERT_EQ(engine->SetRepairContext(1, left.rows.data(), 3, right.rows.data(), 3), 0);
    // Kept because the repair overwrites the spectrum in place.
    const float before = a.cells[2][size_t(bin)];
    ASSERT_EQ(engine->RepairMarked(a.rows.data(), 1), 0);
    // The mean of the three left columns at this bin; the louder right side must not enter into
    // it.
    const float expected = (left.cells[0][size_t(bin)] + left.cells[1][size_t(bin)] + left.cells[2][size_t(bin)]) / 3;
    // The repair may lower a cell but not raise it, hence the smaller of the two values.
    EXPECT_FLOAT_EQ(a.cells[2][size_t(bin)], std::min(before, expected));
    EXPECT_LT(a.cells[2][size_t(bin)], before / 100);
}

TEST(SpectralEngine, SelectsTheCellsConnectedToAPointAndTheirHarmonics) {
    // A tone of 1,000 Hz with a weaker second and third harmonic, in silence.
    Samples audio(44'100);
    for (auto [hz, amplitude] : {std::pair{1000.0, 0.4}, {2000.0, 0.2}, {3000.0, 0.1}}) {
        const Samples part = Sine(20'000, hz, kRate, amplitude);
        for (size_t i = 0; i < part.size(); ++i)
            audio[10'000 + i] += part[i];
    }
    // The 8 is the tolerance in decibels: the second harmonic is about 6 dB below the tone and
    // falls within it, the third is about 12 dB below.
    Engine engine(audio, 8);
    const int32_t bin = static_cast<int32_t>(std::lround(1000 / kBinHz));
    int32_t c0, c1, s, e;
    ASSERT_EQ(engine->GetPointColumns(engine.Setup(), 20, bin, c0, c1), 0);
    EXPECT_EQ(std::pair(c0, c1), std::pair(0, 44));
    ASSERT_EQ(engine->GetColumnSamples(c0, c1, s, e), 0);
    const int32_t columns = c1 - c0 + 1;
    Grid<float> a(columns), b(columns);
    engine.Analyze(s, e, a, b);
    // Filled with 7 so that the engine has to write the zeros too, not just the marks.
    Grid<uint16_t> cells(columns, 7);
    ASSERT_EQ(engine->MarkConnected(a.rows.data(), cells.rows.data()), 0);
    const auto marked = [&](int32_t column, int32_t row) { return cells.cells[size_t(column)][size_t(row)] != 0; };
    EXPECT_TRUE(marked(20, bin));
    EXPECT_TRUE(marked(12, bin)) << "the tone's other columns";
    EXPECT_FALSE(marked(5, bin)) << "silence before the tone";
    // Bin 93 is 2,000 Hz. It is loud enough but separated from the tone by quiet bins, so it joins
    // only through AddHarmonics.
    EXPECT_FALSE(marked(20, 93)) << "the harmonic is not connected";

    // The new edit has no marks, so the connected cells are handed back to the engine before it
    // looks for their harmonics.
    ASSERT_EQ(engine->BeginEdit(engine.Setup()), 0);
    ASSERT_EQ(engine->MarkCells(columns, cells.rows.data()), 0);
    ASSERT_EQ(engine->AddHarmonics(a.rows.data(), cells.rows.data()), 0);
    const auto binOf = [](double hz) { return static_cast<int32_t>(std::lround(hz / kBinHz)); };
    EXPECT_TRUE(marked(20, binOf(2000)));
    for (int32_t row = binOf(3000) - 2; row <= binOf(3000) + 2; ++row)
        EXPECT_FALSE(marked(20, row)) << "12 dB weaker than its fundamental, beyond the tolerance of 8 dB";

    Grid<uint16_t> none(columns, 7);
    // Column 2 lies in the silence before the tone, so the search has nothing to start from and
    // has to clear each cell.
    ASSERT_EQ(engine->GetPointColumns(engine.Setup(), 2, bin, c0, c1), 0);
    ASSERT_EQ(engine->GetColumnSamples(c0, c1, s, e), 0);
    Grid<float> quiet(c1 - c0 + 1), quietPhase(c1 - c0 + 1);
    engine.Analyze(s, e, quiet, quietPhase);
    Grid<uint16_t> silent(c1 - c0 + 1, 7);
    ASSERT_EQ(engine->MarkConnected(quiet.rows.data(), silent.rows.data()), 0);
    for (const auto& column : silent.cells)
        EXPECT_EQ(std::ranges::count(column, 0), 1025);
}

TEST(SpectralEngine, ConvertsAMaskToAnotherRate) {
    const auto engine = CreateComponent<IZVAudSpectral>();
    int32_t columns = 0;
    uint32_t rows = 0;
    EXPECT_NE(engine->GetConvertedSize(0, 100, 50, 22'050, columns, rows), 0);
    // Half the rate means half the columns, 50.5 rounded up to 51, while the number of rows stays
    // as given.
    ASSERT_EQ(engine->GetConvertedSize(44'100, 101, 50, 22'050, columns, rows), 0);
    EXPECT_EQ(std::pair(columns, rows), std::pair(51, 50u));

    std::vector<std::vector<uint16_t>> in(101, std::vector<uint16_t>(50)), out(51, std::vector<uint16_t>(50, 9));
    // Column 60 lands on column 30. At half the rate a bin is half as wide, so bin 10 becomes bins
    // 20 and 21.
    in[60][10] = 1;
    std::vector<const uint16_t*> from;
    std::vector<uint16_t*> to;
    for (auto& column : in)
        from.push_back(column.data());
    for (auto& column : out)
        to.push_back(column.data());
    ASSERT_EQ(engine->ConvertMask(from.data(), to.data()), 0);
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t r = 0; r < 50; ++r)
            EXPECT_EQ(out[c][r], c == 30 && (r == 20 || r == 21) ? 1 : 0) << c << ", " << r;

    // At twice the rate the upper half has nothing to keep.
    ASSERT_EQ(engine->GetConvertedSize(22'050, 101, 50, 44'100, columns, rows), 0);
    EXPECT_EQ(columns, 202);
    std::vector<std::vector<uint16_t>> wide(202, std::vector<uint16_t>(50, 9));
    to.clear();
    for (auto& column : wide)
        to.push_back(column.data());
    ASSERT_EQ(engine->ConvertMask(from.data(), to.data()), 0);
    // Now column 60 spreads over columns 120 and 121, and bin 10 falls on bin 5.
    EXPECT_EQ(wide[120][5], 1);
    EXPECT_EQ(std::ranges::count(wide[120], 1), 1);
    EXPECT_EQ(std::ranges::count(wide[121], 1), 1);
}

TEST(SpectralEngine, EachThreadConvertsOnTheGridItAskedFor) {
    // One thread asks for a grid of 5 columns; another asks for 40 and converts before the first one does.
    const auto engine = CreateComponent<IZVAudSpectral>();
    std::vector<std::vector<uint16_t>> in(10, std::vector<uint16_t>(16));
    in[4][3] = 1;
    std::vector<const uint16_t*> from;
    for (auto& column : in)
        from.push_back(column.data());
    int32_t columns = 0;
    uint32_t rows = 0;
    // This size has to stay with the calling thread until it converts, whatever another thread
    // asks for in between.
    ASSERT_EQ(engine->GetConvertedSize(44'100, 10, 16, 22'050, columns, rows), 0);
    ASSERT_EQ(columns, 5);
    std::thread other([&] {
        int32_t wide = 0;
        uint32_t high = 0;
        std::vector<std::vector<uint16_t>> out(40, std::vector<uint16_t>(16));
        std::vector<uint16_t*> to;
        for (auto& column : out)
            to.push_back(column.data());
        // Four times the rate turns 10 columns into 40.
        EXPECT_EQ(engine->GetConvertedSize(11'025, 10, 16, 44'100, wide, high), 0);
        EXPECT_EQ(wide, 40);
        EXPECT_EQ(engine->ConvertMask(from.data(), to.data()), 0);
    });
    // Joined before the first thread converts, so the other grid is sure to be the more recent
    // request.
    other.join();
    // Arrays for the first grid alone: a longer grid would meet the null sixth column.
    std::vector<std::vector<uint16_t>> out(5, std::vector<uint16_t>(16, 9));
    // As long as the other thread's grid, but with only the first five columns present, so a
    // conversion on the wrong grid would write through a null pointer.
    std::vector<uint16_t*> to(40, nullptr);
    for (size_t c = 0; c < out.size(); ++c)
        to[c] = out[c].data();
    ASSERT_EQ(engine->ConvertMask(from.data(), to.data()), 0);
    EXPECT_EQ(out[2][6], 1) << "column 4 at half the rate is column 2, bin 3 is bins 6 and 7";
    EXPECT_EQ(out[2][7], 1);
    EXPECT_EQ(std::ranges::count(out[0], 1) + std::ranges::count(out[1], 1) + std::ranges::count(out[3], 1) +
                  std::ranges::count(out[4], 1),
              0);
}

TEST(SpectralEngine, EntryGivesAnInstanceOfItsOwnOrNone) {
    IZVAudSpectral* first = fnGetZVAudSpectralInstance();
    IZVAudSpectral* second = fnGetZVAudSpectralInstance();
    EXPECT_TRUE(first && second && first != second);
    // From here on no component can be created, and the entry has to answer with null.
    const ComponentOverride<IZVAudSpectral> missing(nullptr);
    EXPECT_EQ(fnGetZVAudSpectralInstance(), nullptr);
}

}  // namespace
}  // namespace brevasco::test
