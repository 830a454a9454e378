// The three de-noisers. They share one design, a short-time spectral suppressor: each channel is cut
// into Hann-windowed frames at a quarter-frame hop, and each frequency bin is scaled by the Wiener gain
// of its decision-directed a-priori SNR against the learned noise, down to at most the reduction. The
// noise is kept as the power of 16 bands half an octave apart, which serves any sample rate; the bins
// take it interpolated over log frequency. The frames' delay is hidden: output frame 0 is input frame
// 0, and a caller that runs to the end of its material feeds silence until all frames have come. An
// effect chain, which needs each frame back in the call that brought it, has them work in place instead:
// the gains of each frame, widened, make a causal filter of minimum phase for the frames that follow.
// The de-noisers differ in how they learn the noise and in the indexes of their parameters.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/RealTransform.h"

#include <vector>

namespace brevasco::dsp {
namespace {

constexpr size_t kBands = 16;
using Levels = std::array<float, kBands>;  // dB, one per band

constexpr float kUntrainedDb = -70;
constexpr double kLowestDb = -150;
constexpr double kHighestDb = 10;
constexpr double kFrameSeconds = 0.02;  // rounded up to a power of two of frames
constexpr size_t kShortestFrame = 256;
constexpr size_t kLongestFrame = 16'384;
constexpr size_t kHopsPerFrame = 4;
constexpr double kSpreadHz = 200;        // of the in-place filter's widening of each gain
constexpr size_t kLongestFilter = 1024;  // taps of the in-place filter, which bound its cost at high rates
constexpr double kPrioriWeight = 0.95;   // of the last frame's estimate in the a-priori SNR
constexpr double kLearnMs = 50;          // smoothing of the band powers that the quietest tenth is read from
constexpr double kSensitivityDbPerStep = 0.12;
constexpr double kHistogramStepDb = 0.5;
constexpr size_t kHistogramBins = SaturatingCast<size_t>((kHighestDb - kLowestDb) / kHistogramStepDb) + 1;
constexpr double kQuietShare = 0.1;

double PowerToDb(double power) {
    return std::clamp(10 * std::log10(power + 1e-30), kLowestDb, kHighestDb);
}

/// In double, where the square of a faint bin stays far from the denormal range.
double Power(RealTransform::Bin bin) {
    return double(bin.real()) * bin.real() + double(bin.imag()) * bin.imag();
}

/// The upper edge of band `k`; the last band reaches to half the rate.
double BandTop(size_t k) {
    return 100 * std::exp2(double(k) / 2);
}

/// Where the parameters of one de-noiser sit; kNone where it has none.
struct Layout {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t lastBlock, train, reduction, sensitivity, frames = kNone;
};

enum class Learning {
    Mean,           ///< each band's mean power
    QuietestTenth,  ///< the power that a tenth of the material stays below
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

    /// Room for a block and the frames held back.
    uint64_t OutputBlockFactor() const override { return 2; }

    /// After the levels changed from outside the processing.
    void NoiseChanged() { m_binsStale = true; }

private:
    enum class Mode { Idle, Learning, Reducing };

    struct ChannelState {
        std::vector<float> input;    // the frame's samples; the newest hop at the end
        std::vector<float> overlap;  // the output being added up, from the oldest frame on
        std::vector<float> clean;    // the power that the last frame kept, per bin
        std::vector<float> noise;    // the noise power per bin, as the transform measures it
        Levels learning{};           // smoothed band powers while learning
        std::vector<float> filter;   // in place: the newest filter, reversed, and the one it fades from
        std::vector<float> previous;
    };

    bool Training() const {
        return Param(m_layout.train) != 0 || (m_layout.frames != Layout::kNone && Param(m_layout.frames) > 0);
    }

    void Start() override {
        size_t length = kShortestFrame;
        while (length < kLongestFrame && double(length) < kFrameSeconds * Rate())
            length *= 2;
        m_transform.Resize(length);
        m_hop = length / kHopsPerFrame;
        m_window.resize(length);
        double squares = 0;
        for (size_t n = 0; n < length; ++n) {
            m_window[n] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * double(n) / double(length)));
            squares += double(m_window[n]) * m_window[n];
        }
        // The synthesis window is the analysis one; at a quarter hop their products add up to 1.5.
        m_outputScale = 1 / (double(length) * squares * double(kHopsPerFrame) / double(length));
        m_binPower = 2 / (double(length) * squares);
        m_frame.resize(length);
        m_bins.resize(m_transform.Bins());
        m_binBand.resize(m_transform.Bins());
        m_bandBins.fill(0);
        for (size_t k = 0; k < m_transform.Bins(); ++k) {
            const double hz = double(k) * Rate() / double(length);
            size_t band = 0;
            while (band + 1 < kBands && hz >= BandTop(band))
                ++band;
            m_binBand[k] = static_cast<uint8_t>(band);
            ++m_bandBins[band];
        }
        for (size_t c = 0; c < Channels(); ++c) {
            ChannelState& state = m_states[c];
            state.input.resize(length);
            state.overlap.resize(length);
            state.clean.resize(m_transform.Bins());
            state.noise.resize(m_transform.Bins());
        }
        // As many taps as the frame holds before the newest hop.
        m_taps = std::min(length - m_hop, kLongestFilter);
        m_gains.resize(m_transform.Bins());
        m_widened.resize(m_transform.Bins());
        m_spread = std::max<size_t>(1, SaturatingCast<size_t>(kSpreadHz * double(length) / Rate()));
        m_cepstrum.resize(length);
        m_learnStep = 1 - DecayPerFrame(kLearnMs, double(Rate()) / double(m_hop));
        m_queue.Clear(Channels());
        m_mode = Mode::Idle;
        m_learningNow = false;
        m_binsStale = true;
    }

    void Configure() override {
        m_floor = DbToGain(-Param(m_layout.reduction));
        m_overSubtraction = DbToGain(2 * (Param(m_layout.sensitivity) - 50) * kSensitivityDbPerStep);
    }

    void OnReset() override {
        m_learningNow = false;
        ChangeParam(m_layout.train, 0);
        if (m_layout.frames != Layout::kNone)
            ChangeParam(m_layout.frames, 0);
    }

    /// Starts the frames afresh, as though silence came before.
    void Enter(Mode mode) {
        if (m_mode == mode)
            return;
        m_mode = mode;
        m_filled = 0;
        m_framesSeen = 0;
        m_skip = m_transform.Length() - m_hop;
        m_queue.Clear(Channels());
        for (size_t c = 0; c < Channels(); ++c) {
            ChannelState& state = m_states[c];
            std::ranges::fill(state.input, 0.0f);
            std::ranges::fill(state.overlap, 0.0f);
            std::ranges::fill(state.clean, 0.0f);
            state.learning.fill(0);
            // Until the first frame is heard the filter passes the input as it is.
            state.filter.assign(m_taps, 0.0f);
            state.filter.back() = 1;
            state.previous = state.filter;
        }
    }

    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) override {
        if (Training()) {
            produced = std::min(produced, frames);
            CopyPlanes(in, out, produced);
            Enter(Mode::Learning);
            Learn(in, frames);
            return S_OK;
        }
        Enter(Mode::Reducing);
        if (m_binsStale)
            SpreadNoise();
        if (InPlace()) {
            produced = std::min(produced, frames);
            FeedInPlace(in, produced, out);
            return S_OK;
        }
        Feed(in, frames);
        produced = std::min(produced, m_queue.Frames());
        CopyPlanes(m_queue.Front(), out, produced);
        m_queue.Drop(produced);
        return S_OK;
    }

    /// Takes the input into the frames, and runs `hop` each time one is complete.
    template <class Hop>
    void Frame(Input in, size_t frames, Hop hop) {
        const size_t length = m_transform.Length();
        for (size_t i = 0; i < frames;) {
            const size_t take = std::min(m_hop - m_filled, frames - i);
            for (size_t c = 0; c < in.size(); ++c)
                for (size_t k = 0; k < take; ++k)
                    m_states[c].input[length - m_hop + m_filled + k] = Settle(in[c][i + k]);
            m_filled += take;
            i += take;
            if (m_filled < m_hop)
                continue;
            hop();
            for (size_t c = 0; c < in.size(); ++c)
                std::copy(m_states[c].input.begin() + ptrdiff_t(m_hop), m_states[c].input.end(),
                          m_states[c].input.begin());
            m_filled = 0;
            ++m_framesSeen;
        }
    }

    void Feed(Input in, size_t frames) {
        Frame(in, frames, [&] {
            const size_t length = m_transform.Length();
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                Suppress(state);
                for (size_t n = 0; n < length; ++n)
                    state.overlap[n] += m_frame[n] * m_window[n];
            }
            // The first frames end in the silence before the material, which is not given out.
            const size_t skipped = std::min(m_skip, m_hop);
            m_skip -= skipped;
            const Output ready = m_queue.Append(m_hop - skipped);
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                for (size_t n = skipped; n < m_hop; ++n)
                    ready[c][n - skipped] = state.overlap[n];
                std::copy(state.overlap.begin() + ptrdiff_t(m_hop), state.overlap.end(), state.overlap.begin());
                std::fill(state.overlap.end() - ptrdiff_t(m_hop), state.overlap.end(), 0.0f);
            }
        });
    }

    /// Leaves the frame's suppressed samples, scaled for adding up, in m_frame.
    void Suppress(ChannelState& state) {
        Analyse(state);
        Gains(state);
        for (size_t k = 0; k < m_bins.size(); ++k)
            m_bins[k] *= static_cast<float>(m_gains[k] * m_outputScale);
        m_transform.Inverse(m_bins.data(), m_frame.data());
    }

    /// The gain of each bin of the analysed frame, in m_gains.
    void Gains(ChannelState& state) {
        const double floor = m_floor;
        for (size_t k = 0; k < m_bins.size(); ++k) {
            const double power = Power(m_bins[k]);
            const double noise = double(state.noise[k]) * m_overSubtraction;
            const double posteriori = power / noise;
            const double priori = std::max(
                kPrioriWeight * double(state.clean[k]) / noise + (1 - kPrioriWeight) * std::max(posteriori - 1, 0.0),
                floor * floor);
            const double gain = std::max(priori / (1 + priori), floor);
            state.clean[k] = static_cast<float>(Settle(gain * gain * power));
            m_gains[k] = gain;
        }
    }

    /// In place, each frame's gains become a causal filter of minimum phase, which the samples of the next hop go
    /// through while it fades in over the one before: an output frame depends on its input frame and earlier
    /// ones alone.
    void FeedInPlace(Input in, size_t frames, Output out) {
        const size_t length = m_transform.Length();
        for (size_t i = 0; i < frames;) {
            const size_t take = std::min(m_hop - m_filled, frames - i);
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                for (size_t k = 0; k < take; ++k) {
                    const size_t at = length - m_hop + m_filled + k;
                    state.input[at] = Settle(in[c][i + k]);
                    const float* heard = state.input.data() + at + 1 - m_taps;
                    const double now = Dot(state.filter.data(), heard, m_taps);
                    const double before = Dot(state.previous.data(), heard, m_taps);
                    const double share = double(m_filled + k + 1) / double(m_hop);
                    out[c][i + k] = static_cast<float>(before + share * (now - before));
                }
            }
            m_filled += take;
            i += take;
            if (m_filled < m_hop)
                continue;
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                Analyse(state);
                Gains(state);
                std::swap(state.previous, state.filter);
                MinimumPhase(state.filter);
                std::copy(state.input.begin() + ptrdiff_t(m_hop), state.input.end(), state.input.begin());
            }
            m_filled = 0;
            ++m_framesSeen;
        }
    }

    /// The filter of minimum phase whose magnitude is m_gains, through the folded real cepstrum, cut to m_taps with
    /// a falling half cosine over its last quarter, reversed.
    void MinimumPhase(std::vector<float>& filter) {
        const size_t length = m_transform.Length();
        // Each bin takes the largest gain near it, then the mean of the logarithms near it: the sound that a gain
        // keeps sits in a wide, smooth pass band, where the phase of such a filter turns little.
        const size_t bins = m_bins.size();
        for (size_t k = 0; k < bins; ++k) {
            double widest = 0;
            for (size_t j = k > m_spread ? k - m_spread : 0; j <= std::min(k + m_spread, bins - 1); ++j)
                widest = std::max(widest, m_gains[j]);
            m_widened[k] = std::log(widest);
        }
        for (size_t k = 0; k < bins; ++k) {
            double sum = 0;
            size_t count = 0;
            for (size_t j = k > m_spread ? k - m_spread : 0; j <= std::min(k + m_spread, bins - 1); ++j, ++count)
                sum += m_widened[j];
            m_bins[k] = RealTransform::Bin(static_cast<float>(sum / double(count)), 0);
        }
        m_transform.Inverse(m_bins.data(), m_cepstrum.data());
        const auto scale = static_cast<float>(1 / double(length));
        m_cepstrum[0] *= scale;
        for (size_t n = 1; n < length / 2; ++n)
            m_cepstrum[n] *= 2 * scale;
        m_cepstrum[length / 2] *= scale;
        std::fill(m_cepstrum.begin() + ptrdiff_t(length / 2 + 1), m_cepstrum.end(), 0.0f);
        m_transform.Forward(m_cepstrum.data(), m_bins.data());
        for (RealTransform::Bin& bin : m_bins)
            bin = std::exp(bin);
        m_transform.Inverse(m_bins.data(), m_cepstrum.data());
        const size_t flat = m_taps * 3 / 4;
        for (size_t n = 0; n < m_taps; ++n) {
            const double taper = n < flat ? 1 : 0.5 + 0.5 * std::cos(kPi * double(n - flat) / double(m_taps - flat));
            filter[m_taps - 1 - n] = static_cast<float>(double(m_cepstrum[n]) * scale * taper);
        }
    }

    /// In eight sums, which the compiler keeps in one vector register.
    static double Dot(const float* a, const float* b, size_t n) {
        std::array<float, 8> sums{};
        size_t k = 0;
        for (; k + 8 <= n; k += 8)
            for (size_t j = 0; j < 8; ++j)
                sums[j] += a[k + j] * b[k + j];
        double sum = 0;
        for (; k < n; ++k)
            sum += double(a[k]) * b[k];
        for (float part : sums)
            sum += double(part);
        return sum;
    }

    void Analyse(const ChannelState& state) {
        for (size_t n = 0; n < m_frame.size(); ++n)
            m_frame[n] = state.input[n] * m_window[n];
        m_transform.Forward(m_frame.data(), m_bins.data());
    }

    /// The bins' noise from the bands' levels: the power density of each band sits at its middle,
    /// and runs straight in dB over log frequency between the middles.
    void SpreadNoise() {
        m_binsStale = false;
        const double nyquist = Rate() / 2.0;
        std::array<double, kBands> middles{}, densities{};
        for (size_t b = 0; b < kBands; ++b) {
            const double bottom = b == 0 ? BandTop(0) / 2 : BandTop(b - 1);
            const double top = b + 1 == kBands ? std::max(nyquist, bottom * std::numbers::sqrt2) : BandTop(b);
            middles[b] = std::log(std::sqrt(bottom * top));
            densities[b] = b == 0 ? top : top - bottom;
        }
        const double binHz = Rate() / double(m_transform.Length());
        for (size_t c = 0; c < Channels(); ++c) {
            std::array<double, kBands> dbPerHz{};
            for (size_t b = 0; b < kBands; ++b)
                dbPerHz[b] = double(m_noise[c][b]) - 10 * std::log10(densities[b]);
            for (size_t k = 0; k < m_bins.size(); ++k) {
                const double at = std::log(std::max(double(k) * binHz, BandTop(0) / 2));
                size_t b = 0;
                while (b + 1 < kBands && middles[b + 1] < at)
                    ++b;
                double db = dbPerHz[b];
                if (b + 1 < kBands && at > middles[b]) {
                    const double share = (at - middles[b]) / (middles[b + 1] - middles[b]);
                    db += share * (dbPerHz[b + 1] - dbPerHz[b]);
                }
                const double power = std::pow(10.0, db / 10) * binHz / m_binPower;
                m_states[c].noise[k] = static_cast<float>(std::max(power, 1e-30));
            }
        }
    }

    void Learn(Input in, size_t frames) {
        if (!m_learningNow)
            BeginLearning();
        Frame(in, frames, [&] {
            // Frames that reach into the silence before the material are not noise.
            if (m_framesSeen + 1 < kHopsPerFrame)
                return;
            for (size_t c = 0; c < in.size(); ++c) {
                ChannelState& state = m_states[c];
                Analyse(state);
                std::array<double, kBands> bands{};
                for (size_t k = 0; k < m_bins.size(); ++k)
                    bands[m_binBand[k]] += Power(m_bins[k]);
                for (size_t b = 0; b < kBands; ++b) {
                    const double power = bands[b] * m_binPower;
                    float& smooth = state.learning[b];
                    smooth = m_notes == 0 ? float(power) : float(smooth + m_learnStep * (power - smooth));
                    Note(c, b, m_learning == Learning::Mean ? power : double(smooth));
                }
            }
            ++m_notes;
        });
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
        // A band above half the rate has no bins; it takes the density of the highest band that has.
        size_t highest = 0;
        for (size_t b = 0; b < kBands; ++b)
            if (m_bandBins[b] > 0)
                highest = b;
        const double highestWidth = std::max(Rate() / 2.0 - (highest == 0 ? 0 : BandTop(highest - 1)), 1.0);
        for (size_t c = 0; c < kMaxChannels; ++c) {
            // Channels beyond the trained ones take the levels of a trained one, so that a profile
            // of mono material also serves stereo.
            const size_t source = c % Channels();
            for (size_t b = 0; b < kBands; ++b) {
                double level = LearnedLevel(source * kBands + std::min(b, highest));
                if (b > highest)
                    level += 10 * std::log10((BandTop(b) - BandTop(b - 1)) / highestWidth);
                m_noise[c][b] = static_cast<float>(std::clamp(level, kLowestDb, kHighestDb));
            }
        }
        m_binsStale = true;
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
    RealTransform m_transform;
    size_t m_hop = 1;
    std::vector<float> m_window;
    std::vector<float> m_frame;
    std::vector<RealTransform::Bin> m_bins;
    std::vector<uint8_t> m_binBand;
    std::array<size_t, kBands> m_bandBins{};
    size_t m_taps = 1;              // of the in-place filter
    std::vector<double> m_gains;    // per bin, of the last frame
    std::vector<double> m_widened;  // their logarithms, widened
    size_t m_spread = 1;            // bins on each side that widen a gain
    std::vector<float> m_cepstrum;  // and the minimum-phase response made from it
    double m_outputScale = 1;
    double m_binPower = 1;  // from a bin's squared magnitude to its share of the mean square
    PerChannel<ChannelState> m_states;
    FrameQueue m_queue;
    Mode m_mode = Mode::Idle;
    size_t m_filled = 0;  // of the newest hop
    uint64_t m_framesSeen = 0;
    size_t m_skip = 0;  // output frames still to drop
    bool m_binsStale = true;
    double m_floor = 1;
    double m_overSubtraction = 1;
    double m_learnStep = 1;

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
        NoiseChanged();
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
        "Learns each band's mean power from a sample of noise while parameter 1 is 1. Otherwise it scales each "
        "frequency of frames of about 20 ms by its Wiener gain against that noise, down to at most the reduction; the "
        "sensitivity moves the noise by up to 6 dB either way. The levels replace the old ones with the last block, "
        "which parameter 9 flags (`BV_CMD_DSP_PASS_SETTINGS` trains it so, raising parameters 1 and 9); Reset ends the "
        "training. Without delay: feed silence after the material until all frames have come. In "
        "a chain it hears no frame ahead: each frame's gains, widened over 200 Hz, become a causal filter that the "
        "next frames pass through.",
    .create = Create<SampleDenoiser>,
    .params = kSampleDenoiserParams,
    .block = BlockSize::TenthSecond,
};

constinit const EffectDescription kAutoDenoiser{
    .id = DSP_ID_AUTO_DENOISE,
    .name = "Automatic noise reduction",
    .group = EffectGroup::Restoration,
    .summary =
        "Learns the noise of ordinary material, as the power that each band stays below a tenth of the time, while "
        "training. Otherwise as noise reduction.",
    .create = Create<AutoDenoiser>,
    .params = kAutoDenoiserParams,
    .block = BlockSize::TenthSecond,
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
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
