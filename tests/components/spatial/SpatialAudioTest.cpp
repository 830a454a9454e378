/*
 * Checks the spatial renderer and the panning calculations with small inputs whose results can be
 * worked out by hand. Audio enters the renderer through FeedInput, is placed by source position
 * and listener pose, and leaves through Render with two or four channels. The panning tests call
 * their functions directly and compare gains for each speaker.
 */
#include "components/spatial/ISpatialAudio.h"
#include "components/spatial/PanningMatrix.h"
#include "tests/components/dsp/EffectRig.h"

namespace brevasco::test {
namespace {

using testing::FloatNear;
using testing::Pointwise;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. Init reports
// success as nonzero, and a four-channel input is requested as 0.
std::unique_ptr<ISpatialAudio> Renderer(size_t inputs, size_t outputs) {
    auto renderer = CreateSpatialAudio();
    EXPECT_NE(renderer->Init(48'000), 0);
    renderer->SetOutputLayout(outputs == 2);
    EXPECT_TRUE(renderer->SetInput(0, inputs == 4 ? 0 : inputs, 0));
    return renderer;
}

Planes Render(ISpatialAudio& renderer, size_t outputs) {
    // Offers more room than the tests feed, then cuts each plane to the frames that were rendered.
    Planes out(outputs, Samples(1000));
    uint8_t first = 1, second = 1;
    const uint32_t frames = renderer.Render(Pointers(out), first, second);
    EXPECT_EQ(first | second, 0);
    for (Samples& plane : out)
        plane.resize(frames);
    return out;
}

TEST(SpatialAudio, GivesBackWhatWasFedWhenAllValuesAreZero) {
    for (size_t channels : {2, 4}) {
        Planes in;
        for (unsigned c = 0; c < channels; ++c)
            in.push_back(WhiteNoise(700, c));
        const auto renderer = Renderer(channels, channels);
        EXPECT_EQ(renderer->GetBlockSize(), 256u);
        EXPECT_FALSE(renderer->SetInput(0, 3, 0));
        // These 50 frames are flushed and must not appear in the output. The 700 that follow come
        // in parts that do not match the block of 256.
        renderer->FeedInput(0, Pointers(in), 50);
        renderer->Flush();
        renderer->FeedInput(0, Pointers(in), 300);
        renderer->FeedInput(0, Pointers(in, 300), 400);
        EXPECT_EQ(Render(*renderer, channels), in);
        EXPECT_EQ(Render(*renderer, channels), Planes(channels));
    }
}

TEST(SpatialAudio, PlacesTheSourceAroundTheListener) {
    struct Case {
        const char* name;
        Samples in;
        zorvane::SpatialAudioPosition position;
        std::array<int, 3> pose;
        float db;
        Samples out;
    };
    // Two outputs are left and right: {3, 1} averages to 2, and a source at (3, 0, 4) lies 3/5 to
    // the right, giving 2 * (1 - 0.6) = 0.8 and 2 * (1 + 0.6) = 3.2. Four outputs are the whole
    // signal, then its left, up and front parts.
    const Case cases[] = {
        {"stereo at the origin", {3, 1}, {}, {}, 0, {2, 1, 0, 0}},
        {"mono at the origin", {1}, {}, {}, -20, {0.1f, 0.1f}},
        {"to the right", {3, 1}, {3, 0, 4}, {}, 0, {0.8f, 3.2f}},
        {"up, left and behind", {1}, {-2, 3, -6}, {}, 0, {1, 2 / 7.0f, 3 / 7.0f, -6 / 7.0f}},
        {"turning right moves the front to the left", {1}, {0, 0, 5}, {90, 0, 0}, 0, {2, 0}},
        {"looking up moves the top to the front", {1, 0, 1, 0}, {}, {0, 90, 0}, 0, {1, 0, 0, 1}},
        {"leaning right moves the top to the left", {1, 0, 1, 0}, {}, {0, 0, 90}, 0, {1, 1, 0, 0}},
        {"looking at the source", {1}, {1, 1, 0}, {90, 45, 30}, 0, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto renderer = Renderer(c.in.size(), c.out.size());
        renderer->SetSourcePosition(0, c.position);
        renderer->SetPose(c.pose[0], c.pose[1], c.pose[2]);
        renderer->SetParameter(0, c.db);
        std::vector<const float*> frame;
        for (const float& sample : c.in)
            frame.push_back(&sample);
        renderer->FeedInput(0, frame, 1);
        Samples out;
        for (const Samples& plane : Render(*renderer, c.out.size()))
            out.push_back(plane.at(0));
        EXPECT_THAT(out, Pointwise(FloatNear(1e-6), c.out)) << c.name;
    }
}

TEST(PanningMatrix, AppliesAngleSpreadDistanceAndCone) {
    const float half = std::sqrt(0.5f), fifth = std::sqrt(0.2f);
    // At 90 degrees the cone takes 15/90 of its quarter, leaving about 0.479 of the 0.5 that
    // distance 7 allows; straight behind it takes the full quarter, leaving 0.375.
    const float side = 0.5f * (1 - 0.25f * 15 / 90);
    const std::tuple<float, float, Samples> cases[] = {
        {0, 7, {0.5f}},
        {0, 7, {0.5f * half, 0.5f * half}},
        {7, 0, {0, side}},
        {0, 7, {0, 0, 0.5f, 0, 0, 0}},
        {0, -7, {0, 0, 0, 0, 0.375f * half, 0.375f * half}},
        {-7, 0, {0, 0, 0, 0, 0, 0, side, 0}},
        {0, 0, {fifth, fifth, fifth, 0, fifth, fifth}},
        {0, 20, {0, 0}},
    };
    for (const auto& [x, z, expected] : cases) {
        Samples column;
        for (const auto& row : CalculatePanningMatrix(3, expected.size(), x, z)) {
            // Each output row has the same gain for all three inputs, so its first value stands
            // for the row.
            EXPECT_EQ(row, Samples(3, row.at(0)));
            column.push_back(row[0]);
        }
        EXPECT_THAT(column, Pointwise(FloatNear(1e-6), expected)) << x << ", " << z;
    }
}

TEST(PanningMatrix, KeepsThePowerAndNeverJumps) {
    for (uint32_t channels : {2, 6, 8}) {
        for (double spread : {0.0, 0.4}) {
            for (int degrees = -180; degrees <= 180; ++degrees) {
                const SpeakerLevels levels = PanOverSpeakers(channels, degrees, spread);
                // The squares of the eight levels add up to 1, whatever the channel count.
                ASSERT_NEAR(RmsOf(levels), std::sqrt(1.0 / 8), 1e-6) << degrees;
                // The last step goes from 180 to 181 degrees, which covers the wrap behind the
                // listener.
                ASSERT_LT(LargestDifference(levels, PanOverSpeakers(channels, degrees + 1, spread)), 0.06) << degrees;
            }
        }
    }
}

}  // namespace
}  // namespace brevasco::test
