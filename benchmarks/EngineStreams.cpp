// The engine's stream as the media engine reads it, and the files it hands to the media engine: a read allocates no
// sample buffer, and an import or an export waits on nothing but the work.
#include <brevasco/IAudioKernel.h>
#include <brevasco/IBrevasco.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include "benchmarks/Bench.h"
#include "components/media/NullAudioOutput.h"
#include "core/FileUtil.h"
#include "platform/ComponentTable.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

// Allocations of at least this size are taken for sample buffers.
constexpr size_t kSampleBufferBytes = 4'096;
std::atomic<bool> g_counting = false;
std::atomic<uint64_t> g_sampleBuffers = 0;

}  // namespace

// Every allocation of the process passes here, whatever allocates it. The sanitizers keep their own allocator.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" void* malloc(size_t size) noexcept {
    using Malloc = void* (*)(size_t);
    static const Malloc next = reinterpret_cast<Malloc>(dlsym(RTLD_NEXT, "malloc"));
    if (size >= kSampleBufferBytes && g_counting.load(std::memory_order_relaxed))
        g_sampleBuffers.fetch_add(1, std::memory_order_relaxed);
    return next(size);
}
constexpr bool kCounting = true;
#else
constexpr bool kCounting = false;
#endif

namespace {

constexpr uint32_t kRate = 44'100;

/// An engine with a temporary folder of its own, which confirms imports and remembers the messages.
class BenchHost {
public:
    BenchHost() : m_engine(AllocateBrevascoClient()) {
        Require(m_engine != nullptr, "the engine is made");
        m_engine->SetNotifyCallback(&BenchHost::OnNotify, this);
        m_engine->InitEffectManager();
        Require(m_engine->SetTempFolder(FolderW().c_str()), "the engine has a folder");
    }
    ~BenchHost() { ReleaseBrevascoClient(m_engine); }
    BenchHost(const BenchHost&) = delete;
    BenchHost& operator=(const BenchHost&) = delete;

    IBrevasco& Engine() { return *m_engine; }

    template <class Record>
    bool Send(int32_t command, Record& record) {
        return m_engine->ProcessCommand(command, &record);
    }

    IWaveForm* Import(const std::string& path) {
        AddAudioFileInfo info;
        const std::wstring wide(path.begin(), path.end());
        wide.copy(info.szPath, MAX_PATH - 1);
        Require(Send(BV_CMD_ADD_AUDIO_FILE, info), "the file is imported");
        IWaveForm* wave = nullptr;
        m_engine->QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave);
        Require(wave != nullptr, "the import made a waveform");
        return wave;
    }

    /// Waits for `message`, which must come within a minute.
    void WaitFor(uint32_t message) {
        std::unique_lock guard(m_lock);
        Require(m_arrived.wait_for(guard, std::chrono::minutes(1),
                                   [&] { return std::find(m_ids.begin(), m_ids.end(), message) != m_ids.end(); }),
                "the engine sends its message");
        m_ids.clear();
    }

private:
    static void OnNotify(uint32_t message, intptr_t value, void* context) {
        auto* host = static_cast<BenchHost*>(context);
        if (message == BV_NOTIFY_IMPORT_MEDIA_INFO)
            host->m_engine->ContinueImport();
        if (message == BV_NOTIFY_WAVE_ID_LIST)
            delete reinterpret_cast<WaveIdList*>(value);
        {
            const std::lock_guard guard(host->m_lock);
            host->m_ids.push_back(message);
        }
        host->m_arrived.notify_all();
    }

    IBrevasco* m_engine;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<uint32_t> m_ids;  // guarded by m_lock
};

std::string Tone(const std::string& name, int seconds) {
    const std::string file = Folder() + name;
    Run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=" +
        std::to_string(seconds) + "' -ac 2 -c:a pcm_s16le '" + file + "'");
    return file;
}

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

// The reads of a paused waveform playback with the current effect previewed, as the media engine makes them.
BENCHMARK(EngineStreamReads) {
    if (!kCounting)
        return;
    const ComponentOverride<IAudioOutput> output(
        [] { return std::make_unique<NullAudioOutput>(NullAudioOutput::Clock::Manual); });
    BenchHost host;
    IWaveForm* wave = host.Import(Tone("reads.wav", 30));
    Require(host.Send(BV_CMD_SET_PLAY_WAVE, *wave), "the waveform is the play waveform");
    Require(host.Engine().SelectDSP(DSP_ID_DYNAMICS) == S_OK, "the effect is made");
    host.Engine().SetPlayingEffect(true, true);
    PlayRangeInfo range{0, 30 * int64_t{kRate} - 1};
    Require(host.Send(BV_CMD_PLAY_WAVE_RANGE, range), "playback starts");
    uint8_t pause = 0;
    Require(host.Send(BV_CMD_PAUSE_PLAYBACK, pause), "playback pauses");

    auto& kernel = dynamic_cast<IAudioKernel&>(host.Engine());
    const int64_t start = 0;
    Require(kernel.putStart(&start) == S_OK, "the stream starts");
    std::vector<uint8_t> buffer(36'000 * 8);
    constexpr int kReads = 200;
    const auto read = [&] {
        int32_t count = 35'280;  // 4,410 frames
        int64_t times[4] = {};
        Require(kernel.ReadAudioData(buffer.data(), &count, &times[0], &times[1], &times[2], &times[3]) == S_OK &&
                    count == 17'640,
                "a whole block is read");
    };
    for (int i = 0; i < 20; ++i)
        read();
    g_sampleBuffers = 0;
    g_counting = true;
    for (int i = 0; i < kReads; ++i)
        read();
    g_counting = false;
    host.Engine().ProcessCommand(BV_CMD_STOP_PLAYBACK, nullptr);
    Report("sample buffers allocated per stream read in the steady state / one",
           static_cast<double>(g_sampleBuffers.load()) / kReads, 1.0, Target::AtMost(0.0), "");
}

namespace {

/// The least wall time of three runs of `work`, and the CPU time that all threads spent in that run.
std::pair<double, double> WallAndCpu(const std::function<void(int run)>& work) {
    double wall = 1e9;
    double cpu = 0;
    for (int run = 0; run < 3; ++run) {
        const double cpuBefore = CpuSeconds();
        const auto before = std::chrono::steady_clock::now();
        work(run);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        if (seconds < wall) {
            wall = seconds;
            cpu = CpuSeconds() - cpuBefore;
        }
    }
    return {wall, cpu};
}

}  // namespace

// A wait on a timer or a poll shows as wall time in which no thread of the process works.
BENCHMARK(EngineFileHandOver) {
    const std::string file = Tone("handover.wav", 60);
    BenchHost host;
    IWaveForm* wave = nullptr;
    const auto [importWall, importCpu] = WallAndCpu([&](int) { wave = host.Import(file); });
    Report("import 60 s of WAV: wall time / CPU time of all threads", importWall, importCpu, Target::AtMost(1.5));

    Require(host.Send(BV_CMD_SET_PLAY_WAVE, *wave), "the waveform is the play waveform");
    WaveOutputFormat format{2, kRate, 16, kNoSurround};
    Require(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format), "the output format is set");
    const auto [exportWall, exportCpu] = WallAndCpu([&](int run) {
        const std::wstring target = FolderW() + L"export_" + std::to_wstring(run) + L".wav";
        ExportAudioBlock block;
        ExportSetting setting;
        setting.outputPath = target.c_str();
        setting.audioBlock = &block;
        setting.endTime = 600'000'000;
        setting.leastEndSample = 60 * int64_t{kRate} - 1;
        Require(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting), "the export starts");
        host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE);
        Require(GetFileSize64(target) >= 60 * int64_t{kRate} * 4, "the export wrote the minute");
    });
    Report("export 60 s to WAV: wall time / CPU time of all threads", exportWall, exportCpu, Target::AtMost(1.5));
}
