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

/// Looks ahead a few milliseconds and lowers one gain for all channels smoothly, so that the true peak,
/// read four times oversampled as ITU-R BS.1770 reads it, stays at or below the ceiling. Its delay is
/// hidden: output frame 0 is input frame 0, and the flagged last block, or silence fed after the
/// material, gives out the frames that it holds. In place, as in an effect chain, it looks at no frame ahead.
class Limiter final : public Effect {
public:
    using Effect::Effect;

private:
    enum { kCeiling, kRelease, kLastBlock = dsp_param::kLimiterLastBlock };
    static constexpr double kLookAheadMs = 5;
    static constexpr double kHoldMs = 10;       // of the gain in place, longer than the period of most tones
    static constexpr double kHoldAgain = 1.06;  // a peak over the ceiling within 0.5 dB of the gain holds it anew
    static constexpr size_t kPhases = 4;
    static constexpr size_t kReach = 32;  // input frames on each side of an oversampled point
    static constexpr size_t kTaps = 2 * kReach;
    // What a reading of four points per frame through this short kernel may miss against a longer interpolation
    // (the meters of BS.1770, sox's resampler), also for material whose noise bursts reach up to half the rate.
    static constexpr double kTruePeakMarginDb = 0.4;
    static constexpr size_t kLongestLookAhead = 1 << 16;  // frames, at rates far beyond any card's

    /// Room for a block and the frames held back, which a caller's ring of input and output blocks also holds.
    uint64_t OutputBlockFactor() const override {
        return 1 + DivideRoundingUp(2 * kReach + LookAhead(Rate()), kChainBlockFrames);
    }

    static size_t LookAhead(uint32_t rate) {
        return std::clamp<size_t>(SaturatingCast<size_t>(kLookAheadMs * rate / kMsPerSecond), 1, kLongestLookAhead);
    }

    void Start() override {
        m_lookAhead = LookAhead(Rate());
        m_hold = SaturatingCast<size_t>(kHoldMs * Rate() / kMsPerSecond);
        for (size_t phase = 1; phase < kPhases; ++phase)
            for (size_t k = 0; k < kTaps; ++k) {
                // From the point to input frame k - kReach + 1, with a Blackman window over the taps.
                const double x = double(kReach) - 1 - double(k) + double(phase) / kPhases;
                const double sinc = std::sin(kPi * x) / (kPi * x);
                const double t = (x + double(kReach)) / double(kTaps);
                const double window = 0.42 - 0.5 * std::cos(2 * kPi * t) + 0.08 * std::cos(4 * kPi * t);
                m_taps[phase][k] = sinc * window;
            }
        m_queue.Clear(Channels());
        ClearPipeline();
    }

    /// As though silence had come before.
    void ClearPipeline() {
        m_history = {};
        m_held.assign(HoldSpan(), 1.0);
        m_heldAt.assign(HoldSpan(), 0);
        m_heldFront = m_heldCount = 0;
        m_envelope.assign(m_lookAhead, 1.0);
        m_envelopeSum = double(m_lookAhead);
        m_delayed.assign(Channels() * Waiting(), 0.0f);
        m_frame = 0;
        m_lastRequired = 1;
        m_follow = 1;
        m_holding = 0;
        m_skip = Delay();
    }

    void Configure() override {
        // Rounded down to a float, so that rounding a sample can never lift it above the ceiling.
        const double ceiling = DbToGain(Param(kCeiling));
        const auto rounded = static_cast<float>(ceiling);
        m_ceiling = double(double(rounded) > ceiling ? std::nextafter(rounded, 0.0f) : rounded);
        m_release = DecayPerFrame(Param(kRelease), Rate());
        m_peakCeiling = m_ceiling * DbToGain(-kTruePeakMarginDb);
    }

    /// The gain of a frame also holds for the kReach frames on each side, which the true peak between two
    /// frames depends on. So the look-ahead spans that much more.
    size_t HoldSpan() const { return m_lookAhead + 2 * kReach + 1; }
    /// Frames between one whose peak is known and its output.
    size_t Waiting() const { return m_lookAhead + kReach; }
    /// Frames between an input frame and its output.
    size_t Delay() const { return kReach + Waiting(); }

    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) override {
        if (InPlace()) {
            produced = std::min(produced, frames);
            LimitInPlace(in, produced, out);
            if (Param(kLastBlock) != 0)
                ClearPipeline();
            return S_OK;
        }
        for (size_t i = 0; i < frames; ++i)
            Step([&](size_t c) { return in[c][i]; });
        if (Param(kLastBlock) != 0) {
            for (size_t i = 0, held = Delay(); i < held; ++i)
                Step([](size_t) { return 0.0f; });
            ClearPipeline();
        }
        produced = std::min(produced, m_queue.Frames());
        CopyPlanes(m_queue.Front(), out, produced);
        m_queue.Drop(produced);
        return S_OK;
    }

    /// Without look-ahead the gain falls at once to what the frame's own peak needs, stays there while peaks come
    /// near it within the hold, so that a steady tone meets one gain, and then rises with the release. No sample passes
    /// the ceiling; the true peak between two frames may.
    void LimitInPlace(Input in, size_t frames, Output out) {
        for (size_t i = 0; i < frames; ++i) {
            double peak = 0;
            for (size_t c = 0; c < Channels(); ++c)
                peak = std::max(peak, std::abs(Settle(in[c][i])));
            const double required = peak > m_ceiling ? m_ceiling / peak : 1.0;
            if (required <= m_follow || (required < 1 && required <= m_follow * kHoldAgain)) {
                m_follow = std::min(m_follow, required);
                m_holding = m_hold;
            } else if (m_holding > 0) {
                --m_holding;
            } else {
                m_follow = required + Settle((m_follow - required) * m_release);
            }
            for (size_t c = 0; c < Channels(); ++c)
                out[c][i] = static_cast<float>(std::clamp(Settle(in[c][i]) * m_follow, -m_ceiling, m_ceiling));
        }
    }

    template <class Sample>
    void Step(Sample sample) {
        const size_t channels = Channels();
        const size_t slot = m_frame % kTaps;
        // The true peak between the frames kReach - 1 and kReach back, and at the first of them.
        double peak = 0;
        for (size_t c = 0; c < channels; ++c) {
            m_history[c][slot] = static_cast<float>(Settle(sample(c)));
            const std::array<float, kTaps>& history = m_history[c];
            peak = std::max(peak, double(std::abs(history[(slot + kReach) % kTaps])));
            for (size_t phase = 1; phase < kPhases; ++phase) {
                double sum = 0;
                for (size_t k = 0; k < kTaps; ++k)
                    sum += m_taps[phase][k] * double(history[(slot + 1 + k) % kTaps]);
                peak = std::max(peak, std::abs(sum));
            }
        }
        // The points between two frames bind the gain of both.
        const double required = peak > m_peakCeiling ? m_peakCeiling / peak : 1.0;
        const double binding = std::min(required, m_lastRequired);
        m_lastRequired = required;

        // The least required gain of the look-ahead and the frame itself, kept in rising order.
        const size_t span = HoldSpan();
        while (m_heldCount > 0 && m_held[(m_heldFront + m_heldCount - 1) % span] >= binding)
            --m_heldCount;
        m_held[(m_heldFront + m_heldCount) % span] = binding;
        m_heldAt[(m_heldFront + m_heldCount) % span] = m_frame;
        ++m_heldCount;
        if (m_heldAt[m_heldFront] + span <= m_frame) {
            m_heldFront = (m_heldFront + 1) % span;
            --m_heldCount;
        }
        const double least = m_held[m_heldFront];
        m_follow = least < m_follow ? least : least + Settle((m_follow - least) * m_release);

        // The mean over the look-ahead turns each step into a ramp that ends when the peak comes.
        const size_t ring = m_frame % m_lookAhead;
        m_envelopeSum += m_follow - m_envelope[ring];
        m_envelope[ring] = m_follow;
        if (ring + 1 == m_lookAhead) {
            m_envelopeSum = 0;
            for (double value : m_envelope)
                m_envelopeSum += value;
        }
        const double gain = std::min(m_envelopeSum / double(m_lookAhead), 1.0);

        // The frame that the gain belongs to went in Waiting() frames before the one just detected.
        const size_t delayedSlot = (m_frame % Waiting()) * channels;
        const size_t detected = (m_frame + kTaps - kReach) % kTaps;
        Output ready = m_skip > 0 ? Output{} : m_queue.Append(1);
        for (size_t c = 0; c < channels; ++c) {
            const float oldest = m_delayed[delayedSlot + c];
            m_delayed[delayedSlot + c] = m_history[c][detected];
            if (m_skip == 0)
                ready[c][0] = static_cast<float>(std::clamp(double(oldest) * gain, -m_ceiling, m_ceiling));
        }
        if (m_skip > 0)
            --m_skip;
        ++m_frame;
    }

    PerChannel<std::array<float, kTaps>> m_history{};  // the input, by frame modulo kTaps
    std::array<std::array<double, kTaps>, kPhases> m_taps{};
    std::vector<double> m_held;  // the rising minima of the look-ahead
    std::vector<uint64_t> m_heldAt;
    size_t m_heldFront = 0;
    size_t m_heldCount = 0;
    std::vector<double> m_envelope;
    double m_envelopeSum = 0;
    std::vector<float> m_delayed;  // the detected frames, waiting for their gain
    FrameQueue m_queue;
    size_t m_lookAhead = 1;
    uint64_t m_frame = 0;
    size_t m_skip = 0;
    double m_lastRequired = 1;
    double m_follow = 1;
    size_t m_hold = 0;  // frames, in place
    size_t m_holding = 0;
    double m_ceiling = 1;
    double m_peakCeiling = 1;
    double m_release = 0;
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
    .summary =
        "Looks ahead 5 ms and lowers one gain for all channels in smooth ramps, so that the true peak (four times "
        "oversampled) stays at or below the ceiling. Without delay: the flagged last block, or silence fed after the "
        "material, gives out the frames that it holds. In a chain it looks at no frame ahead: the gain falls at once "
        "to what the "
        "frame's own peak needs, holds while peaks over the ceiling come near it and for 10 ms after, and rises with "
        "the release, so no sample passes the ceiling, though the true peak may.",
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
