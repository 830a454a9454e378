/*
 * Measures two costs of recording from generated input: writing eight channels to disk against the
 * time they last, and lengthening a take whose cache files are long against one whose files are
 * short. The first drives a recorder directly, handing over a second of sound and waiting for the
 * recorder's sample event before the next. The second goes through the engine and enlarges the
 * cache files on disk once the take has started. Both put the generated input in place before they
 * make the recorder or the engine.
 */
#include <brevasco/Recording.h>
#include <brevasco/commands/ClipCommands.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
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
        // The total changes under the lock that WaitFor holds while testing it, so a notification
        // cannot slip between that test and the sleep.
        const std::lock_guard guard(progress.lock);
        // The value is a running total since the start, so it replaces the last one and is not
        // added to it.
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
        // A ramp from -0.5 to 255/512 that repeats every 512 frames. Each channel runs one frame
        // ahead of the one before: at frame 0, channel 0 gives -256/512 and channel 1 gives
        // -255/512.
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
        // Each file takes one channel, picked by its bit: channel 3 of run 0 goes to 0_3.txt with
        // the mask 0x8.
        const std::wstring cache = prefix + std::to_wstring(channel) + L".txt";
        Require(SUCCEEDED(recorder->SetCacheFile(path, cache, 1u << channel)), "the cache files are made");
    }
    // 0xFF has one bit for each of the eight channels and must follow kChannels.
    Require(SUCCEEDED(recorder->SetWavFile(path, prefix + L"take.wav", 0xFF)), "the WAV file is made");
    Require(SUCCEEDED(recorder->BeginCapture(path)), "the capture begins");
    for (int64_t second = 1; second <= kSeconds; ++second) {
        source->Deliver(kRate, 4'800);
        // Delivery stays at most one second ahead of the recorder: the third pass returns only
        // once 144,000 frames are reported.
        progress.WaitFor(second * kRate);
    }
    Require(SUCCEEDED(recorder->Stop()), "the recording ends");
}

/// The time of one update of a growing stereo take on two tracks (slot 132) when its cache files hold `minutes`. The
/// files are made that long without writing them, so that only the update is measured.
double UpdateAt(int64_t minutes) {
    auto source = std::make_shared<GeneratedSource>(2, [](uint32_t, int64_t) { return 0.25f; });
    const ComponentOverride<IAudioInput> input([source] { return source->MakeInput(); });
    EngineHost host;
    IBrevasco& engine = host.Engine();
    const std::string folder = Folder() + std::to_string(minutes) + "/";
    std::filesystem::create_directory(folder);
    Require(engine.SetTempFolder(std::wstring(folder.begin(), folder.end()).c_str()), "the take has a folder");
    host.AddTrack(0);
    host.AddTrack(1);
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}, {1, 0x2, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param;
    param.pszPath = L"growing";
    param.nTrackCount = 2;
    param.nSampleRate = kRate;
    param.nChannel = 2;
    param.pTracks = entries.data();
    Require(SUCCEEDED(engine.StartRecordWithFormatEx(&param)), "the take starts");
    for (int32_t track = 0; track < 2; ++track) {
        AddWaveObjInfo placement;
        placement.nTrackID = track;
        Require(SUCCEEDED(engine.AddRecordWaveObjToTrack(param.pszPath, &placement)), "the clips are placed");
    }
    const int64_t frames = minutes * 60 * kRate;
    int resized = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.path().filename().string().starts_with("~RQ"))
            continue;
        const bool peaks = entry.path().extension() == ".pk";
        // A cache file gets four bytes a frame and a peak file one byte for 32 frames. An hour is
        // 172,800,000 frames, hence 691,200,000 and 5,400,000 bytes.
        std::filesystem::resize_file(entry.path(), peaks ? static_cast<uintmax_t>(frames / 32) : 4u * frames);
        ++resized;
    }
    Require(resized == 4, "the take has a cache file and a peak file per input");
    constexpr int kUpdates = 200;
    const double seconds = Seconds([&] {
        // The length grows by one frame a call and ends at frames - 1, so no update repeats a
        // length or passes the end of the files.
        for (int i = 0; i < kUpdates; ++i)
            engine.UpdateRecordWaveObjsLength(param.pszPath, frames - kUpdates + i, false);
    });
    engine.InterruptMixRecord();
    return seconds / kUpdates;
}

}  // namespace

// A cost that grew in step with the length would give a ratio near 60.
BENCHMARK(GrowingRecording) {
    const double first = UpdateAt(1);
    const double sixtieth = UpdateAt(60);
    Report("updating a growing take in its 60th minute / in its first", sixtieth, first, Target::AtMost(1.5));
}

BENCHMARK(Recording) {
    int run = 0;
    const double seconds = Seconds([&] { Record(run++); });
    Report("recording 8 channels of 24 bits / the time they last", seconds, kSeconds, Target::AtMost(0.1));
}
