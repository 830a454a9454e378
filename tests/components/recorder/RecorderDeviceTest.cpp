#include <gtest/gtest.h>

#include "components/recorder/AudioRecorder.h"
#include "components/recorder/IAudioInput.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

namespace brevasco {
namespace {

using namespace test;

const std::wstring kPath = L"take";

/// The energy of one frequency in the samples (Goertzel).
double Energy(const std::vector<float>& samples, double frequency, double rate) {
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (const float sample : samples) {
        const double s = sample + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

std::string Soxi(const std::string& option, const std::string& path) {
    return RunTool("soxi -" + option + " '" + path + "'");
}

TEST(RecorderDevice, FindsNoDeviceQuietly) {
    const ScopedEnvironment runtime("XDG_RUNTIME_DIR", Narrow(MakeTestFolder("empty-runtime")).c_str());
    const ScopedEnvironment server("PULSE_SERVER", TestPath("none").c_str());
    CapturedStandardError errors;
    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    uint32_t count = 0;
    EXPECT_EQ(recorder->RescanDevices(0, 0, 0), S_OK);
    EXPECT_EQ(recorder->GetDeviceCount(&count, 0, 0), S_OK);
    const HRESULT opened = recorder->OpenLastInput(kPath);
    recorder->Stop();
    recorder->Shutdown();
    EXPECT_EQ(errors.Text(), "");
    // A machine with a sound card may still have an input; without one, nothing opens.
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(SUCCEEDED(opened));
    }
}

int32_t CountEvents(int32_t, uint64_t event, const void*, void* context) {
    if (event == RECORDER_EVENT_SAMPLES)
        ++*static_cast<std::atomic<int>*>(context);
    return 1;
}

TEST(RecorderDevice, RecordsWhatASoundServerPlays) {
    TestSoundServer server;
    ASSERT_TRUE(server.IsReady());
    const std::string tone = TestPath("tone.wav");
    RunTool("sox -n -r 48000 -c 2 -b 16 '" + tone + "' synth 1 sine 1000 vol 0.5");

    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    std::atomic<int> counts = 0;
    ASSERT_EQ(recorder->SetEventCallback(&CountEvents, &counts), S_OK);
    uint32_t devices = 0;
    ASSERT_EQ(recorder->GetDeviceCount(&devices, 0, 0), S_OK);
    uint32_t monitor = 0;
    for (uint32_t device = 1; device <= devices; ++device) {
        RecordDeviceInfo info;
        ASSERT_EQ(recorder->GetDeviceInfo(&info, device, 0), S_OK);
        if (std::wstring(info.szName).find(L"Monitor") != std::wstring::npos)
            monitor = device;
    }
    ASSERT_NE(monitor, 0u);
    ASSERT_EQ(recorder->OpenInput(kPath, {48'000, 16, 2, monitor}), S_OK);
    RecordedFormat format;
    ASSERT_EQ(recorder->GetRecordFormat(kPath, format), S_OK);
    ASSERT_EQ(format.nSampleRate, 48'000u);
    const std::wstring left = TestPathW("left.txt");
    const std::wstring right = TestPathW("right.txt");
    const std::string wav = TestPath("take.wav");
    ASSERT_EQ(recorder->SetCacheFile(kPath, left, 1), S_OK);
    ASSERT_EQ(recorder->SetCacheFile(kPath, right, 2), S_OK);
    ASSERT_EQ(recorder->SetWavFile(kPath, Wide(wav), 3), S_OK);
    ASSERT_EQ(recorder->BeginCapture(kPath), S_OK);
    ASSERT_TRUE(server.Play(tone));
    ASSERT_EQ(recorder->Stop(), S_OK);
    recorder->Shutdown();

    const std::vector<float> heard = ReadFloats(left);
    EXPECT_EQ(ReadFloats(right).size(), heard.size());
    ASSERT_GT(heard.size(), 48'000u * 8 / 10);
    EXPECT_GT(counts.load(), 0);
    // Most of the second of a 1 kHz tone at half of full scale came back.
    EXPECT_GT(Energy(heard, 1'000, 48'000), 1'000 * Energy(heard, 3'000, 48'000));
    size_t loud = 0;
    float peak = 0;
    for (const float sample : heard) {
        loud += std::abs(sample) > 0.1f ? 1 : 0;
        peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(loud, 48'000u * 6 / 10);
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    EXPECT_EQ(Soxi("r", wav) + Soxi("c", wav) + Soxi("s", wav), "48000\n2\n" + std::to_string(heard.size()) + "\n");
}

}  // namespace
}  // namespace brevasco
