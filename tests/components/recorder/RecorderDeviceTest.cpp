/*
 * Runs the recorder without any device, on a test sound server that plays a tone, and on one that
 * goes away during a recording. StartOnMonitor chooses the input and names the output files before
 * it begins the capture, while Events collects what the recorder reports and lets a test wait for
 * it. The files are read only after Stop, and their lengths are compared with one another, with
 * what soxi says and with the reported frame count.
 */
#include <gtest/gtest.h>

#include "components/recorder/AudioRecorder.h"
#include "components/recorder/IAudioInput.h"
#include "tests/support/Signals.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

namespace brevasco {
namespace {

using namespace test;

// Names the recording: each call that concerns it must pass the same path.
const std::wstring kPath = L"take";

// The options used here are r for the rate, c for the channels and s for the samples per channel.
// The line end stays in the result, so the expected texts carry one too.
std::string Soxi(const std::string& option, const std::string& path) {
    return RunTool("soxi -" + option + " '" + path + "'");
}

TEST(RecorderDevice, FindsNoDeviceQuietly) {
    // An empty runtime folder and a server address that leads nowhere keep a sound server of the
    // machine from being found. Both are declared before the recorder and so outlast it.
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", Narrow(MakeTestFolder("empty-runtime")).c_str());
    const ScopedEnvironment server("PULSE_SERVER", TestPath("none").c_str());
    CapturedStandardError errors;
    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    uint32_t count = 0;
    EXPECT_EQ(recorder->RescanDevices(0, 0, 0), S_OK);
    EXPECT_EQ(recorder->GetDeviceCount(&count, 0, 0), S_OK);
    // The result is only kept here, because whether it must be a failure depends on the machine.
    const HRESULT opened = recorder->OpenLastInput(kPath);
    recorder->Stop();
    recorder->Shutdown();
    // Read after Shutdown, so that messages printed while closing count as well.
    EXPECT_EQ(errors.Text(), "");
    // A machine with a sound card may still have an input; without one, nothing opens.
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(SUCCEEDED(opened));
    }
}

/// The counts and the last event that the recorder sent.
struct Events {
    // The context is the Events object given to SetEventCallback. The data is read as a frame
    // count for the samples event alone; for other events it is not touched.
    static int32_t Receive(int32_t, uint64_t event, const void* data, void* context) {
        auto& events = *static_cast<Events*>(context);
        const std::lock_guard guard(events.lock);
        // Each count replaces the one before: it is the total so far and not an increment.
        if (event == RECORDER_EVENT_SAMPLES)
            events.frames = *static_cast<const int64_t*>(data);
        events.counts += event == RECORDER_EVENT_SAMPLES ? 1 : 0;
        events.last = event;
        events.changed.notify_all();
        return 1;
    }

    // Compares with the latest event only, so it suits one that nothing follows. An event that
    // came before the call is still seen, since the condition is tested before waiting. Gives
    // false after 60 seconds.
    bool WaitFor(uint64_t event) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return last == event; });
    }

    // Guards the fields below; the tests read them directly only once the recorder has stopped.
    std::mutex lock;
    std::condition_variable changed;
    int counts = 0;
    int64_t frames = 0;
    uint64_t last = 0;
};

/// Opens the monitor of the server's null sink at 48 kHz in stereo, with a cache file per channel and a WAV file.
void StartOnMonitor(IZVAudioRecorderMgr& recorder, const std::string& wav) {
    uint32_t devices = 0;
    ASSERT_EQ(recorder.GetDeviceCount(&devices, 0, 0), S_OK);
    uint32_t monitor = 0;
    // Devices count from 1, which leaves 0 to mean that no monitor was found.
    for (uint32_t device = 1; device <= devices; ++device) {
        RecordDeviceInfo info;
        ASSERT_EQ(recorder.GetDeviceInfo(&info, device, 0), S_OK);
        if (std::wstring(info.szName).find(L"Monitor") != std::wstring::npos)
            monitor = device;
    }
    ASSERT_NE(monitor, 0u);
    ASSERT_EQ(recorder.OpenInput(kPath, {48'000, 16, 2, monitor}), S_OK);
    RecordedFormat format;
    ASSERT_EQ(recorder.GetRecordFormat(kPath, format), S_OK);
    // The sample counts in the tests assume this rate, so another one must end the setup here.
    ASSERT_EQ(format.nSampleRate, 48'000u);
    // The last argument selects channels: 1 the left, 2 the right and, for the WAV file, 3 both.
    ASSERT_EQ(recorder.SetCacheFile(kPath, TestPathW("left.txt"), 1), S_OK);
    ASSERT_EQ(recorder.SetCacheFile(kPath, TestPathW("right.txt"), 2), S_OK);
    ASSERT_EQ(recorder.SetWavFile(kPath, Wide(wav), 3), S_OK);
    ASSERT_EQ(recorder.BeginCapture(kPath), S_OK);
}

TEST(RecorderDevice, RecordsWhatASoundServerPlays) {
    TestSoundServer server;
    ASSERT_TRUE(server.IsReady());
    const std::string tone = WriteHalfScaleTone("tone.wav", 1);

    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    Events events;
    ASSERT_EQ(recorder->SetEventCallback(&Events::Receive, &events), S_OK);
    const std::string wav = TestPath("take.wav");
    StartOnMonitor(*recorder, wav);
    ASSERT_TRUE(server.Play(tone));
    ASSERT_EQ(recorder->Stop(), S_OK);
    recorder->Shutdown();

    const std::vector<float> heard = ReadFloats(TestPathW("left.txt"));
    EXPECT_EQ(ReadFloats(TestPathW("right.txt")).size(), heard.size());
    // At least 38,400 samples, or 0.8 seconds; the rest is allowance for what is lost at the start
    // and the end.
    ASSERT_GT(heard.size(), 48'000u * 8 / 10);
    EXPECT_GT(events.counts, 0);
    // Most of the second of the tone came back.
    ExpectHalfScaleTone(heard);
    // Silence around the tone would lengthen the file, so only samples above 0.1 count here, and
    // 28,800 of them are required.
    const auto loud = std::ranges::count_if(heard, [](float sample) { return std::abs(sample) > 0.1f; });
    EXPECT_GT(loud, 48'000 * 6 / 10);
    // The WAV file must hold as many frames as each text file holds samples, so no output lost a
    // block.
    EXPECT_EQ(Soxi("r", wav) + Soxi("c", wav) + Soxi("s", wav), "48000\n2\n" + std::to_string(heard.size()) + "\n");
}

TEST(RecorderDevice, EndsWhenTheSoundServerGoesAway) {
    TestSoundServer server;
    ASSERT_TRUE(server.IsReady());
    const std::string tone = WriteHalfScaleTone("tone.wav", 0.5);
    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    Events events;
    ASSERT_EQ(recorder->SetEventCallback(&Events::Receive, &events), S_OK);
    const std::string wav = TestPath("take.wav");
    StartOnMonitor(*recorder, wav);
    ASSERT_TRUE(server.Play(tone));
    // Ends the server while the capture is still running; nothing has told the recorder to stop.
    server.End();
    ASSERT_TRUE(events.WaitFor(RECORDER_EVENT_DEVICE_LOST));
    // Losing the device is not an error for Stop, which must still succeed before the files are
    // read.
    EXPECT_EQ(recorder->Stop(), S_OK);
    // What was counted last is what the files hold.
    EXPECT_GT(events.frames, 0);
    EXPECT_EQ(static_cast<int64_t>(ReadFloats(TestPathW("left.txt")).size()), events.frames);
    EXPECT_EQ(static_cast<int64_t>(ReadFloats(TestPathW("right.txt")).size()), events.frames);
    EXPECT_EQ(Soxi("s", wav), std::to_string(events.frames) + "\n");
}

}  // namespace
}  // namespace brevasco
