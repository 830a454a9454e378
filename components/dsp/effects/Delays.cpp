// Three-tap echo and feedback delay.
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/DelayLine.h"

namespace brevasco::dsp {
namespace {

constexpr double kLongestEchoMs = 2000;
constexpr double kLongestDelayMs = 8000;

class Echo final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum : size_t { kLevel, kFirstTap, kFeedback = 4 };

    void Start() override {
        for (size_t c = 0; c < Channels(); ++c)
            m_lines[c].Clear(DelayFrames(kLongestEchoMs, Rate()));
    }

    void Stop() override {
        for (DelayLine& line : m_lines)
            line.Free();
    }

    void Configure() override {
        m_tapCount = 0;
        for (size_t index = kFirstTap; index < kFeedback; ++index)
            if (Param(index) > 0)
                m_taps[m_tapCount++] = DelayFrames(Param(index), Rate());
    }

    void Transform(Output planes, size_t frames) override {
        // The mean of the taps is fed back; their sum could grow without end.
        const double feedback = Param(kFeedback) / double(std::max<size_t>(m_tapCount, 1));
        const double level = Param(kLevel);
        for (size_t c = 0; c < planes.size(); ++c) {
            for (float& sample : std::span(planes[c], frames)) {
                double echoes = 0;
                for (size_t tap : std::span(m_taps).first(m_tapCount))
                    echoes += m_lines[c].Read(tap);
                m_lines[c].Write(double(sample) + feedback * echoes);
                sample += static_cast<float>(level * echoes);
            }
        }
    }

    PerChannel<DelayLine> m_lines;
    std::array<size_t, kFeedback - kFirstTap> m_taps{};
    size_t m_tapCount = 0;
};

constexpr ParamDescription kEchoParams[] = {
    FloatParam("Echo level", 0, 1, 0.4),
    {"Tap 1", PARAM_DT_INT, 0, kLongestEchoMs, 250, PARAM_UNIT_MS},
    {"Tap 2", PARAM_DT_INT, 0, kLongestEchoMs, 0, PARAM_UNIT_MS},
    {"Tap 3", PARAM_DT_INT, 0, kLongestEchoMs, 0, PARAM_UNIT_MS},
    FloatParam("Feedback", 0, 0.9, 0.3),
    SelectorParam(PARAM_DT_PRESET, 0, 3, DSP_PARAM_ECHO_PRESET),
};

constexpr Preset kEchoPresets[] = {
    {1, "Slap", {0.5, 90, 0, 0, 0}},
    {2, "Triplet", {0.3, 150, 300, 450, 0.3}},
    {3, "Canyon", {0.35, 600, 1100, 0, 0.6}},
};

class FeedbackDelay final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kDelay, kDry, kWet, kFeedback };

    double Share(size_t percentParam) const { return Param(percentParam) / 100; }

    void Start() override {
        for (size_t c = 0; c < Channels(); ++c)
            m_lines[c].Clear(DelayFrames(kLongestDelayMs, Rate()));
    }

    void Stop() override {
        for (DelayLine& line : m_lines)
            line.Free();
    }

    void Transform(Output planes, size_t frames) override {
        const size_t delay = DelayFrames(Param(kDelay), Rate());
        const double dry = Share(kDry), wet = Share(kWet), feedback = Share(kFeedback);
        for (size_t c = 0; c < planes.size(); ++c) {
            for (float& sample : std::span(planes[c], frames)) {
                const double delayed = m_lines[c].Read(delay);
                m_lines[c].Write(double(sample) + std::clamp(feedback * delayed, -1.0, 1.0));
                sample = static_cast<float>(dry * double(sample) + wet * delayed);
            }
        }
    }

    PerChannel<DelayLine> m_lines;
};

constexpr ParamDescription kDelayParams[] = {
    {"Delay", PARAM_DT_UINT, 10, kLongestDelayMs, 400, PARAM_UNIT_MS},
    {"Dry level", PARAM_DT_UINT, 0, 100, 100, PARAM_UNIT_PERCENT},
    {"Wet level", PARAM_DT_UINT, 0, 100, 50, PARAM_UNIT_PERCENT},
    {"Feedback", PARAM_DT_UINT, 0, 200, 40, PARAM_UNIT_PERCENT},
};

}  // namespace

constinit const EffectDescription kEcho{
    .id = DSP_ID_ECHO,
    .name = "Echo",
    .group = EffectGroup::Space,
    .summary = "Up to three echoes; a tap at 0 is off.",
    .create = Create<Echo>,
    .params = kEchoParams,
    .presets = kEchoPresets,
};

constinit const EffectDescription kFeedbackDelay{
    .id = DSP_ID_DELAY,
    .name = "Delay",
    .group = EffectGroup::Space,
    .summary = "A repeating delay. What is fed back is limited to full scale, so it may exceed 100 percent.",
    .create = Create<FeedbackDelay>,
    .params = kDelayParams,
};

}  // namespace brevasco::dsp
