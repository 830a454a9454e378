// Repair and retiming on stereo: each must run at least 10 times faster than the audio plays.
#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "benchmarks/LongMaterial.h"
#include "components/dialogue/IZVAuDialogRep.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "components/spectral/IZVAudSpectral.h"
#include "core/AudioFormat.h"

#include <brevasco/Commands.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/TransitionCommands.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace brevasco;
using namespace brevasco::bench;

namespace {

// At this rate the material has 882,000 frames, and a tenth of a second is 4,410.
constexpr uint32_t kRate = 44'100;
constexpr size_t kChannels = 2;
constexpr double kSeconds = 20;
constexpr size_t kFrames = static_cast<size_t>(kSeconds * kRate);
constexpr size_t kTenth = kRate / 10;

using Planes = std::vector<std::vector<float>>;

// A sine of 220 Hz on the left and 440 Hz on the right, at 0.3, under noise of up to 0.05. The
// generator keeps its default seed, so each call gives the same samples.
Planes Material() {
    std::minstd_rand random;
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    Planes planes(kChannels, std::vector<float>(kFrames));
    for (size_t c = 0; c < kChannels; ++c)
        for (size_t i = 0; i < kFrames; ++i)
            planes[c][i] = noise(random) + 0.3f * float(std::sin(2 * 3.14159265 * 220 * double(i) / kRate * (1 + c)));
    return planes;
}

// The effect receives only the address of the value, so T must be the exact type it expects at
// that index. Callers therefore spell T out and do not leave it to the literal.
template <class T>
void SetParam(IDSPInstance& effect, uint32_t index, T value) {
    Require(SUCCEEDED(effect.SetParamValue(index, &value)), "the parameter is taken");
}

/// Prepares an effect as its command would, then feeds the material in tenths of a second.
double EffectSeconds(uint32_t id, const Planes& material, void (*prepare)(IDSPInstance&),
                     void (*finish)(IDSPInstance&) = nullptr) {
    std::unique_ptr<IDSPInstance> effect;
    Require(SUCCEEDED(CreateComponent<IZVAudFxMgr>()->CoCreateDSPInstance(id, effect)), "the effect is made");
    Require(SUCCEEDED(effect->SetInputType(MakeFloatFormat(kChannels, kRate).Format)), "stereo is taken");
    // Room for sixteen input blocks, 70,560 frames a channel, because an effect may return more in
    // one call than it was given.
    Planes out(kChannels, std::vector<float>(16 * kTenth));
    std::vector<float*> to{out[0].data(), out[1].data()};
    return Seconds([&] {
        // The reset comes before the parameters and inside the timed part, so each timed call
        // starts the effect afresh and then sets it up.
        effect->Reset();
        prepare(*effect);
        for (size_t done = 0; done < kFrames; done += kTenth) {
            const size_t frames = std::min(kTenth, kFrames - done);
            std::vector<const float*> from{material[0].data() + done, material[1].data() + done};
            // Set again for every block, as Process takes it as a variable. Sizes count both
            // channels together although the pointers are per channel: 4,410 frames in are 35,280
            // bytes, and the room for output is 564,480.
            uint32_t bytes = static_cast<uint32_t>(16 * kTenth * kChannels * sizeof(float));
            Require(
                SUCCEEDED(effect->Process(from, static_cast<uint32_t>(frames * kChannels * sizeof(float)), to, bytes)),
                "every block is processed");
        }
        if (finish)
            finish(*effect);
    });
}

// Repairs a band in each channel block by block: analyse the columns around the block, mark and
// repair the band in them, turn them back into samples and keep only those of the block itself.
double SpectralSeconds(const Planes& material) {
    const auto engine = CreateComponent<IZVAudSpectral>();
    return Seconds([&] {
        for (const std::vector<float>& channel : material) {
            SpectralSetupRecord setup;
            setup.nLength = static_cast<int32_t>(kFrames);
            Require(engine->Setup(setup) == 0, "the waveform is taken");
            std::vector<float> out(kFrames);
            for (int32_t pos = 0; pos < int32_t(kFrames); pos += 2048) {
                // Both ends are inclusive. The block at 4,096 ends at 6,143, and its analysis is
                // asked for from 2,048 to 8,190, so the repair sees sound on either side. At the
                // ends of the material the range is clamped.
                const int32_t last = std::min<int32_t>(int32_t(kFrames), pos + 2048) - 1;
                int32_t s, e, c0, c1, t0, t1;
                engine->GetAnalysisRange(std::max(0, pos - 2048), std::min<int32_t>(kFrames - 1, last + 2047), s, e, c0,
                                         c1);
                const auto columns = size_t(c1 - c0 + 1);
                std::vector<std::vector<float>> a(columns, std::vector<float>(1025)), b = a;
                // These point into the columns of a and b, which must not be resized while the
                // engine uses them.
                std::vector<float*> ar, br;
                for (size_t c = 0; c < columns; ++c)
                    ar.push_back(a[c].data()), br.push_back(b[c].data());
                Require(engine->Analyze(channel.data() + s, ar.data(), br.data()) == 0, "the columns are analysed");
                engine->BeginEdit(setup);
                engine->MarkBand(130, 150, int32_t(columns));
                engine->SetRepairContext(0, nullptr, 0, nullptr, 0);
                engine->RepairMarked(ar.data(), 2);
                // The columns cover samples t0 to t1, which must enclose the block. The copy below
                // counts from t0: if t0 were 1,024, the block at 4,096 would start at index 3,072.
                engine->GetSynthesisRange(c0, c1, t0, t1);
                std::vector<float> samples(size_t(t1 - t0 + 1));
                Require(engine->Synthesize(ar.data(), br.data(), samples.data()) == 0, "the columns are resynthesised");
                engine->EndEdit(setup);
                std::copy(samples.begin() + (pos - t0), samples.begin() + (last - t0 + 1), out.begin() + pos);
            }
        }
    });
}

// Runs the repair in the order it depends on: the take and the guide are each fed once, Align
// matches them, and the take is fed again to produce the output.
double DialogueSeconds(const Planes& guide, const Planes& take) {
    return Seconds([&] {
        IZVAuDialogRep* repair = dialogue::CreateInstance();
        Require(repair && repair->Clear(), "the repair is made");
        const auto pass = [&](uint32_t number, const Planes& planes) {
            repair->SetParam(IZVAuDialogRep::kPass, &number);
            Require(repair->PreparePass(kChannels, kRate), "the pass is prepared");
            std::vector<float> outLeft(4 * kTenth * 4), outRight(outLeft.size());
            for (size_t done = 0; done < kFrames;) {
                // Blocks have 4,096 frames until fewer than 8,192 remain, and the rest goes in one
                // piece, so no short block is left over. For 882,000 frames that is 214 blocks and
                // a last one of 5,456.
                const size_t n = kFrames - done < 8192 ? kFrames - done : 4096;
                const float* from[] = {planes[0].data() + done, planes[1].data() + done};
                uint32_t produced = 0;
                Require(repair->Feed(from, uint32_t(n), &produced), "the block is taken");
                // Output is fetched only in the third pass; the first two just gather what Align
                // needs.
                if (number == 3) {
                    if (produced > outLeft.size())
                        outLeft.resize(produced), outRight.resize(produced);
                    // The pointers are taken after any resize, which may move the buffers.
                    float* to[] = {outLeft.data(), outRight.data()};
                    Require(repair->Fetch(to, &produced), "the output is fetched");
                }
                done += n;
            }
            repair->EndPass();
        };
        pass(2, take);
        pass(1, guide);
        Require(repair->Align(), "the takes are aligned");
        pass(3, take);
        dialogue::ReleaseInstance(repair);
    });
}

/// The repair of a clip in place through the engine, from the clips' cache files into new ones, each run undone.
double EngineDialogueSeconds() {
    Run("sox -n -r 44100 -c 2 -e float -b 32 guide.wav synth 20 sine 220 tremolo 1.5 90");
    // The take is the guide delayed by a quarter of a second and cut back to 20 seconds, so there
    // is an offset to align.
    Run("sox guide.wav take.wav pad 0.25 trim 0 20");
    EngineHost host;
    host.AddTrack(0);
    host.AddTrack(1);
    host.Import("guide.wav");
    IWaveFormObj* guide = host.AddClip(0, 0);
    host.Import("take.wav");
    IWaveFormObj* take = host.AddClip(1, 0);
    Require(guide && take, "the clips are placed");
    return Seconds([&] {
        DialogRepairParam param;
        param.pGuide = guide;
        param.pDialogue = take;
        Require(host.Engine().LoadAuDialogRep(&param) == S_OK, "the take is repaired");
        // The undo is part of the measured time and puts the take back, so that a further run
        // repairs the same clip and not a repaired one.
        Require(host.Send(BV_CMD_MIX_UNDO), "the repair is undone");
    });
}

/// The pitch-bender command over a waveform of the material's length: the effect, the cache files of the stretch,
/// the ratio table, the held copy and the key frames that follow it.
double BenderCommandSeconds() {
    const auto frames = static_cast<int64_t>(kFrames);
    const std::vector<CVirtualWavData> segments = WriteSine(L"bend_", frames, kRate, 0.25);
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        CWaveForm* wave = nullptr;
        // Every run gets an engine of its own, because a second bend on the same waveform would
        // start from the shortened result.
        IBrevasco* engine = EngineOver(segments, frames, kRate, &wave);
        Require(SUCCEEDED(engine->SelectDSP(DSP_ID_PITCH_BENDER)), "the bender is chosen");
        PitchBenderParam bend{.dStartSemitones = 0, .llFirst = 0, .llLength = frames, .dEndSemitones = 12};
        // The clock runs around the command alone; building and releasing the engine stay out of
        // the figure.
        const auto start = std::chrono::steady_clock::now();
        const bool bent = engine->ProcessCommand(BV_CMD_PITCH_BENDER, &bend);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        int64_t newLength = 0;
        engine->GetHeldRange(nullptr, nullptr, &newLength);
        // Rising from 0 to 12 semitones takes the speed from 1 to 2, so the result must lie
        // strictly between 441,000 and 882,000 frames.
        Require(bent && newLength > frames / 2 && newLength < frames, "the stretch is bent and shorter");
        ReleaseBrevascoClient(engine);
        // The first run sets the value, since the initial 0 would win every comparison.
        best = run == 0 ? took.count() : std::min(best, took.count());
    }
    return best;
}

/// Seconds to render a clip of the 20 s file, stretched to play 1.5 times as fast, into its waveform, and to undo it.
double RenderToCacheSeconds() {
    EngineHost host;
    host.Import("repair.wav");
    host.AddTrack(0);
    IWaveFormObj* clip = host.AddClip(0, 0);
    Require(clip != nullptr, "the clip is placed");
    // The new length is in units of 100 ns: 20 s / 1.5 is 13.33 s, or 133,333,333 units.
    WaveObjEdgeStretchInfo stretch{clip, 0, 0, static_cast<int64_t>(kSeconds / 1.5 * 10'000'000), BV_EDGE_END};
    Require(host.Send(BV_CMD_REMOVE_TRANSITION, &stretch), "the clip is stretched");
    WaveObjRef record{clip};
    return Seconds([&] {
        Require(host.Send(BV_CMD_RENDER_WAVE_OBJS_TO_CACHE, &record), "the clip is rendered");
        Require(host.Send(BV_CMD_MIX_UNDO), "the render is undone");
    });
}

}  // namespace

BENCHMARK(RepairAndRetiming) {
    const Planes material = Material();
    const auto report = [](const std::string& what, double seconds) {
        Report(what + ", 20 s of stereo / its duration", seconds, kSeconds, Target::AtMost(0.1));
    };
    // These three run with no parameter set after the reset, hence the empty preparation.
    for (auto [id, name] : {std::pair{DSP_ID_DENOISE, "noise reduction"},
                            {DSP_ID_AUTO_DENOISE, "automatic"},
                            {DSP_ID_EFFECT_PROFILE, "with a profile"}})
        report(std::string("De-noising ") + name, EffectSeconds(id, material, [](IDSPInstance&) {}));
    report("Training noise reduction on a sample of noise",
           EffectSeconds(DSP_ID_DENOISE, material, [](IDSPInstance& e) { SetParam<uint32_t>(e, 1, 1); }));
    // The switch is one byte wide here, while the plain noise reduction above takes four bytes at
    // the same index.
    report("Training the automatic de-noiser",
           EffectSeconds(DSP_ID_AUTO_DENOISE, material, [](IDSPInstance& e) { SetParam<uint8_t>(e, 1, 1); }));
    report("Training the de-noiser with a profile", EffectSeconds(DSP_ID_EFFECT_PROFILE, material, [](IDSPInstance& e) {
               SetParam<uint64_t>(e, 5, uint64_t(kFrames));
           }));
    report("Pitch correction", EffectSeconds(DSP_ID_PITCH_CORRECTION, material, [](IDSPInstance&) {}));
    report("Pitch bending from 0 to 12 semitones", EffectSeconds(DSP_ID_PITCH_BENDER, material, [](IDSPInstance& e) {
               const PitchBenderParam bend{
                   .dStartSemitones = 0, .llFirst = 0, .llLength = int64_t(kFrames), .dEndSemitones = 12};
               Require(SUCCEEDED(e.SetParamValue(0, &bend)), "the bend is taken");
           }));
    report("The pitch-bender command from 0 to 12 semitones", BenderCommandSeconds());
    report("Remix tailoring at 1.5",
           EffectSeconds(DSP_ID_REMIX_TAILOR, material, [](IDSPInstance& e) { SetParam<double>(e, 2, 1.5); }));
    // The material is fed with parameter 3 at 0. Then the parameter is set to 1 and an empty block
    // carries that change to the effect; its size is 0 both ways, so the null output pointers are
    // never written through. The reset and the length of 12 follow. All of this counts as measured
    // time.
    report("Remix training and analysis for 12 s",
           EffectSeconds(
               DSP_ID_REMIX, material, [](IDSPInstance& e) { SetParam<uint8_t>(e, 3, 0); },
               [](IDSPInstance& e) {
                   SetParam<uint8_t>(e, 3, 1);
                   const float none[1] = {};
                   uint32_t bytes = 0;
                   float* out[2] = {};
                   const float* in[2] = {none, none};
                   Require(SUCCEEDED(e.Process(in, 0, out, bytes)), "the flagged block is taken");
                   e.Reset();
                   SetParam<float>(e, 0, 12);
               }));
    report("Spectral repair of a band", SpectralSeconds(material));
    Planes take = material;
    // Moves the take 11,025 samples ahead of the guide. The samples cut from the front return at
    // the end, so the length stays the same.
    std::rotate(take[0].begin(), take[0].begin() + kRate / 4, take[0].end());
    std::rotate(take[1].begin(), take[1].begin() + kRate / 4, take[1].end());
    report("Dialogue repair, three passes", DialogueSeconds(material, take));
    report("Dialogue repair of a clip in place, with its undo", EngineDialogueSeconds());
    // RenderToCacheSeconds imports this file, so it has to be written first.
    Run("sox -r 44100 -c 2 -n -b 16 repair.wav synth 20 sine 220 sine 440 gain -6");
    report("Rendering a clip stretched at 1.5 to cache", RenderToCacheSeconds());
}
