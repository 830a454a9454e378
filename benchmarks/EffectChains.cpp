/*
 * Measures what the effect chain costs on top of the work it has to do. One benchmark runs a chain
 * whose units are all switched off against a plain copy; the other runs a chain with one active
 * effect against the same effect called directly. Both build a processor, add tracks and then
 * units, and pass it to ChainRun, whose closure SecondsInTurns alternates with the reference. Both
 * sides go through the same number of frames in the same buffers, so the ratio shows the chain's
 * own overhead.
 */
#include <cstring>
#include <functional>
#include <vector>

#include "benchmarks/Bench.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"
#include "effects/EffectProcessor.h"

using namespace brevasco;
using namespace brevasco::bench;
using namespace brevasco::RuntimeEffectProcessor;

namespace {

constexpr uint32_t kRate = 44'100;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kBlockFrames = 4'410;
// Counts both planes together: 4,410 frames × 2 channels × 4 bytes = 35,280 bytes.
constexpr uint32_t kBlockBytes = kBlockFrames * kChannels * sizeof(float);
// At a tenth of a second a block, one timed run covers 200 seconds of audio.
constexpr int64_t kBlocks = 2'000;
constexpr uint32_t kTypes[kMaxChannels] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT};

// Shared by both sides of a comparison, so that neither is favoured by where its memory lies.
struct Blocks {
    PlanarBuffer in{kChannels, kBlockFrames};
    PlanarBuffer out{kChannels, kBlockFrames};
};

// The closure holds references, so the processor and the blocks must outlive it. It begins a new
// pass on every call, which lets SecondsInTurns repeat it.
std::function<void()> ChainRun(CRuntimeEffectProcessor& processor, Blocks& blocks) {
    return [&processor, &blocks] {
        Require(SUCCEEDED(processor.BeginProcess(kTypes, 0)), "the chain starts");
        for (int64_t block = 0; block < kBlocks; ++block) {
            // Set afresh for each block, because ProcessData overwrites it with the bytes it
            // produced; the check then demands a full block.
            uint32_t bytes = kBlockBytes;
            Require(SUCCEEDED(processor.ProcessData(block * kBlockFrames, blocks.in.Planes(), kBlockBytes,
                                                    blocks.out.Planes(), &bytes, kBlocks * kBlockFrames, 1, -1)) &&
                        bytes == kBlockBytes,
                    "every block is processed");
        }
    };
}

}  // namespace

BENCHMARK(IdleEffectChain) {
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(kChannels, kRate);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    // Tracks whose units are all switched off, or outside the material.
    for (uint32_t id : {DSP_ID_ECHO, DSP_ID_REVERB, DSP_ID_CHORUS}) {
        Require(SUCCEEDED(processor.AddDSPTrack(id, 0, -1, 0)), "the tracks are added");
        // The track just added is the last one, so its index is the count less one.
        const uint32_t track = processor.GetTrackCount() - 1;
        Require(SUCCEEDED(processor.AddDSPUnit(static_cast<int32_t>(track), 0, 0, kBlocks * kBlockFrames,
                                               DSPEffectParam{}, kAllChannels)),
                "a unit is added");
        // The unit spans the whole run, so it is this switch that leaves the chain without work.
        processor.SetUnitValid(static_cast<int32_t>(track), 0, 0);
    }
    Blocks blocks;
    const auto [chain, copy] = SecondsInTurns(ChainRun(processor, blocks), [&] {
        for (int64_t block = 0; block < kBlocks; ++block)
            for (uint32_t c = 0; c < kChannels; ++c)
                std::memcpy(blocks.out[c], blocks.in[c], kBlockFrames * sizeof(float));
    });
    Report("chain of 3 tracks without an active unit / plain copy", chain, copy, Target::AtMost(1.5));
}

BENCHMARK(RunningEffectChain) {
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(kChannels, kRate);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    Require(SUCCEEDED(processor.AddDSPTrack(DSP_ID_ECHO, 0, -1, 0)), "the track is added");
    Require(SUCCEEDED(processor.AddDSPUnit(0, 0, 0, kBlocks * kBlockFrames, DSPEffectParam{}, kAllChannels)),
            "the unit is added");
    Blocks blocks;

    // The same effect alone, in the chunks the chain gives it.
    const auto manager = CreateComponent<IZVAudFxMgr>();
    std::unique_ptr<IDSPInstance> effect;
    Require(manager && SUCCEEDED(manager->CoCreateDSPInstance(DSP_ID_ECHO, effect)) &&
                SUCCEEDED(effect->SetInputType(format.Format)),
            "the effect is made");
    DSPBlockInfo info;
    effect->QueryCapability(info);
    // Must come to at least one frame, or the loop below would never advance.
    const uint32_t chunkFrames = info.uInputBlockBytes / format.Format.nBlockAlign;
    const auto [chain, alone] = SecondsInTurns(ChainRun(processor, blocks), [&] {
        // Stands where ChainRun has BeginProcess, so both sides pay for a restart in each run.
        effect->Reset();
        for (int64_t block = 0; block < kBlocks; ++block) {
            for (uint32_t done = 0; done < kBlockFrames;) {
                const uint32_t left = kBlockFrames - done;
                // The last piece takes whatever is left up to two chunks, so no short tail
                // remains. With chunks of 1,000 frames, 4,410 would split into 1,000, 1,000, 1,000
                // and 1,410.
                const uint32_t frames = left > 2 * chunkFrames ? chunkFrames : left;
                std::vector<const float*> from{blocks.in[0] + done, blocks.in[1] + done};
                std::vector<float*> to{blocks.out[0] + done, blocks.out[1] + done};
                uint32_t bytes = 2 * frames * format.Format.nBlockAlign;
                Require(SUCCEEDED(effect->Process(from, frames * format.Format.nBlockAlign, to, bytes)),
                        "every chunk is processed");
                done += frames;
            }
        }
    });
    Report("chain of one running effect / the effect alone", chain, alone, Target::AtMost(1.3));
}
