// What saving and opening a project cost as its mix grows, and that an open reads the cache files it names instead
// of decoding the media again.
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveTrack.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "platform/Text.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kTracks = 10;
constexpr int kRuns = 3;

ProjectFileInfo Record(const std::string& name) {
    ProjectFileInfo info;
    FromUtf8(Folder() + name).copy(info.projectFile, MAX_PATH - 1);
    return info;
}

/// Seconds to save a mix of `clips` clips, spread over kTracks tracks, and to open it in a new engine.
double SaveAndOpen(int clips) {
    EngineHost host;
    const uint64_t before = CSingleFileTranscoderWrapper::GetDumpCount();
    host.Import("short.wav");
    Require(CSingleFileTranscoderWrapper::GetDumpCount() == before + 1, "the import is counted as a decode");
    std::vector<IWaveTrack*> tracks;
    for (int id = 0; id < kTracks; ++id)
        tracks.push_back(host.AddTrack(static_cast<uint32_t>(id)));
    for (int i = 0; i < clips; ++i) {
        IWaveTrack* track = tracks[static_cast<size_t>(i % kTracks)];
        Require(host.AddClip(i % kTracks, track->GetDuration()) != nullptr, "filling the tracks");
    }
    const std::string name = "mix" + std::to_string(clips) + ".xml";
    ProjectFileInfo save = Record(name);
    const double saving = Seconds([&] { Require(host.Send(BV_CMD_SAVE_PROJECT, &save), "saving"); }, kRuns);

    const uint64_t decodes = CSingleFileTranscoderWrapper::GetDumpCount();
    double opening = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        EngineHost fresh;  // made and released outside the measurement
        ProjectFileInfo open = Record(name);
        const auto start = std::chrono::steady_clock::now();
        Require(fresh.Send(BV_CMD_OPEN_PROJECT, &open), "opening");
        opening = std::min(opening, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        int32_t count = 0;
        Require(fresh.Engine().QueryInfo(BV_QUERY_TRACK_COUNT, 0, &count) && count == kTracks, "every track is back");
        uint32_t status[4] = {};
        Require(fresh.Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, status) && status[0] == 0, "every clip is back");
    }
    Require(CSingleFileTranscoderWrapper::GetDumpCount() == decodes, "an open decodes nothing");
    return saving + opening;
}

}  // namespace

BENCHMARK(ProjectFiles) {
    Run("sox -r 44100 -c 2 -n -b 16 short.wav synth 0.05 sine 440");
    const double few = SaveAndOpen(500);
    const double many = SaveAndOpen(5'000);
    Report("save and open a project of 5,000 clips / of 500", many, few, Target::AtMost(12));
}
