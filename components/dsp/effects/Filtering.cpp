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

/// While the band above the frequency exceeds the threshold, a high shelf of the eighth order turns it
/// down to the threshold, by up to 20 dB. The shelf's poles lie a Butterworth circle at the frequency and
/// its zeros one higher by the gain's eighth root, so that it has its full depth from one octave above
/// and leaves what lies an octave below within 0.02 dB.
class DeEsser final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kFrequency, kThreshold };
    static constexpr double kAttackMs = 1;
    static constexpr double kReleaseMs = 40;
    static constexpr double kLowestGain = 0.1;
    static constexpr size_t kOrder = 8;
    static constexpr size_t kSections = kOrder / 2;
    static constexpr size_t kControlFrames = 16;  // the shelf follows the gain on this grid

    struct Section {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    };
    struct SectionState {
        double s1 = 0, s2 = 0;
    };

    void Start() override {
        m_detector = {};
        m_shelf = {};
        m_follower = {};
        m_follower.SetTimes(kAttackMs, kReleaseMs, Rate());
        m_sections.fill(Section{});
        m_gain = 1;
        m_frame = 0;
    }

    void Configure() override {
        // A fourth-order Butterworth high pass listens to the band.
        m_listen[0] = TwoPoleFilter(Param(kFrequency), Rate(), 1 / (2 * std::cos(kPi / 8)));
        m_listen[1] = TwoPoleFilter(Param(kFrequency), Rate(), 1 / (2 * std::cos(3 * kPi / 8)));
        m_threshold = DbToGain(Param(kThreshold));
        m_poles = WarpedFrequency(Param(kFrequency), Rate());
        Tune(m_gain);
    }

    /// The shelf for a gain at half the rate and above: 1 there makes it no filter at all.
    void Tune(double gain) {
        m_gain = gain;
        const double zeros = m_poles * std::pow(gain, -1.0 / double(kOrder));
        for (size_t k = 0; k < kSections; ++k) {
            const double damping = 2 * std::cos(double(2 * k + 1) * kPi / (2 * kOrder));
            // Each section is (s²/z² + d s/z + 1) / (s²/p² + d s/p + 1) under the bilinear transform.
            const auto terms = [&](double corner) {
                const double square = 1 / (corner * corner), linear = damping / corner;
                return std::array<double, 3>{square + linear + 1, 2 - 2 * square, square - linear + 1};
            };
            const std::array<double, 3> top = terms(zeros), bottom = terms(m_poles);
            m_sections[k] = {top[0] / bottom[0], top[1] / bottom[0], top[2] / bottom[0], bottom[1] / bottom[0],
                             bottom[2] / bottom[0]};
        }
    }

    void Transform(Output planes, size_t frames) override {
        for (size_t i = 0; i < frames; ++i, ++m_frame) {
            double peak = 0;
            for (size_t c = 0; c < planes.size(); ++c) {
                const double high = m_listen[0].Split(m_detector[c][0], planes[c][i]).high;
                peak = std::max(peak, std::abs(m_listen[1].Split(m_detector[c][1], high).high));
            }
            const double level = m_follower.Follow(peak);
            if (m_frame % kControlFrames == 0) {
                const double gain = level > m_threshold ? std::max(m_threshold / level, kLowestGain) : 1.0;
                if (gain != m_gain)
                    Tune(gain);
            }
            for (size_t c = 0; c < planes.size(); ++c) {
                double sample = planes[c][i];
                for (size_t k = 0; k < kSections; ++k) {
                    const Section& f = m_sections[k];
                    SectionState& state = m_shelf[c][k];
                    const double out = f.b0 * sample + state.s1;
                    state.s1 = Settle(f.b1 * sample - f.a1 * out + state.s2);
                    state.s2 = Settle(f.b2 * sample - f.a2 * out);
                    sample = out;
                }
                planes[c][i] = static_cast<float>(sample);
            }
        }
    }

    std::array<TwoPoleFilter, 2> m_listen;
    PerChannel<std::array<TwoPoleFilter::State, 2>> m_detector;
    PerChannel<std::array<SectionState, kSections>> m_shelf;
    std::array<Section, kSections> m_sections;
    LevelFollower m_follower;
    double m_threshold = 1;
    double m_poles = 1;  // the warped frequency
    double m_gain = 1;
    uint64_t m_frame = 0;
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
    .summary =
        "Turns the band above the frequency down to the threshold, by up to 20 dB, while it exceeds it: an "
        "eighth-order high shelf, at full depth from one octave above the frequency, that a fourth-order high pass "
        "at the frequency steers. One gain for all channels.",
    .create = Create<DeEsser>,
    .params = kDeEsserParams,
};

}  // namespace brevasco::dsp
