/*
 * Times the audio effects in two benchmarks. One runs twelve of them on an impulse followed by
 * silence and again on noise, and bounds the ratio, so that a dying tail may cost little more than
 * a full signal. The other weighs making the effects against processing 0.1 s with each. Both get
 * their instances, already set to stereo float input, from MakeAll.
 */
#include "benchmarks/Bench.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"

#include <random>
#include <vector>

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kRate = 44'100;
constexpr size_t kChannels = 2;
constexpr size_t kBlockFrames = 4410;
constexpr size_t kBlocks = 200;  // 20 s

// The effects that feed their output back or hold a decaying state.
constexpr uint32_t kTailEffects[] = {DSP_ID_EQUALIZER, DSP_ID_REVERB,   DSP_ID_DEESSER,   DSP_ID_ECHO,
                                     DSP_ID_CHORUS,    DSP_ID_FLANGER,  DSP_ID_PHASER,    DSP_ID_LIMITER,
                                     DSP_ID_DELAY,     DSP_ID_DYNAMICS, DSP_ID_CROSSFEED, DSP_ID_DEHUM};

using Planes = std::vector<std::vector<float>>;

std::vector<std::unique_ptr<IDSPInstance>> MakeAll(std::span<const uint32_t> ids) {
    const auto manager = CreateComponent<IZVAudFxMgr>();
    std::vector<std::unique_ptr<IDSPInstance>> effects;
    for (uint32_t id : ids) {
        std::unique_ptr<IDSPInstance> effect;
        Require(manager && SUCCEEDED(manager->CoCreateDSPInstance(id, effect)), "every effect is made");
        Require(SUCCEEDED(effect->SetInputType(MakeFloatFormat(kChannels, kRate).Format)), "stereo is taken");
        effects.push_back(std::move(effect));
    }
    return effects;
}

/// Runs every effect over `blocks`, block after block; the first block starts with `first`.
double SecondsFor(std::span<const uint32_t> ids, const Planes& first, const Planes& rest) {
    // Made before the clock starts, so only resetting and processing are timed. Each call has
    // instances of its own, and nothing carries over from the other signal.
    auto effects = MakeAll(ids);
    Planes out(kChannels, std::vector<float>(kBlockFrames));
    std::vector<const float*> from(kChannels);
    std::vector<float*> to{out[0].data(), out[1].data()};
    return Seconds([&] {
        for (auto& effect : effects) {
            effect->Reset();
            for (size_t block = 0; block < kBlocks; ++block) {
                // With the impulse, blocks 1 to 199 are silent: for 19.9 s the effect has only its
                // own state to work on.
                const Planes& in = block == 0 ? first : rest;
                from = {in[0].data(), in[1].data()};
                // Counts both channels: 4,410 * 2 * 4 = 35,280 bytes. Set anew for each call, so
                // that no call depends on the one before.
                uint32_t bytes = kBlockFrames * kChannels * sizeof(float);
                Require(SUCCEEDED(effect->Process(from, bytes, to, bytes)), "every block is processed");
            }
        }
    });
}

}  // namespace

BENCHMARK(EffectTails) {
    // Default seeded, so each run measures the same noise.
    std::minstd_rand random;
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    Planes noise(kChannels, std::vector<float>(kBlockFrames));
    for (auto& plane : noise)
        for (float& value : plane)
            value = sample(random);
    // `silence` copies the planes while they are still zero; setting the impulse first would put
    // it into each later block too.
    Planes impulse(kChannels, std::vector<float>(kBlockFrames)), silence = impulse;
    impulse[0][0] = impulse[1][0] = 1;
    // A state that decays into subnormal floats would raise this ratio on processors that handle
    // them slowly.
    Report("20 s of decaying tails / of noise, 12 effects", SecondsFor(kTailEffects, impulse, silence),
           SecondsFor(kTailEffects, noise, noise), Target::AtMost(1.2));
}

BENCHMARK(EffectCreation) {
    std::vector<uint32_t> ids;
    const auto manager = CreateComponent<IZVAudFxMgr>();
    // Keeps the ids the manager can make and skips the others, so that MakeAll, which accepts no
    // failure, can take the whole list.
    for (uint32_t id = 0; id < DSP_ID_NONE; ++id)
        if (std::unique_ptr<IDSPInstance> effect; SUCCEEDED(manager->CoCreateDSPInstance(id, effect)))
            ids.push_back(id);
    constexpr int kRounds = 200;
    // Each round also pays for a new manager, the input format and the destruction of the effects.
    const double creating = Seconds([&] {
        for (int round = 0; round < kRounds; ++round)
            Require(MakeAll(ids).size() == ids.size(), "every effect is made");
    });
    Planes block(kChannels, std::vector<float>(kBlockFrames));
    auto effects = MakeAll(ids);
    Planes out(8, std::vector<float>(16 * kBlockFrames));
    std::vector<const float*> from{block[0].data(), block[1].data()};
    std::vector<float*> to;
    for (auto& plane : out)
        to.push_back(plane.data());
    const double processing = Seconds([&] {
        for (int round = 0; round < kRounds; ++round)
            for (auto& effect : effects) {
                // The size of one output plane, 282,240 bytes, which is 16 times the frames of an
                // input plane.
                uint32_t bytes = 16 * kBlockFrames * sizeof(float);
                effect->Process(from, kBlockFrames * kChannels * sizeof(float), to, bytes);
            }
    });
    Report("making every effect / processing 0.1 s with each", creating, processing, Target::AtMost(0.25));
}
