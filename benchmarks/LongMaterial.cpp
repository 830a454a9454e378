/*
 * Builds long test material without an import. WriteSine writes one cache file per channel, and
 * EngineOver assembles a waveform from such segments directly in the engine's model and makes it
 * the current one.
 */
#include "benchmarks/LongMaterial.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

namespace brevasco::bench {

std::vector<CVirtualWavData> WriteSine(const std::wstring& name, int64_t frames, uint32_t rate, double amplitude) {
    std::vector<CVirtualWavData> segments(2);
    std::vector<float> block(65'536);
    for (uint32_t c = 0; c < 2; ++c) {
        CacheFileWriter out(FolderW() + name + std::to_wstring(c) + L".txt");
        for (int64_t done = 0; done < frames;) {
            // The last block may be shorter: ten minutes at 44,100 Hz are 403 full blocks and one
            // of 48,992 frames.
            const int64_t count = std::min<int64_t>(std::ssize(block), frames - done);
            // The phase comes from the position in the whole signal, so the sine runs on across
            // block borders without a jump.
            for (int64_t i = 0; i < count; ++i)
                block[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 440 * (done + i) / rate));
            out.Write(block.data(), count);
            done += count;
        }
        Require(SUCCEEDED(out.Finish(c, segments[c])), "the source is written");
        out.Commit();
    }
    return segments;
}

IBrevasco* EngineOver(const std::vector<CVirtualWavData>& segments, int64_t frames, uint32_t rate,
                      CWaveForm** current) {
    IBrevasco* engine = AllocateBrevascoClient();
    Require(engine != nullptr && SUCCEEDED(engine->InitEffectManager()), "the engine is made");
    // Emptied before the engine is given the folder, so that no files of its own are removed.
    Run("rm -rf temp && mkdir -p temp");
    const std::wstring temp = FolderW() + L"temp/";
    engine->SetTempFolder(temp.c_str());
    // The steps below need the concrete class; the cast throws if the engine is of another type.
    auto& kernel = dynamic_cast<CBrevasco&>(*engine);
    WaveFormRef wave = kernel.NewWaveForm();
    WaveFormFormat format;
    format.channels = 2;
    format.sampleRate = rate;
    format.bitsPerSample = 32;
    format.channelMask = 0x3;
    Require(wave->Init(format), "the waveform is made");
    // Channel c gets the speaker bit 1 << c, so 0x1 and 0x2 together match the format's mask 0x3.
    // There must be a segment for each of the two channels.
    for (uint32_t c = 0; c < 2; ++c)
        wave->GetChannelList(c) = CVirtualWavList(c, 1u << c, segments[c]);
    wave->SetLength(frames);
    wave->ResetView();
    wave->ResetKeyFrames();
    wave->SetFilePath(L"source.wav");  // a copy needs a source
    // The open list holds on to the waveform after the local reference goes; the plain pointers
    // set next rely on that.
    kernel.m_waves->m_OpenWaveForms.push_back(wave);
    kernel.m_waves->m_pCurWaveForm = wave.get();
    *current = wave.get();
    return engine;
}

}  // namespace brevasco::bench
