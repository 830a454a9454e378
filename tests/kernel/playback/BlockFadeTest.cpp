// A block of samples copied with the waveform's fade-in or fade-out.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Feeds blocks of ones through ApplyFadeToBlock, so that an output sample is the very gain its
// frame received. Fade packs a region by hand, and Gains sets one for each side on a new
// one-channel waveform in a new host, so nothing carries over from one call to the next. The last
// test goes to the kernel directly to look at a refused call.
FileRegion Fade(int64_t first, int64_t last, int32_t startPercent, int32_t endPercent, int32_t curve) {
    FileRegion fade;
    fade.llStart = first;
    fade.llEnd = last;
    // The start percent takes the low 32 bits and the end percent the high 32, so 20 and 80 give
    // 80 << 32 | 20. Going through uint32_t keeps a negative start from sign-extending over the
    // end.
    fade.llGains = static_cast<int64_t>(static_cast<uint32_t>(startPercent)) |
                   (static_cast<int64_t>(static_cast<uint32_t>(endPercent)) << 32);
    fade.llCurve = curve;
    return fade;
}

/// The gains (percent / 100) that a block of ones from `position` receives.
std::vector<float> Gains(FileRegion fadeIn, FileRegion fadeOut, int64_t position, size_t frames) {
    Host host;
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    format.channels = 1;
    format.sampleRate = 44'100;
    format.bitsPerSample = 16;
    wave->Init(format);
    wave->GetFileRegions()[FILE_REGION_FADE_IN] = fadeIn;
    wave->GetFileRegions()[FILE_REGION_FADE_OUT] = fadeOut;
    std::vector<float> in(frames, 1.0f);
    // No gain used here is negative, so a frame left unwritten shows as -1.
    std::vector<float> out(frames, -1.0f);
    const float* inPlanes[] = {in.data()};
    float* outPlanes[] = {out.data()};
    int32_t produced = 1;
    EXPECT_EQ(
        kernel.ApplyFadeToBlock(position, inPlanes, static_cast<int32_t>(frames * 4), outPlanes, &produced, wave.get()),
        S_OK);
    EXPECT_EQ(produced, static_cast<int32_t>(frames * 4));
    return out;
}

TEST(BlockFade, EachFrameTakesTheGainOfItsOwnPlaceInTheFade) {
    const FileRegion none = Fade(-1, -1, 100, 100, 0);
    const std::vector<float> fadeIn = Gains(Fade(0, 99, 0, 100, 0), none, 0, 200);
    EXPECT_FLOAT_EQ(fadeIn[0], 0.0f);
    // The last frame belongs to the fade: 0 to 99 makes 99 steps, and frame 50 is 50 of them in.
    EXPECT_FLOAT_EQ(fadeIn[50], 50.0f / 99.0f);
    EXPECT_FLOAT_EQ(fadeIn[99], 1.0f);
    EXPECT_EQ(fadeIn[100], 1.0f);  // past the fade: copied
    EXPECT_EQ(fadeIn[101], 1.0f);

    // A block that starts before the fade reaches into it.
    const std::vector<float> later = Gains(Fade(50, 149, 0, 100, 0), none, 0, 100);
    EXPECT_EQ(later[49], 1.0f);
    EXPECT_FLOAT_EQ(later[60], 10.0f / 99.0f);

    const std::vector<float> fadeOut = Gains(none, Fade(100, 199, 100, 0, 0), 100, 120);
    EXPECT_FLOAT_EQ(fadeOut[0], 1.0f);
    // The expected fade-out counts 100 frames instead of 99 steps: 1 - 50 / 100 = 0.5.
    EXPECT_FLOAT_EQ(fadeOut[50], 0.5f);
    // Position 200 is one past the fade, where the gain is back at 1 and does not stay at 0.
    EXPECT_EQ(fadeOut[100], 1.0f);
}

TEST(BlockFade, AFadeWithoutLengthIsIgnored) {
    const FileRegion none = Fade(-1, -1, 100, 100, 0);
    EXPECT_EQ(Gains(Fade(10, 10, 0, 100, 0), none, 0, 20), std::vector<float>(20, 1.0f));
    EXPECT_EQ(Gains(Fade(10, 5, 0, 100, 0), none, 0, 20), std::vector<float>(20, 1.0f));
}

TEST(BlockFade, TheCurvesMeetTheirGainsAtBothEnds) {
    const FileRegion none = Fade(-1, -1, 100, 100, 0);
    for (const int32_t curve : {1, 2}) {
        SCOPED_TRACE(curve);
        const std::vector<float> gains = Gains(Fade(0, 999, 20, 80, curve), none, 0, 1'000);
        EXPECT_NEAR(gains.front(), 0.2f, 1e-6f);
        // The last frame may stop a little short of 80 percent, hence the wider tolerance than at
        // the start.
        EXPECT_NEAR(gains.back(), 0.8f, 0.03f);
        EXPECT_TRUE(std::is_sorted(gains.begin(), gains.end()));
    }
}

TEST(BlockFade, RefusesWhatItCannotReadWithoutTouchingTheOutput) {
    Host host;
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    std::vector<float> out(4, -1.0f);
    float* outPlanes[] = {out.data()};
    int32_t produced = 0;
    EXPECT_EQ(kernel.ApplyFadeToBlock(0, {}, 16, outPlanes, &produced, nullptr), E_UNEXPECTED);
    EXPECT_EQ(out, std::vector<float>(4, -1.0f));
}

}  // namespace
}  // namespace brevasco::test
