#include <gtest/gtest.h>

#include <brevasco/Window.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "components/media/IAudioOutput.h"
#include "kernel/media/QuarnelWrapper.h"
#include "platform/ComponentTable.h"
#include "tests/components/media/TestKernel.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

/// The preview states that reach the engine object, in order.
struct States {
    static void Record(uint32_t state, void* context) {
        auto& states = *static_cast<States*>(context);
        const std::lock_guard guard(states.lock);
        states.seen.push_back(state);
        states.arrived.notify_all();
    }
    bool WaitFor(size_t count) {
        std::unique_lock guard(lock);
        return arrived.wait_for(guard, std::chrono::minutes(1), [&] { return seen.size() >= count; });
    }
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<uint32_t> seen;
};

TEST(QuarnelPreview, AProfileSetDuringASwitchWaitsAsideUntilItIsLoaded) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    States states;
    wrapper->SetPreviewStateCallback(&States::Record, &states);
    ASSERT_TRUE(wrapper->EnableCodecPreview(true));
    EXPECT_FALSE(wrapper->CanCodecPreview());
    // Nothing set aside: nothing happens.
    EXPECT_TRUE(wrapper->LoadTempPreviewProfile());
    EXPECT_FALSE(wrapper->HasPreviewProfile());

    ExportAudioBlock block;
    block.channels = 2;
    ExportSetting setting;
    setting.audioBlock = &block;
    wrapper->SetPreviewSwitching(true);
    ASSERT_TRUE(wrapper->SetPreviewProfile(setting));
    EXPECT_FALSE(wrapper->HasPreviewProfile());  // only the one set aside
    EXPECT_TRUE(states.seen.empty());
    wrapper->SetPreviewSwitching(false);
    ASSERT_TRUE(wrapper->LoadTempPreviewProfile());
    EXPECT_TRUE(wrapper->HasPreviewProfile());
    EXPECT_TRUE(wrapper->CanCodecPreview());
    // Exactly one answer, which frees the lock: entering the mode does not wait for ever.
    ASSERT_TRUE(states.WaitFor(1));
    ASSERT_TRUE(wrapper->EnterCodecPreviewMode());
    ASSERT_TRUE(states.WaitFor(2));
    EXPECT_TRUE(wrapper->IsCodecPreviewReady());
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{4, 4}));

    // Disabling only clears the flag; the profile stays.
    ASSERT_TRUE(wrapper->EnableCodecPreview(false));
    EXPECT_FALSE(wrapper->CanCodecPreview());
    EXPECT_TRUE(wrapper->HasPreviewProfile());
    wrapper->ShutDown();
}

/// A media engine without a sound device whose preview states are recorded, a one-second flat video "v.mp4" and a
/// source of a second of stereo at 48 kHz.
class QuarnelView : public testing::Test {
protected:
    QuarnelView() {
        test::RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=32x16:r=10:d=1' -c:v mpeg4 '" +
                      test::TestPath("v.mp4") + "'");
        if (wrapper)
            wrapper->SetStateCallback(&States::Record, &states);
    }
    ~QuarnelView() override {
        if (wrapper)
            wrapper->ShutDown();
    }

    const ComponentOverride<IAudioOutput> noDevice{nullptr};
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    States states;
    const std::wstring video = test::TestPathW("v.mp4");
    test::TestKernel source{48'000, 2, 48'000};
};

TEST_F(QuarnelView, IsReportedAvailableWhileItIsOnAndAVideoIsLoaded) {
    ASSERT_NE(wrapper, nullptr);
    // The active query answers the switch; the callback hears whether the view can be looked through.
    wrapper->Set360View(true, false, false);
    EXPECT_TRUE(wrapper->Is360Active());
    EXPECT_TRUE(states.seen.empty());
    std::vector<uint8_t> pixels(16 * 8 * 4);
    EXPECT_FALSE(wrapper->Render360Frame(pixels.data(), 16, 8, 64, 0, 0, 0, 0));
    wrapper->InitSource(&source, 10'000'000, video.c_str());
    EXPECT_EQ(states.seen, std::vector<uint32_t>{1});
    EXPECT_TRUE(wrapper->Render360Frame(pixels.data(), 16, 8, 64, 0, 0, 0, 0));
    wrapper->InitSource(&source, 10'000'000, video.c_str());  // no change, no event
    wrapper->ReleaseMedia(video);
    EXPECT_TRUE(wrapper->Is360Active());
    EXPECT_FALSE(wrapper->Render360Frame(pixels.data(), 16, 8, 64, 0, 0, 0, 0));
    wrapper->InitSource(&source, 10'000'000, video.c_str());
    wrapper->Set360View(false, false, false);
    EXPECT_FALSE(wrapper->Is360Active());
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{1, 0, 1, 0}));
}

// Mode 0 takes the picture at the given milliseconds, any other mode the one at the play position.
TEST(QuarnelPreview, AFrameIsTakenAtTheAskedTimeOrAtThePlayPosition) {
    using namespace test;
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    // 1 s red, then 1 s blue.
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=32x16:r=10:d=1' -f lavfi -i "
        "'color=c=blue:s=32x16:r=10:d=1' -filter_complex '[0][1]concat=n=2:v=1:a=0' -c:v mpeg4 -q:v 2 '" +
        TestPath("v.mp4") + "'");
    const std::wstring video = TestPathW("v.mp4");
    TestKernel source(96'000, 2, 48'000);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    wrapper->InitSource(&source, 20'000'000, video.c_str());
    // Blue above all, or red above all, within what the codec keeps.
    const auto isBlue = [&](uint32_t mode, uint32_t milliseconds) {
        VideoFrame frame;
        EXPECT_TRUE(wrapper->GetFrameBitmap(&frame, 8, 4, mode, milliseconds));
        if (frame.pixels == nullptr)
            return false;
        return frame.pixels[0] > 200 && frame.pixels[2] < 60;
    };
    wrapper->Seek(15'000'000);
    EXPECT_FALSE(isBlue(0, 500));
    EXPECT_TRUE(isBlue(1, 500));
    wrapper->Seek(5'000'000);
    EXPECT_TRUE(isBlue(0, 1'500));
    EXPECT_FALSE(isBlue(1, 1'500));
    wrapper->ShutDown();
}

// While the 360-degree mode is on, the view follows the mark of each playback's video.
TEST_F(QuarnelView, InThe360DegreeModeFollowsTheMarkOfEachVideo) {
    ASSERT_NE(wrapper, nullptr);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    PlaybackVideo flat;
    flat.file = video;
    flat.length = 10'000'000;
    PlaybackVideo sphere = flat;
    sphere.is360 = 1;

    wrapper->Set360View(true, false, false);
    wrapper->InitPlayback(&source, 47'999, flat);
    EXPECT_FALSE(wrapper->Is360Active());
    wrapper->InitPlayback(&source, 47'999, sphere);
    EXPECT_TRUE(wrapper->Is360Active());
    wrapper->InitPlayback(&source, 47'999, flat);
    EXPECT_FALSE(wrapper->Is360Active());
    // Without the mode a playback leaves the view as it is.
    wrapper->Set360View(false, false, false);
    wrapper->InitPlayback(&source, 47'999, sphere);
    EXPECT_FALSE(wrapper->Is360Active());
    EXPECT_EQ(states.seen, (std::vector<uint32_t>{1, 0}));
}

}  // namespace
}  // namespace brevasco
