// The current effect applied to a selection of the current waveform (command 22).
#include <brevasco/commands/EffectCommands.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "editing/effects/EffectWriterState.h"
#include "kernel/HostState.h"
#include "platform/File.h"
#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;

/// A float WAV file of 44,100 frames at 44,100 Hz, left i / 65,536 and right its negative, made by sox.
std::wstring ImportedRamp() {
    // The samples are interleaved, left then right, as the raw format expects. An integer below
    // 2^24 divided by a power of two is exact in a float, so the tests can compare with EQ instead
    // of a tolerance. The highest value, 44,099 / 65,536, is about 0.67 and stays under full
    // scale.
    std::vector<float> frames;
    for (int i = 0; i < 44'100; ++i) {
        frames.push_back(static_cast<float>(i) / 65'536.0f);
        frames.push_back(-static_cast<float>(i) / 65'536.0f);
    }
    WriteFloats(TestPathW("ramp.f32"), frames);
    // Raw f32 has no header, so the rate and the channel count have to be given for the input. The
    // output stays 32-bit float, because an integer format would round the ramp.
    RunTool("sox -t f32 -r 44100 -c 2 ramp.f32 -e floating-point -b 32 ramp.wav");
    return TestPathW("ramp.wav");
}

// All three positions are frame indices and inclusive: (10'000, 18'820, 18'820) covers 8,821
// frames. `end` equals `last` unless the effect is to run on past the selection for a tail. Kind,
// mode and replace flag keep their defaults until a test sets them.
ApplyDSPParam Range(int64_t first, int64_t last, int64_t end) {
    ApplyDSPParam param;
    param.llFirst = first;
    param.llLast = last;
    param.llEnd = end;
    return param;
}

// A tuple compares and prints all five values in one expectation. The values are copied, so the
// result does not depend on the lifetime of `info`.
std::tuple<int64_t, int64_t, int32_t, int32_t, uint8_t> Fields(const WaveChangeInfo& info) {
    return {info.llFirst, info.llLast, info.nUndoType, info.nRedoType, info.bValid};
}

// Runs the same range twice: the first run completes and becomes step 0, the second is cancelled
// and must leave the audio and the history of the first. The undo at the end then has to lead
// straight back to the import.
TEST(ApplyEffect, ReversesASelectionBackwardsAndACancelAtTheEndTakesItsOwnStepBack) {
    EffectRun f;
    ASSERT_NE(f.host.Import(ImportedRamp()), nullptr);
    CWaveForm& wave = f.wave();
    const std::vector<Samples> imported = f.Channels();
    ASSERT_EQ(imported[0][44'099], 44'099.0f / 65'536.0f);
    f.Choose(DSP_ID_REVERSE);
    // The expectations below are about the run alone, so messages and changes left by the import
    // are dropped first.
    f.host.ClearMessages();
    f.changes.clear();

    ApplyDSPParam param = Range(10'000, 18'820, 18'820);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    // Chunks of 4,410, 4,410 and 1 frames, from the end of the range.
    EXPECT_THAT(f.progress, ElementsAre(42, 84, 85, 90, 95, 100));
    EXPECT_THAT(f.ends, ElementsAre(S_OK));
    ASSERT_EQ(f.changes.size(), 1u);
    // A fresh run reports its inclusive range with -1 for both the undo and the redo type. The
    // undo at the end of the test reports the same range with the undo type filled in.
    EXPECT_EQ(Fields(f.changes[0]), Fields({10'000, 18'820, -1, -1, 1}));
    // Of the progress messages only the final 100 is kept, since the order to prove is that of the
    // closing messages: the change first, then 100, then the end. A host that reacts to the end
    // can therefore already see the new audio.
    std::vector<uint32_t> order;
    for (const HostMessage& message : f.host.Messages()) {
        if (message.id == BV_NOTIFY_WAVE_CHANGED || message.id == BV_NOTIFY_PROCESS_END ||
            (message.id == BV_NOTIFY_PROGRESS && message.value == 100))
            order.push_back(message.id);
    }
    EXPECT_THAT(order, ElementsAre(BV_NOTIFY_WAVE_CHANGED, BV_NOTIFY_PROGRESS, BV_NOTIFY_PROCESS_END));

    const std::vector<Samples> after = f.Channels();
    EXPECT_EQ(wave.GetTotalSample(), 44'100);
    // A hundred frames at each inner edge are a cross-fade.
    for (int64_t k = 100; k <= 8'720; ++k) {
        // The range is reversed as a whole and not chunk by chunk: for k = 100, frame 10,100 holds
        // what was frame 18,720. ASSERT stops at the first wrong frame instead of printing
        // thousands.
        ASSERT_EQ(after[0][10'000 + k], static_cast<float>(18'820 - k) / 65'536.0f) << k;
        ASSERT_EQ(after[1][10'000 + k], -static_cast<float>(18'820 - k) / 65'536.0f) << k;
    }
    // These are the direct neighbours of the range on either side, which the cross-fades must not
    // reach.
    for (const int64_t i : {9'999, 18'821})
        EXPECT_EQ(after[0][i], imported[0][i]) << i;
    ASSERT_EQ(wave.GetEditNodeIndex(), 0);

    // The host cancels as the second run reports its step.
    f.onProgress = [&](const HostMessage& message) {
        // By 95 the effect has processed all its chunks, as their progress ends at 85, so this
        // cancel comes after the new audio has been made.
        if (message.id == BV_NOTIFY_PROGRESS && message.value == 95)
            f.Cancel();
    };
    f.progress.clear();
    EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
    f.onProgress = nullptr;
    EXPECT_EQ(f.progress.back(), 95);  // a cancelled run never reaches 100
    EXPECT_EQ(f.Channels(), after);
    EXPECT_EQ(wave.GetEditNodeIndex(), 0);
    // The cancelled run must not survive as an undone step that a redo could bring back.
    EXPECT_FALSE(f.Redo());
    // The cancel belongs to the host and stays set until the host lifts it.
    f.Cancel(false);

    f.changes.clear();
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), imported);
    ASSERT_EQ(f.changes.size(), 1u);
    EXPECT_EQ(Fields(f.changes[0]), Fields({10'000, 18'820, BV_EDIT_APPLY_DSP_RANGE, -1, 1}));
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

// Runs silence over frames 2,000 to 2,999 in both modes. Inserting moves the old frames back by
// 1,000, giving 11,000 in total; replacing overwrites them and keeps 10,000.
TEST(ApplyEffect, SilenceIsInsertedOrReplacesTheSelectionWithoutAnyFile) {
    for (const uint32_t replace : {0u, 1u}) {
        SCOPED_TRACE(replace);
        EffectRun f;
        const std::vector<Samples> original{Ramp(10'000), Ramp(10'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        wave.ResetKeyFrames();
        f.Choose(DSP_ID_SILENCE);
        const std::vector<std::string> files = f.Files();
        ApplyDSPParam param = Range(2'000, 2'999, 2'999);
        param.bReplace = replace;
        ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
        EXPECT_EQ(wave.GetTotalSample(), replace ? 10'000 : 11'000);
        const std::vector<Samples> channels = f.Channels();
        for (size_t c = 0; c < 2; ++c) {
            // The slice covers frames 2,100 to 2,899, leaving out the hundred at each edge that
            // the smoothing may change.
            EXPECT_EQ(Slice(channels[c], 2'100, 800), Samples(800, 0.0f)) << c;
            EXPECT_EQ(Slice(channels[c], 0, 1'900), Slice(original[c], 0, 1'900)) << c;
            // After an insertion, frame 3,100 holds the old frame 2,100; after a replacement it is
            // still the old frame 3,100.
            EXPECT_EQ(Slice(channels[c], 3'100, 1'000), Slice(original[c], replace ? 3'100 : 2'100, 1'000)) << c;
        }
        // The recorded type tells the two edits apart: one changes the length of the waveform, the
        // other does not.
        EXPECT_EQ(wave.GetEditNode(0)->nRedoType,
                  static_cast<uint32_t>(replace ? BV_EDIT_APPLY_DSP_RANGE : BV_EDIT_APPLY_DSP));
        // Only the joins are smoothed into files.
        for (const std::string& name : f.Files())
            EXPECT_TRUE(std::find(files.begin(), files.end(), name) != files.end() || name.starts_with("~RQ_EFFECT_"))
                << name;
        // The last volume key frame has to follow the new end, 10,999 after an insertion and 9,999
        // after a replacement.
        EXPECT_EQ(f.VolumePositions().back(), wave.GetTotalSample() - 1);
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
        ASSERT_TRUE(f.Redo());
        // Redo must restore the smoothed joins too, so whole channels are compared with the first
        // result.
        EXPECT_EQ(f.Channels(), channels);
    }
}

// A new step normally costs older ones: it discards what could be redone and, with a full history,
// the oldest undo step. Both parts check that a run cancelled at 95 has not yet paid that price.
TEST(ApplyEffect, ACancelAsTheStepIsRecordedKeepsTheRedoStepAndTheOldestUndoStep) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Choose(DSP_ID_REVERSE);
    const auto cancelAtTheStep = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_PROGRESS && message.value == 95)
            f.Cancel();
    };
    // The handler is attached for this one run, and the cancel is lifted before returning.
    // Otherwise the runs that follow would be cancelled as well.
    const auto cancelled = [&](ApplyDSPParam param) {
        f.onProgress = cancelAtTheStep;
        const bool answer = f.host.Send(BV_CMD_APPLY_DSP, param);
        f.onProgress = nullptr;
        f.Cancel(false);
        return answer;
    };

    // A step that was undone can still be redone after a cancelled run.
    ApplyDSPParam first = Range(0, 9'999, 9'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, first));
    const std::vector<Samples> reversed = f.Channels();
    ASSERT_TRUE(f.Undo());
    EXPECT_FALSE(cancelled(Range(10'000, 19'999, 19'999)));
    EXPECT_EQ(f.Channels(), original);
    // One step with index -1 means that the step exists but is undone, which is the state before
    // the cancelled run.
    ASSERT_EQ(wave.GetEditNodeCount(), 1);
    EXPECT_EQ(wave.GetEditNodeIndex(), -1);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Channels(), reversed);

    // With the history full, a cancelled run costs no undo step.
    f.Choose(DSP_ID_SILENCE);
    // Replacing ten frames with silence is a cheap step that keeps the length, so many of them can
    // fill the history.
    ApplyDSPParam silence = Range(0, 9, 9);
    silence.bReplace = 1;
    // Runs until the history holds one step more than the limit constant. The ASSERT leaves the
    // test if a run fails, so the loop cannot spin on a count that stopped growing.
    while (wave.GetEditNodeCount() <= static_cast<int32_t>(BV_WAVE_HISTORY_LIMIT))
        ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, silence));
    const int32_t steps = wave.GetEditNodeCount();
    f.Choose(DSP_ID_REVERSE);
    EXPECT_FALSE(cancelled(Range(10'000, 19'999, 19'999)));
    EXPECT_EQ(wave.GetEditNodeCount(), steps);
    // Undoes every step there is. The oldest is the reversal of frames 0 to 9,999; had the
    // cancelled run pushed it out, those frames would still be reversed and the comparison below
    // would fail.
    while (f.Undo()) {
    }
    EXPECT_EQ(f.Channels(), original);
}

// Here the cancel arrives one moment later than in the test above, when the step is already in the
// history. The run then has to undo its own step and delete it along with its files, without
// touching the earlier one.
TEST(ApplyEffect, ACancelAfterTheStepWasRecordedTakesBackAndForgetsOnlyThatStep) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Choose(DSP_ID_REVERSE);
    ApplyDSPParam earlier = Range(0, 9'999, 9'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, earlier));
    const std::vector<Samples> reversed = f.Channels();
    const std::vector<std::string> files = f.Files();

    // The host cancels as the history takes the run's step.
    wave.SetNotifyCallback(&CBrevasco::ForwardHostNotification, &f.kernel());
    // The host has a single message handler, so the existing one is kept and called first. It goes
    // on recording progress and changes while the new one adds the cancel.
    const auto notes = f.host.onMessage;
    f.host.onMessage = [&](const HostMessage& message) {
        notes(message);
        if (message.id == BV_NOTIFY_WAVE_HISTORY_CHANGED)
            f.Cancel();
    };
    ApplyDSPParam later = Range(10'000, 19'999, 19'999);
    EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, later));
    // Without this, the undo below could set off another cancel through its own history message.
    f.host.onMessage = notes;
    f.Cancel(false);
    EXPECT_EQ(f.Channels(), reversed);
    // The run's files and those of its smoothed joins are gone; the earlier step keeps its own.
    EXPECT_EQ(f.Files(), files);
    EXPECT_EQ(wave.GetEditNodeCount(), 1);
    EXPECT_EQ(wave.GetEditNodeIndex(), 0);
    // Taking the step back with a plain undo would leave it ready for redo, so this shows that it
    // was forgotten as well.
    EXPECT_FALSE(f.Redo());
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
}

// Reverses 5,000 frames of the right channel only. The left one is compared in full, edges
// included, because no cross-fade may be applied to it either.
TEST(ApplyEffect, OneSelectedChannelIsProcessedAndTheOthersKeepTheirAudio) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Select(SPEAKER_FRONT_RIGHT);
    f.Choose(DSP_ID_REVERSE);
    ApplyDSPParam param = Range(5'000, 9'999, 9'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    const std::vector<Samples> channels = f.Channels();
    EXPECT_EQ(channels[0], original[0]);
    for (int64_t k = 100; k < 4'900; ++k)
        ASSERT_EQ(channels[1][5'000 + k], original[1][9'999 - k]) << k;
    // The step records which channels it changed, not just the range.
    EXPECT_EQ(wave.GetEditNode(0)->dwChannelMask, static_cast<uint32_t>(SPEAKER_FRONT_RIGHT));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
}

// Replaces the effect with a spy that logs its calls, so that the chunk sizes and their order can
// be compared exactly. The audio is expected to come through unchanged, which exposes lost or
// shifted frames.
TEST(ApplyEffect, TheLastFrameOfARangeAndATailPastTheEndAreProcessed) {
    struct Case {
        const char* name;
        uint32_t id;
        ApplyDSPParam range;
        std::vector<std::string> calls;
        int64_t total;
    };
    // In the first case 8,821 frames leave a remainder of one, the smallest a chunk loop could
    // drop. In the second, frames 17,000 to 20,999 make 4,000, which fit into one chunk; 1,000 of
    // them lie past the end, so the total becomes 21,000.
    const Case cases[] = {
        // Two chunks of 4,410 frames and one of a single frame, which raises the last-chunk parameter.
        {"k chunks and a frame",
         DSP_ID_DENOISE,
         Range(0, 8'820, 8'820),
         {"set 9=0", "process 4410", "process 4410", "set 9=1", "process 1", "reset", "set 9=0"},
         20'000},
        // The tail reads the frames that exist and silence after them; the waveform grows by its length.
        {"a tail past the end", DSP_ID_ECHO, Range(17'000, 19'999, 20'999), {"process 4000", "reset"}, 21'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRun f;
        const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        wave.ResetKeyFrames();
        SpyEffect& spy = UseSpy(f.kernel(), c.id);
        ApplyDSPParam param = c.range;
        ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
        EXPECT_EQ(spy.calls, c.calls);
        EXPECT_EQ(wave.GetTotalSample(), c.total);
        const std::vector<Samples> channels = f.Channels();
        const auto last = static_cast<size_t>(c.range.llLast);
        // A hundred frames before the end of the selection is just clear of the smoothing there.
        EXPECT_EQ(channels[0][last - 100], original[0][last - 100]);
        // With the tail these are frames 20,900 to 20,999, which had no source and must be silent.
        // Without it they are the untouched end of the original.
        EXPECT_EQ(Slice(channels[1], static_cast<size_t>(c.total) - 100, 100),
                  c.total > 20'000 ? Samples(100, 0.0f) : Slice(original[1], 19'900, 100));
        EXPECT_EQ(f.VolumePositions().back(), c.total - 1);
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
        EXPECT_EQ(f.VolumePositions().back(), 19'999);
    }
}

// The limiter looks ahead and holds frames back; the run pushes them out with silence, so nothing moves.
TEST(ApplyEffect, TheLimiterKeepsEveryFrameInPlaceUnderItsCeiling) {
    EffectRun f;
    std::vector<Samples> original(2, Samples(20'000));
    // A peak of 2 is far above the ceiling of about 0.891, so the settled gain has to be near
    // 0.446. Both channels carry the same signal.
    for (size_t i = 0; i < original[0].size(); ++i)
        original[0][i] = original[1][i] = static_cast<float>(2 * std::sin(2 * std::numbers::pi * 997 * i / 44'100.0));
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Choose(DSP_ID_LIMITER);
    ApplyDSPParam param = Range(0, 19'999, 19'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    EXPECT_EQ(wave.GetTotalSample(), 20'000);
    const std::vector<Samples> after = f.Channels();
    const double ceiling = std::pow(10, -1 / 20.0);  // the default
    for (size_t i = 0; i < 20'000; ++i)
        ASSERT_LE(std::abs(after[0][i]), ceiling) << i;
    // Once the gain has settled, each frame is its own input scaled down to the ceiling, or up to half a decibel
    // below; a frame early or late would be off by more than a tenth.
    for (size_t i = 10'000; i < 20'000; ++i)
        ASSERT_NEAR(after[0][i], original[0][i] * ceiling / 2, 0.05) << i;
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
}

// Every case must be refused before the run starts: beyond the false answer there may be no file,
// no progress and no change message. Each case gets its own host, so none can affect the next.
TEST(ApplyEffect, BadRequestsAnswerFalseAndChangeNothing) {
    struct Case {
        const char* name;
        ApplyDSPParam param;
        uint32_t id = DSP_ID_REVERSE;
        uint32_t selection = kAllChannels;
    };
    ApplyDSPParam pluginWithout = Range(0, 99, 99);
    pluginWithout.nKind = BV_EFFECT_KIND_PLUGIN;
    ApplyDSPParam otherKind = Range(0, 99, 99);
    otherKind.nKind = 2;
    ApplyDSPParam otherMode = Range(0, 99, 99);
    otherMode.nMode = 2;
    // The waveform has 20,000 frames, so 19,999 is the last valid index. The extreme values break
    // different sums: INT64_MAX - 0 + 1 does not fit in 64 bits, while the range from 1 has a
    // length that just fits and overflows only when added to the 20,000 existing frames.
    const Case cases[] = {
        {"inverted", Range(500, 100, 500)},
        {"single frame", Range(100, 100, 100)},
        {"before the start", Range(-10, 100, 100)},
        {"past the end", Range(19'000, 20'000, 20'000)},
        {"end before last", Range(100, 500, 400)},
        {"longer than the waveform", Range(0, 20'000, 20'000)},
        {"silence past the end", Range(19'990, 20'010, 20'010), DSP_ID_SILENCE, SPEAKER_FRONT_LEFT},
        // Values at the limits must not overflow into a range that seems to fit.
        {"far before the start", Range(std::numeric_limits<int64_t>::min(), 0, 0)},
        {"endless tail", Range(0, 99, std::numeric_limits<int64_t>::max())},
        {"endless silence", Range(1, 99, std::numeric_limits<int64_t>::max()), DSP_ID_SILENCE},
        {"no such channel", Range(0, 99, 99), DSP_ID_REVERSE, SPEAKER_FRONT_CENTER},
        {"no plug-in", pluginWithout},
        {"another kind", otherKind},
        {"another mode", otherMode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRun f;
        const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        f.Choose(c.id);
        f.Select(c.selection);
        const std::vector<std::string> files = f.Files();
        ApplyDSPParam param = c.param;
        EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
        EXPECT_EQ(f.Channels(), original);
        EXPECT_EQ(wave.GetEditNodeCount(), 0);
        EXPECT_EQ(f.Files(), files);
        EXPECT_TRUE(f.progress.empty());
        EXPECT_TRUE(f.changes.empty());
    }
}

// Mode 1 passes the check that refuses mode 2, so the failure comes from the effect while the run
// is under way. Unlike a refused request, it is reported to the host with a failed end, and unlike
// a cancelled run it still reaches 100.
TEST(ApplyEffect, AFailingChunkSendsItsFailureAndChangesNothing) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Choose(DSP_ID_REVERSE);
    ApplyDSPParam param = Range(0, 9'999, 9'999);
    param.nMode = 1;  // which a built-in effect refuses
    EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
    EXPECT_THAT(f.ends, ElementsAre(E_FAIL));
    EXPECT_EQ(f.progress.back(), 100);
    ASSERT_EQ(f.changes.size(), 1u);
    // A last frame of -1 before a first frame of 0 describes an empty range: the host gets its
    // change message, but nothing has changed.
    EXPECT_EQ(Fields(f.changes[0]), Fields({0, -1, -1, -1, 1}));
    EXPECT_EQ(f.Channels(), original);
    EXPECT_EQ(wave.GetEditNodeCount(), 0);
}

// Speed 2 turns the 20,000 frames into 10,000 and the total into 34,100; speed 0.8 gives 25,000
// and 49,100. If the frames the effect still holds at the end were lost, the result would be too
// short or end in the wrong sound.
TEST(ApplyEffect, TheTimeStretchGivesUpWhatItHoldsBackAtTheEndOfTheRange) {
    for (const float speed : {2.0f, 0.8f}) {
        SCOPED_TRACE(speed);
        EffectRun f;
        f.Open(MakeWaveForm({Ramp(44'100), Ramp(44'100, -1.0f)}, 44'100));
        f.Choose(DSP_ID_TIMESTRETCH);
        ASSERT_EQ(f.Effect().SetParamValue(0, &speed), S_OK);
        ApplyDSPParam param = Range(1'000, 20'999, 20'999);
        ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
        // 20,000 frames become round(20,000 / speed).
        const auto stretched = static_cast<int64_t>(std::lround(20'000.0 / speed));
        EXPECT_EQ(f.wave().GetTotalSample(), 44'100 - 20'000 + stretched);
        ASSERT_EQ(f.changes.size(), 1u);
        EXPECT_EQ(f.changes[0].llLast, 1'000 + stretched - 1);
        // The stretched range ends with the sound of the range's end, and the rest follows unchanged.
        const std::vector<Samples> after = f.Channels();
        // The tolerance of 0.02 is about 1,300 frames of the ramp, enough for the stretching to be
        // inexact but not for a missing or silent end.
        EXPECT_NEAR(after[0][static_cast<size_t>(1'000 + stretched - 150)], 20'900.0f / 65'536.0f, 0.02f);
        // The old frame 21,000 now follows the stretched range directly, so a hundred frames
        // further on is the old 21,100, past the smoothing and therefore exact.
        EXPECT_EQ(after[0][static_cast<size_t>(1'000 + stretched + 100)], 21'100.0f / 65'536.0f);
    }
}

TEST(ApplyEffect, AFullDiskIsForgottenByTheNextRun) {
    EffectRun f;
    f.Open(MakeWaveForm({Ramp(20'000), Ramp(20'000, -1.0f)}, 44'100));
    f.Choose(DSP_ID_REVERSE);
    ApplyDSPParam param = Range(0, 9'999, 9'999);
    {
        // The first write fails while this object lives. The inner scope ends the fault before the
        // next run.
        const ScopedWriteFault full(1);
        EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
    }
    EXPECT_THAT(f.ends, ElementsAre(E_OUTOFMEMORY));
    // The host never cancelled, so nothing is left for it to clear. A run that needs no files reports its end in full.
    f.Choose(DSP_ID_SILENCE);
    param.bReplace = 1;
    f.progress.clear();
    EXPECT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    EXPECT_THAT(f.progress, ElementsAre(95, 100));

    // A run that stops for a full disk and then fails on an exception lifts its stop all the same.
    f.Choose(DSP_ID_REVERSE);
    param.bReplace = 0;
    // The handler throws when the failed run reports its end, which is after the run has stopped
    // itself and before it has returned. The exception must not leave Send, which still answers
    // false.
    f.onProgress = [](const HostMessage& message) {
        if (message.id == BV_NOTIFY_PROCESS_END)
            throw std::runtime_error("the host fails");
    };
    {
        const ScopedWriteFault full(1);
        EXPECT_FALSE(f.host.Send(BV_CMD_APPLY_DSP, param));
    }
    f.onProgress = nullptr;
    // A stop left set here would cancel the next run, although the host never asked for it.
    EXPECT_FALSE(f.kernel().m_host->m_bCancel);
    EXPECT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(ApplyEffect, TheDumpSwitchKeepsWhatTheEffectGotAndGave) {
    // Declared before the host, so the variable is set when the host is built and is restored only
    // after the host is gone.
    const ScopedEnvironment dumping("BREVASCO_DumpEffect", "1");
    EffectRun f;
    const Samples original = Ramp(5'000);
    f.Open(MakeWaveForm({original}, 44'100));
    f.Choose(DSP_ID_REVERSE);
    const WAVEFORMATEXTENSIBLE mono = MakeFloatFormat(1, 44'100);
    ASSERT_EQ(f.host.Engine().SetInputType(nullptr, &mono.Format), S_OK);  // as the host tells the effect
    ApplyDSPParam param = Range(1'000, 1'999, 1'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    const Samples source = Slice(original, 1'000, 1'000);
    EXPECT_EQ(ReadFloats(f.host.TempFolder() + L"WavSrc.pcm"), source);
    // The dump holds the effect's own output, before the joins are smoothed, so all 1,000 frames
    // are compared, edges included.
    EXPECT_EQ(ReadFloats(f.host.TempFolder() + L"WavOut.pcm"), Samples(source.rbegin(), source.rend()));
}

TEST(ApplyEffect, QueuedChunksAreReadBackIntoTheChannelsWithoutAWriter) {
    EffectRun f;
    f.Open(MakeWaveForm({Ramp(100), Ramp(100, -1.0f)}, 44'100));
    SampleFileWriter& writer = f.kernel().m_effectWriter->m_writer;
    for (const float base : {0.0f, 10.0f}) {
        OutputChunk chunk;
        // Three interleaved stereo frames, six floats or 24 bytes. The second chunk holds 10, 11
        // and 12 on the left and their negatives on the right.
        chunk.data = {base, -base, base + 1, -base - 1, base + 2, -base - 2};
        chunk.nBytes = 24;
        ASSERT_EQ(writer.Push(std::move(chunk)), S_OK);
    }
    // The planes are longer than the read allows and filled with -7, so a write past the fifth
    // frame would show.
    std::vector<float> left(8, -7.0f);
    std::vector<float> right(8, -7.0f);
    float* planes[] = {left.data(), right.data()};
    // At most five frames fit.
    EXPECT_EQ(f.kernel().ReadOutputChunkList(planes, 20), 24);
    EXPECT_EQ(left, (std::vector<float>{0, 1, 2, 10, 11, -7, -7, -7}));
    EXPECT_EQ(right, (std::vector<float>{0, -1, -2, -10, -11, -7, -7, -7}));
    EXPECT_EQ(f.kernel().ReadOutputChunkList(planes, 20), 0);  // the queue is empty
    EXPECT_EQ(f.kernel().ReadOutputChunkList({}, 20), E_UNEXPECTED);
}

TEST(ApplyEffect, ChunksLeftInTheQueueDoNotGetIntoTheRun) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
    f.Open(MakeWaveForm(original, 44'100));
    // Two stereo frames of a value the ramps never reach. If they got into the run, the reversed
    // audio would start with 5.0 and be shifted by two frames.
    OutputChunk stale;
    stale.data = {5.0f, 5.0f, 5.0f, 5.0f};
    stale.nBytes = 16;
    ASSERT_EQ(f.kernel().m_effectWriter->m_writer.Push(std::move(stale)), S_OK);
    f.Choose(DSP_ID_REVERSE);
    ApplyDSPParam param = Range(0, 9'999, 9'999);
    ASSERT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, param));
    EXPECT_EQ(f.wave().GetTotalSample(), 20'000);
    const std::vector<Samples> after = f.Channels();
    // The range starts at the first frame of the waveform, where there is no join to smooth, so
    // the comparison can begin at k = 0.
    for (int64_t k = 0; k < 9'900; ++k)
        ASSERT_EQ(after[0][k], original[0][9'999 - k]) << k;
}

}  // namespace
}  // namespace brevasco::test
