// Silence and a sine tone.
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"

namespace brevasco::dsp {
namespace {

// Fills the output with frames made from nothing and ignores the input. A shared base decides how
// many frames a call gives, and a derived class fills one plane, which is then copied to the other
// channels. A call with input gives as many frames as came in. Without input it gives a tenth of a
// second, cut short where a set length ends.
enum { kLength, kFrequency, kAmplitude };

class Generator : public Effect {
public:
    using Effect::Effect;

protected:
    virtual void Generate(std::span<float> plane) = 0;
    void Start() override { m_generated = 0; }

private:
    // Writing the same length again keeps the progress. A new one restarts, so that the count
    // never lies beyond a shorter length.
    void OnParamWritten(uint32_t index, double previous) override {
        if (index == kLength && Param(index) != previous)
            Restart();
    }

    HRESULT Render(Input, size_t frames, Output out, size_t& produced) final {
        const auto length = frames == 0 ? SaturatingCast<size_t>(Param(kLength)) : 0;
        if (frames == 0)
            frames = TenthOfSecond(Rate());
        // With a length of 10,000 at 48,000 Hz, calls without input give 4800, 4800 and 400
        // frames.
        if (length > 0)
            frames = std::min(frames, length - m_generated);
        // On entry `produced` is the room in the output. This check comes before any state
        // changes, so a refused call loses no frames.
        if (produced < frames)
            return E_INVALIDARG;

        produced = frames;
        // Runs once per call, not per channel: it may advance state such as the tone's phase.
        Generate({out[0], frames});
        for (float* plane : out.subspan(1))
            std::copy_n(out[0], frames, plane);

        // Starting again, because a call that gave nothing would stall a preview.
        if (length > 0 && (m_generated += frames) == length)
            Restart();
        return S_OK;
    }

    size_t m_generated = 0;  // frames of the length, always short of it
};

class Silence final : public Generator {
public:
    using Generator::Generator;

private:
    void Generate(std::span<float> plane) override { std::ranges::fill(plane, 0.0f); }
};

class Tone final : public Generator {
public:
    using Generator::Generator;

private:
    void Start() override {
        Generator::Start();
        m_phase = 0;
    }

    void Generate(std::span<float> plane) override {
        const double step = Param(kFrequency) / Rate();
        for (float& sample : plane) {
            sample = static_cast<float>(Param(kAmplitude) * std::sin(2 * kPi * m_phase));
            m_phase += step;
            // Wrapping keeps the sine's argument small however long the tone runs.
            m_phase -= std::floor(m_phase);
        }
    }

    double m_phase = 0;  // in cycles
};

// A length of 0 sets no limit. It comes first in both lists, where the base reads it.
constexpr ParamDescription kLengthParam{"Length", PARAM_DT_UINT, 0, kUint32Max, 0, PARAM_UNIT_FRAMES};
constexpr ParamDescription kSilenceParams[] = {kLengthParam};
constexpr ParamDescription kToneParams[] = {
    kLengthParam,
    FloatParam("Frequency", 1, 20'000, 440, PARAM_UNIT_HZ),
    FloatParam("Amplitude", 0, 1, 0.5),
};

}  // namespace

constinit const EffectDescription kSilence{
    .id = DSP_ID_SILENCE,
    .name = "Silence",
    .group = EffectGroup::Generator,
    .summary =
        "Replaces its input by silence. A call without input gives 0.1 s; when a length is set, the "
        "call that reaches it gives only the remainder and the next starts again.",
    .create = Create<Silence>,
    .params = kSilenceParams,
    .block = BlockSize::TenthSecond,
};

constinit const EffectDescription kTone{
    .id = DSP_ID_TONE,
    .name = "Tone",
    .group = EffectGroup::Generator,
    .summary = "A sine on all channels, with the call rules of Silence.",
    .create = Create<Tone>,
    .params = kToneParams,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
