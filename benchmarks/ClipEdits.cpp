// What one clip edit and its undo cost on a crowded track, through the commands a host sends.
#include <string>

#include <brevasco/WaveFormObj.h>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kCycles = 40;

/// Seconds for kCycles times: add a clip in the middle of a track of `clips` clips, which pushes the later half,
/// move it to another track, and undo both.
double EditAmong(int clips) {
    EngineHost host;
    host.Import("short.wav");
    IWaveTrack* track = host.AddTrack(0);
    host.AddTrack(1);
    for (int i = 0; i < clips; ++i)
        Require(host.AddClip(0, track->GetDuration()) != nullptr, "filling the track");
    const int64_t middle = track->GetWaveFormObj(clips / 2)->GetObjPosition();
    return Seconds([&] {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            IWaveFormObj* clip = host.AddClip(0, middle);
            MoveWaveObjInfo move{clip, 0, 1, 0};
            Require(clip && host.Send(BV_CMD_MOVE_WAVE_OBJ, &move), "adding and moving a clip");
            Require(host.Send(BV_CMD_MIX_UNDO) && host.Send(BV_CMD_MIX_UNDO), "undoing both");
        }
        Require(static_cast<int>(track->GetWaveFormObjCount()) == clips, "the track is as it was");
    });
}

}  // namespace

BENCHMARK(ClipEdits) {
    Run("sox -r 44100 -c 2 -n -b 16 short.wav synth 0.05 sine 440");
    const double many = EditAmong(5'000);
    const double few = EditAmong(500);
    Report("add, move and undo a clip among 5,000 / among 500", many, few, Target::AtMost(12));
}
