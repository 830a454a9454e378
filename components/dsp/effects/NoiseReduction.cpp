// The three de-noisers. They share one design: each channel is split into 16 bands, and a band is
// turned down by up to the reduction while its level stays near the band's noise level. They differ
// in how they learn the noise and in the indexes of their parameters.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/BandSplitter.h"

#include <vector>

namespace brevasco::dsp {
namespace {

constexpr size_t kBands = BandSplitter::kBands;
using Levels = std::array<float, kBands>;  // dB, one per band

constexpr float kUntrainedDb = -70;
constexpr double kLowestDb = -150;
constexpr double kHighestDb = 10;
constexpr size_t kControlFrames = 32;  // gains follow the levels on this grid of frames
constexpr double kLevelMs = 20;
constexpr double kOpenMs = 5;
constexpr double kCloseMs = 60;
constexpr double kKneeDb = 6;
constexpr double kHistogramStepDb = 0.5;
constexpr size_t kHistogramBins = SaturatingCast<size_t>((kHighestDb - kLowestDb) / kHistogramStepDb) + 1;
constexpr double kQuietShare = 0.1;

double PowerToDb(double power) {
    return std::clamp(10 * std::log10(power + 1e-30), kLowestDb, kHighestDb);
}

/// Where the parameters of one de-noiser sit; kNone where it has none.
struct Layout {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t lastBlock, train, reduction, sensitivity, frames = kNone;
};

enum class Learning {
    Mean,           ///< each band's mean level
    QuietestTenth,  ///< the level that a tenth of the material stays below
};

class Denoiser : public Effect {
public:
    Denoiser(const EffectDescription& description, Layout layout, Learning learning)
        : Effect(description), m_layout(layout), m_learning(learning) {
        for (Levels& levels : m_noise)
            levels.fill(kUntrainedDb);
    }

protected:
    /// The learned levels, kept across Reset and SetInputType.
    PerChannel<Levels> m_noise;

    Levels MeanCurve() const {
        Levels curve{};
        for (size_t b = 0; b < kBands; ++b) {
            double sum = 0;
            for (size_t c = 0; c < Channels(); ++c)
                sum += double(m_noise[c][b]);
            curve[b] = static_cast<float>(sum / double(Channels()));
        }
        return curve;
    }

private:
    struct ChannelState {
        BandSplitter::State split;
        BandSplitter::Bands power{};
        BandSplitter::Bands gain{};
        BandSplitter::Bands target{};
    };

    bool Training() const {
        return Param(m_layout.train) != 0 || (m_layout.frames != Layout::kNone && Param(m_layout.frames) > 0);
    }

    void Start() override {
        m_splitter.Tune(Rate());
        m_level = 1 - DecayPerFrame(kLevelMs, Rate());
        m_open = 1 - DecayPerFrame(kOpenMs, Rate());
        m_close = 1 - DecayPerFrame(kCloseMs, Rate());
        for (ChannelState& state : m_states) {
            state = {};
            state.gain.fill(1);
            state.target.fill(1);
        }
        m_frame = 0;
        m_learningNow = false;
    }

    void Configure() override {
        m_reductionDb = Param(m_layout.reduction);
        m_marginDb = 4 + Param(m_layout.sensitivity) * 0.16;
    }

    void OnReset() override {
        m_learningNow = false;
        ChangeParam(m_layout.train, 0);
        if (m_layout.frames != Layout::kNone)
            ChangeParam(m_layout.frames, 0);
    }

    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) override {
        if (Training()) {
            produced = std::min(produced, frames);
            CopyPlanes(in, out, produced);
            Learn(in, frames);
            return S_OK;
        }
        if (produced < frames)
            return E_INVALIDARG;
        produced = frames;
        Reduce(in, frames, out);
        return S_OK;
    }

    void Reduce(Input in, size_t frames, Output out) {
        BandSplitter::Bands bands;
        for (size_t i = 0; i < frames; ++i, ++m_frame) {
            const bool control = m_frame % kControlFrames == 0;
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                m_splitter.Split(state.split, in[c][i], bands);
                double sum = 0;
                for (size_t b = 0; b < kBands; ++b) {
                    state.power[b] = Settle(state.power[b] + m_level * (bands[b] * bands[b] - state.power[b]));
                    if (control)
                        state.target[b] = TargetGain(PowerToDb(state.power[b]), double(m_noise[c][b]));
                    const double step = state.target[b] > state.gain[b] ? m_open : m_close;
                    state.gain[b] += step * (state.target[b] - state.gain[b]);
                    sum += state.gain[b] * bands[b];
                }
                out[c][i] = static_cast<float>(sum);
            }
        }
    }

    double TargetGain(double levelDb, double noiseDb) const {
        const double threshold = noiseDb + m_marginDb;
        const double depth = std::clamp((threshold - levelDb) / kKneeDb, 0.0, 1.0);
        return DbToGain(-depth * m_reductionDb);
    }

    void Learn(Input in, size_t frames) {
        if (!m_learningNow)
            BeginLearning();
        BandSplitter::Bands bands;
        for (size_t i = 0; i < frames; ++i, ++m_frame) {
            const bool control = m_frame % kControlFrames == 0;
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                m_splitter.Split(state.split, in[c][i], bands);
                for (size_t b = 0; b < kBands; ++b) {
                    state.power[b] = Settle(state.power[b] + m_level * (bands[b] * bands[b] - state.power[b]));
                    if (control)
                        Note(c, b, state.power[b]);
                }
            }
            if (control)
                ++m_notes;
        }
        // A pass that never reaches its flagged block, such as a cancelled one, changes nothing.
        if (Param(m_layout.lastBlock) != 0)
            FinishLearning();
    }

    void BeginLearning() {
        m_learningNow = true;
        m_notes = 0;
        m_sums.assign(Channels() * kBands, 0.0);
        if (m_learning == Learning::QuietestTenth)
            m_histogram.assign(Channels() * kBands * kHistogramBins, 0);
    }

    void Note(size_t channel, size_t band, double power) {
        const size_t cell = channel * kBands + band;
        if (m_learning == Learning::Mean) {
            m_sums[cell] += power;
            return;
        }
        const auto bin = SaturatingCast<size_t>((PowerToDb(power) - kLowestDb) / kHistogramStepDb);
        ++m_histogram[cell * kHistogramBins + std::min(bin, kHistogramBins - 1)];
    }

    void FinishLearning() {
        m_learningNow = false;
        if (m_notes == 0)
            return;
        for (size_t c = 0; c < kMaxChannels; ++c) {
            // Channels beyond the trained ones take the levels of a trained one, so that a profile
            // of mono material also serves stereo.
            const size_t source = c % Channels();
            for (size_t b = 0; b < kBands; ++b)
                m_noise[c][b] = static_cast<float>(LearnedLevel(source * kBands + b));
        }
    }

    double LearnedLevel(size_t cell) const {
        if (m_learning == Learning::Mean)
            return PowerToDb(m_sums[cell] / double(m_notes));
        const auto wanted = SaturatingCast<uint64_t>(std::ceil(kQuietShare * double(m_notes)));
        uint64_t seen = 0;
        for (size_t bin = 0; bin < kHistogramBins; ++bin)
            if ((seen += m_histogram[cell * kHistogramBins + bin]) >= wanted)
                return kLowestDb + (double(bin) + 0.5) * kHistogramStepDb;
        return kHighestDb;
    }

    const Layout m_layout;
    const Learning m_learning;
    BandSplitter m_splitter;
    PerChannel<ChannelState> m_states;
    double m_level = 0;
    double m_open = 0;
    double m_close = 0;
    double m_reductionDb = 0;
    double m_marginDb = 0;
    uint64_t m_frame = 0;  // since Start; places the control grid

    bool m_learningNow = false;
    uint64_t m_notes = 0;
    std::vector<double> m_sums;         // per channel and band
    std::vector<uint32_t> m_histogram;  // per channel, band and 0.5 dB of level
};

constexpr ParamDescription kReductionParam{"Reduction", PARAM_DT_UINT, 0, 60, 18, PARAM_UNIT_DB};
constexpr ParamDescription kSensitivityParam{"Sensitivity", PARAM_DT_UINT, 0, 100, 50, PARAM_UNIT_PERCENT};
constexpr ParamDescription kCurveSizeParam{"Curve size",    PARAM_DT_UINT,      0, 0, kBands,
                                           PARAM_UNIT_NONE, ParamRole::ReadOnly};

/// Learns from a sample of noise; its levels are read per channel.
class SampleDenoiser final : public Denoiser {
public:
    explicit SampleDenoiser(const EffectDescription& description)
        : Denoiser(description,
                   {.lastBlock = dsp_param::kDenoiseLastBlock, .train = 1, .reduction = 2, .sensitivity = 3},
                   Learning::Mean) {}

private:
    enum { kLevels = dsp_param::kDenoiseLevels, kLength = dsp_param::kDenoiseLevelCount };

    HRESULT GetRecord(uint32_t index, void* value) override {
        if (index == kLength) {
            const auto length = static_cast<uint32_t>(kBands);
            std::memcpy(value, &length, sizeof length);
            return S_OK;
        }
        if (index != kLevels)
            return E_INVALIDARG;
        float* const* planes = static_cast<float* const*>(value);
        for (size_t c = 0; c < Channels(); ++c)
            if (planes[c])
                std::copy(m_noise[c].begin(), m_noise[c].end(), planes[c]);
        return S_OK;
    }
};

constexpr ParamDescription kSampleDenoiserParams[] = {
    kReservedParam,
    ControlParam("Train", PARAM_DT_UINT, 0, 1),
    kReductionParam,
    kSensitivityParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    LastBlockParam(),
    {"Noise levels", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_DB, ParamRole::ReadOnly},
    kCurveSizeParam,
};

/// Learns from ordinary material; its curve is the mean of the channels.
class AutoDenoiser final : public Denoiser {
public:
    explicit AutoDenoiser(const EffectDescription& description)
        : Denoiser(description,
                   {.lastBlock = dsp_param::kAutoDenoiseLastBlock,
                    .train = dsp_param::kAutoDenoiseTrain,
                    .reduction = 4,
                    .sensitivity = 5},
                   Learning::QuietestTenth) {}

private:
    enum { kCurveSize = dsp_param::kAutoDenoiseCurveSize, kCurve = dsp_param::kAutoDenoiseCurve };

    HRESULT GetRecord(uint32_t index, void* value) override {
        if (index == kCurveSize) {
            const auto size = static_cast<uint32_t>(kBands);
            std::memcpy(value, &size, sizeof size);
            return S_OK;
        }
        if (index != kCurve)
            return E_INVALIDARG;
        const Levels curve = MeanCurve();
        std::memcpy(value, curve.data(), sizeof curve);
        return S_OK;
    }
};

constexpr ParamDescription kAutoDenoiserParams[] = {
    LastBlockParam(), ControlParam("Train", PARAM_DT_BOOL, 0, 1),
    kCurveSizeParam,  {"Noise curve", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_DB, ParamRole::ReadOnly},
    kReductionParam,  kSensitivityParam,
};

/// The stored form of what the profile de-noiser learned. Levels are per band, so the profile
/// serves any sample rate.
struct NoiseProfile {
    static constexpr std::array<char, 4> kTag{'B', 'V', 'N', 'P'};
    static constexpr uint32_t kVersion = 1;

    std::array<char, 4> tag = kTag;
    uint32_t version = kVersion;
    PerChannel<Levels> levels{};
};

/// The automatic de-noiser with a profile that can be stored and given back to a fresh instance.
class ProfileDenoiser final : public Denoiser {
public:
    explicit ProfileDenoiser(const EffectDescription& description)
        : Denoiser(description,
                   {.lastBlock = dsp_param::kProfileDenoiseLastBlock,
                    .train = 1,
                    .reduction = 4,
                    .sensitivity = 6,
                    .frames = dsp_param::kProfileDenoiseFrames},
                   Learning::QuietestTenth) {}

private:
    enum {
        kCurve = dsp_param::kProfileDenoiseCurve,
        kCurveSize = dsp_param::kProfileDenoiseCurveSize,
        kFolder = dsp_param::kProfileDenoiseFolder,
        kProfileSize = 8,
        kProfile = 9,
    };

    HRESULT GetRecord(uint32_t index, void* value) override {
        switch (index) {
            case kCurve: {
                const Levels curve = MeanCurve();
                std::memcpy(value, curve.data(), sizeof curve);
                return S_OK;
            }
            case kCurveSize: {
                const auto size = static_cast<uint32_t>(kBands);
                std::memcpy(value, &size, sizeof size);
                return S_OK;
            }
            case kFolder: {
                // The effect keeps no files, and the engine deletes the folder that it names.
                const wchar_t none = L'\0';
                std::memcpy(value, &none, sizeof none);
                return S_OK;
            }
            case kProfileSize: {
                const auto size = static_cast<int32_t>(sizeof(NoiseProfile));
                std::memcpy(value, &size, sizeof size);
                return S_OK;
            }
            case kProfile: {
                NoiseProfile profile;
                profile.levels = m_noise;
                std::memcpy(value, &profile, sizeof profile);
                return S_OK;
            }
            default:
                return E_INVALIDARG;
        }
    }

    HRESULT SetRecord(uint32_t index, const void* value) override {
        if (index != kProfile)
            return E_INVALIDARG;
        NoiseProfile profile;
        std::memcpy(&profile, value, sizeof profile);
        if (profile.tag != NoiseProfile::kTag || profile.version != NoiseProfile::kVersion)
            return E_INVALIDARG;
        for (const Levels& levels : profile.levels)
            for (float level : levels)
                if (!std::isfinite(level))
                    return E_INVALIDARG;
        for (Levels& levels : profile.levels)
            for (float& level : levels)
                level = std::clamp(level, float(kLowestDb), float(kHighestDb));
        m_noise = profile.levels;
        return S_OK;
    }
};

constexpr ParamDescription kProfileDenoiserParams[] = {
    LastBlockParam(),
    ControlParam("Train", PARAM_DT_BOOL, 0, 1),
    {"Noise curve", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_DB, ParamRole::ReadOnly},
    kCurveSizeParam,
    kReductionParam,
    ControlParam("Frames to train on", PARAM_DT_UINT64, 0, 9.2e18),
    kSensitivityParam,
    {"Working folder", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_NONE, ParamRole::ReadOnly},
    {"Profile size", PARAM_DT_INT, 0, 0, sizeof(NoiseProfile), PARAM_UNIT_NONE, ParamRole::ReadOnly,
     DSP_PARAM_PROFILE_SIZE},
    {"Profile", PARAM_DT_PROFILE, 0, 0, 0, PARAM_UNIT_NONE, ParamRole::Control, DSP_PARAM_PROFILE_DATA},
};

}  // namespace

constinit const EffectDescription kSampleDenoiser{
    .id = DSP_ID_DENOISE,
    .name = "Noise reduction",
    .group = EffectGroup::Restoration,
    .summary =
        "Learns each band's mean level from a sample of noise while parameter 1 is 1, and turns a band "
        "down by up to the reduction while it stays near that level. The levels replace the old ones "
        "with the flagged last block; Reset ends the training.",
    .create = Create<SampleDenoiser>,
    .params = kSampleDenoiserParams,
};

constinit const EffectDescription kAutoDenoiser{
    .id = DSP_ID_AUTO_DENOISE,
    .name = "Automatic noise reduction",
    .group = EffectGroup::Restoration,
    .summary =
        "Learns the noise of ordinary material, as the level that each band stays below a tenth of the "
        "time, while training. Otherwise as noise reduction.",
    .create = Create<AutoDenoiser>,
    .params = kAutoDenoiserParams,
};

constinit const EffectDescription kProfileDenoiser{
    .id = DSP_ID_EFFECT_PROFILE,
    .name = "Noise reduction with a profile",
    .group = EffectGroup::Restoration,
    .summary =
        "Automatic noise reduction whose learned levels are a profile of fixed size, which a fresh "
        "instance takes back at any rate. A positive frame count also starts a training.",
    .create = Create<ProfileDenoiser>,
    .params = kProfileDenoiserParams,
};

}  // namespace brevasco::dsp
