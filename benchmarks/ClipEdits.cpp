// What one clip edit and its undo cost on a crowded track, through the commands a host sends.
#include <string>

#include <brevasco/WaveFormObj.h>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kCycles = 40;

/// A track of `clips` clips beside an empty one.
struct CrowdedTrack {
    explicit CrowdedTrack(int clips) : clips(clips) {
        host.Import("short.wav");
        track = host.AddTrack(0);
        host.AddTrack(1);
        for (int i = 0; i < clips; ++i)
            Require(host.AddClip(0, track->GetDuration()) != nullptr, "filling the track");
        middle = track->GetWaveFormObj(clips / 2)->GetObjPosition();
    }

    /// kCycles times: add a clip in the middle of the track, which pushes the later half, move it to the other
    /// track, and undo both.
    void EditAndUndo() {
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            IWaveFormObj* clip = host.AddClip(0, middle);
            MoveWaveObjInfo move{clip, 0, 1, 0};
            Require(clip && host.Send(BV_CMD_MOVE_WAVE_OBJ, &move), "adding and moving a clip");
            Require(host.Send(BV_CMD_MIX_UNDO) && host.Send(BV_CMD_MIX_UNDO), "undoing both");
        }
        Require(static_cast<int>(track->GetWaveFormObjCount()) == clips, "the track is as it was");
    }

    EngineHost host;
    int clips;
    IWaveTrack* track = nullptr;
    int64_t middle = 0;
};

}  // namespace

BENCHMARK(ClipEdits) {
    Run("sox -r 44100 -c 2 -n -b 16 short.wav synth 0.05 sine 440");
    CrowdedTrack many(5'000);
    CrowdedTrack few(500);
    const auto [manySeconds, fewSeconds] = SecondsInTurns([&] { many.EditAndUndo(); }, [&] { few.EditAndUndo(); });
    Report("add, move and undo a clip among 5,000 / among 500", manySeconds, fewSeconds, Target::AtMost(2));
}
