// The current effect rendered over a range in an analysis and a write pass (command 17).
#include "editing/effects/HeldState.h"
#include "tests/editing/effects/EffectRunSupport.h"

#include "kernel/playback/PlaybackState.h"

namespace brevasco::test {
namespace {

using testing::Each;
using testing::Le;

TEST(RenderEffect, NormalisesTheRangeOfEveryChannelAfterMeasuringItAndUndoesBitForBit) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(44'100), Ramp(44'100, -0.5f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Select(kAllChannels);
    f.Choose(DSP_ID_NORMALIZE);
    const std::vector<std::string> before = f.Files();

    ASSERT_TRUE(f.Send(BV_CMD_RENDER_EFFECT, {1'000, 30'000}));
    // The peak of the range over both channels is left's 30,000 / 65,536; it becomes 1.0.
    const std::vector<Samples> channels = f.Channels();
    for (int64_t i = 1'100; i <= 29'900; ++i) {
        ASSERT_NEAR(channels[0][i], static_cast<float>(i) / 30'000.0f, 2e-7) << i;
        ASSERT_NEAR(channels[1][i], -0.5f * static_cast<float>(i) / 30'000.0f, 2e-7) << i;
    }
    for (const int64_t i : {0, 999, 30'001, 44'099})
        EXPECT_EQ(channels[0][i], original[0][i]) << i;
    EXPECT_EQ(wave.GetTotalSample(), 44'100);
    ASSERT_EQ(wave.GetEditNodeCount(), 1);
    EXPECT_EQ(wave.GetEditNode(0)->nRedoType, static_cast<uint32_t>(BV_EDIT_RENDER_EFFECT));
    EXPECT_EQ(wave.GetEditNode(0)->dwChannelMask, kAllChannels);

    // The analysis reports up to half, the writing up to 99; the command then names the range to redraw, once.
    ASSERT_FALSE(f.progress.empty());
    EXPECT_EQ(f.progress.back(), 99);
    EXPECT_TRUE(std::is_sorted(f.progress.begin(), f.progress.end()));
    EXPECT_EQ(std::count(f.progress.begin(), f.progress.end(), 50), 1);
    EXPECT_THAT(f.progress, Each(Le(99)));
    EXPECT_EQ(f.host.Count(BV_NOTIFY_WAVE_CHANGED), 1u);

    // One new "~RQ" file per channel, named by its channel, each with its peak file; smoothing adds "~RQ_EFFECT" ones.
    std::vector<std::string> added;
    for (const std::string& name : f.Files()) {
        if (std::find(before.begin(), before.end(), name) == before.end() && !name.starts_with("~RQ_EFFECT"))
            added.push_back(name);
    }
    ASSERT_EQ(added.size(), 4u);
    EXPECT_THAT(added[0], testing::MatchesRegex("~RQ_[0-9]{4}0\\.txt"));
    EXPECT_EQ(added[1], added[0] + ".pk");
    EXPECT_THAT(added[2], testing::MatchesRegex("~RQ_[0-9]{4}1\\.txt"));

    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Channels(), channels);
}

TEST(RenderEffect, GoesAsOneBlockUpToTwoBlocksLeft) {
    // The normaliser takes a tenth of a second: 4,410 frames at 44,100 Hz.
    struct Case {
        int64_t count;
        std::vector<int32_t> pass0;  // progress of the analysis of the single channel
    };
    const Case cases[] = {
        {8'820, {50}},       // exactly two blocks
        {8'821, {24, 50}},   // F, then F + 1
        {13'230, {16, 50}},  // F, then 2F
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EffectRun f;
        f.Open(MakeWaveForm({Ramp(20'000)}, 44'100));
        f.Choose(DSP_ID_NORMALIZE);
        ASSERT_TRUE(f.Send(BV_CMD_RENDER_EFFECT, {0, c.count - 1}));
        const std::vector<int32_t> pass0(f.progress.begin(), f.progress.begin() + std::ssize(c.pass0));
        EXPECT_EQ(pass0, c.pass0);
        EXPECT_EQ(f.progress.size(), 2 * c.pass0.size());
    }
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(RenderEffect, AFailingAnalysisOrWritePassRecordsNothing) {
    for (const int64_t failingPass : {0, 1}) {
        SCOPED_TRACE(failingPass);
        EffectRun f;
        const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        SpyEffect& spy = UseSpy(f.kernel(), DSP_ID_NORMALIZE);
        spy.failWhenParam0 = failingPass;
        const std::vector<std::string> files = f.Files();
        EXPECT_FALSE(f.Send(BV_CMD_RENDER_EFFECT, {1'000, 9'999}));
        EXPECT_EQ(f.Channels(), original);
        EXPECT_EQ(wave.GetEditNodeCount(), 0);
        EXPECT_EQ(f.Files(), files);
        // The write pass only follows an analysis that saw the whole range.
        EXPECT_EQ(std::count(spy.calls.begin(), spy.calls.end(), "set 0=1"), failingPass);
    }
}

TEST(RenderEffect, ANewWaveHoldsTheProcessedChannelBesideAnUntouchedCurrentWaveform) {
    EffectRun f;
    const std::vector<Samples> original{Ramp(44'100), Ramp(44'100, -1.0f)};
    CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
    f.Select(SPEAKER_FRONT_RIGHT);
    f.Choose(DSP_ID_REVERSE);
    ASSERT_TRUE(f.Send(BV_CMD_APPLY_DSP_NEW_WAVE, {1'000, 1'999}));
    EXPECT_EQ(f.progress.back(), 100);

    EXPECT_EQ(f.Channels(), original);
    EXPECT_EQ(wave.GetEditNodeCount(), 0);
    HeldState& held = *f.kernel().m_held;
    ASSERT_TRUE(held.m_pHeldWaveForm);
    EXPECT_TRUE(held.m_bUnprocessedShown);
    EXPECT_EQ(std::tuple(held.m_llHeldStart, held.m_llHeldLength, held.m_llHeldNewLength),
              std::tuple(1'000, 1'000, 1'000));
    const Samples left = ChannelOf(*held.m_pHeldWaveForm, 0);
    const Samples right = ChannelOf(*held.m_pHeldWaveForm, 1);
    EXPECT_EQ(left, original[0]);
    for (int64_t k = 100; k < 900; ++k)
        ASSERT_EQ(right[1'000 + k], original[1][1'999 - k]) << k;
    EXPECT_EQ(Slice(right, 2'000, 42'100), Slice(original[1], 2'000, 42'100));

    // A cancelled run keeps the copy that is held.
    CWaveForm* copy = held.m_pHeldWaveForm.get();
    f.Cancel();
    EXPECT_FALSE(f.Send(BV_CMD_APPLY_DSP_NEW_WAVE, {0, 43'999}));
    EXPECT_EQ(held.m_pHeldWaveForm.get(), copy);
    EXPECT_EQ(held.m_llHeldLength, 1'000);

    // A new copy replaces one that is being played: the engine stops playing the old one before it goes.
    f.Cancel(false);
    f.kernel().m_play->m_pPlayWaveForm = copy;
    ASSERT_TRUE(f.Send(BV_CMD_APPLY_DSP_NEW_WAVE, {0, 999}));
    EXPECT_NE(held.m_pHeldWaveForm.get(), copy);
    EXPECT_EQ(f.kernel().m_play->m_pPlayWaveForm.load(), nullptr);
}

}  // namespace
}  // namespace brevasco::test
