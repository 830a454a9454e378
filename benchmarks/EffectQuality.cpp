// What the de-noisers, the limiter and the de-esser do to material made in the run, against the tools a user would
// pick instead or against the figures they promise. The figures come from benchmarks/Measures.
#include "benchmarks/Bench.h"
#include "benchmarks/Measures.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace brevasco;
using namespace brevasco::bench;
using namespace brevasco::bench::measure;

namespace {

constexpr uint32_t kRate = 44'100;
constexpr size_t kTenth = kRate / 10;
constexpr size_t kLeadIn = kRate;  // noise alone, to learn from

// For amplitudes, not powers: a ratio of 0.5 gives about -6 dB, and 0 gives minus infinity.
double Db(double ratio) {
    return 20 * std::log10(ratio);
}

// Callers that pass a literal spell out T, because a bare 1 would deduce int and hand over the
// address of a value of another size.
template <class T>
void SetParam(IDSPInstance& effect, uint32_t index, T value) {
    Require(SUCCEEDED(effect.SetParamValue(index, &value)), "the parameter is taken");
}

// Makes a mono effect with no parameter touched, so it starts at its defaults. A failure ends the
// benchmark through Require.
std::unique_ptr<IDSPInstance> MakeEffect(uint32_t id) {
    std::unique_ptr<IDSPInstance> effect;
    Require(SUCCEEDED(CreateComponent<IZVAudFxMgr>()->CoCreateDSPInstance(id, effect)), "the effect is made");
    Require(SUCCEEDED(effect->SetInputType(MakeFloatFormat(1, kRate).Format)), "mono is taken");
    return effect;
}

/// Feeds `in` in tenths of a second, calling `beforeLast` before the last one, then silence until as many frames
/// have come as went in, as a caller does at the end of its material.
Signal Process(IDSPInstance& effect, const Signal& in, const std::function<void()>& beforeLast = {}) {
    Signal out;
    // An effect may give back more than it was fed in one call, so there is room for four tenths,
    // 17,640 frames.
    Signal room(4 * kTenth);
    const Signal silence(kTenth);
    const auto call = [&](const float* from, size_t frames) {
        float* to[] = {room.data()};
        const float* source[] = {from};
        // Goes in as the room available and comes back as the bytes written; just that many are
        // appended below.
        auto bytes = static_cast<uint32_t>(room.size() * sizeof(float));
        Require(SUCCEEDED(effect.Process(source, static_cast<uint32_t>(frames * sizeof(float)), to, bytes)),
                "every block is processed");
        out.insert(out.end(), room.begin(), room.begin() + bytes / sizeof(float));
    };
    for (size_t done = 0; done < in.size(); done += kTenth) {
        const size_t frames = std::min(kTenth, in.size() - done);
        // True for the final block alone, even a short one: 10,000 frames go in as 4,410, 4,410
        // and 1,180, and the callback runs before the 1,180. Empty input never calls it.
        if (done + frames == in.size() && beforeLast)
            beforeLast();
        call(in.data() + done, frames);
    }
    // An effect that holds frames back still owes some here. The limit of 100 calls, ten seconds
    // of silence, turns one that never delivers into a failure instead of an endless loop.
    for (int calls = 0; out.size() < in.size(); ++calls) {
        Require(calls < 100, "the effect gives all its frames");
        call(silence.data(), silence.size());
    }
    // The last silent block can bring more than was owed; cutting to the input's length lets
    // callers compare frame by frame.
    out.resize(in.size());
    return out;
}

/// Trains a de-noiser as its command does and runs it over the material.
Signal Denoise(uint32_t id, const Signal& noisy) {
    const std::unique_ptr<IDSPInstance> effect = MakeEffect(id);
    if (id == DSP_ID_DENOISE) {
        // From the lead-in, which holds noise alone.
        SetParam<uint32_t>(*effect, 1, 1);
        // The lead-in is ten blocks long, so parameter 9 goes to 1 after nine of them and back to
        // 0 once the tenth is through. The output of this pass is dropped.
        Process(*effect, Signal(noisy.begin(), noisy.begin() + kLeadIn), [&] { SetParam<uint8_t>(*effect, 9, 1); });
        SetParam<uint8_t>(*effect, 9, 0);
    } else {
        // From the material itself.
        if (id == DSP_ID_AUTO_DENOISE)
            SetParam<uint8_t>(*effect, 1, 1);
        else
            SetParam<uint64_t>(*effect, 5, noisy.size());
        // The same pattern over all of the material, with parameter 0 as the switch; this output
        // is dropped as well.
        Process(*effect, noisy, [&] { SetParam<uint8_t>(*effect, 0, 1); });
        SetParam<uint8_t>(*effect, 0, 0);
    }
    // Separates the training pass from the measured one, which feeds the material again from its
    // first frame.
    effect->Reset();
    return Process(*effect, noisy);
}

/// The frames of [from, to) that lie in 20 ms stretches where the clean speech is 50 dB below its loudest.
std::vector<std::pair<size_t, size_t>> Pauses(const Signal& clean, size_t from, size_t to) {
    constexpr size_t kStretch = kRate / 50;
    // An estimate, not a search: four times the RMS, about 12 dB above it. With an RMS of 0.1,
    // loudest is 0.4 and a stretch counts as a pause below 0.0012.
    const double loudest = Rms(clean, from, to) * 4;
    std::vector<std::pair<size_t, size_t>> pauses;
    // Steps in whole stretches of 882 frames; a shorter rest at the end is left out. Neighbouring
    // pauses stay separate entries.
    for (size_t at = from; at + kStretch <= to; at += kStretch)
        if (Rms(clean, at, at + kStretch) < loudest * 0.003)
            pauses.emplace_back(at, at + kStretch);
    return pauses;
}

// Averages power weighted by length, not the RMS values themselves: two equal pauses at 0.1 and
// 0.3 give sqrt((0.01 + 0.09) / 2), about 0.224, not 0.2.
double PauseRms(const Signal& samples, const std::vector<std::pair<size_t, size_t>>& pauses) {
    double sum = 0;
    size_t frames = 0;
    for (auto [from, to] : pauses) {
        sum += Rms(samples, from, to) * Rms(samples, from, to) * double(to - from);
        frames += to - from;
    }
    // With no pauses the divisor becomes 1 and the result 0, instead of a division by zero.
    return std::sqrt(sum / double(std::max<size_t>(frames, 1)));
}

// Mixes speech with two colours of noise at three levels and runs three de-noisers on each mix, 18
// results in all, keeping the worst of each figure. The -R option gives sox a fixed random seed,
// so the noise repeats from run to run.
void DenoiserQuality() {
    Run("espeak-ng -w speech.wav 'The quick brown fox jumps over the lazy dog. Seven dogs ran home, and then they "
        "slept.' && sox speech.wav -r 44100 -t f32 speech.f32 vol 0.8 && "
        "sox -R -n -r 44100 -c 1 -t f32 white.f32 synth 12 whitenoise vol 0.5 && "
        "sox -R -n -r 44100 -c 1 -t f32 pink.f32 synth 12 pinknoise vol 0.5");
    const Signal speech = ReadFloats(Folder() + "speech.f32");
    // One second of silence goes ahead of the speech, so the same second of every mix holds noise
    // alone.
    Signal clean(kLeadIn, 0.0f);
    clean.insert(clean.end(), speech.begin(), speech.end());
    const size_t from = kLeadIn, to = clean.size();
    // Found in the clean signal, then applied to input and output alike, so both are measured over
    // the same frames.
    const auto pauses = Pauses(clean, from, to);
    Require(!pauses.empty(), "the speech has pauses");
    // Taken over the speech without the silent lead-in, which would lower the mean and skew the
    // mixing level.
    const double speechPower = std::pow(Rms(clean, from, to), 2);

    // Start values beyond real results, so the first case replaces them.
    double worstRatio = 1e9, worstPause = 0, worstGain = 1e9;
    for (const char* colour : {"white", "pink"}) {
        const Signal noise = ReadFloats(Folder() + colour + ".f32");
        Require(noise.size() >= clean.size(), "the noise lasts");
        const double noisePower = std::pow(Rms(noise, from, to), 2);
        for (int snr : {0, 5, 10}) {
            // Scales amplitude, hence the root. With speech power 0.01, noise power 0.04 and 10
            // dB, the scale is sqrt(0.01 / 0.04 / 10), about 0.158, which brings the noise power
            // to 0.001, a tenth of the speech.
            const double scale = std::sqrt(speechPower / noisePower / std::pow(10, snr / 10.0));
            Signal noisy(clean.size());
            for (size_t i = 0; i < noisy.size(); ++i)
                noisy[i] = clean[i] + static_cast<float>(scale * noise[i]);
            const double inputSnr = SnrDb(clean, noisy, from, to);
            WriteFloats(Folder() + "noisy.f32", noisy);
            // Tells afftdn the noise level measured in the lead-in, so it too profits from that
            // second. Its nf option takes -80 to -20 dB, and ffmpeg would refuse a value outside.
            const double floorDb = std::clamp(Db(Rms(noisy, 0, kLeadIn)), -80.0, -20.0);
            Run("ffmpeg -nostdin -v error -y -f f32le -ar 44100 -ac 1 -i noisy.f32 -af afftdn=nr=20:nf=" +
                std::to_string(floorDb) + " -f f32le -ar 44100 -ac 1 afftdn.f32");
            const Signal reference = ReadFloats(Folder() + "afftdn.f32");
            // The reference is scored at its best alignment, so a delay in afftdn does not count
            // as error. The outputs of Denoise are scored as they come, and a delay there would
            // lower their gain.
            const double referenceSnr =
                SnrDb(clean, reference, from, to, BestLag(clean, reference, from, to, kRate / 20));
            const std::string name = std::string(colour) + " noise at " + std::to_string(snr) + " dB";
            for (auto [id, what] : {std::pair{DSP_ID_DENOISE, "noise reduction"},
                                    {DSP_ID_AUTO_DENOISE, "automatic"},
                                    {DSP_ID_EFFECT_PROFILE, "with a profile"}}) {
                const Signal out = Denoise(id, noisy);
                const double gain = SnrDb(clean, out, from, to) - inputSnr;
                // Compares the residue with the noise in the same frames: 0.1 means the pauses
                // came out 20 dB quieter.
                const double pause = PauseRms(out, pauses) / PauseRms(noisy, pauses);
                std::printf("  %-16s %-22s input SNR %5.1f dB, gain %5.2f dB (afftdn %5.2f), pauses %6.1f dB\n", what,
                            name.c_str(), inputSnr, gain, referenceSnr - inputSnr, Db(pause));
                // Divides one gain in dB by the other: 6 dB against 5 dB gives 1.2.
                worstRatio = std::min(worstRatio, gain / (referenceSnr - inputSnr));
                // The largest value is the worst here, since less left in the pauses is better.
                worstPause = std::max(worstPause, pause);
                worstGain = std::min(worstGain, gain);
            }
        }
    }
    // A reference of 1 makes the ratio column show the figure itself; the next two reports do the
    // same.
    Report("De-noising speech in six noises: the least SNR gain / afftdn's", worstRatio, 1, Target::AtLeast(1), "");
    Report("De-noising speech in six noises: the least SNR gain, dB", worstGain, 1, Target::AtLeast(0), "");
    // The band gates that came before took 7.4 to 12.6 dB off the pauses of these cases.
    Report("De-noising speech in six noises: the most level left in pauses / input's", worstPause, 1,
           Target::AtMost(std::pow(10, -10 / 20.0)), "");
}

/// The limiter at its defaults: a ceiling of -1 dB and a release of 100 ms.
std::vector<Signal> Limit(const std::vector<Signal>& planes) {
    std::unique_ptr<IDSPInstance> effect;
    Require(SUCCEEDED(CreateComponent<IZVAudFxMgr>()->CoCreateDSPInstance(DSP_ID_LIMITER, effect)),
            "the limiter is made");
    const auto channels = static_cast<uint16_t>(planes.size());
    Require(SUCCEEDED(effect->SetInputType(MakeFloatFormat(channels, kRate).Format)), "the format is taken");
    // Every plane must be as long as the first, because the blocks are cut by this length alone.
    const size_t length = planes[0].size();
    std::vector<Signal> out(channels);
    std::vector<Signal> room(channels, Signal(2 * kTenth));
    const Signal silence(kTenth);
    // Passes all channels through one instance in a single call, which the mono Process cannot do.
    // With fed false, every channel reads the same silent block and first is ignored.
    const auto call = [&](size_t first, size_t frames, bool fed) {
        std::vector<const float*> from;
        std::vector<float*> to;
        for (size_t c = 0; c < channels; ++c) {
            from.push_back(fed ? planes[c].data() + first : silence.data());
            to.push_back(room[c].data());
        }
        // Byte counts cover all channels together: two tenths of stereo are 8,820 × 2 × 4 = 70,560
        // bytes. Dividing by channels and sample size below gives frames per plane.
        auto bytes = static_cast<uint32_t>(2 * kTenth * channels * sizeof(float));
        Require(SUCCEEDED(effect->Process(from, static_cast<uint32_t>(frames * channels * sizeof(float)), to, bytes)),
                "every block is limited");
        for (size_t c = 0; c < channels; ++c)
            out[c].insert(out[c].end(), room[c].begin(), room[c].begin() + bytes / (channels * sizeof(float)));
    };
    for (size_t done = 0; done < length; done += kTenth)
        call(done, std::min(kTenth, length - done), true);
    // Silence pushes out the frames the limiter still holds, with the same bound on calls as in
    // Process.
    for (int calls = 0; out[0].size() < length; ++calls) {
        Require(calls < 100, "the limiter gives all its frames");
        call(0, kTenth, false);
    }
    for (Signal& plane : out)
        plane.resize(length);
    return out;
}

void LimiterQuality() {
    constexpr double kCeiling = 0.891250938;  // -1 dB
    // Comes to about 1.995, beyond full scale, which float samples carry without clipping.
    const double amplitude = kCeiling * std::pow(10, 7 / 20.0);
    Signal sine(2 * kRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(amplitude * std::sin(2 * 3.14159265358979323846 * 997 * double(i) / kRate));
    const Signal limited = Limit({sine})[0];
    // The fit skips the first half second, so the limiter's onset does not count as distortion.
    const SineFit ours = FitSine(limited, kRate, 997, kRate / 2, sine.size());
    WriteFloats(Folder() + "sine.f32", sine);
    // level=0 turns off alimiter's automatic make-up level, which would otherwise raise the output
    // after limiting.
    Run("ffmpeg -nostdin -v error -y -f f32le -ar 44100 -ac 1 -i sine.f32 -af alimiter=limit=" +
        std::to_string(kCeiling) + ":level=0 -f f32le alimiter.f32");
    const Signal reference = ReadFloats(Folder() + "alimiter.f32");
    // The filter's output may differ in length from the input, so the fit ends at the shorter of
    // the two.
    const SineFit theirs = FitSine(reference, kRate, 997, kRate / 2, std::min(sine.size(), reference.size()));
    std::printf("  limiter THD+N %.1f dB, alimiter %.1f dB\n", Db(ours.residualRms / (ours.amplitude / std::sqrt(2))),
                Db(theirs.residualRms / (theirs.amplitude / std::sqrt(2))));
    // Divides the residue by the RMS of the fitted sine, amplitude / √2. The reference 1e-4 is -80
    // dB as an amplitude ratio.
    Report("Limiting a 997 Hz sine 7 dB over the ceiling: THD+N / -80 dB",
           ours.residualRms / (ours.amplitude / std::sqrt(2)), 1e-4, Target::AtMost(1), "");

    // Chords of square, sawtooth and plucked tones, 8 dB over the ceiling.
    Run("for v in 'square 110' 'sawtooth 277' 'pluck 440' 'square 165' 'sawtooth 330' 'pluck 554'; do "
        "sox -n -r 44100 -c 1 -t f32 \"$v.f32\" synth 3 $v; done && "
        "sox -m -t f32 -r 44100 -c 1 'square 110.f32' -t f32 -r 44100 -c 1 'sawtooth 277.f32' -t f32 -r 44100 -c 1 "
        "'pluck 440.f32' -t f32 left.f32 && "
        "sox -m -t f32 -r 44100 -c 1 'square 165.f32' -t f32 -r 44100 -c 1 'sawtooth 330.f32' -t f32 -r 44100 -c 1 "
        "'pluck 554.f32' -t f32 right.f32");
    std::vector<Signal> music{ReadFloats(Folder() + "left.f32"), ReadFloats(Folder() + "right.f32")};
    // One peak for both channels, so the scaling below keeps their balance.
    double peak = 0;
    for (const Signal& plane : music)
        for (float sample : plane)
            peak = std::max(peak, double(std::abs(sample)));
    // Brings the loudest sample to 0.891 × 10^0.4, about 2.24, whatever level sox mixed at.
    for (Signal& plane : music)
        for (float& sample : plane)
            sample = static_cast<float>(sample * kCeiling * std::pow(10, 8 / 20.0) / peak);
    // The louder plane decides. Limited samples can stay under the ceiling while the curve between
    // them rises above it, which a sample peak would miss.
    double truePeak = 0;
    for (const Signal& plane : Limit(music))
        truePeak = std::max(truePeak, TruePeak(plane));
    Report("Limiting music 8 dB over the ceiling: true peak / ceiling", truePeak, kCeiling, Target::AtMost(1), "");
}

/// The de-esser at its defaults: 4 kHz and a threshold of -30 dB.
Signal DeEss(const Signal& in) {
    std::unique_ptr<IDSPInstance> effect = MakeEffect(DSP_ID_DEESSER);
    return Process(*effect, in);
}

void DeEsserQuality() {
    // A tone one octave above the frequency, 24 dB over the threshold.
    Signal tone(kRate);
    // -30 + 24 = -6 dB, an amplitude of about 0.5.
    const double amplitude = std::pow(10, (-30 + 24) / 20.0);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<float>(amplitude * std::sin(2 * 3.14159265358979323846 * 8000 * double(i) / kRate));
    // Fits the second half of the tone, after the de-esser has had half a second to settle.
    const SineFit out = FitSine(DeEss(tone), kRate, 8000, kRate / 2, tone.size());
    // The minus sign turns a loss into a positive reduction. The target 0.995 of 20 dB asks for at
    // least 19.9 dB.
    Report("De-essing a tone an octave above, 24 dB over the threshold: reduction / 20 dB",
           -Db(out.amplitude / amplitude), 20, Target::AtLeast(0.995), "dB");

    // Sibilant speech: what both take off the band above 5 kHz, for comparison.
    Run("espeak-ng -w sibilant.wav 'She sells sea shells by the sea shore. Swiss wrist watches.' && "
        "sox sibilant.wav -r 44100 -t f32 sibilant.f32 vol 0.8");
    const Signal speech = ReadFloats(Folder() + "sibilant.f32");
    // Written under the stem that band("ours") looks for, as the ffmpeg output is for
    // band("deesser").
    WriteFloats(Folder() + "ours.f32", DeEss(speech));
    Run("ffmpeg -nostdin -v error -y -f f32le -ar 44100 -ac 1 -i sibilant.f32 -af deesser=i=1 -f f32le deesser.f32");
    // Puts each signal through the same sox high-pass, so the levels differ just by what was done
    // to the speech.
    const auto band = [](const std::string& name) {
        Run("sox -t f32 -r 44100 -c 1 " + name + ".f32 -t f32 " + name + "_high.f32 sinc 5000");
        const Signal high = ReadFloats(Folder() + name + "_high.f32");
        return Rms(high, 0, high.size());
    };
    const double before = band("sibilant");
    // Before over after, so a positive number is a reduction. These are printed without a target
    // and cannot fall short.
    std::printf("  sibilant speech, dB off the band above 5 kHz: de-esser %.1f, ffmpeg deesser (intensity 1) %.1f\n",
                Db(before / band("ours")), Db(before / band("deesser")));
}

}  // namespace

// The three parts share one folder, so their material needs distinct names. A failed Require in
// one skips those after it.
BENCHMARK(EffectQuality) {
    DenoiserQuality();
    LimiterQuality();
    DeEsserQuality();
}
