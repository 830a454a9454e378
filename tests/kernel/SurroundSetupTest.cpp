// Setting up the surround up-mixer before a surround preview, export or conversion.
#include <gtest/gtest.h>

#include "core/AudioFormat.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

TEST(SurroundSetup, WritesTheOutputCountAndTheFeedOfTheMode) {
    Host host;
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const WAVEFORMATEXTENSIBLE stereo = MakeFloatFormat(2, 48'000);
    struct Case {
        uint32_t channels;
        int32_t mode;
        uint32_t outputs;
        int32_t feed;
    };
    for (const Case c : {Case{6, 0, 6, 0}, Case{8, 1, 8, 1}, Case{2, 5, 2, 2}, Case{6, -3, 6, 2}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, mode " << c.mode);
        ASSERT_TRUE(kernel.InitQXSurround(c.channels, 48'000, c.mode, &stereo));
        IDSPInstance* surround = kernel.m_render->m_pSurround.instance.get();
        ASSERT_NE(surround, nullptr);
        uint32_t outputs = 99;
        int32_t feed = 99;
        EXPECT_EQ(surround->GetParamValue(0, &outputs), S_OK);
        EXPECT_EQ(surround->GetParamValue(1, &feed), S_OK);
        EXPECT_EQ(outputs, c.outputs);
        EXPECT_EQ(feed, c.feed);
        EXPECT_EQ(kernel.m_play->m_PlaybackFormat.nChannel, c.channels);
    }
    // Without the effect manager nothing changes: neither the playback format nor the stage set up last.
    {
        auto manager = std::move(kernel.m_dsp->m_pAudFxMgr);
        EXPECT_FALSE(kernel.InitQXSurround(2, 48'000, 0, &stereo));
        EXPECT_EQ(kernel.m_play->m_PlaybackFormat.nChannel, 6u);
        EXPECT_NE(kernel.m_render->m_pSurround.instance, nullptr);
        kernel.m_dsp->m_pAudFxMgr = std::move(manager);
    }
    // Four outputs are none that the up-mixer can make: the set-up fails and leaves no half-made stage.
    EXPECT_FALSE(kernel.InitQXSurround(4, 48'000, 1, &stereo));
    EXPECT_EQ(kernel.m_render->m_pSurround.instance, nullptr);
    // Without a format and without a play waveform there is nothing to set it up for.
    EXPECT_FALSE(kernel.InitQXSurround(6, 48'000, 0, nullptr));
    EXPECT_EQ(kernel.m_render->m_pSurround.instance, nullptr);
}

}  // namespace
}  // namespace brevasco::test
