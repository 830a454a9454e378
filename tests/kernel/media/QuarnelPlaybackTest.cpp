/*
 * Runs CQuarnelWrapper through whole playbacks of a generated source and compares what arrives at
 * the audio output with what the source gave. The override of IAudioOutput has to be in place
 * before Create, since the wrapper gets its output through it. After that come the wave format,
 * InitPlayback with the source and its last frame, then Seek and Play. The source is read on
 * another thread, so the tests wait for counters that StreamCallback raises or step a manual clock
 * until enough was heard. Positions count units of 100 ns: 4,800 frames at 48 kHz are 1,000,000.
 */
#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/NullAudioOutput.h"
#include "kernel/media/QuarnelWrapper.h"
#include "platform/ComponentTable.h"
#include "tests/components/media/TestKernel.h"
#include "tests/support/Signals.h"

#include <chrono>
#include <condition_variable>

namespace brevasco {
namespace {

using namespace test;
using namespace std::chrono_literals;

// Context of StreamCallback, filled by position as wrapper, kernel and replays. The two pointers
// are followed only for a replay, so they may stay null while replays is 0, as in SteppedPlayback.
// The counters are atomic because the callback may run on another thread than the waiting test.
struct Playback {
    CQuarnelWrapper* wrapper = nullptr;
    TestKernel* kernel = nullptr;
    int replays = 0;
    std::atomic<int> ends = 0;
    std::atomic<int> blocks = 0;
};

// Restarts the same source from inside the end callback while replays are left, which requires
// that InitPlayback, Seek and Play can be called there without waiting for the callback itself to
// return.
HRESULT StreamCallback(std::span<float* const>, int32_t, int32_t*, bool endOfStream, void* context) {
    auto& playback = *static_cast<Playback*>(context);
    if (!endOfStream) {
        ++playback.blocks;
        return S_OK;
    }
    if (playback.replays > 0) {
        --playback.replays;
        playback.wrapper->InitPlayback(playback.kernel, 4'800);
        playback.wrapper->Seek(0);
        playback.wrapper->Play();
    }
    // Raised last, so a test that sees the new count knows that the restart calls have returned.
    // With one replay, the first end leaves ends at 1 and the second makes it 2.
    ++playback.ends;
    return S_OK;
}

TEST(QuarnelPlayback, PlaysWithoutADeviceAndRestartsFromTheEndCallback) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    for (const int replays : {0, 1}) {
        SCOPED_TRACE(replays);
        std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
        ASSERT_NE(wrapper, nullptr);
        TestKernel kernel(4'800, 2, 48'000);
        Playback playback{wrapper.get(), &kernel, replays};
        wrapper->SetWaveFormat(2, 48'000, 16, false);
        wrapper->SetEndCallback(StreamCallback, &playback);
        wrapper->InitPlayback(&kernel, 4'800);
        // Beyond the end on purpose: the last frame, 4,800, lies at 1,000,000, and the requested
        // position is held to that.
        wrapper->Seek(2'000'000);
        EXPECT_EQ(wrapper->GetRequestedPosition(), 1'000'000);
        wrapper->Seek(0);
        wrapper->Play();
        // Compares with the loop's own constant, because playback.replays is counted down by the
        // callback.
        ASSERT_TRUE(WaitFor([&] { return playback.ends == replays + 1; }));
        EXPECT_EQ(wrapper->GetPlayState(), PlayState::Paused);
        // Called while kernel and playback still exist, as both are destroyed before the wrapper.
        // The checks after it show that shutting down reports no further end and that each round
        // read the source exactly once.
        wrapper->ShutDown();
        EXPECT_EQ(playback.ends, replays + 1);
        EXPECT_EQ(kernel.pulled, 4'800 * (replays + 1));
        const std::lock_guard guard(kernel.lock);
        for (const std::thread::id reader : kernel.readThreads)
            EXPECT_NE(reader, std::this_thread::get_id());
        // About 50 ms a read, counted as floats.
        EXPECT_EQ(kernel.maxAsked, 2'400);
    }
}

/// Plays through an output whose clock the test steps.
class SteppedPlayback : public testing::Test {
protected:
    // The factory has to run later than this constructor: output_ is initialised after m_override
    // and would be set back to null. It runs when Start creates the wrapper. Ownership leaves with
    // the returned pointer, and output_ only borrows the object to step it and to read the
    // capture.
    SteppedPlayback()
        : m_override([this] {
              auto output = std::make_unique<NullAudioOutput>(NullAudioOutput::Clock::Manual);
              output_ = output.get();
              return output;
          }) {}

    // Takes the length of the source and the frame at which playback stops separately, so a test
    // can end by either one. The gaps flag is set before the wrapper gets to know the source, so
    // no read can miss it.
    void Start(int64_t frames, int64_t lastFrame, bool gaps = false) {
        kernel = std::make_unique<TestKernel>(frames, 2, 48'000);
        kernel->gaps = gaps;
        wrapper = CQuarnelWrapper::Create();
        ASSERT_NE(wrapper, nullptr);
        wrapper->SetWaveFormat(2, 48'000, 16, false);
        wrapper->SetEndCallback(StreamCallback, &playback);
        wrapper->InitPlayback(kernel.get(), lastFrame);
        wrapper->Seek(0);
        wrapper->Play();
    }

    /// Steps the clock until the output has taken `frames` frames of audio.
    void Hear(size_t frames) {
        size_t heard = 0;
        ASSERT_TRUE(WaitFor([&] {
            // Steps of at most 480 frames, 10 ms at 48 kHz. Step answers how many frames of audio
            // it took, which may be fewer while the reader is behind; limiting each step to the
            // rest keeps heard from passing frames, so the equality is always reached exactly.
            heard += output_->Step(std::min<size_t>(frames - heard, 480));
            return heard == frames;
        }));
    }

    // Interleaves two channels the way the output captures them: Expected(0, 2) gives left 0,
    // right 0, left 1, right 1.
    std::vector<float> Expected(int64_t first, int64_t count) const {
        std::vector<float> samples;
        for (int64_t i = first; i < first + count; ++i)
            for (uint32_t c = 0; c < 2; ++c)
                samples.push_back(static_cast<float>(kernel->Value(i, c)));
        return samples;
    }

    /// The captured audio without the silence that the output got while nothing was queued.
    std::vector<float> Heard() const {
        std::vector<float> captured = output_->GetCaptured();
        std::vector<float> audio;
        // A frame counts as silence only if both samples are zero. Comparing the result with
        // Expected therefore relies on a source that has no such frame of its own within the
        // range.
        for (size_t i = 0; i + 1 < captured.size(); i += 2)
            if (captured[i] != 0.0f || captured[i + 1] != 0.0f)
                audio.insert(audio.end(), {captured[i], captured[i + 1]});
        return audio;
    }

    ComponentOverride<IAudioOutput> m_override;
    NullAudioOutput* output_ = nullptr;
    std::unique_ptr<TestKernel> kernel;
    std::unique_ptr<CQuarnelWrapper> wrapper;
    Playback playback;
};

// Hears 12,000 frames twice with a pause between, then seeks. 12,000 frames are 0.25 s, hence the
// position 2,500,000.
TEST_F(SteppedPlayback, PlaysEveryFrameInOrderAndCountsThePositionFromTheSeek) {
    Start(48'000, 48'000);
    Hear(12'000);
    EXPECT_EQ(wrapper->GetPosition(), 2'500'000);
    wrapper->Pause();
    const int64_t pulled = kernel->pulled;
    wrapper->Play();
    Hear(12'000);
    // Pausing kept the queued audio: nothing is lost or played twice.
    EXPECT_EQ(Heard(), Expected(0, 24'000));
    EXPECT_GE(kernel->pulled, pulled);

    // 5,000,000 is frame 24,000, which is also where playback would have gone on without a seek.
    // Only the entry in kernel->starts shows that the source was really moved.
    wrapper->Seek(5'000'000);
    {
        const std::lock_guard guard(kernel->lock);
        EXPECT_EQ(kernel->starts.back(), 5'000'000);
    }
    // Frames heard so far; the doubled count below skips their interleaved samples, leaving just
    // what came after the seek.
    const size_t before = Heard().size() / 2;
    Hear(4'800);
    const std::vector<float> heard = Heard();
    EXPECT_EQ(std::vector<float>(heard.begin() + static_cast<ptrdiff_t>(before) * 2, heard.end()),
              Expected(24'000, 4'800));
    EXPECT_EQ(wrapper->GetPosition(), 5'000'000 + 1'000'000);
}

TEST_F(SteppedPlayback, EndsAtTheStopOfTheAudioTitleWithItsLastFrame) {
    // A source that would go on for ever ends where the title stops, the frame at the stop included.
    Start(480'000, 4'800);
    // The 4,801 frames take ten full steps and one frame of an eleventh. Steps that find nothing
    // queued add silence, which Heard drops.
    ASSERT_TRUE(WaitFor([&] {
        output_->Step(480);
        return playback.ends == 1;
    }));
    EXPECT_EQ(Heard(), Expected(0, 4'801));
}

TEST_F(SteppedPlayback, AReadThatGivesNothingDoesNotEndTheStream) {
    Start(9'600, 9'600, true);
    // An empty read taken for the end would raise ends too early and leave Heard short of the
    // 9,600 frames.
    ASSERT_TRUE(WaitFor([&] {
        output_->Step(480);
        return playback.ends == 1;
    }));
    EXPECT_EQ(Heard(), Expected(0, 9'600));
}

TEST_F(SteppedPlayback, SeekAndStopReachTheSourceInEveryState) {
    Start(48'000, 48'000);
    Hear(960);
    wrapper->Pause();
    wrapper->Seek(1'000'000);
    wrapper->Stop();
    EXPECT_EQ(kernel->stops, 1);
    wrapper->Seek(2'000'000);
    const std::lock_guard guard(kernel->lock);
    // The 0 comes from Start. One entry for each Seek, made while playing, paused or stopped, and
    // none added by Play, Pause or Stop.
    EXPECT_EQ(kernel->starts, (std::vector<int64_t>{0, 1'000'000, 2'000'000}));
}

TEST_F(SteppedPlayback, AFailedReadEndsTheStream) {
    Start(48'000, 48'000);
    Hear(960);
    kernel->fail = true;
    // Keeps stepping so that audio queued before the failure can drain. The amount heard is not
    // checked, since it depends on how far the reader was ahead when fail was set.
    ASSERT_TRUE(WaitFor([&] {
        output_->Step(480);
        return playback.ends == 1;
    }));
}

}  // namespace
}  // namespace brevasco

namespace brevasco {
namespace {

/// A device that has only one channel at 44.1 kHz, with a clock that the test steps.
class MonoDevice final : public IAudioOutput {
public:
    std::vector<std::wstring> GetDevices() override { return {}; }
    // Ignores the wanted layout and returns the one it really opened, from which the wrapper
    // learns that it must convert.
    std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout, IAudioFeed& feed) override {
        return clock.Open(device, {1, 44'100}, feed);
    }
    void Close() override { clock.Close(); }

    NullAudioOutput clock{NullAudioOutput::Clock::Manual};
};

/// Two named devices that share one clock, which the test steps.
class TwoDevices final : public IAudioOutput {
public:
    std::vector<std::wstring> GetDevices() override { return {L"One", L"Two"}; }
    std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout wanted, IAudioFeed& feed) override {
        opened.push_back(device);
        return clock.Open(device, wanted, feed);
    }
    void Close() override { clock.Close(); }

    // Shared by both names, so one capture holds the sound across the switch and a gap or a repeat
    // shows up in it.
    NullAudioOutput clock{NullAudioOutput::Clock::Manual};
    std::vector<std::wstring> opened;
};

TEST(QuarnelPlayback, ASwitchOfDeviceGoesOnFromWhatWasHeard) {
    TwoDevices* device = nullptr;
    const ComponentOverride<IAudioOutput> devices([&] {
        auto made = std::make_unique<TwoDevices>();
        device = made.get();
        return made;
    });
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(device, nullptr);
    test::TestKernel kernel(48'000, 2, 48'000);
    Playback playback{wrapper.get(), &kernel, 0};
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    wrapper->SetEndCallback(StreamCallback, &playback);
    wrapper->InitPlayback(&kernel, 48'000);
    wrapper->Seek(0);
    wrapper->Play();
    // Same stepping as SteppedPlayback::Hear, but it returns the outcome for the caller to assert.
    const auto hear = [&](size_t frames) {
        size_t heard = 0;
        return WaitFor([&] {
            heard += device->clock.Step(std::min<size_t>(frames - heard, 480));
            return heard == frames;
        });
    };
    ASSERT_TRUE(hear(12'000));
    // Matched without regard to case and opened under the device's own spelling, "Two". The
    // position must stay at the 12,000 frames heard, not jump to what was already queued.
    wrapper->SetOutputDevice(L"two");
    EXPECT_EQ(wrapper->GetPosition(), 2'500'000);
    ASSERT_TRUE(hear(4'800));
    EXPECT_EQ(wrapper->GetPosition(), 3'500'000);
    EXPECT_EQ(device->opened, (std::vector<std::wstring>{L"", L"Two"}));
    // Nothing that the first device had queued is lost, and nothing is played twice.
    std::vector<float> heard;
    const std::vector<float> captured = device->clock.GetCaptured();
    for (size_t i = 0; i + 1 < captured.size(); i += 2)
        if (captured[i] != 0.0f || captured[i + 1] != 0.0f)
            heard.insert(heard.end(), {captured[i], captured[i + 1]});
    std::vector<float> expected;
    // 12,000 frames from before the switch and 4,800 from after it.
    for (int64_t i = 0; i < 16'800; ++i)
        for (uint32_t c = 0; c < 2; ++c)
            expected.push_back(static_cast<float>(kernel.Value(i, c)));
    EXPECT_EQ(heard, expected);
    wrapper->ShutDown();
}

TEST(QuarnelPlayback, ConvertsForADeviceThatLacksTheRateOrTheChannels) {
    MonoDevice* device = nullptr;
    const ComponentOverride<IAudioOutput> mono([&] {
        auto made = std::make_unique<MonoDevice>();
        device = made.get();
        return made;
    });
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(device, nullptr);
    test::TestKernel kernel(48'000, 2, 48'000);
    kernel.sine = true;
    Playback playback{wrapper.get(), &kernel, 0};
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    wrapper->SetEndCallback(StreamCallback, &playback);
    wrapper->InitPlayback(&kernel, 48'000);
    wrapper->Seek(0);
    wrapper->Play();
    ASSERT_TRUE(WaitFor([&] {
        device->clock.Step(441);
        return playback.ends == 1;
    }));
    std::vector<float> heard;
    // A sample of the tone that is exactly zero goes with the silence; the margin of 100 leaves
    // room for that.
    for (const float sample : device->clock.GetCaptured())
        if (sample != 0.0f)
            heard.push_back(sample);
    EXPECT_NEAR(static_cast<double>(heard.size()), 44'100, 100);
    // A second of the tone, played at the device's rate: as many periods as before.
    size_t rising = 0;
    // With the zeros gone, each period has one step from negative to positive. Playing 44,100
    // source frames unconverted would give about 919 of them, not 1,000.
    for (size_t i = 1; i < heard.size(); ++i)
        rising += heard[i - 1] < 0 && heard[i] >= 0 ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(rising), 1'000, 2);
}

}  // namespace
}  // namespace brevasco

namespace brevasco {
namespace {

/// A source whose format no output can play.
struct OddKernel final : IAudioKernel {
    int32_t GetStreamConstant() override { return 0; }
    HRESULT ReadAudioData(uint8_t*, int32_t* count, int64_t*, int64_t*, int64_t*, int64_t*) override {
        ++reads;
        *count = 0;
        return S_FALSE;
    }
    int64_t GetDuration() override { return INT64_MAX; }
    // Succeeds, so that a refusal can come only from the 12 bits a sample and not from a failed
    // call.
    HRESULT GetMediaFormat(WAVEFORMATEXTENSIBLE* format) override {
        *format = {};
        format->Format.nChannels = 2;
        format->Format.nSamplesPerSec = 48'000;
        format->Format.wBitsPerSample = 12;
        return S_OK;
    }
    HRESULT putStart(const int64_t*) override { return S_OK; }
    HRESULT putStop() override { return S_OK; }
    std::atomic<int> reads = 0;
};

TEST(QuarnelPlayback, DoesNotPlayAStreamOfAnUnknownFormat) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    OddKernel kernel;
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    wrapper->InitPlayback(&kernel, 4'800);
    wrapper->Seek(0);
    wrapper->Play();
    EXPECT_EQ(wrapper->GetPlayState(), PlayState::Stopped);
    wrapper->ShutDown();
    // Looked at after ShutDown, so a read made late by another thread would count too.
    EXPECT_EQ(kernel.reads, 0);
}

}  // namespace
}  // namespace brevasco
