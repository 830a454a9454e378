/*
 * Checks the wrapper around the spatial audio component, the placing of a clip and the panning
 * matrices of the X3DAudio renderer. RecordingSpatial takes the component's place and writes what
 * it is told into a SpatialLog, which the tests read afterwards. ComponentOverride has to be set
 * up before the wrapper or clip asks for the component, and the log before both, as
 * RecordingSpatial keeps a reference to it.
 */
#include <gtest/gtest.h>

#include "components/spatial/ISpatialAudio.h"
#include "model/spatial/SpatialAudioWrapper.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

/// Records what the wrapper tells the component.
struct SpatialLog {
    std::vector<uint32_t> layouts;
    std::vector<bool> outputLayouts;
    zorvane::SpatialAudioPosition position;
    float gain = -1.0f;
};

class RecordingSpatial final : public ISpatialAudio {
public:
    explicit RecordingSpatial(SpatialLog& log) : m_log(log) {}
    int32_t Init(uint32_t) override { return 1; }
    uint32_t GetBlockSize() override { return 256; }
    void Flush() override {}
    bool SetInput(uint32_t, uint32_t layout, uint32_t) override {
        m_log.layouts.push_back(layout);
        return true;
    }
    void SetSourcePosition(uint32_t, const zorvane::SpatialAudioPosition& position) override {
        m_log.position = position;
    }
    void SetParameter(uint32_t, float value) override { m_log.gain = value; }
    void FeedInput(uint32_t, std::span<const float* const>, uint32_t) override {}
    void SetOutputLayout(bool stereo) override { m_log.outputLayouts.push_back(stereo); }
    uint32_t Render(std::span<float* const>, uint8_t&, uint8_t&) override { return 0; }
    uint32_t RenderAlternate(std::span<float* const>, uint8_t&, uint8_t&) override { return 0; }
    void SetPose(int32_t, int32_t, int32_t) override {}

private:
    SpatialLog& m_log;
};

TEST(SpatialAudio, TheWrapperTakesOneTwoOrFourInputChannels) {
    SpatialLog log;
    ComponentOverride<ISpatialAudio> component([&] { return std::make_unique<RecordingSpatial>(log); });
    SpatialAudioWrapper wrapper;
    // Four inputs select the ambisonic layout, and two outputs the stereo one.
    EXPECT_TRUE(wrapper.Create(4, 2, 48'000));
    EXPECT_EQ(log.layouts.back(), ISpatialAudio::kAmbisonicLayout);
    EXPECT_TRUE(log.outputLayouts.back());
    EXPECT_TRUE(wrapper.Create(2, 4, 44'100));
    EXPECT_FALSE(log.outputLayouts.back());
    // 256 frames of one channel at 4 bytes each; neither the 2 inputs nor the 4 outputs multiply
    // it.
    EXPECT_EQ(wrapper.GetBlockBytes(), 1'024u);
    // A refused count also undoes the earlier set-up, so both channel counts fall back to 0.
    EXPECT_FALSE(wrapper.Create(6, 2, 48'000));
    EXPECT_EQ(wrapper.InputChannels(), 0);
    EXPECT_EQ(wrapper.OutputChannels(), 0);
}

TEST(SpatialAudio, WithoutTheComponentNothingIsRendered) {
    ComponentOverride<ISpatialAudio> missing(nullptr);
    SpatialAudioWrapper wrapper;
    EXPECT_FALSE(wrapper.Create(2, 2, 44'100));
    EXPECT_EQ(wrapper.GetBlockBytes(), 0u);
    EXPECT_EQ(wrapper.Process({}, {}, 100, false), 0u);
}

TEST(SpatialAudio, AClipIsPlacedByItsOwnPositionAndGainPlusItsTracks) {
    SpatialLog log;
    ComponentOverride<ISpatialAudio> component([&] { return std::make_unique<RecordingSpatial>(log); });
    auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
    const zorvane::SpatialAudioPosition own{1, 2, 3};
    clip->SetSpatialAudioPosition(&own);
    clip->SetSpatialAudioGain(0.5f);
    // The track's values are added to the clip's own and passed on to the component: 1 + 10, 2 +
    // 20, 3 + 30, and 0.5 + 0.25 = 0.75.
    clip->UpdateSpatialAudioPosition({10, 20, 30});
    clip->UpdateSpatialAudioGain(0.25f);
    EXPECT_EQ(log.position, (zorvane::SpatialAudioPosition{11, 22, 33}));
    EXPECT_EQ(log.gain, 0.75f);
}

TEST(SpatialAudio, PanningMatricesHaveARowPerSpeaker) {
    std::vector<std::vector<float>> rows{{9.0f}};
    EXPECT_FALSE(GetX3DAudioRenderer().Calculate(1, 4, 0.0f, 1.0f, rows));
    EXPECT_FALSE(GetX3DAudioRenderer().Calculate(0, 2, 0.0f, 1.0f, rows));
    EXPECT_FALSE(GetX3DAudioRenderer().Calculate(9, 2, 0.0f, 1.0f, rows));
    // A refused call leaves the caller's matrix as it was.
    EXPECT_EQ(rows, (std::vector<std::vector<float>>{{9.0f}}));
    ASSERT_TRUE(GetX3DAudioRenderer().Calculate(1, 2, 8.0f, 0.0f, rows));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 1u);
    // Far to the right, where x is limited to 6 and z is just in front.
    EXPECT_GT(rows[1][0], rows[0][0]);
    std::vector<std::vector<float>> limited;
    // An x of 8 is cut to 6 and a z of 0 raised to 0.1, so these limits asked for directly give
    // the same matrix.
    ASSERT_TRUE(GetX3DAudioRenderer().Calculate(1, 2, 6.0f, 0.1f, limited));
    EXPECT_EQ(rows, limited);
}

}  // namespace
}  // namespace brevasco::test
