// Copy, cut, delete, paste and crop of one range, and their undo.
#include "tests/editing/wave/WaveEditingSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using Pair = std::pair<int64_t, int64_t>;

TEST(RangeEditing, CutPasteAndCropComeBackBitForBitWithTheirKeyFrames) {
    WaveEditing f;
    const std::vector<Samples> original{Ramp(48'000), Ramp(48'000, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 48'000));
    wave.ResetKeyFrames();
    CVolumeKeyFrame frame{5'000'000, 24'000, 0.5f};  // half a second
    ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
    ASSERT_EQ(wave.GetEditNodeCount(), 0);

    ASSERT_TRUE(f.Send(BV_CMD_WAVE_CUT, {1'000, 1'999}));
    EXPECT_EQ(wave.GetTotalSample(), 47'000);
    EXPECT_EQ(wave.GetDuration(), 9'791'666);
    const WaveChangeInfo cut = f.LastChange();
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
    EXPECT_EQ(wave.GetSample(11'000, 0, false), original[0][11'000]);

    ASSERT_TRUE(f.Send(BV_CMD_WAVE_CROP, {100, 40'099}));
    EXPECT_EQ(wave.GetTotalSample(), 40'000);
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(0, 39'999));
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 23'900, 39'999));

    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Undo()) << i;
    EXPECT_EQ(f.Channels(), original);
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 24'000, 47'999));
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy().back().cnsKeyTime, wave.GetDuration());
    EXPECT_FALSE(f.Undo());
}

}  // namespace
}  // namespace brevasco::test
