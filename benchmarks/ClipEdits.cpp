#include <brevasco/Commands.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kCycles = 1'000;
constexpr int64_t kClipLength = kTimePerSecond;

/// An engine with two tracks and a one-second waveform to place.
struct Mix {
    Mix() : engine(AllocateBrevascoClient()), kernel(dynamic_cast<CBrevasco&>(*engine)) {
        constexpr uint32_t rate = 8'000;
        CacheFileWriter out(FolderW(), 0);
        out.WriteSilence(rate);
        CVirtualWavData file;
        Require(SUCCEEDED(out.Finish(0, file)), "the cache file is written");
        out.Commit();
        WaveFormRef wave = WaveFormRef::Make();
        WaveFormFormat format;
        format.channels = 1;
        format.sampleRate = rate;
        format.bitsPerSample = 32;
        format.channelMask = 1;
        Require(wave->Init(format), "the waveform is made");
        wave->GetChannelList(0) = {0, 1, file};
        wave->SetLength(rate);
        wave->ResetView();
        wave->ResetKeyFrames();
        wave->SetFilePath(L"tone.wav");
        kernel.m_waves->m_OpenWaveForms.push_back(std::move(wave));
        for (uint32_t id : {0u, 1u}) {
            IWaveTrack* track = nullptr;
            AddTrackInfo info{&track, id};
            Require(kernel.ProcessCommand(BV_CMD_ADD_TRACK, &info), "the track is made");
        }
    }
    ~Mix() { ReleaseBrevascoClient(engine); }

    IWaveFormObj* Add(int64_t start) {
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo info;
        info.ppWaveFormObj = &clip;
        info.llStart = start;
        Require(kernel.ProcessCommand(BV_CMD_ADD_WAVE_OBJ, &info), "the clip is added");
        return clip;
    }

    IBrevasco* engine;
    CBrevasco& kernel;
};

/// Adds a clip in the middle of `clips` others, which pushes the later half, moves it to the other track, and undoes
/// both.
double SecondsPerCycle(int clips) {
    Mix mix;
    for (int i = 0; i < clips; ++i)
        mix.Add(i * kClipLength);
    const int64_t middle = clips / 2 * kClipLength;
    return Seconds([&] {
               for (int i = 0; i < kCycles; ++i) {
                   MoveWaveObjInfo move{mix.Add(middle), 0, 1, 0};
                   Require(mix.kernel.ProcessCommand(BV_CMD_MOVE_WAVE_OBJ, &move), "the clip is moved");
                   Require(mix.kernel.ProcessCommand(BV_CMD_MIX_UNDO, nullptr) &&
                               mix.kernel.ProcessCommand(BV_CMD_MIX_UNDO, nullptr),
                           "both steps are undone");
               }
           }) /
           kCycles;
}

}  // namespace

// An edit of a long mix must cost about what the clips it moves cost, not the square of the track.
BENCHMARK(ClipEdits) {
    Report("add, move and undo a clip among 5,000 / among 500", SecondsPerCycle(5'000), SecondsPerCycle(500),
           Target::AtMost(12));
}
