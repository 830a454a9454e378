// Pitch correction: the detected pitch moves towards the nearest semitone of equal temperament.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/PitchShifter.h"

#include <vector>

namespace brevasco::dsp {
namespace {

// Averages the channels down to about 11 kHz, estimates the period of the sound there and shifts
// the audio in place by its distance from the nearest semitone. Transform cuts the input into
// spans that end on the stride, runs each through the shifter and lets AddDetectionSample store
// the finished mean. Once per hop that calls Detect and sets the shift for the frames that follow.
// History, sums and counters carry over between calls until Start clears them.
constexpr double kDetectionRate = 11'025;  // enough for voices and most instruments
constexpr size_t kWindow = 512;            // at the detection rate
constexpr size_t kHop = 128;
constexpr double kLowestHz = 60;
constexpr double kHighestHz = 1000;
constexpr double kThreshold = 0.15;  // of the normalised difference; below it the sound is voiced
constexpr double kQuietest = 1e-6;   // mean square below which nothing is detected
constexpr double kReferenceHz = 440;
constexpr double kSemitonesPerOctave = 12;

class PitchCorrection final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kStrength, kMeanPitch, kReserved, kLastBlock = dsp_param::kPitchCorrectionLastBlock };

    void Start() override {
        m_shifter.Clear(Channels(), Rate());
        m_shifter.SetShift(0);
        // At 44,100 Hz the stride is 4 and the detection rate 11,025 Hz; at 48,000 Hz the stride
        // is 4 too but the rate is 12,000 Hz, so the lags below come from the real rate and not
        // from kDetectionRate.
        m_stride = SaturatingCast<size_t>(std::max(1.0, std::round(double(Rate()) / kDetectionRate)));
        const double rate = double(Rate()) / double(m_stride);
        // At 11,025 Hz the lags run from 11 to 184. The minimum of 2 keeps Detect's best - 1 off
        // entry 0, which is never computed.
        m_shortestLag = SaturatingCast<size_t>(std::max(2.0, std::floor(rate / kHighestHz)));
        m_longestLag = SaturatingCast<size_t>(std::max(double(m_shortestLag + 2), std::ceil(rate / kLowestHz)));
        m_history.assign(kWindow + m_longestLag + 1, 0.0f);
        m_difference.assign(m_longestLag + 1, 0.0);
        m_sum = 0;
        m_summed = 0;
        m_sinceHop = 0;
        m_pitchSum = 0;
        m_pitchCount = 0;
    }

    HRESULT GetRecord(uint32_t index, void* value) override {
        if (index != kMeanPitch)
            return E_INVALIDARG;
        const auto pitch = static_cast<float>(m_meanPitch);
        std::memcpy(value, &pitch, sizeof pitch);
        return S_OK;
    }

    void Transform(Output planes, size_t frames) override {
        // The shift changes only on a grid of frames, so the output does not depend on the calls.
        for (size_t done = 0; done < frames;) {
            // With a stride of 4 and 3 frames already summed, a call of 10 frames is cut into
            // spans of 1, 4, 4 and 1.
            const size_t count = std::min(frames - done, m_stride - m_summed);
            PerChannel<float*> part{};
            for (size_t c = 0; c < planes.size(); ++c)
                part[c] = planes[c] + done;
            const Output span(part.data(), planes.size());
            // Summed before the shifter runs, because it works in place and detection needs the
            // unshifted input.
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < planes.size(); ++c)
                    m_sum += double(span[c][i]);
            // Detection goes on at strength 0 as well, so the mean pitch is still measured.
            if (Param(kStrength) == 0)
                m_shifter.Pass(span, count);
            else
                m_shifter.Process(span, count);
            done += count;
            if ((m_summed += count) == m_stride)
                AddDetectionSample();
        }
        if (Param(kLastBlock) != 0) {
            m_meanPitch = m_pitchCount > 0 ? m_pitchSum / double(m_pitchCount) : 0;
            m_pitchSum = 0;
            m_pitchCount = 0;
        }
    }

    void AddDetectionSample() {
        std::copy(m_history.begin() + 1, m_history.end(), m_history.begin());
        m_history.back() = static_cast<float>(Settle(m_sum / double(m_stride * Channels())));
        m_sum = 0;
        m_summed = 0;
        if (++m_sinceHop < kHop)
            return;
        m_sinceHop = 0;
        const double hz = Detect();
        // Unvoiced hops drop the shift to 0 and stay out of the mean pitch.
        if (hz <= 0) {
            m_shifter.SetShift(0);
            return;
        }
        m_pitchSum += hz;
        ++m_pitchCount;
        // 455 Hz lies 0.58 semitones above the reference, so the shift is 1 - 0.58 = 0.42 at full
        // strength and 0.21 at half; 450 Hz lies 0.39 above and gets -0.39.
        const double semitones = kSemitonesPerOctave * std::log2(hz / kReferenceHz);
        m_shifter.SetShift((std::round(semitones) - semitones) * Param(kStrength));
    }

    /// The pitch of the latest window in Hz by the normalised difference function, or 0 where unvoiced.
    double Detect() {
        // With a longest lag of 184 the history holds 697 samples and the window starts at index
        // 1, so the furthest read, 511 + 184 later, is the newest sample.
        const float* window = m_history.data() + (m_history.size() - kWindow - m_longestLag);
        double energy = 0;
        for (size_t i = 0; i < kWindow; ++i)
            energy += double(window[i]) * double(window[i]);
        if (energy / double(kWindow) < kQuietest)
            return 0;
        double running = 0;
        size_t best = 0;
        // Lags below m_shortestLag are never chosen, but the running sum needs them.
        for (size_t lag = 1; lag <= m_longestLag; ++lag) {
            double sum = 0;
            for (size_t i = 0; i < kWindow; ++i) {
                const double step = double(window[i]) - double(window[i + lag]);
                sum += step * step;
            }
            running += sum;
            // The difference over the mean of those up to this lag. A constant signal differs
            // nowhere; the 1 avoids 0 / 0 and leaves it unvoiced.
            m_difference[lag] = running > 0 ? sum * double(lag) / running : 1;
        }
        // Takes the first dip under the threshold, not the deepest, since multiples of the period
        // dip too; the inner loop then walks down to the bottom of that dip.
        for (size_t lag = m_shortestLag; lag < m_longestLag; ++lag) {
            if (m_difference[lag] < kThreshold) {
                while (lag + 1 < m_longestLag && m_difference[lag + 1] < m_difference[lag])
                    ++lag;
                best = lag;
                break;
            }
        }
        if (best == 0)
            return 0;
        // Both neighbours exist, as best stays below m_longestLag.
        const double before = m_difference[best - 1], at = m_difference[best], after = m_difference[best + 1];
        const double curvature = before - 2 * at + after;
        // The lowest point of a parabola through the three values: 0.12, 0.05 and 0.08 give 0.5 *
        // 0.04 / 0.10 = 0.2 of a lag.
        const double offset = curvature > 0 ? 0.5 * (before - after) / curvature : 0;
        return double(Rate()) / double(m_stride) / (double(best) + std::clamp(offset, -0.5, 0.5));
    }

    PitchShifter m_shifter;
    size_t m_stride = 1;  // input frames per detection sample
    size_t m_shortestLag = 0;
    size_t m_longestLag = 0;
    std::vector<float> m_history;  // the channels' mean at the detection rate, oldest first
    std::vector<double> m_difference;
    double m_sum = 0;
    size_t m_summed = 0;
    size_t m_sinceHop = 0;
    double m_pitchSum = 0;
    uint64_t m_pitchCount = 0;
    double m_meanPitch = 0;  // of the last run that ended with the flag; kept across Reset
};

constexpr ParamDescription kCorrectionParams[] = {
    FloatParam("Strength", 0, 1, 1),
    {"Mean pitch", PARAM_DT_FLOAT, 0, 0, 0, PARAM_UNIT_HZ, ParamRole::ReadOnly},
    kReservedParam,
    LastBlockParam(),
};

}  // namespace

constinit const EffectDescription kPitchCorrection{
    .id = DSP_ID_PITCH_CORRECTION,
    .name = "Pitch correction",
    .group = EffectGroup::TimeAndPitch,
    .summary =
        "Moves the detected pitch towards the nearest semitone by the strength, at unchanged length. "
        "Parameter 1 reads the mean pitch of the last run that ended with the flag, 0 for none.",
    .create = Create<PitchCorrection>,
    .params = kCorrectionParams,
};

}  // namespace brevasco::dsp
