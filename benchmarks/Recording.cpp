#include <condition_variable>
#include <mutex>

#include "benchmarks/Bench.h"
#include "components/recorder/AudioRecorder.h"
#include "components/recorder/GeneratedInput.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kRate = 48'000;
constexpr int64_t kSeconds = 20;
constexpr uint8_t kChannels = 8;

struct Progress {
    static int32_t Receive(int32_t, uint64_t event, const void* data, void* context) {
        auto& progress = *static_cast<Progress*>(context);
        if (event != RECORDER_EVENT_SAMPLES)
            return 1;
        const std::lock_guard guard(progress.lock);
        progress.frames = *static_cast<const int64_t*>(data);
        progress.changed.notify_all();
        return 1;
    }

    void WaitFor(int64_t wanted) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return frames >= wanted; });
    }

    std::mutex lock;
    std::condition_variable changed;
    int64_t frames = 0;
};

/// Records kSeconds of every input into a cache file each and one WAV file of all, a second at a time.
void Record(int run) {
    auto source = std::make_shared<GeneratedSource>(kChannels, [](uint32_t channel, int64_t frame) {
        return static_cast<float>((frame + channel) % 512 - 256) / 512.0f;
    });
    const ComponentOverride<IAudioInput> input([source] { return source->MakeInput(); });
    std::unique_ptr<IZVAudioRecorderMgr> recorder = MakeAudioRecorder();
    Progress progress;
    recorder->SetEventCallback(&Progress::Receive, &progress);
    const std::wstring path = L"take";
    const std::wstring prefix = FolderW() + std::to_wstring(run) + L"_";
    Require(SUCCEEDED(recorder->OpenInput(path, {kRate, 24, kChannels, 0})), "the input opens");
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        const std::wstring cache = prefix + std::to_wstring(channel) + L".txt";
        Require(SUCCEEDED(recorder->SetCacheFile(path, cache, 1u << channel)), "the cache files are made");
    }
    Require(SUCCEEDED(recorder->SetWavFile(path, prefix + L"take.wav", 0xFF)), "the WAV file is made");
    Require(SUCCEEDED(recorder->BeginCapture(path)), "the capture begins");
    for (int64_t second = 1; second <= kSeconds; ++second) {
        source->Deliver(kRate, 4'800);
        progress.WaitFor(second * kRate);
    }
    Require(SUCCEEDED(recorder->Stop()), "the recording ends");
}

}  // namespace

BENCHMARK(Recording) {
    int run = 0;
    const double seconds = Seconds([&] { Record(run++); });
    Report("recording 8 channels of 24 bits / the time they last", seconds, kSeconds, Target::AtMost(0.1));
}
