// The pitch bender: a stretch bent into a held copy, with the table that maps the old timeline to the new one.
#include <brevasco/commands/EffectCommands.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/editing/effects/EffectRunSupport.h"
#include "tests/model/waveform/WaveFormSupport.h"

#include "editing/effects/HeldState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/chain/EffectChain.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int64_t kBlock = 4'410;  // a tenth of a second

// The bent stretch is [first, first + length - 1], and the pitch glides from one semitone value to
// the other across it. Equal values give a constant shift.
PitchBenderParam Bend(int64_t first, int64_t length, double from, double to) {
    PitchBenderParam param;
    param.dStartSemitones = from;
    param.llFirst = first;
    param.llLength = length;
    param.dEndSemitones = to;
    return param;
}

// Both ranges include their last position, so a length is last - first + 1. The ratio is source
// frames per held frame: an octave up turns 4,410 frames into 2,205 and has the ratio 2.
struct TableRecord {
    long long sourceFirst, sourceLast, heldFirst, heldLast;
    float ratio;
};

/// The table as a reader that follows its layout sees it: 48-byte records, each text ended by a zero byte.
std::vector<TableRecord> ReadTable(const std::wstring& path) {
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size() % 48, 0u);
    std::vector<TableRecord> records;
    for (size_t offset = 0; offset + 48 <= bytes.size(); offset += 48) {
        const char* text = bytes.data() + offset;
        // Checked before the text is parsed, since a record without its zero byte would run on
        // into the next one.
        EXPECT_LT(strnlen(text, 48), 48u);
        TableRecord r{};
        EXPECT_EQ(std::sscanf(text, "%lld,%lld;%lld,%lld;%f", &r.sourceFirst, &r.sourceLast, &r.heldFirst, &r.heldLast,
                              &r.ratio),
                  5);
        records.push_back(r);
    }
    return records;
}

/// Where a position inside a record lands: in proportion within the record, in single precision.
int64_t MapThrough(const TableRecord& r, int64_t x) {
    // Take source 10,000 to 14,409 and held 10,000 to 12,204, a scale of 0.5. Position 10,100
    // gives 0.5 × 101 + 9,999 = 10,049.5, cut to 10,049. The first position gives 9,999.5, cut to
    // 9,999, which lies outside the record; the clamp brings it back to 10,000.
    const float scale = float(r.heldLast - r.heldFirst + 1) / float(r.sourceLast - r.sourceFirst + 1);
    const auto mapped = static_cast<int64_t>(scale * float(x - r.sourceFirst + 1) + float(r.heldFirst - 1));
    return std::clamp<int64_t>(mapped, r.heldFirst, r.heldLast);
}

/// The frequency of a sine over [from, from + frames), from its rising zero crossings.
double FrequencyAt(const Samples& samples, size_t from, size_t frames) {
    double firstCrossing = -1;
    double lastCrossing = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // A straight line between the two samples gives the crossing to a fraction of a frame.
            // With -0.1 and 0.3 the fraction is -0.1 / -0.4 = 0.25, a quarter frame after the
            // earlier one. Whole frames would be too coarse for the tolerances of the tests.
            const double at = double(i - 1) + samples[i - 1] / double(samples[i - 1] - samples[i]);
            if (firstCrossing < 0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
        }
    }
    // A number of crossings spans one period fewer, hence the minus one. With fewer than two there
    // is no period to measure, and 0 fails the comparisons with a real pitch.
    return crossings < 2 ? 0 : (crossings - 1) * double(kRate) / (lastCrossing - firstCrossing);
}

struct PitchBender : testing::Test {
    PitchBender() {
        original = {Sine(3 * kRate, 440, kRate), Sine(3 * kRate, 440, kRate, 0.25)};
        f.Open(MakeWaveForm(original, kRate));
        f.Choose(DSP_ID_PITCH_BENDER);
        // Forgets what was reported during the setup, so that the tests see the progress of their
        // own runs.
        f.progress.clear();
    }
    bool Run(PitchBenderParam param) { return f.host.Send(BV_CMD_PITCH_BENDER, param); }
    IBrevasco& engine() { return f.host.Engine(); }
    // Null when nothing is held. The copy belongs to the engine and a later run or a commit
    // replaces or drops it, so its samples have to be copied out before that.
    CWaveForm* Held() { return dynamic_cast<CWaveForm*>(engine().GetHeldWaveForm()); }
    // Returns start, old length and new length. The start is the same on both timelines, because
    // nothing in front of the stretch moves.
    std::tuple<int64_t, int64_t, int64_t> HeldRange() {
        int64_t start = 0, length = 0, newLength = 0;
        EXPECT_TRUE(engine().GetHeldRange(&start, &length, &newLength));
        return {start, length, newLength};
    }
    std::wstring Table() { return f.kernel().m_held->m_szCurveFile; }

    EffectRun f;
    std::vector<Samples> original;
};

TEST_F(PitchBender, AGlideFromUnisonToAnOctaveFollowsItsCurveAndCarriesKeyFramesAndUnits) {
    // The stretch [22,050, 110,249] glides from 0 to 12 semitones. Output frame j reads the input at pos(j) with
    // pos' = 2^(pos / L), so j = L / ln 2 × (1 − 2^(−pos / L)): W = L / (2 ln 2), and the frequency there is
    // 440 / (1 − j ln 2 / L).
    constexpr int64_t kFirst = 22'050;
    constexpr int64_t kLength = 88'200;
    // About 63,623 frames, so the held copy has about 132,300 - 88,200 + 63,623 = 107,723.
    const double expectedLength = double(kLength) / (2 * std::log(2.0));
    CWaveForm& wave = f.wave();
    // One frame before the stretch, one exactly in its middle (22,050 + 44,100) and one behind it,
    // which covers the three ways a position can be carried over.
    const VolumeKeyFrames volume{{0, 0, 1.0f}, {0, 66'150, 0.5f}, {0, 120'000, 0.8f}};
    wave.UpdateKeyFrameList(&volume);
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_REVERSE, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(0, 0, 1'000, 2'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave.AddDSPUnit(0, 1, 115'000, 125'000, 0, {}, {}, kAllChannels));

    ASSERT_TRUE(Run(Bend(kFirst, kLength, 0, 12)));
    EXPECT_EQ(f.progress.back(), 100);
    EXPECT_EQ(f.Channels(), original);  // the current waveform is untouched
    EXPECT_EQ(wave.GetEditNodeCount(), 0);
    ASSERT_NE(Held(), nullptr);
    const auto [start, length, newLength] = HeldRange();
    EXPECT_EQ(start, kFirst);
    EXPECT_EQ(length, kLength);
    EXPECT_NEAR(double(newLength), expectedLength, 4.0);
    EXPECT_EQ(Held()->GetTotalSample(), 3 * kRate - kLength + newLength);

    // One record per input block, in order, joining without gaps on both sides.
    const std::vector<TableRecord> records = ReadTable(Table());
    // The 88,200 frames make exactly 20 blocks of 4,410, with no shorter block at the end.
    ASSERT_EQ(records.size(), 20u);
    for (size_t k = 0; k < records.size(); ++k) {
        const TableRecord& r = records[k];
        SCOPED_TRACE(k);
        EXPECT_EQ(r.sourceFirst, kFirst + kBlock * int64_t(k));
        EXPECT_EQ(r.sourceLast, r.sourceFirst + kBlock - 1);
        // Each held range starts right after the previous one. A gap or overlap of one frame would
        // leave a position without a place or with two.
        EXPECT_EQ(r.heldFirst, k == 0 ? kFirst : records[k - 1].heldLast + 1);
        EXPECT_NEAR(r.ratio, float(kBlock) / float(r.heldLast - r.heldFirst + 1), 1e-6);
    }
    EXPECT_EQ(records.back().heldLast, kFirst + newLength - 1);

    // The pitch along the output follows the glide; before and after the stretch it stays at 440 Hz.
    const Samples left = ChannelOf(*Held(), 0);
    const Samples right = ChannelOf(*Held(), 1);
    for (const double along : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        SCOPED_TRACE(along);
        const double j = along * double(newLength);
        // As W × ln 2 / L is one half, this is 440 / (1 - along / 2). In the middle of the output
        // that gives 440 / 0.75, about 586.7 Hz.
        const double expected = 440 / (1 - j * std::log(2.0) / double(kLength));
        // Moves back by half the window of 1,024 frames, so that the average pitch measured over
        // it belongs to the point in its centre.
        const auto at = static_cast<size_t>(kFirst + j) - 512;
        EXPECT_NEAR(FrequencyAt(left, at, 1'024), expected, expected * 0.005);
        EXPECT_NEAR(FrequencyAt(right, at, 1'024), expected, expected * 0.005);
    }
    EXPECT_NEAR(FrequencyAt(left, 5'000, 10'000), 440, 0.5);
    EXPECT_NEAR(FrequencyAt(left, static_cast<size_t>(kFirst + newLength + 2'000), 10'000), 440, 0.5);
    // Outside the stretch the samples are the original ones, away from the smoothed joins.
    EXPECT_EQ(Slice(left, 0, kFirst - 1'000), Slice(original[0], 0, kFirst - 1'000));
    const auto after = static_cast<size_t>(kFirst + newLength + 1'000);
    // Everything up to the end of the held copy. The original is read from the matching place
    // behind its own stretch, so both slices have the same length.
    const size_t tail = left.size() - after;
    EXPECT_EQ(Slice(left, after, tail), Slice(original[0], kFirst + kLength + 1'000, tail));

    // The key frame inside the stretch lies where its record maps it; the one after moves by W − L.
    const TableRecord& r = records[(66'150 - kFirst) / kBlock];
    ASSERT_LE(r.sourceFirst, 66'150);
    ASSERT_GE(r.sourceLast, 66'150);
    const float scale = float(r.heldLast - r.heldFirst + 1) / float(r.sourceLast - r.sourceFirst + 1);
    const auto inside =
        std::clamp<int64_t>(static_cast<int64_t>(scale * float(66'150 - r.sourceFirst + 1) + float(r.heldFirst - 1)),
                            r.heldFirst, r.heldLast);
    // pos = L / 2 gives j = L / ln 2 × (1 − 1 / √2).
    EXPECT_NEAR(double(inside), kFirst + double(kLength) / std::log(2.0) * (1 - 1 / std::sqrt(2.0)), 4.0);
    std::vector<int64_t> positions;
    for (const auto& frame : Held()->GetEnvelopes().volume.Copy())
        positions.push_back(frame.sampleKeyTime);
    EXPECT_THAT(positions, testing::ElementsAre(0, inside, 120'000 + newLength - kLength));
    int64_t mapped = 0;
    float ratio = 0;
    ASSERT_TRUE(engine().ReadCurveFile(66'150, &mapped, &ratio));
    EXPECT_EQ(mapped, inside);
    EXPECT_EQ(ratio, r.ratio);

    // A later effect run changes the engine's block sizes; the table keeps the bend's.
    f.kernel().m_render->m_MixSetup.wave = {};
    // The same question must get the same answer, which shows that the mapping depends on the
    // stored table and not on the setup just reset.
    ASSERT_TRUE(engine().ReadCurveFile(66'150, &mapped, &ratio));
    EXPECT_EQ(mapped, inside);

    // Units before the stretch stay; units after it move with the end of the stretch.
    int64_t unitStart = 0, unitEnd = 0;
    ASSERT_TRUE(Held()->GetEffectChain().GetDSPUnit(0, 0, &unitStart, &unitEnd, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::pair(unitStart, unitEnd), (std::pair<int64_t, int64_t>(1'000, 2'000)));
    ASSERT_TRUE(Held()->GetEffectChain().GetDSPUnit(0, 1, &unitStart, &unitEnd, nullptr, nullptr, nullptr, nullptr));
    // Both ends move by the same W - L, so the unit keeps its length of 10,000 frames.
    EXPECT_EQ(std::pair(unitStart, unitEnd), std::pair(115'000 + newLength - kLength, 125'000 + newLength - kLength));
}

TEST(PitchBenderOneSecond, HoldsTheBentStretchBesideTheUntouchedWaveformAndCommitsOneUndoableStep) {
    // One second of stereo; the stretch [4,410, 13,229] is bent upwards, so it gets W < 8,820 frames.
    EffectRun f;
    const std::vector<Samples> original{Sine(kRate, 440, kRate), Sine(kRate, 660, kRate, 0.25)};
    f.Open(MakeWaveForm(original, kRate));
    f.Choose(DSP_ID_PITCH_BENDER);
    const VolumeKeyFrames volume{
        {0, 0, 1.0f}, {20'000 * kTimePerSecond / kRate, 20'000, 0.5f}, {kTimePerSecond, 44'099, 1.0f}};
    // The first and last frames sit on the ends of the waveform, and the times are derived from
    // the sample positions, so the envelope is complete before the bend.
    f.wave().UpdateKeyFrameList(&volume);
    IBrevasco& engine = f.host.Engine();

    PitchBenderParam bend = Bend(4'410, 8'820, 3, 9);
    ASSERT_TRUE(f.host.Send(BV_CMD_PITCH_BENDER, bend));
    EXPECT_EQ(f.Channels(), original);
    EXPECT_EQ(f.wave().GetEditNodeCount(), 0);
    EXPECT_EQ(f.wave().GetEnvelopes().volume.Copy(), volume);
    int64_t start = 0, length = 0, w = 0;
    ASSERT_TRUE(engine.GetHeldRange(&start, &length, &w));
    EXPECT_EQ(start, 4'410);
    EXPECT_EQ(length, 8'820);
    // The whole glide lies between 0 and 12 semitones up, so the output must be longer than half
    // the stretch and shorter than the whole.
    EXPECT_GT(w, 8'820 / 2);
    EXPECT_LT(w, 8'820);
    auto* held = dynamic_cast<CWaveForm*>(engine.GetHeldWaveForm());
    ASSERT_NE(held, nullptr);
    // The 44,100 frames less the 8,820 of the stretch leave 35,280, plus W for the bent part.
    EXPECT_EQ(held->GetTotalSample(), 35'280 + w);

    int64_t mapped = 0;
    float ratio = 0;
    // In front of the stretch a position maps to itself with the ratio 1. The next query uses
    // 13,230, the first position behind it, which lands at 4,410 + W.
    EXPECT_TRUE(engine.ReadCurveFile(100, &mapped, &ratio));
    EXPECT_EQ(mapped, 100);
    EXPECT_EQ(ratio, 1.0f);
    EXPECT_TRUE(engine.ReadCurveFile(13'230, &mapped, &ratio));
    EXPECT_EQ(mapped, 4'410 + w);
    std::vector<int64_t> positions;
    for (const auto& frame : held->GetEnvelopes().volume.Copy())
        positions.push_back(frame.sampleKeyTime);
    // The stretch's 8,820 frames drop out and W come in: 20,000 becomes 11,180 + W, and 44,099
    // becomes 35,279 + W.
    EXPECT_THAT(positions, testing::ElementsAre(0, 11'180 + w, 35'279 + w));
    const std::vector<Samples> bent{ChannelOf(*held, 0), ChannelOf(*held, 1)};

    ASSERT_TRUE(engine.ApplyHeldWaveForm());
    EXPECT_EQ(f.Channels(), bent);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
    EXPECT_EQ(f.wave().GetEnvelopes().volume.Copy(), volume);
}

TEST_F(PitchBender, TheCommittedBendIsOneStepThatUndoesBitForBit) {
    ASSERT_TRUE(Run(Bend(10'000, 50'000, -12, 7)));
    // Copied before the commit, after which no held waveform is left to compare with.
    const std::vector<Samples> bent{ChannelOf(*Held(), 0), ChannelOf(*Held(), 1)};
    const auto [start, length, newLength] = HeldRange();
    EXPECT_GT(newLength, length);  // a lower pitch lengthens the stretch
    // The path is kept in a variable so that the file can still be looked for after the commit has
    // let go of the held state.
    const std::wstring table = Table();
    ASSERT_TRUE(IsRegularFile(table));

    ASSERT_TRUE(engine().ApplyHeldWaveForm());
    EXPECT_EQ(f.Channels(), bent);
    EXPECT_EQ(Held(), nullptr);
    EXPECT_FALSE(PathExists(table));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Channels(), bent);
}

TEST_F(PitchBender, ARefusedRunSendsNothingAndKeepsTheEarlierResult) {
    ASSERT_TRUE(Run(Bend(1'000, 20'000, 3, 3)));
    CWaveForm* earlier = Held();
    const auto range = HeldRange();
    const std::string table = ReadBytes(Table());
    const std::vector<std::string> files = f.Files();
    struct Case {
        const char* name;
        PitchBenderParam param;
    };
    // The second case misses by a single frame: 132,300 - 19,999 + 20,000 is 132,301. The fifth is
    // one frame short of a block. The runs after the loop use the nearest values that are
    // accepted.
    const Case cases[] = {
        {"before the waveform", Bend(-1, 20'000, 3, 3)},
        {"past its end", Bend(3 * kRate - 19'999, 20'000, 3, 3)},
        {"length 0", Bend(1'000, 0, 3, 3)},
        {"negative length", Bend(1'000, -5, 3, 3)},
        {"shorter than a block", Bend(1'000, kBlock - 1, 3, 3)},
        {"not a number", Bend(1'000, 20'000, std::nan(""), 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.progress.clear();
        EXPECT_FALSE(Run(c.param));
        // No progress means the parameters were refused before any work began.
        EXPECT_TRUE(f.progress.empty());
        EXPECT_EQ(Held(), earlier);
        EXPECT_EQ(HeldRange(), range);
        EXPECT_EQ(ReadBytes(Table()), table);
        EXPECT_EQ(f.Files(), files);
        EXPECT_EQ(f.Channels(), original);
    }
    // The stretch may end on the last frame, and may be exactly one block long.
    ASSERT_TRUE(Run(Bend(3 * kRate - kBlock, kBlock, 12, 12)));
    // Starts at 127,890 and ends on the last frame, 132,299. A constant octave up halves the one
    // block to 2,205 frames.
    EXPECT_EQ(HeldRange(), (std::tuple<int64_t, int64_t, int64_t>(3 * kRate - kBlock, kBlock, kBlock / 2)));
    EXPECT_EQ(ReadTable(Table()).size(), 1u);
}

TEST_F(PitchBender, AFailedOrCancelledRunKeepsTheHeldCopyAndANewOneStopsItsPlayback) {
    ASSERT_TRUE(Run(Bend(1'000, 30'000, 5, -5)));
    CWaveForm* earlier = Held();
    const auto range = HeldRange();
    const std::string table = ReadBytes(Table());
    // Makes the held copy the one being played. A run that fails must leave it so, while a run
    // that replaces the copy has to reset the pointer, or playback would go on reading a waveform
    // that is no longer held.
    f.kernel().m_play->m_pPlayWaveForm = earlier;
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "full disk");
        const std::vector<std::string> files = f.Files();
        bool failed = false;
        if (cancel) {
            f.onProgress = [&](const HostMessage& message) {
                // Cancels from the halfway mark on, when part of the new audio has already been
                // made and has to be removed again.
                if (message.id == BV_NOTIFY_PROGRESS && message.value >= 50)
                    f.Cancel();
            };
            failed = !Run(Bend(2'000, 60'000, 12, 0));
            f.onProgress = nullptr;
            // The flag is taken back so that the next round fails through its write and not
            // through this cancel.
            f.Cancel(false);
        } else {
            // Late enough that blocks have been written before the failure. The check below
            // confirms that the run gets as far as this write at all.
            const ScopedWriteFault full(40);
            failed = !Run(Bend(2'000, 60'000, 12, 0));
            EXPECT_TRUE(full.Happened());
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(Held(), earlier);
        EXPECT_EQ(f.kernel().m_play->m_pPlayWaveForm.load(), earlier);
        EXPECT_EQ(HeldRange(), range);
        EXPECT_EQ(ReadBytes(Table()), table);
        EXPECT_EQ(f.Files(), files);
        EXPECT_EQ(f.Channels(), original);
    }
    ASSERT_TRUE(Run(Bend(2'000, 60'000, 12, 0)));
    EXPECT_NE(Held(), earlier);
    EXPECT_EQ(f.kernel().m_play->m_pPlayWaveForm.load(), nullptr);
}

TEST_F(PitchBender, ACopyThatRefusesTheNewAudioKeepsTheEarlierResult) {
    ASSERT_TRUE(Run(Bend(1'000, 20'000, 3, 3)));
    CWaveForm* earlier = Held();
    const auto range = HeldRange();
    const std::string table = ReadBytes(Table());
    f.kernel().m_play->m_pPlayWaveForm = earlier;
    const std::vector<std::string> files = f.Files();
    // Channels of unequal length: the copy refuses to replace the stretch once everything else has been done.
    ASSERT_TRUE(f.wave().GetChannelList(1).RemoveRange(3 * kRate - 1, 1));
    EXPECT_FALSE(Run(Bend(30'000, 20'000, -3, -3)));
    EXPECT_EQ(Held(), earlier);
    EXPECT_EQ(f.kernel().m_play->m_pPlayWaveForm.load(), earlier);
    EXPECT_EQ(HeldRange(), range);
    EXPECT_EQ(ReadBytes(Table()), table);
    EXPECT_EQ(f.Files(), files);
}

TEST_F(PitchBender, AnotherHeldCopyTakesTheCurveOfTheBendAway) {
    ASSERT_TRUE(Run(Bend(10'000, 40'000, 12, 12)));
    const std::wstring table = Table();
    ASSERT_TRUE(IsRegularFile(table));
    // An effect rendered into a held copy of its own length: positions inside its range stay where they are.
    f.Choose(DSP_ID_PITCH_CORRECTION);
    // The range includes its last frame, so 20,000 to 29,999 are 10,000 frames, and this effect
    // keeps their number.
    ASSERT_TRUE(f.Send(BV_CMD_APPLY_DSP_NEW_WAVE, SampleRange{20'000, 29'999}));
    EXPECT_EQ(HeldRange(), (std::tuple<int64_t, int64_t, int64_t>(20'000, 10'000, 10'000)));
    EXPECT_FALSE(PathExists(table));
    int64_t mapped = 0;
    float ratio = 0;
    // Without a table the call reports failure but still fills in both results: the position
    // unchanged and the ratio 1.
    EXPECT_FALSE(engine().ReadCurveFile(25'000, &mapped, &ratio));
    EXPECT_EQ(mapped, 25'000);
    EXPECT_EQ(ratio, 1.0f);
}

TEST_F(PitchBender, EveryFailingWriteOfSamplesOrTableFailsTheRunAndLeavesNoFile) {
    // The loop expects any write that fails to fail the run. Smoothing of the joins is off, which
    // leaves the writes of samples and table to be counted.
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    const std::vector<std::string> files = f.Files();
    int64_t n = 1;
    for (;; ++n) {
        SCOPED_TRACE(n);
        const ScopedWriteFault fault(n, E_OUTOFMEMORY, ScopedWriteFault::Span::Once);
        const bool bent = Run(Bend(1'000, 3 * kBlock, 12, -12));
        // The n-th write was not reached, so all of them have had their turn and this run was
        // undisturbed. It must succeed, and it ends the loop.
        if (!fault.Happened()) {
            EXPECT_TRUE(bent);
            break;
        }
        EXPECT_FALSE(bent);
        EXPECT_EQ(Held(), nullptr);
        EXPECT_EQ(f.Files(), files);
        EXPECT_EQ(f.Channels(), original);
    }
    // Three blocks, each with two sample files and a record.
    EXPECT_GE(n, 10);
}

TEST_F(PitchBender, RecordsOfNineDigitPositionsGiveUpDecimalsToKeepTheirEnd) {
    // 38 minutes of silence in front: the text with six decimals would take all 48 bytes.
    constexpr int64_t kFirst = 100'000'000;
    CWaveForm& wave = f.wave();
    for (size_t c = 0; c < 2; ++c)
        ASSERT_TRUE(wave.GetChannelList(c).InsertSilence(0, kFirst));
    // The silence went straight into the channel lists, past the waveform, so its length has to be
    // set by hand to match them.
    wave.SetLength(kFirst + 3 * kRate);
    wave.ResetView();
    ASSERT_TRUE(Run(Bend(kFirst, 2 * kBlock, 12, 12)));
    const std::string bytes = ReadBytes(Table());
    ASSERT_EQ(bytes.size(), 96u);
    for (const size_t offset : {size_t{0}, size_t{48}}) {
        const std::string text = bytes.c_str() + offset;
        EXPECT_EQ(text.size(), 47u) << text;
        // Counted from the point itself, so 6 is the point and five digits.
        EXPECT_EQ(text.size() - text.rfind('.'), 6u) << text;  // five decimals
    }
    const std::vector<TableRecord> records = ReadTable(Table());
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].sourceFirst, kFirst);
    EXPECT_EQ(records[1].heldFirst, records[0].heldLast + 1);
    EXPECT_EQ(records[1].heldLast, kFirst + kBlock - 1);
    // Ten times the tolerance used for shorter positions, because the text carries one decimal
    // less.
    EXPECT_NEAR(records[1].ratio, float(kBlock) / float(records[1].heldLast - records[1].heldFirst + 1), 1e-5);
    int64_t mapped = 0;
    float ratio = 0;
    ASSERT_TRUE(engine().ReadCurveFile(kFirst + kBlock + 100, &mapped, &ratio));
    // At 100,000,000 neighbouring single-precision numbers lie 8 apart, so an exact calculation
    // could differ by several frames. The expected value is therefore computed with the same
    // single-precision steps.
    EXPECT_EQ(mapped, MapThrough(records[1], kFirst + kBlock + 100));
    EXPECT_EQ(ratio, records[1].ratio);
}

TEST_F(PitchBender, OneSelectedChannelIsBentAndTheOtherPaddedWithoutMovingKeyFrames) {
    const VolumeKeyFrames volume{{0, 0, 1.0f}, {0, 100'000, 0.5f}};
    f.wave().UpdateKeyFrameList(&volume);
    f.Select(SPEAKER_FRONT_RIGHT);
    ASSERT_TRUE(Run(Bend(10'000, 44'100, -12, -12)));
    const auto [start, length, newLength] = HeldRange();
    // An octave down doubles the 44,100 frames, so the held copy has 132,300 + 44,100 = 176,400.
    EXPECT_EQ(newLength, 2 * length);
    const int64_t total = 3 * kRate + newLength - length;
    EXPECT_EQ(Held()->GetTotalSample(), total);
    const Samples left = ChannelOf(*Held(), 0);
    const Samples right = ChannelOf(*Held(), 1);
    // The left channel gets silence where the right one's bent range grew, so that both go on in line after it.
    const auto end = static_cast<size_t>(start + length);
    const auto padding = static_cast<size_t>(newLength - length);
    EXPECT_EQ(Slice(left, 0, end), Slice(original[0], 0, end));
    EXPECT_EQ(Slice(left, end, padding), Samples(padding));
    EXPECT_EQ(Slice(left, end + padding, 3 * kRate - end), Slice(original[0], end, 3 * kRate - end));
    // The window from 20,000 to 40,000 lies wholly inside the bent range, where 440 Hz an octave
    // lower is 220 Hz.
    EXPECT_NEAR(FrequencyAt(right, 20'000, 20'000), 220, 0.5);
    std::vector<int64_t> positions;
    for (const auto& frame : Held()->GetEnvelopes().volume.Copy())
        positions.push_back(frame.sampleKeyTime);
    // The frame at 100,000 lay behind the stretch and would move by 44,100 if both channels were
    // bent. With one channel selected the envelope keeps its positions.
    EXPECT_THAT(positions, testing::ElementsAre(0, 100'000));
}

}  // namespace
}  // namespace brevasco::test
