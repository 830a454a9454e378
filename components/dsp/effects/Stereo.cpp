// Stereo width, centre remover and headphone cross-feed.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/Filters.h"

namespace brevasco::dsp {
namespace {

/// Other channel counts pass unchanged, because a master chain keeps its effects when they conflict.
void ScaleMidAndSide(Output planes, size_t frames, double midGain, double sideGain) {
    if (planes.size() != 2)
        return;
    for (size_t i = 0; i < frames; ++i) {
        const double left = planes[0][i], right = planes[1][i];
        // Both terms hold only the change, so a gain of 1 adds zero and leaves that part alone.
        // With left 0.8, right 0.4 and a side gain of 0, mid is 0 and side is -0.2, which makes
        // both channels 0.6.
        const double mid = (midGain - 1) * (left + right) / 2;
        const double side = (sideGain - 1) * (left - right) / 2;
        planes[0][i] = static_cast<float>(left + mid + side);
        planes[1][i] = static_cast<float>(right + mid - side);
    }
}

class StereoWidth final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    // A width of 0 makes both channels equal and 1 changes nothing. At 2 the difference doubles:
    // 0.8 and 0.4 become 1.0 and 0.2, so peaks can rise above those of the input.
    void Transform(Output planes, size_t frames) override { ScaleMidAndSide(planes, frames, 1, Param(0)); }
};

class CenterRemover final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    // At a share of 1 the channels become half the difference, with opposite signs: 0.8 and 0.4
    // give 0.2 and -0.2. Adding them up again then gives silence.
    void Transform(Output planes, size_t frames) override { ScaleMidAndSide(planes, frames, 1 - Param(0), 1); }
};

// One tuning serves two filter states, one for each source channel. Channels after the first two
// are left as they are.
class Crossfeed final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kShare, kCutOff };

    void Start() override { m_left = m_right = 0; }
    // Retuning keeps the filter states, so a new cut-off carries on from the sound so far; only
    // Start silences them.
    void Configure() override { m_filter = OnePoleFilter(Param(kCutOff), Rate()); }

    void Transform(Output planes, size_t frames) override {
        if (planes.size() < 2)
            return;
        for (size_t i = 0; i < frames; ++i) {
            // Both inputs are taken before either is overwritten. Otherwise the right channel
            // would receive a left one that already holds part of the right.
            const double left = planes[0][i], right = planes[1][i];
            // The direct sound is not lowered to make up for the addition. At a share of 0.3, low
            // notes that are equal in both channels come out 1.3 times as strong. The state
            // belongs to the channel being filtered, not to the one that receives it.
            planes[0][i] = static_cast<float>(left + Param(kShare) * m_filter.LowPass(m_right, right));
            planes[1][i] = static_cast<float>(right + Param(kShare) * m_filter.LowPass(m_left, left));
        }
    }

    OnePoleFilter m_filter;
    double m_left = 0;
    double m_right = 0;
};

constexpr ParamDescription kWidthParams[] = {FloatParam("Width", 0, 2, 1)};
constexpr ParamDescription kCenterParams[] = {FloatParam("Share", 0, 1, 1)};

// The first two entries follow the order of the enum in Crossfeed, and so do the two values of
// each preset below.
constexpr ParamDescription kCrossfeedParams[] = {
    FloatParam("Share", 0, 1, 0.3),
    FloatParam("Cut-off", 100, 4000, 700, PARAM_UNIT_HZ),
    SelectorParam(PARAM_DT_PRESET, dsp_param::kCrossfeedCustom, dsp_param::kCrossfeedCustom,
                  DSP_PARAM_CROSSFEED_PRESET),
};

constexpr Preset kCrossfeedPresets[] = {
    {0, "Light", {0.2, 600}},
    {1, "Medium", {0.35, 700}},
    {2, "Strong", {0.55, 900}},
};

}  // namespace

constinit const EffectDescription kStereoWidth{
    .id = DSP_ID_STEREO_WIDTH,
    .name = "Stereo width",
    .group = EffectGroup::Space,
    .summary = "Scales the difference of left and right. Other channel counts pass unchanged.",
    .create = Create<StereoWidth>,
    .params = kWidthParams,
};

constinit const EffectDescription kCenterRemover{
    .id = DSP_ID_CENTER_REMOVER,
    .name = "Center remover",
    .group = EffectGroup::Filter,
    .summary = "Takes a share of the mean of left and right from both. Other channel counts pass unchanged.",
    .create = Create<CenterRemover>,
    .params = kCenterParams,
};

constinit const EffectDescription kCrossfeed{
    .id = DSP_ID_CROSSFEED,
    .name = "Headphone cross-feed",
    .group = EffectGroup::Space,
    .summary = "Adds a low-passed share of each front channel to the other. Mono passes unchanged.",
    .create = Create<Crossfeed>,
    .params = kCrossfeedParams,
    .presets = kCrossfeedPresets,
};

}  // namespace brevasco::dsp
