// Several ranges copied, deleted and pasted at once.
#include <brevasco/Queries.h>
#include <brevasco/QueryRecords.h>

#include <functional>

#include "tests/editing/wave/CurrentWaveSupport.h"

namespace brevasco::test {
namespace {

using Pair = std::pair<int64_t, int64_t>;

/// Sample i is i / 4096: every frame of 2,000 distinct.
Samples Ramp4096(size_t count) {
    Samples samples(count);
    // Dividing by a power of two is exact in float for these counts, so the tests can compare
    // samples such as 175 / 4,096 for equality.
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i) / 4'096.0f;
    return samples;
}

TEST(MultiRangeEditing, CutRangesAreUndoneAndPastedWithTheirDistances) {
    CurrentWave f;
    const Samples original = Ramp4096(2'000);
    CWaveForm& wave = f.Open(MakeWaveForm({original}, 48'000));
    const SampleRange span{0, 999};
    // The later range is given first: the engine has to cope with ranges in any order.
    std::vector<SampleRange> ranges{{300, 399}, {100, 199}};
    ASSERT_TRUE(f.host.Engine().DeleteRanges(&span, ranges, 7, true));
    // The call empties the caller's vector, so a caller that still needs the ranges must pass a
    // copy.
    EXPECT_TRUE(ranges.empty());
    // Two ranges of 100 frames go, since both ends count. Old frame 200 moves to 100, and old
    // frame 400, with both ranges before it gone, moves to 200.
    ASSERT_EQ(wave.GetTotalSample(), 1'800);
    EXPECT_EQ(wave.GetSample(99, 0, false), original[99]);
    EXPECT_EQ(wave.GetSample(100, 0, false), original[200]);
    EXPECT_EQ(wave.GetSample(199, 0, false), original[299]);
    EXPECT_EQ(wave.GetSample(200, 0, false), original[400]);
    const WaveChangeInfo change = f.LastChange();
    EXPECT_EQ(RangeOf(change), Pair(0, 0));
    EXPECT_EQ(change.nUndoType, -1);
    EXPECT_EQ(change.nRedoType, -1);
    EXPECT_EQ(change.bValid, 1);
    WaveUndoInfo info;
    f.host.Engine().QueryInfo(BV_QUERY_WAVE_UNDO_INFO, 1, &info);
    // The 7 given to DeleteRanges comes back with the undo step it made.
    EXPECT_EQ(info.nCacheId, 7);

    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), std::vector<Samples>{original});

    // Undo restores the samples but leaves the range list filled, so the deleted ranges can still
    // be pasted. They keep their distance of 200 frames: the first lies at 1,900 to 1,999, the
    // second at 2,100 to 2,199.
    f.host.Engine().PasteRangeList(1'900);
    // The paste writes over the 100 frames left after 1,900 instead of pushing them back;
    // inserting would have given 2,300.
    ASSERT_EQ(wave.GetTotalSample(), 2'200);
    EXPECT_EQ(wave.GetSample(1'975, 0, false), 175.0f / 4'096.0f);
    // Frame 2,050 lies in the gap between the two ranges, past the old end, and is filled with
    // silence.
    EXPECT_EQ(wave.GetSample(2'050, 0, false), 0.0f);
    EXPECT_EQ(wave.GetSample(2'100, 0, false), 300.0f / 4'096.0f);
    EXPECT_EQ(wave.GetSample(2'199, 0, false), 399.0f / 4'096.0f);
    // A single undo takes back both ranges and the gap, so the whole paste is one step.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), std::vector<Samples>{original});
}

TEST(MultiRangeEditing, BadRangesAndPositionsAreRefusedWithoutChange) {
    struct Case {
        const char* name;
        std::function<bool(IBrevasco&)> call;
    };
    // The span and the ranges are held by value, and the inner lambda is mutable because the
    // engine takes the vector as one it may change.
    const auto remove = [](std::optional<SampleRange> span, std::vector<SampleRange> ranges) {
        return
            [=](IBrevasco& engine) mutable { return engine.DeleteRanges(span ? &*span : nullptr, ranges, -1, true); };
    };
    const auto copy = [](std::vector<SampleRange> ranges) {
        return [=](IBrevasco& engine) mutable { return engine.CopyRangesToRangeList(ranges); };
    };
    // The paste gives no answer to check, so the lambda answers false itself. For these cases the
    // refusal shows only in the unchanged samples, history and range list.
    const auto paste = [](int64_t position) {
        return [=](IBrevasco& engine) {
            engine.PasteRangeList(position);
            return false;
        };
    };
    // Several cases miss by a single frame. The last frame is 1,999, so a range ending at 2,000 is
    // too long; {300, 399} and {100, 300} share frame 300; a paste at 2,000 would append, but
    // 2,001 would leave a hole.
    const Case cases[] = {
        {"no span", remove(std::nullopt, {{10, 20}})},
        {"inverted span", remove(SampleRange{500, 100}, {{200, 300}})},
        {"span past the end", remove(SampleRange{1'500, 2'000}, {{1'600, 1'700}})},
        {"range outside the span", remove(SampleRange{0, 999}, {{900, 1'100}})},
        {"overlapping ranges", remove(SampleRange{0, 999}, {{300, 399}, {100, 300}})},
        {"inverted range", remove(SampleRange{0, 999}, {{300, 299}})},
        {"no range", remove(SampleRange{0, 999}, {})},
        {"copy of overlapping ranges", copy({{100, 199}, {150, 249}})},
        {"copy past the end", copy({{1'900, 2'000}})},
        {"copy of an inverted range", copy({{50, 40}})},
        {"copy of nothing", copy({})},
        {"paste before the start", paste(-1)},
        {"paste past the end", paste(2'001)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentWave f;
        const Samples original = Ramp4096(2'000);
        CWaveForm& wave = f.Open(MakeWaveForm({original}, 48'000));
        // Ten known frames go into the range list first, so a refused call that cleared or
        // replaced the list would be noticed below.
        std::vector<SampleRange> kept{{10, 19}};
        ASSERT_TRUE(f.host.Engine().CopyRangesToRangeList(kept));
        EXPECT_FALSE(c.call(f.host.Engine()));
        EXPECT_EQ(f.Channels(), std::vector<Samples>{original});
        EXPECT_EQ(wave.GetEditNodeCount(), 0);
        const std::vector<ChannelListRange>& list = f.kernel().m_waveClipboard->m_RangeList.ranges;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].llLength, 10);
        EXPECT_TRUE(f.changes.empty());
    }
}

TEST(MultiRangeEditing, OneChannelIsSilencedInPlaceAndItsKeyFramesStay) {
    // Smoothing would alter the samples around each edge and break the exact comparisons. It is
    // declared before the engine, so it is in force from the engine's creation to its end.
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    CurrentWave f;
    const std::vector<Samples> original{Ramp4096(2'000), Ramp(2'000)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    wave.ResetKeyFrames();
    // Key times count units of 100 nanoseconds: 500 / 48,000 of a second is 104,166.67 of them,
    // cut to 104,166.
    CVolumeKeyFrame frame{104'166, 500, 0.5f};
    ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
    f.Select(SPEAKER_FRONT_RIGHT);
    const SampleRange span{0, 999};
    std::vector<SampleRange> ranges{{300, 399}, {100, 199}};
    ASSERT_TRUE(f.host.Engine().DeleteRanges(&span, ranges, -1, false));
    // With one channel selected the ranges become silence and nothing moves up. Shortening the
    // right channel alone would leave it out of step with the left.
    std::vector<Samples> expected = original;
    std::fill_n(expected[1].begin() + 100, 100, 0.0f);
    std::fill_n(expected[1].begin() + 300, 100, 0.0f);
    EXPECT_EQ(f.Channels(), expected);
    EXPECT_EQ(wave.GetEditNode(0)->llStart2, 1'000);
    // The second round starts from what redo produced, so redo has to leave a step that can be
    // undone again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_THAT(f.VolumePositions(), testing::ElementsAre(0, 500, 1'999));
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
        ASSERT_TRUE(f.Redo());
        EXPECT_EQ(f.Channels(), expected);
    }
}

TEST(MultiRangeEditing, RangesOfOneChannelPastedIntoAllGiveTheOthersSilence) {
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    CurrentWave f;
    const std::vector<Samples> original{Ramp4096(2'000), Ramp(2'000)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    f.Select(SPEAKER_FRONT_RIGHT);
    // Only the right channel is selected here, so each copied range holds one list of samples, not
    // two.
    std::vector<SampleRange> ranges{{300, 399}, {100, 199}};
    ASSERT_TRUE(f.host.Engine().CopyRangesToRangeList(ranges));
    f.Select(kAllChannels);
    f.host.Engine().PasteRangeList(1'900);
    ASSERT_EQ(wave.GetTotalSample(), 2'200);
    const std::vector<Samples> channels = f.Channels();
    // The first channel takes the copied one; the other is silent where the copy lies and where the gap grew.
    EXPECT_EQ(Slice(channels[0], 1'900, 100), Slice(original[1], 100, 100));
    EXPECT_EQ(Slice(channels[0], 2'100, 100), Slice(original[1], 300, 100));
    EXPECT_EQ(Slice(channels[0], 2'000, 100), Samples(100, 0.0f));
    // The 300 frames are two ranges and the gap between them. The first hundred replace samples
    // the channel really had, so an unmatched channel is overwritten too, not just lengthened.
    EXPECT_EQ(Slice(channels[1], 1'900, 300), Samples(300, 0.0f));
    EXPECT_EQ(Slice(channels[1], 0, 1'900), Slice(original[1], 0, 1'900));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
}

TEST(MultiRangeEditing, RangesOfAnotherRateArePastedResampledAtScaledDistances) {
    CurrentWave f;
    const Samples tone = Sine(44'100, 441.0, 44'100.0);
    f.Open(MakeWaveForm({tone}, 44'100));
    // At 44,100 Hz these are 4,410 frames each, a tenth of a second, starting half a second apart.
    std::vector<SampleRange> ranges{{0, 4'409}, {22'050, 26'459}};
    ASSERT_TRUE(f.host.Engine().CopyRangesToRangeList(ranges));
    const Samples original = Ramp4096(2'000);
    // The new waveform becomes the current one while the range list still holds samples at the
    // first one's rate.
    CWaveForm& wave = f.Open(MakeWaveForm({original}, 48'000));
    f.host.Engine().PasteRangeList(2'000);
    // Tenths of a second half a second apart, at 48,000 Hz: the second ends at 2,000 + 24,000 + 4,800 - 1.
    ASSERT_EQ(wave.GetTotalSample(), 2'000 + 28'800);
    // The first range ends 4,800 frames after the paste point and the second starts at 24,000, so
    // 10,000 falls in the silent gap.
    EXPECT_EQ(wave.GetSample(2'000 + 10'000, 0, false), 0.0f);
    // The resampled value itself is not fixed here, only that sound is present. The frame is 0.05
    // seconds into the second range, a point where the 441 Hz tone is well off a zero crossing.
    EXPECT_NE(wave.GetSample(2'000 + 24'000 + 2'400, 0, false), 0.0f);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), std::vector<Samples>{original});
}

}  // namespace
}  // namespace brevasco::test
