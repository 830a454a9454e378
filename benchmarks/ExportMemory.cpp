// The memory that a mixdown needs does not grow with the length of the mix, nor with the number of its clips.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include <brevasco/WaveFormObj.h>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "platform/Text.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kTracks = 8;

/// Writes eight stereo tracks of `minutes` minutes, named after their length.
void WriteTracks(int minutes) {
    const std::string seconds = std::to_string(minutes * 60);
    Run("for i in $(seq 0 7); do sox -r 44100 -c 2 -n -b 16 m" + std::to_string(minutes) + "_$i.wav synth " + seconds +
        " sine $((200 + 10 * i)) sine $((205 + 10 * i)) gain -30 & done; wait");
}

/// Imports the tracks of `minutes` onto eight tracks and exports their mix to a 16-bit WAV file. Answers the peak
/// resident memory of the export, in kB, from the arranged mix to the complete file.
long ExportPeak(int minutes) {
    EngineHost host;
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    Require(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format), "the mix format");
    for (int i = 0; i < kTracks; ++i) {
        host.Import("m" + std::to_string(minutes) + "_" + std::to_string(i) + ".wav");
        host.AddTrack(static_cast<uint32_t>(i));
        Require(host.AddClip(i, 0) != nullptr, "placing a clip");
    }
    const std::wstring output = FromUtf8(Folder() + "mix.wav");
    ExportAudioBlock audio;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &audio;
    setting.endTime = int64_t{minutes} * 60 * kTimePerSecond;
    const long peak = PeakMemory(
        [&] { Require(host.Send(BV_CMD_EXPORT_MIX_AUDIO, &setting) && host.WaitForExport(), "exporting the mix"); });
    Run("test $(stat -c %s mix.wav) -ge $((" + std::to_string(minutes * 60) + " * 44100 * 4)) && rm mix.wav");
    return peak;
}

/// The peak of `work` in a process of its own, so that neither what earlier work left behind nor the other
/// measurement counts. `what` names the work in failures.
long PeakInChild(const std::function<long()>& work, const std::string& what) {
    int channel[2];
    Require(pipe(channel) == 0, "a pipe");
    std::fflush(stdout);
    const pid_t child = fork();
    Require(child >= 0, "a child process");
    if (child == 0) {
        close(channel[0]);
        long peak = 0;
        try {
            peak = work();
        } catch (const std::exception& error) {
            std::printf("%s failed: %s\n", what.c_str(), error.what());
            std::fflush(stdout);
        }
        const bool sent = write(channel[1], &peak, sizeof peak) == sizeof peak;
        _exit(peak > 0 && sent ? 0 : 1);
    }
    close(channel[1]);
    long peak = 0;
    const bool received = read(channel[0], &peak, sizeof peak) == sizeof peak;
    close(channel[0]);
    int status = 0;
    Require(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && received, what);
    return peak;
}

long ExportPeakInChild(int minutes) {
    return PeakInChild([minutes] { return ExportPeak(minutes); },
                       "the export of " + std::to_string(minutes) + " minutes");
}

constexpr int64_t kClipTime = kTimePerSecond / 2;

/// The resident memory of the process, in kB.
long ResidentMemory() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

/// Places `clips` clips of half a second one after the other on one track and exports their mix to a 16-bit WAV
/// file. Answers what the export adds at its peak to the resident memory of the arranged project, in kB: the
/// project's own memory grows with its clips, the export's must not.
long ClipsExportPeak(int clips, bool echo = false) {
    EngineHost host;
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    Require(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format), "the mix format");
    host.Import("note.wav");
    host.AddTrack(0);
    for (int i = 0; i < clips; ++i) {
        IWaveFormObj* clip = host.AddClip(0, i * kClipTime);
        Require(clip != nullptr, "placing a clip");
        if (echo) {
            // Each clip's echo runs on to the clip's end, and only while the clip plays.
            Require(clip->AddDSPTrack(DSP_ID_ECHO, false, -1) &&
                        clip->AddDSPUnit(0, 0, 0, clip->GetTotalSample(), 0, {}, {}, kAllChannels),
                    "an echo in the clip's chain");
            EffectChainRecordParam record{clip, 0};
            Require(host.Send(BV_CMD_RECORD_EFFECT_CHAIN, &record), "recording the chain");
        }
    }
    const std::wstring output = FromUtf8(Folder() + "clips.wav");
    ExportAudioBlock audio;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &audio;
    setting.endTime = clips * kClipTime;
    const long before = ResidentMemory();
    const long peak = PeakMemory(
        [&] { Require(host.Send(BV_CMD_EXPORT_MIX_AUDIO, &setting) && host.WaitForExport(), "exporting the mix"); });
    Run("test $(stat -c %s clips.wav) -ge $((" + std::to_string(clips) + " * 22050 * 4)) && rm clips.wav");
    return peak - before;
}

}  // namespace

BENCHMARK(MixExportMemory) {
    WriteTracks(5);
    WriteTracks(30);
    const long shortPeak = ExportPeakInChild(5);
    const long longPeak = ExportPeakInChild(30);
    Report("peak memory exporting 8 stereo tracks of 30 min / of 5 min", static_cast<double>(longPeak),
           static_cast<double>(shortPeak), Target::AtMost(1.1), "kB");
}

BENCHMARK(ClipsExportMemory) {
    Run("sox -r 44100 -c 2 -n -b 16 note.wav synth 0.5 sine 440 gain -20");
    const long fewPeak = PeakInChild([] { return ClipsExportPeak(1'000); }, "the export of 1,000 clips");
    const long manyPeak = PeakInChild([] { return ClipsExportPeak(10'000); }, "the export of 10,000 clips");
    Report("memory an export of 10,000 clips of 0.5 s on one track adds / of 1,000", static_cast<double>(manyPeak),
           static_cast<double>(fewPeak), Target::AtMost(1.5), "kB");
}

BENCHMARK(EchoClipsExportMemory) {
    Run("sox -r 44100 -c 2 -n -b 16 note.wav synth 0.5 sine 440 gain -20");
    const long fewPeak = PeakInChild([] { return ClipsExportPeak(500, true); }, "the export of 500 clips");
    const long manyPeak = PeakInChild([] { return ClipsExportPeak(2'000, true); }, "the export of 2,000 clips");
    Report("memory an export of 2,000 clips with an echo adds / of 500", static_cast<double>(manyPeak),
           static_cast<double>(fewPeak), Target::AtMost(1.5), "kB");
}
