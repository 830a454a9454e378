// Equaliser, de-esser and hum remover.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/Filters.h"

namespace brevasco::dsp {
namespace {

/// A row of filters that each scale one band and leave the rest alone.
template <size_t Count>
class BandEffect : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

protected:
    /// A band at unity gain, or beyond what the rate can carry, is left out.
    void SetBand(size_t index, double hz, double q, double gain) {
        Band& band = m_bands[index];
        band.filter = TwoPoleFilter(hz, Rate(), q);
        band.added = hz < kHighestTuning * Rate() ? gain - 1 : 0;
        if (band.added == 0)
            band.states = {};
    }

private:
    struct Band {
        TwoPoleFilter filter;
        double added = 0;
        PerChannel<TwoPoleFilter::State> states;
    };

    void Start() override { m_bands = {}; }

    // Frame by frame, so that the processor overlaps the recursions of all bands and channels.
    void Transform(Output planes, size_t frames) override {
        for (size_t i = 0; i < frames; ++i) {
            for (size_t c = 0; c < planes.size(); ++c) {
                double sample = planes[c][i];
                for (Band& band : m_bands)
                    if (band.added != 0)
                        sample += band.added * band.filter.Split(band.states[c], sample).band;
                planes[c][i] = static_cast<float>(sample);
            }
        }
    }

    std::array<Band, Count> m_bands;
};

constexpr std::array<double, 5> kEqualizerHz{100, 300, 1000, 3000, 10'000};

class Equalizer final : public BandEffect<kEqualizerHz.size()> {
public:
    using BandEffect::BandEffect;

private:
    static constexpr size_t kFirstGain = 1;
    static constexpr double kQ = 0.9;  // about the bands' spacing

    void Configure() override {
        for (size_t band = 0; band < kEqualizerHz.size(); ++band) {
            const double gain = DbToGain(Param(kFirstGain + band));
            // Scaling Q makes a cut the mirror image of the same boost.
            SetBand(band, kEqualizerHz[band], kQ * std::sqrt(gain), gain);
        }
    }
};

constexpr ParamDescription kEqualizerParams[] = {
    SelectorParam(PARAM_DT_EQ_PRESET, dsp_param::kEqualizerCustom, dsp_param::kEqualizerCustom),
    FloatParam("100 Hz", -24, 24, 0, PARAM_UNIT_DB),
    FloatParam("300 Hz", -24, 24, 0, PARAM_UNIT_DB),
    FloatParam("1 kHz", -24, 24, 0, PARAM_UNIT_DB),
    FloatParam("3 kHz", -24, 24, 0, PARAM_UNIT_DB),
    FloatParam("10 kHz", -24, 24, 0, PARAM_UNIT_DB),
};

constexpr Preset kEqualizerPresets[] = {
    {0, "Flat", {0, 0, 0, 0, 0}},    {1, "Bass", {6, 2, 0, 0, 0}},      {2, "Treble", {0, 0, 0, 2, 6}},
    {3, "Voice", {-6, -1, 2, 4, 0}}, {4, "Loudness", {6, 0, -2, 0, 4}},
};

constexpr size_t kMostNotches = 16;

class HumRemover final : public BandEffect<kMostNotches> {
public:
    using BandEffect::BandEffect;

private:
    enum { kLastBlock = dsp_param::kDehumLastBlock, kFrequency, kNotches };
    static constexpr double kNotchWidthHz = 4;

    void Configure() override {
        for (size_t notch = 0; notch < kMostNotches; ++notch) {
            const double hz = Param(kFrequency) * double(notch + 1);
            SetBand(notch, hz, hz / kNotchWidthHz, double(notch) < Param(kNotches) ? 0 : 1);
        }
    }
};

constexpr ParamDescription kHumParams[] = {
    LastBlockParam(),
    FloatParam("Frequency", 40, 70, 50, PARAM_UNIT_HZ),
    {"Notches", PARAM_DT_UINT, 1, kMostNotches, 6},
};

class DeEsser final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kFrequency, kThreshold };
    static constexpr double kAttackMs = 1;
    static constexpr double kReleaseMs = 40;
    static constexpr double kLowestGain = 0.1;

    void Start() override {
        m_states = {};
        m_follower = {};
        m_follower.SetTimes(kAttackMs, kReleaseMs, Rate());
    }

    void Configure() override {
        m_filter = TwoPoleFilter(Param(kFrequency), Rate());
        m_threshold = DbToGain(Param(kThreshold));
    }

    void Transform(Output planes, size_t frames) override {
        PerChannel<FilterBands> bands{};
        for (size_t i = 0; i < frames; ++i) {
            double peak = 0;
            for (size_t c = 0; c < planes.size(); ++c) {
                bands[c] = m_filter.Split(m_states[c], planes[c][i]);
                peak = std::max(peak, std::abs(bands[c].high));
            }
            const double level = m_follower.Follow(peak);
            if (level <= m_threshold)
                continue;
            // These weights make a high shelf, which is no filter at all at unity gain.
            const double gain = std::max(m_threshold / level, kLowestGain);
            const double edge = std::sqrt(gain);
            for (size_t c = 0; c < planes.size(); ++c)
                planes[c][i] = static_cast<float>(bands[c].low + edge * bands[c].band + gain * bands[c].high);
        }
    }

    TwoPoleFilter m_filter;
    PerChannel<TwoPoleFilter::State> m_states;
    LevelFollower m_follower;
    double m_threshold = 1;
};

constexpr ParamDescription kDeEsserParams[] = {
    FloatParam("Frequency", 1000, 16'000, 4000, PARAM_UNIT_HZ),
    FloatParam("Threshold", -60, 0, -30, PARAM_UNIT_DB),
};

}  // namespace

constinit const EffectDescription kEqualizer{
    .id = DSP_ID_EQUALIZER,
    .name = "Equalizer",
    .group = EffectGroup::Filter,
    .summary = "Five bell-shaped bands. One above half the sample rate does nothing.",
    .create = Create<Equalizer>,
    .params = kEqualizerParams,
    .presets = kEqualizerPresets,
};

constinit const EffectDescription kHumRemover{
    .id = DSP_ID_DEHUM,
    .name = "Hum remover",
    .group = EffectGroup::Restoration,
    .summary = "Notches, 4 Hz wide, at the mains frequency and its harmonics.",
    .create = Create<HumRemover>,
    .params = kHumParams,
};

constinit const EffectDescription kDeEsser{
    .id = DSP_ID_DEESSER,
    .name = "De-esser",
    .group = EffectGroup::Restoration,
    .summary = "Turns the band above the frequency down, by up to 20 dB, while it exceeds the threshold.",
    .create = Create<DeEsser>,
    .params = kDeEsserParams,
};

}  // namespace brevasco::dsp
