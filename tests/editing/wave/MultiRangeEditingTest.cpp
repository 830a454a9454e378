// Several ranges copied, deleted and pasted at once.
#include <brevasco/Queries.h>
#include <brevasco/QueryRecords.h>

#include "tests/editing/wave/CurrentWaveSupport.h"

namespace brevasco::test {
namespace {

using Pair = std::pair<int64_t, int64_t>;

/// Sample i is i / 4096: every frame of 2,000 distinct.
Samples Ramp4096(size_t count) {
    Samples samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(i) / 4'096.0f;
    return samples;
}

TEST(MultiRangeEditing, CutRangesAreUndoneAndPastedWithTheirDistances) {
    CurrentWave f;
    const Samples original = Ramp4096(2'000);
    CWaveForm& wave = f.Open(MakeWaveForm({original}, 48'000));
    const SampleRange span{0, 999};
    std::vector<SampleRange> ranges{{300, 399}, {100, 199}};
    ASSERT_TRUE(f.host.Engine().DeleteRanges(&span, ranges, 7, true));
    EXPECT_TRUE(ranges.empty());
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
    EXPECT_EQ(info.nCacheId, 7);

    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), std::vector<Samples>{original});

    f.host.Engine().PasteRangeList(1'900);
    ASSERT_EQ(wave.GetTotalSample(), 2'200);
    EXPECT_EQ(wave.GetSample(1'975, 0, false), 175.0f / 4'096.0f);
    EXPECT_EQ(wave.GetSample(2'050, 0, false), 0.0f);
    EXPECT_EQ(wave.GetSample(2'100, 0, false), 300.0f / 4'096.0f);
    EXPECT_EQ(wave.GetSample(2'199, 0, false), 399.0f / 4'096.0f);
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), std::vector<Samples>{original});
}

}  // namespace
}  // namespace brevasco::test
