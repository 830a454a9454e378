#include <brevasco/Commands.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "benchmarks/Bench.h"
#include "benchmarks/LongMaterial.h"
#include "core/storage/CacheFileWriter.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kFrom = 44'100;
constexpr uint32_t kTo = 48'000;

/// A waveform over the segments, made current in a new engine, and the conversion's time in seconds.
double ConvertOnce(const std::vector<CVirtualWavData>& segments, int64_t frames) {
    CWaveForm* wave = nullptr;
    IBrevasco* engine = EngineOver(segments, frames, kFrom, &wave);

    ConvertInfo info{2, static_cast<int32_t>(kTo), 32, kNoSurround};
    const auto start = std::chrono::steady_clock::now();
    const bool converted = engine->ProcessCommand(BV_CMD_CONVERT, &info);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Require(converted && wave->GetTotalSample() == frames * kTo / kFrom, "the waveform is converted");
    ReleaseBrevascoClient(engine);
    return took.count();
}

}  // namespace

// A rate conversion streams in blocks, so neither its time per minute nor its memory grows with the length.
BENCHMARK(Conversion) {
    constexpr int64_t kLong = 600 * int64_t{kFrom};
    constexpr int64_t kShort = 60 * int64_t{kFrom};
    const std::vector<CVirtualWavData> longSource = WriteSine(L"long_", kLong, kFrom, 0.5);
    const std::vector<CVirtualWavData> shortSource = WriteSine(L"short_", kShort, kFrom, 0.5);
    Run("sox -n -r 44100 -c 2 -e float -b 32 in.wav synth 600 sine 440 vol 0.5");

    ReportStreaming(
        "convert 10 min from 44,100 to 48,000 Hz / sox rate -h", "peak memory converting 10 min / 1 min",
        [&](bool tenMinutes) { return tenMinutes ? ConvertOnce(longSource, kLong) : ConvertOnce(shortSource, kShort); },
        "sox in.wav out.wav rate -h 48000");
}
