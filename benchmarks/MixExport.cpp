// The mix as a host exports it: whole files imported onto tracks and written to a WAV file by the export command.
#include <string>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "platform/Text.h"

using namespace brevasco;
using namespace brevasco::bench;

// The figure of the mix of 32 tracks, now from the command to the complete file, against sox writing the same mix.
BENCHMARK(MixExport) {
    constexpr int kTracks = 32;
    constexpr int64_t kSeconds = 120;
    Run("for i in $(seq 0 31); do sox -r 44100 -c 2 -n -b 16 track$i.wav synth 120 sine $((200 + 10 * i)) "
        "sine $((205 + 10 * i)) gain -30 & done; wait");

    EngineHost host;
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    Require(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format), "the mix format");
    for (int i = 0; i < kTracks; ++i) {
        host.Import("track" + std::to_string(i) + ".wav");
        host.AddTrack(static_cast<uint32_t>(i));
        Require(host.AddClip(i, 0) != nullptr, "placing a clip");
    }
    const std::wstring output = FromUtf8(Folder() + "mix.wav");
    ExportAudioBlock audio;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &audio;
    setting.endTime = kSeconds * kTimePerSecond;
    const auto exportMix = [&] {
        Require(host.Send(BV_CMD_EXPORT_MIX_AUDIO, &setting) && host.WaitForExport(), "exporting the mix");
    };
    Run("sync");  // the material's write-back would slow the first runs
    exportMix();  // warms the page cache
    const double ours = Seconds(exportMix, 2);
    Run("test $(stat -c %s mix.wav) -ge $((120 * 44100 * 4))");
    const double sox = Seconds([] { Run("sox -m track*.wav -D -b 16 sox.wav"); }, 2);
    Report("export of 32 stereo tracks of 120 s to a 16-bit WAV file / sox -m", ours, sox, Target::AtMost(1.0 / 3));
}
