#include <brevasco/Commands.h>
#include <brevasco/Dsp.h>
#include <brevasco/commands/EffectCommands.h>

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

constexpr uint32_t kRate = 44'100;

/// Normalises the whole of a waveform over the segments in a new engine; the time in seconds.
double NormaliseOnce(const std::vector<CVirtualWavData>& segments, int64_t frames) {
    CWaveForm* wave = nullptr;
    IBrevasco* engine = EngineOver(segments, frames, kRate, &wave);
    Require(SUCCEEDED(engine->SelectDSP(DSP_ID_NORMALIZE)), "the normaliser is chosen");

    SampleRange range{0, frames - 1};
    const auto start = std::chrono::steady_clock::now();
    const bool rendered = engine->ProcessCommand(BV_CMD_RENDER_EFFECT, &range);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    Require(rendered && std::fabs(wave->GetSample(frames / 2 + 25, 0, false)) > 0.5f, "the waveform is normalised");
    ReleaseBrevascoClient(engine);
    return took.count();
}

}  // namespace

// The render measures and writes every channel in blocks of a tenth of a second, so its memory stays flat.
BENCHMARK(Normalise) {
    constexpr int64_t kLong = 600 * int64_t{kRate};
    constexpr int64_t kShort = 60 * int64_t{kRate};
    const std::vector<CVirtualWavData> longSource = WriteSine(L"long_", kLong, kRate, 0.25);
    const std::vector<CVirtualWavData> shortSource = WriteSine(L"short_", kShort, kRate, 0.25);
    Run("sox -n -r 44100 -c 2 -e float -b 32 in.wav synth 600 sine 440 vol 0.25");

    ReportStreaming(
        "normalise 10 min of stereo / sox norm", "peak memory normalising 10 min / 1 min",
        [&](bool tenMinutes) {
            return tenMinutes ? NormaliseOnce(longSource, kLong) : NormaliseOnce(shortSource, kShort);
        },
        "sox in.wav -e float -b 32 out.wav norm");
}

// The writer thread of an effect run is woken, not polled: applying an effect to a tenth of a second takes about as
// long as making the processed copy, which writes on the caller's thread.
BENCHMARK(ShortEffect) {
    const std::vector<CVirtualWavData> source = WriteSine(L"short_", kRate, kRate, 0.25);
    CWaveForm* wave = nullptr;
    IBrevasco* engine = EngineOver(source, kRate, kRate, &wave);
    Require(SUCCEEDED(engine->SelectDSP(DSP_ID_REVERSE)), "the reverse is chosen");
    ApplyDSPParam param;
    param.llFirst = 1'000;
    param.llLast = param.llEnd = 1'000 + kRate / 10 - 1;
    SampleRange range{param.llFirst, param.llLast};
    const double applied = Seconds([&] { Require(engine->ProcessCommand(BV_CMD_APPLY_DSP, &param), "applied"); }, 5);
    const double held = Seconds([&] { Require(engine->ProcessCommand(BV_CMD_APPLY_DSP_NEW_WAVE, &range), "held"); }, 5);
    ReleaseBrevascoClient(engine);
    Report("apply an effect to 0.1 s / make a processed copy of it", applied, held, Target::AtMost(3.0));
}
