/*
 * Runs audio output against the real PulseAudio client side, once with no server to reach and once
 * with a test server whose loopback is recorded. The first test checks that failure stays silent
 * on standard error. The second plays a sine from a test kernel through the media engine and
 * analyses the recording, so the recorder has to run before playback starts and end before its
 * file is read.
 */
#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/IMediaEngine.h"
#include "components/media/MediaMessage.h"
#include "tests/components/media/TestKernel.h"
#include "tests/support/Signals.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace brevasco {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Fills two interleaved channels with silence and reports 0 frames, as a source with nothing to
// play.
struct NullFeed final : IAudioFeed {
    size_t Fill(float* out, size_t frames, size_t) override {
        std::fill(out, out + frames * 2, 0.0f);
        return 0;
    }
    bool IsPlaying() const override { return false; }
};

TEST(DeviceOutput, FindsNoServerQuietly) {
    const std::string runtime = Narrow(MakeTestFolder("empty-runtime"));
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
    // Names a path beside the empty folder where no server listens, so neither variable leads to a
    // server running on the machine.
    const ScopedEnvironment server("PULSE_SERVER", (runtime + "none").c_str());
    CapturedStandardError errors;
    std::unique_ptr<IAudioOutput> output = MakeBuiltInComponent<IAudioOutput>();
    NullFeed feed;
    const std::optional<FrameLayout> layout = output->Open(L"", {2, 48'000}, feed);
    // Closing and listing devices must stay quiet as well, even when nothing was opened.
    output->Close();
    output->GetDevices();
    EXPECT_EQ(errors.Text(), "");
    // A machine with a sound card may still open one; without, nothing opens.
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_FALSE(layout);
    }
}

TEST(DeviceOutput, PlaysThroughASoundServer) {
    TestSoundServer pulse;
    ASSERT_TRUE(pulse.IsReady());
    const std::string recording = TestPath("heard.f32");
    ChildProcess listener({"parec", "-d", "loop.monitor", "--format=float32le", "--rate=48000", "--channels=2", "--raw",
                           "--latency-msec=20"},
                          recording);
    ASSERT_TRUE(listener.Started());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(recording); }));

    TestKernel kernel(48'000, 2, 48'000);
    kernel.sine = true;
    std::unique_ptr<IMediaEngine> engine = MakeBuiltInComponent<IMediaEngine>();
    // Atomic, because the handler may run on another thread than the one waiting below.
    std::atomic<int> ends = 0;
    engine->SetMessageHandler([&](uint32_t message) { ends += message == WM_SFT_END_OF_PLAY ? 1 : 0; });
    engine->SetPullSource(&kernel);
    engine->Open();
    engine->Seek(0);
    ASSERT_EQ(engine->Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return ends == 1; }));
    // Gives sound still in the server's buffers time to reach the recorder.
    std::this_thread::sleep_for(200ms);
    engine->Stop();
    engine->Close();
    engine->ShutDown();
    listener.End();
    pulse.End();

    const std::vector<float> heard = ReadFloats(Wide(recording));
    ASSERT_GT(heard.size(), 48'000u);
    EXPECT_GT(Energy(heard, 1'000, 48'000, 2), 1'000 * Energy(heard, 3'000, 48'000, 2));
    size_t loud = 0;
    // Steps by two to count frames by their left sample. The bound below is 28,800 of 48,000
    // frames.
    for (size_t i = 0; i < heard.size(); i += 2)
        loud += std::abs(heard[i]) > 0.1f ? 1 : 0;
    // Most of the second of sound arrived.
    EXPECT_GT(loud, 48'000u * 6 / 10);
}

}  // namespace
}  // namespace brevasco
