// Copy, cut, delete, paste and crop of one range, and their undo.
#include "tests/editing/wave/CurrentWaveSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using Pair = std::pair<int64_t, int64_t>;

TEST(RangeEditing, CutPasteAndCropComeBackBitForBitWithTheirKeyFrames) {
    CurrentWave f;
    // Smoothing stays on here, so undo cannot merely reverse the splices: the samples blended at
    // the joins have to come back exactly.
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    wave.ResetKeyFrames();
    CVolumeKeyFrame frame{5'000'000, 24'000, 0.5f};  // half a second
    ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
    // Placing the key frame leaves no step in the history, so the three undos below belong to the
    // cut, the paste and the crop.
    ASSERT_EQ(wave.GetEditNodeCount(), 0);

    ASSERT_TRUE(f.Send(BV_CMD_WAVE_CUT, {1'000, 1'999}));
    EXPECT_EQ(wave.GetTotalSample(), 47'000);
    // 47,000 / 48,000 of a second is 9,791,666.67 units of 100 nanoseconds, with the fraction
    // dropped.
    EXPECT_EQ(wave.GetDuration(), 9'791'666);
    const WaveChangeInfo cut = f.LastChange();
    // The removed frames no longer exist, so the cut is reported as a single point: the last frame
    // before it.
    EXPECT_EQ(RangeOf(cut), Pair(999, 999));
    EXPECT_EQ(cut.nUndoType, -1);
    EXPECT_EQ(cut.nRedoType, -1);
    EXPECT_EQ(cut.bValid, 1);
    EXPECT_EQ(wave.GetSample(1'000, 0, false), original[0][2'000]);

    ASSERT_TRUE(f.Send(BV_CMD_WAVE_PASTE, {10'000, 10'000}));
    EXPECT_EQ(wave.GetTotalSample(), 48'000);
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(10'000, 10'999));
    // Only the hundred frames at each join are smoothed.
    for (int64_t i = 1'100; i <= 1'899; ++i)
        ASSERT_EQ(wave.GetSample(10'000 + i - 1'000, 1, false), original[1][i]) << i;
    // The cut moved this sample down to 10,000 and the paste of 1,000 frames in front of it moved
    // it back up.
    EXPECT_EQ(wave.GetSample(11'000, 0, false), original[0][11'000]);

    ASSERT_TRUE(f.Send(BV_CMD_WAVE_CROP, {100, 40'099}));
    EXPECT_EQ(wave.GetTotalSample(), 40'000);
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(0, 39'999));
    // The inner key frame went from 24,000 to 23,000 with the cut, back to 24,000 with the paste,
    // and to 23,900 when the crop took the first 100 frames. The closing one follows the last
    // frame.
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 23'900, 39'999));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Undo()) << i;
    EXPECT_EQ(f.Channels(), original);
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 24'000, 47'999));
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy().back().cnsKeyTime, wave.GetDuration());
    // The history is used up after three steps, and a further undo answers false.
    EXPECT_FALSE(f.Undo());
}

TEST(RangeEditing, BadRangesAnswerFalseAndChangeNothing) {
    struct Case {
        const char* name;
        uint32_t command;
        SampleRange range;
        uint32_t selection = kAllChannels;
        bool emptyClipboard = false;
    };
    // The last frame is 47,999. A delete starting at 48,000 has nothing to remove, unlike a cut
    // that starts inside and runs over the end, which is shortened. A paste at 48,001 lies one
    // frame beyond the place where it could append.
    const Case cases[] = {
        {"inverted cut", BV_CMD_WAVE_CUT, {10, 5}},
        {"delete past the end", BV_CMD_WAVE_DELETE, {48'000, 48'100}},
        {"copy before the start", BV_CMD_WAVE_COPY, {-10, -1}},
        {"inverted copy", BV_CMD_WAVE_COPY, {20, 10}},
        {"inverted crop", BV_CMD_WAVE_CROP, {5, 3}},
        {"crop of everything", BV_CMD_WAVE_CROP, {0, 47'999}},
        {"paste past the end", BV_CMD_WAVE_PASTE, {48'001, 48'001}},
        {"paste before the start", BV_CMD_WAVE_PASTE, {-1, -1}},
        {"inverted paste", BV_CMD_WAVE_PASTE, {100, 50}},
        {"paste of an empty clipboard", BV_CMD_WAVE_PASTE, {100, 100}, kAllChannels, true},
        {"cut of a channel that is not there", BV_CMD_WAVE_CUT, {10, 20}, SPEAKER_FRONT_CENTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentWave f;
        const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
        if (!c.emptyClipboard) {
            // Ten frames are copied first, so a refused copy or cut that touched the clipboard
            // would change the length checked below.
            ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {0, 9}));
        }
        // Selected only after the copy, which would otherwise run with the missing channel
        // selected.
        f.Select(c.selection);
        EXPECT_FALSE(f.Send(c.command, c.range));
        EXPECT_EQ(f.Channels(), original);
        EXPECT_EQ(wave.GetEditNodeCount(), 0);
        EXPECT_EQ(f.kernel().m_waveClipboard->m_WaveClipboard.llLength, c.emptyClipboard ? 0 : 10);
        EXPECT_TRUE(f.changes.empty());
    }
}

TEST(RangeEditing, ACutPastTheEndIsLimitedSoThatUndoRestoresTheLength) {
    CurrentWave f;
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    // The range asks for 13,001 frames but only 1,000 exist. The clipboard and the undo step must
    // both go by the 1,000.
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_CUT, {47'000, 60'000}));
    EXPECT_EQ(wave.GetTotalSample(), 47'000);
    EXPECT_EQ(f.kernel().m_waveClipboard->m_WaveClipboard.llLength, 1'000);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetTotalSample(), 48'000);
    EXPECT_EQ(f.Channels(), original);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(wave.GetTotalSample(), 47'000);
}

TEST(RangeEditing, OneChannelLeavesSilenceTheLengthAndTheKeyFramesThroughUndoAndRedo) {
    const std::pair<const char*, uint32_t> commands[] = {
        {"cut", BV_CMD_WAVE_CUT}, {"delete", BV_CMD_WAVE_DELETE}, {"crop", BV_CMD_WAVE_CROP}};
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        CurrentWave f;
        const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
        wave.ResetKeyFrames();
        CVolumeKeyFrame frame{5'000'000, 24'000, 0.5f};
        ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
        f.Select(SPEAKER_FRONT_RIGHT);
        ASSERT_TRUE(f.Send(command, {20'000, 29'999}));
        std::vector<Samples> expected = original;
        // A crop silences everything outside the range, a cut or delete the range itself. The last
        // frame, 29,999, is included, so the silence ends or resumes at 30,000.
        if (command == BV_CMD_WAVE_CROP) {
            std::fill(expected[1].begin(), expected[1].begin() + 20'000, 0.0f);
            std::fill(expected[1].begin() + 30'000, expected[1].end(), 0.0f);
        } else {
            std::fill(expected[1].begin() + 20'000, expected[1].begin() + 30'000, 0.0f);
        }
        // The samples and key frames are checked at the top of each round, so the second round
        // tests what redo left behind.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(f.Channels(), expected);
            EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 24'000, 47'999));
            ASSERT_TRUE(f.Undo());
            EXPECT_EQ(f.Channels(), original);
            EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 24'000, 47'999));
            ASSERT_TRUE(f.Redo());
        }
    }
}

TEST(RangeEditing, AReplacingPasteLeavesTheClipboardAndKeepsItsKeyFramesThroughRepeatedUndo) {
    CurrentWave f;
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    wave.ResetKeyFrames();
    // 5,200 / 48,000 of a second in units of 100 nanoseconds. The frame lies inside the 5,000 to
    // 5,499 that the paste replaces, so it is lost there and undo has to restore it from the
    // recorded step.
    CVolumeKeyFrame frame{1'083'333, 5'200, 0.5f};
    ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {1'000, 1'999}));
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_PASTE, {5'000, 5'499}));
    // 500 frames go and 1,000 come in: 48,000 - 500 + 1,000.
    EXPECT_EQ(wave.GetTotalSample(), 48'500);
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(5'000, 5'999));
    // The joins were smoothed in the pasted copy, not in the clipboard.
    const ChannelListSet& clipboard = f.kernel().m_waveClipboard->m_WaveClipboard;
    ASSERT_EQ(clipboard.lists.size(), 2u);
    EXPECT_EQ(SamplesOf(*clipboard.lists[0]), Slice(original[0], 1'000, 1'000));
    EXPECT_EQ(SamplesOf(*clipboard.lists[1]), Slice(original[1], 1'000, 1'000));
    // Several rounds, because a step that gave its saved key frames away on the first undo would
    // have none left for the next.
    for (int round = 0; round < 3; ++round) {
        EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 48'499));
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
        EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 5'200, 47'999));
        ASSERT_TRUE(f.Redo());
    }
}

TEST(RangeEditing, AOneChannelPastePastTheEndLengthensEveryChannel) {
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    CurrentWave f;
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    f.Select(SPEAKER_FRONT_LEFT);
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {0, 999}));
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_PASTE, {47'500, 47'500}));
    // In one channel a paste overwrites instead of inserting: 500 of the 1,000 frames replace the
    // last 500 and the other 500 lie past the end. An insertion would have given 49,000.
    ASSERT_EQ(wave.GetTotalSample(), 48'500);
    const std::vector<Samples> channels = f.Channels();
    EXPECT_EQ(Slice(channels[0], 47'500, 1'000), Slice(original[0], 0, 1'000));
    EXPECT_EQ(Slice(channels[1], 0, 48'000), original[1]);
    EXPECT_EQ(Slice(channels[1], 48'000, 500), Samples(500, 0.0f));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
}

TEST(RangeEditing, APasteCancelledAfterItsSpliceKeepsItsEditAndAnswersFalse) {
    CurrentWave f;
    CWaveForm& wave = f.Open(MakeWaveForm({Ramp(48'000), Ramp(48'000, -1.0f)}, 48'000));
    // Connects the waveform's own notices to the engine, which passes them to the host; the
    // handler below waits for one of them.
    wave.SetNotifyCallback(&CBrevasco::ForwardHostNotification, &f.kernel());
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {0, 999}));
    // The host cancels while the step is being recorded.
    f.host.onMessage = [&](const HostMessage& message) {
        uint8_t cancel = 1;
        if (message.id == BV_NOTIFY_WAVE_HISTORY_CHANGED)
            f.host.Send(BV_CMD_SET_CANCEL, cancel);
    };
    // The answer is false although the edit stands: the 1,000 frames are in and one step is
    // recorded, but no change notice goes out. A caller cannot take false to mean that nothing
    // happened, and undo still works.
    EXPECT_FALSE(f.Send(BV_CMD_WAVE_PASTE, {100, 100}));
    EXPECT_EQ(wave.GetTotalSample(), 49'000);
    EXPECT_EQ(wave.GetEditNodeCount(), 1);
    EXPECT_EQ(f.host.Count(BV_NOTIFY_WAVE_CHANGED), 0u);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetTotalSample(), 48'000);
}

TEST(RangeEditing, AClipboardOfAnotherRateIsPastedResampledAndStaysAsItWas) {
    CurrentWave f;
    const Samples tone = Sine(44'100, 441.0, 44'100.0);
    f.Open(MakeWaveForm({tone, tone}, 44'100));
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_COPY, {0, 44'099}));
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    // The clipboard outlives the switch to another current waveform and keeps the first one's
    // rate.
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    ASSERT_TRUE(f.Send(BV_CMD_WAVE_PASTE, {1'000, 1'000}));
    // A second at the waveform's rate.
    EXPECT_EQ(wave.GetTotalSample(), 96'000);
    // The 44,100 copied frames become 48,000, so the last one lies at 1,000 + 48,000 - 1.
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(1'000, 48'999));
    // Old frame 2,000 moved up by the 48,000 inserted frames. It lies well behind the join at
    // 49,000, out of reach of the smoothing.
    EXPECT_EQ(wave.GetSample(50'000, 0, false), original[0][2'000]);
    const ChannelListSet& clipboard = f.kernel().m_waveClipboard->m_WaveClipboard;
    // The resampling works on a copy. Were the clipboard itself converted, a later paste at yet
    // another rate would resample twice.
    EXPECT_EQ(clipboard.llLength, 44'100);
    EXPECT_EQ(clipboard.format.Format.nSamplesPerSec, 44'100u);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(wave.GetTotalSample(), 96'000);
}

}  // namespace
}  // namespace brevasco::test
