// Normaliser, limiter, dynamics and fade.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/Filters.h"

namespace brevasco::dsp {
namespace {

class Normalizer final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kPass = dsp_param::kNormalizePass, kChannel, kTarget };

    // One run selects pass 0 once per channel or waveform, with a Reset after each. A new run shows by
    // following a pass 1, or a pass 0 that was cancelled before its Reset.
    void OnParamWritten(uint32_t index, double previous) override {
        if (index != kPass || Param(kPass) != 0)
            return;
        if (previous != 0 || m_measuring)
            m_peak = 0;
        m_measuring = true;
    }

    void OnReset() override { m_measuring = false; }

    void Transform(Output planes, size_t frames) override {
        if (Param(kPass) == 0) {
            for (size_t i = 0; i < frames; ++i)
                m_peak = std::max(m_peak, Settle(FramePeak(planes, i)));
        } else if (m_peak > 0) {
            const double gain = DbToGain(Param(kTarget)) / m_peak;
            for (size_t i = 0; i < frames; ++i)
                ScaleFrame(planes, i, gain);
        }
    }

    double m_peak = 0;
    bool m_measuring = false;
};

constexpr ParamDescription kNormalizerParams[] = {
    ControlParam("Pass", PARAM_DT_UINT, 0, 1),
    ControlParam("Channel", PARAM_DT_UINT, 0, kUint32Max),
    FloatParam("Target peak", -60, 0, 0, PARAM_UNIT_DB),
};

class Limiter final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kCeiling, kRelease };

    void Start() override { m_gain = 1; }

    void Configure() override {
        // Rounded down to a float, so that rounding a sample can never lift it above the ceiling.
        const double ceiling = DbToGain(Param(kCeiling));
        const auto rounded = static_cast<float>(ceiling);
        m_ceiling = double(double(rounded) > ceiling ? std::nextafter(rounded, 0.0f) : rounded);
        m_release = DecayPerFrame(Param(kRelease), Rate());
    }

    void Transform(Output planes, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            m_gain = 1 - (1 - m_gain) * m_release;
            if (const double peak = FramePeak(planes, i); peak * m_gain > m_ceiling)
                m_gain = m_ceiling / peak;
            ScaleFrame(planes, i, m_gain);
        }
    }

    double m_ceiling = 1;
    double m_release = 0;
    double m_gain = 1;
};

constexpr ParamDescription kLimiterParams[] = {
    FloatParam("Ceiling", -30, 0, -1, PARAM_UNIT_DB),
    FloatParam("Release", 1, 5000, 100, PARAM_UNIT_MS),
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    LastBlockParam(DSP_PARAM_LIMITER_LAST_BLOCK),
};

class Dynamics final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum : size_t { kThreshold, kRatio, kAttack, kRelease, kStageParams };
    static constexpr size_t kStages = 3;
    static constexpr size_t kExpander = 2;
    static constexpr size_t kGain = kStages * kStageParams;

    /// Beyond the threshold the gain is (level / threshold) ^ exponent: a negative exponent
    /// compresses what lies above, a positive one expands what lies below, and 0 is off.
    struct Stage {
        LevelFollower follower;
        double threshold = 1;
        double exponent = 0;

        double Gain(double magnitude) {
            const double relative = follower.Follow(magnitude) / threshold;
            return (relative - 1) * exponent < 0 ? Settle(std::pow(relative, exponent)) : 1;
        }
    };

    void Start() override { m_stages = {}; }

    void Configure() override {
        for (size_t s = 0; s < kStages; ++s) {
            const size_t first = s * kStageParams;
            const double ratio = std::max(Param(first + kRatio), 1.0);
            m_stages[s].threshold = DbToGain(Param(first + kThreshold));
            m_stages[s].exponent = s == kExpander ? ratio - 1 : 1 / ratio - 1;
            m_stages[s].follower.SetTimes(Param(first + kAttack), Param(first + kRelease), Rate());
        }
        m_makeUp = DbToGain(Param(kGain));
    }

    void Transform(Output planes, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            const double peak = FramePeak(planes, i);
            double gain = 1;
            for (Stage& stage : m_stages)
                gain *= stage.Gain(peak * gain);
            ScaleFrame(planes, i, gain * m_makeUp);
        }
    }

    std::array<Stage, kStages> m_stages;
    double m_makeUp = 1;
};

constexpr ParamDescription kDynamicsParams[] = {
    FloatParam("Compressor 1 threshold", -120, 0, -20, PARAM_UNIT_DB),
    FloatParam("Compressor 1 ratio", 1, 30, 1),
    FloatParam("Compressor 1 attack", 0, 500, 10, PARAM_UNIT_MS),
    FloatParam("Compressor 1 release", 0, 5000, 150, PARAM_UNIT_MS),
    FloatParam("Compressor 2 threshold", -120, 0, -6, PARAM_UNIT_DB),
    FloatParam("Compressor 2 ratio", 1, 30, 1),
    FloatParam("Compressor 2 attack", 0, 500, 1, PARAM_UNIT_MS),
    FloatParam("Compressor 2 release", 0, 5000, 80, PARAM_UNIT_MS),
    FloatParam("Expander threshold", -120, 0, -60, PARAM_UNIT_DB),
    FloatParam("Expander ratio", 0, 30, 1),
    FloatParam("Expander attack", 0, 500, 1, PARAM_UNIT_MS),
    FloatParam("Expander release", 0, 5000, 100, PARAM_UNIT_MS),
    FloatParam("Gain", -30, 30, 0, PARAM_UNIT_DB),
};

class Fade final : public Effect {
public:
    using Effect::Effect;

private:
    HRESULT Render(Input, size_t, Output, size_t&) override { return E_NOTIMPL; }
};

}  // namespace

constinit const EffectDescription kNormalizer{
    .id = DSP_ID_NORMALIZE,
    .name = "Normalizer",
    .group = EffectGroup::Level,
    .summary =
        "Pass 0 notes the largest magnitude of all channels; pass 1 applies the one gain that brings "
        "it to the target.",
    .create = Create<Normalizer>,
    .params = kNormalizerParams,
    .block = BlockSize::TenthSecond,
};

constinit const EffectDescription kLimiter{
    .id = DSP_ID_LIMITER,
    .name = "Limiter",
    .group = EffectGroup::Level,
    .summary = "Lets no sample out above the ceiling. All channels share one gain.",
    .create = Create<Limiter>,
    .params = kLimiterParams,
};

constinit const EffectDescription kDynamics{
    .id = DSP_ID_DYNAMICS,
    .name = "Dynamics",
    .group = EffectGroup::Level,
    .summary = "Two compressors and a downward expander in a row, each off at a ratio of 1 or less.",
    .create = Create<Dynamics>,
    .params = kDynamicsParams,
};

constinit const EffectDescription kFade{
    .id = DSP_ID_FADE,
    .name = "Fade",
    .group = EffectGroup::Level,
    .summary = "Selects fading. The engine computes the ramps itself, so `Process` answers `E_NOTIMPL`.",
    .create = Create<Fade>,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
