/*
 * Drives one effect through its public interface for the tests and measures the audio that comes
 * out. A rig creates the instance and sets a float format; parameters travel as doubles and are
 * converted to a cell of their own type. Call makes a single Process call, Run cuts the input into
 * such calls and joins their output, and RunToEnd adds silence until enough has come out. The
 * effect's state carries over between calls, so tests reset it where runs must not influence each
 * other. Failed interface calls are reported as test failures.
 */
#include "tests/components/dsp/EffectRig.h"

#include "components/dsp/ParamSet.h"
#include "core/AudioFormat.h"

#include <complex>
#include <random>

namespace brevasco::test {

// The pointers lead into the planes' own storage and hold only until a plane is resized. The
// offset must not exceed the length of any plane.
std::vector<float*> Pointers(Planes& planes, size_t offset) {
    std::vector<float*> pointers;
    for (Samples& plane : planes)
        pointers.push_back(plane.data() + offset);
    return pointers;
}

Samples WhiteNoise(size_t count, unsigned seed, float amplitude) {
    // The generator starts from the seed, so equal arguments give equal noise and runs can be
    // compared exactly.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-amplitude, amplitude);
    Samples samples(count);
    for (float& sample : samples)
        sample = level(random);
    return samples;
}

Samples Impulse(size_t count) {
    Samples samples(count);
    samples.at(0) = 1;
    return samples;
}

double PeakOf(std::span<const float> samples) {
    double peak = 0;
    // A NaN turns the peak into infinity, which no later sample can lower. Without this, std::max
    // would pass over the NaN, since every comparison with it is false.
    for (float sample : samples)
        peak = std::isnan(sample) ? HUGE_VAL : std::max<double>(peak, std::abs(sample));
    return peak;
}

double RmsOf(std::span<const float> samples) {
    double energy = 0;
    for (double sample : samples)
        energy += sample * sample;
    return std::sqrt(energy / samples.size());
}

double Decibels(double ratio) {
    return 20 * std::log10(ratio);
}

double LargestDifference(std::span<const float> a, std::span<const float> b) {
    // A difference in length counts as infinite, so it fails any limit on the difference.
    if (a.size() != b.size())
        return HUGE_VAL;
    Samples difference(a.size());
    std::ranges::transform(a, b, difference.begin(), std::minus{});
    return PeakOf(difference);
}

// Correlates the samples with a rotating unit vector at the given frequency. Over whole cycles a
// sine of amplitude 0.5 gives a mean of 0.25, which the factor 2 turns back into 0.5.
double AmplitudeAt(std::span<const float> samples, double hz, double rate) {
    std::complex<double> sum;
    for (size_t i = 0; i < samples.size(); ++i)
        sum += double(samples[i]) * std::polar(1.0, 2 * std::numbers::pi * hz * i / rate);
    return 2 * std::abs(sum) / samples.size();
}

double FrequencyOf(std::span<const float> samples, double rate) {
    std::vector<size_t> crossings;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] >= 0)
            crossings.push_back(i);
    // Between n rising crossings lie n - 1 periods: crossings at 147, 294 and 441 at 44100 Hz give
    // 44100 * 2 / 294 = 300. Fewer than two give 0.
    return crossings.size() < 2 ? 0 : rate * (crossings.size() - 1) / (crossings.back() - crossings.front());
}

std::span<const float> SecondHalf(const Samples& samples) {
    return std::span(samples).subspan(samples.size() / 2);
}

EffectRig::EffectRig(uint32_t id, uint32_t channels, uint32_t rate) : m_rate(rate) {
    // An unknown id throws, because a failed expectation would carry on with a null instance.
    if (FAILED(CreateComponent<IZVAudFxMgr>()->CoCreateDSPInstance(id, m_instance)))
        throw std::invalid_argument("no such effect");
    EXPECT_EQ(m_instance->SetInputType(MakeFloatFormat(channels, rate).Format), S_OK);
}

uint32_t EffectRig::ParamCount() const {
    uint32_t count = 0;
    EXPECT_EQ(m_instance->GetParamNumber(count), S_OK);
    return count;
}

DSPParamInfo EffectRig::Info(uint32_t index) const {
    DSPParamInfo info;
    EXPECT_EQ(m_instance->GetParamInfo(index, info), S_OK);
    return info;
}

DSPBlockInfo EffectRig::Blocks() const {
    DSPBlockInfo info;
    EXPECT_EQ(m_instance->QueryCapability(info), S_OK);
    return info;
}

// The cell has exactly the width of the parameter's type, so the effect reads a value of the type
// it expects. Returning the rig allows a Get right after the Set.
EffectRig& EffectRig::Set(uint32_t index, double value) {
    const auto type = static_cast<PARAM_DT>(Info(index).TYPE_DT);
    std::vector<char> cell(ParamTypeWidth(type));
    dsp::WriteParam(type, value, cell.data());
    EXPECT_EQ(m_instance->SetParamValue(index, cell.data()), S_OK);
    return *this;
}

double EffectRig::Get(uint32_t index) const {
    const auto type = static_cast<PARAM_DT>(Info(index).TYPE_DT);
    std::vector<char> cell(ParamTypeWidth(type));
    EXPECT_EQ(m_instance->GetParamValue(index, cell.data()), S_OK);
    return dsp::ReadParam(type, cell.data());
}

Planes EffectRig::Call(Planes in, size_t capacity) {
    WAVEFORMATEXTENSIBLE format;
    EXPECT_EQ(m_instance->GetOutputType(format), S_OK);
    // The output may have another number of channels than the input, so it is sized from the
    // output format. Frames that the effect counts but does not write stay NaN and stand out in
    // the checks.
    Planes out(format.Format.nChannels, Samples(capacity, NAN));
    auto bytes = static_cast<uint32_t>(capacity * format.Format.nBlockAlign);
    EXPECT_EQ(m_instance->Process(Pointers(in), in[0].size() * in.size() * sizeof(float), Pointers(out), bytes), S_OK);
    EXPECT_EQ(bytes % format.Format.nBlockAlign, 0u);
    EXPECT_LE(bytes / format.Format.nBlockAlign, capacity);
    for (Samples& plane : out)
        plane.resize(bytes / format.Format.nBlockAlign);
    return out;
}

Planes EffectRig::Run(Planes in, std::initializer_list<size_t> callFrames) {
    const DSPBlockInfo blocks = Blocks();
    Planes out;
    for (size_t done = 0, call = 0; done < in[0].size(); ++call) {
        // The sizes are used in turn and the last call is cut to what is left. Input without
        // frames makes no call, and the result then has no planes at all.
        const size_t frames = std::min(callFrames.begin()[call % callFrames.size()], in[0].size() - done);
        Planes piece;
        for (const float* plane : Pointers(in, done))
            piece.emplace_back(plane, plane + frames);
        // The room covers each input block begun and one more for frames held from before: 800
        // frames with blocks of 256 get 800 / 256 + 1 = 4 output blocks.
        const Planes made = Call(piece, (frames / blocks.uInputFrames + 1) * blocks.uOutputFrames);
        out.resize(made.size());
        for (size_t c = 0; c < made.size(); ++c)
            out[c].insert(out[c].end(), made[c].begin(), made[c].end());
        done += frames;
    }
    return out;
}

Planes EffectRig::RunToEnd(Planes in, size_t total) {
    const size_t channels = in.size();
    Planes out = Run(std::move(in));
    for (int call = 0; out[0].size() < total; ++call) {
        // After 100 rounds of 4800 silent frames the effect is taken to be stuck, so the test
        // fails instead of looping forever.
        if (call == 100) {
            ADD_FAILURE() << "the effect holds its frames back";
            break;
        }
        const Planes made = Run(Planes(channels, Samples(4800)));
        for (size_t c = 0; c < made.size(); ++c)
            out[c].insert(out[c].end(), made[c].begin(), made[c].end());
    }
    for (Samples& plane : out)
        plane.resize(std::min(plane.size(), total));
    return out;
}

double EffectRig::GainAt(double hz, double amplitude) {
    m_instance->Reset();
    // The tone lasts one second and only its second half is measured, after the effect has
    // settled. The result is in decibels, 0 for a tone that keeps its amplitude.
    return Decibels(AmplitudeAt(SecondHalf(RunMono(Sine(m_rate, hz, m_rate, amplitude))), hz, m_rate) / amplitude);
}

std::vector<uint32_t> OfferedEffects() {
    const auto manager = CreateComponent<IZVAudFxMgr>();
    std::vector<DSPGroupEntry> groups;
    manager->GetDSPGroupList(groups);
    std::vector<uint32_t> ids;
    for (const DSPGroupEntry& group : groups) {
        std::vector<DSPTableEntry> effects;
        manager->GetDSPTable(group.uGroupId, effects);
        // An effect listed in two groups appears twice here; duplicates are kept so that a test
        // can find them.
        for (const DSPTableEntry& effect : effects)
            ids.push_back(effect.uDSPId);
    }
    std::ranges::sort(ids);
    return ids;
}

}  // namespace brevasco::test
