#include <brevasco/Commands.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kFrom = 44'100;
constexpr uint32_t kTo = 48'000;

/// Two channels of a 440 Hz sine, written block by block into cache files of the benchmark's folder.
std::vector<CVirtualWavData> WriteSine(const std::wstring& name, int64_t frames) {
    std::vector<CVirtualWavData> segments(2);
    std::vector<float> block(65'536);
    for (uint32_t c = 0; c < 2; ++c) {
        CacheFileWriter out(FolderW() + name + std::to_wstring(c) + L".txt");
        for (int64_t done = 0; done < frames;) {
            const int64_t count = std::min<int64_t>(std::ssize(block), frames - done);
            for (int64_t i = 0; i < count; ++i)
                block[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * (done + i) / kFrom));
            out.Write(block.data(), count);
            done += count;
        }
        Require(SUCCEEDED(out.Finish(c, segments[c])), "the source is written");
        out.Commit();
    }
    return segments;
}

/// A waveform over the segments, made current in a new engine, and the conversion's time in seconds.
double ConvertOnce(const std::vector<CVirtualWavData>& segments, int64_t frames) {
    IBrevasco* engine = AllocateBrevascoClient();
    Require(engine != nullptr && SUCCEEDED(engine->InitEffectManager()), "the engine is made");
    const std::wstring temp = FolderW() + L"temp/";
    Run("mkdir -p temp");
    engine->SetTempFolder(temp.c_str());
    auto& kernel = dynamic_cast<CBrevasco&>(*engine);
    WaveFormRef wave = kernel.NewWaveForm();
    WaveFormFormat format;
    format.channels = 2;
    format.sampleRate = kFrom;
    format.bitsPerSample = 32;
    format.channelMask = 0x3;
    Require(wave->Init(format), "the waveform is made");
    for (uint32_t c = 0; c < 2; ++c)
        wave->GetChannelList(c) = CVirtualWavList(c, 1u << c, segments[c]);
    wave->SetLength(frames);
    wave->ResetView();
    wave->ResetKeyFrames();
    kernel.m_waves->m_OpenWaveForms.push_back(wave);
    kernel.m_waves->m_pCurWaveForm = wave.get();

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
    const std::vector<CVirtualWavData> longSource = WriteSine(L"long_", kLong);
    const std::vector<CVirtualWavData> shortSource = WriteSine(L"short_", kShort);
    Run("sox -n -r 44100 -c 2 -e float -b 32 in.wav synth 600 sine 440 vol 0.5");

    ReportStreaming(
        "convert 10 min from 44,100 to 48,000 Hz / sox rate -h", "peak memory converting 10 min / 1 min",
        [&](bool tenMinutes) { return tenMinutes ? ConvertOnce(longSource, kLong) : ConvertOnce(shortSource, kShort); },
        "sox in.wav out.wav rate -h 48000");
}
