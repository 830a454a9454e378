// The remix analysis. Training keeps the band levels of every tenth of a second; the analysis, which
// runs in the Reset after a flagged block, finds jumps between places that sound alike, so that the
// segments between them add up to a target length.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/BandSplitter.h"

#include <atomic>
#include <vector>

namespace brevasco::dsp {
namespace {

// Copies audio through while measuring its band levels, then picks one jump, forward to shorten or
// backward and possibly repeated to lengthen, that brings the material near the target length.
// Render feeds CloseFrame, which stores one feature per hop. OnReset moves the features of a
// flagged run into the result state and calls Choose, which scores candidate jumps with Consider
// and writes m_segments. A later write of the target calls Choose again on the kept features, so
// no new training is needed.
constexpr size_t kBands = BandSplitter::kBands;
using Features = std::array<float, kBands>;  // dB

constexpr double kMaxTargetSeconds = 3600;
constexpr size_t kShortestFrames = 30;  // tenths of a second: segments and distances to the ends
constexpr size_t kContext = 10;         // frames on each side of a jump that must sound alike
// Ten minutes of features; longer material makes the vector grow.
constexpr size_t kReservedFrames = 6000;
constexpr size_t kMostRepeats = 3;  // kinds of loop count tried beyond the least one

// Both fields count input frames, not features. The segments are meant to be played in list order
// and may overlap in the source when a passage is repeated.
struct Segment {
    int64_t first;
    int64_t length;
};

class Remix final : public Effect {
public:
    using Effect::Effect;

    // The progress and the abort switch are read and set from another thread while Reset runs.
    HRESULT GetParamValue(uint32_t index, void* value) override {
        // A null value falls through to the base class, here and in the setter.
        if (value && index == kProgress) {
            const float progress = m_progress.load();
            std::memcpy(value, &progress, sizeof progress);
            return S_OK;
        }
        if (value && index == kAbort) {
            const uint8_t abort = m_abort.load() ? 1 : 0;
            std::memcpy(value, &abort, sizeof abort);
            return S_OK;
        }
        return Effect::GetParamValue(index, value);
    }

    HRESULT SetParamValue(uint32_t index, const void* value) override {
        if (value && index == kAbort) {
            uint8_t abort = 0;
            std::memcpy(&abort, value, sizeof abort);
            m_abort = abort != 0;
            return S_OK;
        }
        return Effect::SetParamValue(index, value);
    }

private:
    enum {
        kTarget = dsp_param::kRemixTarget,
        kLastBlock = dsp_param::kRemixLastBlock,
        kProgress = dsp_param::kRemixProgress,
        kCount = dsp_param::kRemixSegmentCount,
        kSegments = dsp_param::kRemixSegments,
        kAbort = dsp_param::kRemixAbort,
    };

    void Start() override {
        m_splitter.Tune(Rate());
        m_states = {};
        m_hop = std::max<uint32_t>(1, TenthOfSecond(Rate()));
        m_trained.clear();
        m_trained.reserve(kReservedFrames);
        m_sum = {};
        m_inFrame = 0;
        m_frames = 0;
        m_flagged = false;
        m_progress = 0;
        m_abort = false;
    }

    HRESULT Render(Input in, size_t frames, Output out, size_t& produced) override {
        produced = std::min(produced, frames);
        CopyPlanes(in, out, produced);
        BandSplitter::Bands bands;
        // Training covers all input frames, even where the output had room for fewer.
        for (size_t i = 0; i < frames; ++i) {
            double sample = 0;
            for (size_t c = 0; c < in.size(); ++c)
                sample += double(in[c][i]);
            m_splitter.Split(m_states, Settle(sample / double(in.size())), bands);
            // Sums of squares; CloseFrame turns them into mean power in dB.
            for (size_t b = 0; b < kBands; ++b)
                m_sum[b] += bands[b] * bands[b];
            if (++m_inFrame == m_hop)
                CloseFrame();
        }
        m_frames += frames;
        if (Param(kLastBlock) != 0)
            m_flagged = true;
        return S_OK;
    }

    void CloseFrame() {
        Features features;
        // Dividing by m_inFrame and not by m_hop keeps the level right for a last frame that is
        // cut short. The small addend avoids the logarithm of 0, and the floor of -100 dB makes
        // all near-silent frames compare as equal.
        for (size_t b = 0; b < kBands; ++b)
            features[b] = static_cast<float>(std::max(-100.0, 10 * std::log10(m_sum[b] / double(m_inFrame) + 1e-30)));
        m_trained.push_back(features);
        m_sum = {};
        m_inFrame = 0;
    }

    void OnReset() override {
        if (m_flagged) {
            if (m_inFrame > 0)
                CloseFrame();
            // Choose reads only these copies, so a target written later still fits the analysed
            // material while Render is already training on something else.
            m_features = std::move(m_trained);
            m_trained = {};
            m_analysedFrames = m_frames;
            m_analysedRate = Rate();
            m_analysedHop = m_hop;
            m_flagged = false;
            m_segments.clear();
            m_haveResult = Choose(true);
            // An aborted analysis leaves no features behind, and with m_haveResult false a new
            // target does not start a search.
            if (!m_haveResult) {
                m_features.clear();
                m_segments.clear();
            }
        }
        // Set after an abort too, and when there was nothing to analyse.
        m_progress = 1.0f;
    }

    void OnParamWritten(uint32_t index, double) override {
        if (index == kTarget && m_haveResult)
            Choose(false);
    }

    HRESULT GetRecord(uint32_t index, void* value) override {
        if (index == kCount) {
            const auto count = static_cast<int32_t>(m_segments.size());
            std::memcpy(value, &count, sizeof count);
            return S_OK;
        }
        if (index != kSegments)
            return E_INVALIDARG;
        // The caller's buffer must have room for 16 bytes per segment, the number of which comes
        // from kCount.
        for (size_t i = 0; i < m_segments.size(); ++i) {
            const int64_t pair[] = {m_segments[i].first, m_segments[i].length};
            std::memcpy(static_cast<char*>(value) + i * sizeof pair, pair, sizeof pair);
        }
        return S_OK;
    }

    /// The segments for the present target; false when aborted. Only the analysis in Reset reports
    /// its progress and can be aborted.
    bool Choose(bool analysing) {
        const auto aborted = [&] { return analysing && m_abort.load(); };
        const auto report = [&](double share) {
            if (analysing)
                m_progress = static_cast<float>(std::min(share, 1.0));
        };
        // Tested before the early returns, so an abort that is already set wins even when the
        // target is 0.
        if (aborted()) {
            m_segments.clear();
            return false;
        }
        const auto total = static_cast<int64_t>(m_analysedFrames);
        const auto target = SaturatingCast<int64_t>(std::round(Param(kTarget) * double(m_analysedRate)));
        const auto tolerance = static_cast<int64_t>(m_analysedRate);
        m_segments = {{0, total}};
        if (target == 0 || std::abs(total - target) <= tolerance)
            return true;

        const auto hop = static_cast<int64_t>(m_analysedHop);
        const auto whole = static_cast<int64_t>(total / hop);  // frames that lie wholly in the range
        const auto shortest = static_cast<int64_t>(kShortestFrames);
        Jump best;
        // 60 s at 44,100 Hz with a target of 50 s: the excess is 441,000 frames and the hop 4410,
        // so jumps of 90 to 110 features are tried, which remove 9 to 11 s. The range of places
        // leaves at least kShortestFrames before the jump and after its landing.
        if (target < total) {
            const int64_t excess = total - target;
            const int64_t lowest = std::max<int64_t>(1, DivideUp(excess - tolerance, hop));
            const int64_t highest = (excess + tolerance) / hop;
            for (int64_t d = lowest; d <= highest && !aborted(); ++d) {
                Consider(best, d, 1, shortest, whole - shortest - d);
                report(double(d - lowest + 1) / double(highest - lowest + 1));
            }
        } else {
            const int64_t missing = target - total;
            // The longest loop that leaves kShortestFrames on both sides of it. Material under 90
            // whole features, 9 s, has no room for the shortest loop and skips the search, which
            // also keeps the divisor below positive.
            const int64_t longest = whole - 2 * shortest;
            if (longest >= shortest) {
                const int64_t fewest = std::max<int64_t>(1, DivideUp(missing - tolerance, longest * hop));
                for (int64_t repeats = fewest; repeats <= fewest + int64_t(kMostRepeats) && !aborted(); ++repeats) {
                    // 60 s with a target of 90 s and 2 repeats: loops of 145 to 155 features are
                    // tried, as each one is added twice.
                    const int64_t lowest = std::max(shortest, DivideUp(missing - tolerance, repeats * hop));
                    const int64_t highest = std::min(longest, (missing + tolerance) / (repeats * hop));
                    for (int64_t d = lowest; d <= highest && !aborted(); ++d)
                        Consider(best, -d, repeats, shortest + d, whole - shortest);
                    report(double(repeats - fewest + 1) / double(kMostRepeats + 1));
                }
            }
        }
        // Also discards a best jump from a search that was stopped halfway.
        if (aborted()) {
            m_segments.clear();
            return false;
        }
        // Without a usable jump the material is cut off at the target, or left whole if the target
        // is longer.
        if (best.repeats == 0) {
            m_segments = {{0, std::min(total, target)}};
            return true;
        }
        const int64_t cut = best.at * hop;
        const int64_t landing = (best.at + best.distance) * hop;
        if (best.distance > 0) {
            // A jump of 100 features at 200 in 600 plays 0 to 200 and 300 to 600, 500 in all.
            m_segments = {{0, cut}, {landing, total - landing}};
        } else {
            m_segments = {{0, cut}};
            // The first segment already plays the loop once and the last one plays it again, so
            // only repeats - 1 go between. A loop of 150 left at 400, made twice in 600 features,
            // gives 400 + 150 + 350 = 900.
            for (int64_t r = 1; r < best.repeats; ++r)
                m_segments.push_back({landing, cut - landing});
            m_segments.push_back({landing, total - landing});
        }
        return true;
    }

    struct Jump {
        double cost = HUGE_VAL;
        int64_t at = 0;        // the frame where the jump leaves
        int64_t distance = 0;  // frames; negative jumps back
        int64_t repeats = 0;   // 0 for none found
    };

    // Rounds up for positive a, so 9 / 4 gives 3; b must be positive.
    static constexpr int64_t DivideUp(int64_t a, int64_t b) { return a <= 0 ? 0 : (a + b - 1) / b; }

    /// The best place in [first, last] for a jump of `distance` frames, made `repeats` times.
    void Consider(Jump& best, int64_t distance, int64_t repeats, int64_t first, int64_t last) {
        if (first > last)
            return;
        // Differences along the diagonal, summed so that a window's sum is one subtraction.
        const int64_t from = first - int64_t(kContext), to = last + int64_t(kContext);
        m_prefix.assign(static_cast<size_t>(to - from + 1), 0.0);
        for (int64_t i = from; i < to; ++i)
            m_prefix[size_t(i - from + 1)] = m_prefix[size_t(i - from)] + Difference(i, i + distance);
        for (int64_t at = first; at <= last; ++at) {
            // With first = 30, from is 20 and the window for place 30 covers features 20 to 39,
            // which is m_prefix[20] - m_prefix[0].
            const double cost = double(repeats) * (m_prefix[size_t(at + int64_t(kContext) - from)] -
                                                   m_prefix[size_t(at - int64_t(kContext) - from)]);
            if (cost < best.cost)
                best = {cost, at, distance, repeats};
        }
    }

    // The mean absolute difference in dB over the bands. An index outside the features costs far
    // more than real levels usually differ.
    double Difference(int64_t a, int64_t b) const {
        const auto count = static_cast<int64_t>(m_features.size());
        if (a < 0 || b < 0 || a >= count || b >= count)
            return 1e3;
        double sum = 0;
        for (size_t k = 0; k < kBands; ++k)
            sum += std::abs(double(m_features[size_t(a)][k]) - double(m_features[size_t(b)][k]));
        return sum / double(kBands);
    }

    BandSplitter m_splitter;
    BandSplitter::State m_states;
    uint32_t m_hop = 1;  // frames per feature
    std::vector<Features> m_trained;
    BandSplitter::Bands m_sum{};
    uint32_t m_inFrame = 0;
    uint64_t m_frames = 0;
    bool m_flagged = false;

    // The result, kept until an analysis replaces it.
    std::vector<Features> m_features;
    uint64_t m_analysedFrames = 0;
    uint32_t m_analysedRate = 44'100;
    uint32_t m_analysedHop = 4410;
    bool m_haveResult = false;
    std::vector<Segment> m_segments;
    // Scratch space of Consider, a member so that its memory is reused from one distance to the
    // next.
    std::vector<double> m_prefix;

    std::atomic<float> m_progress = 0;
    std::atomic<bool> m_abort = false;
};

constexpr ParamDescription kRemixParams[] = {
    FloatParam("Target length", 0, kMaxTargetSeconds, 0, PARAM_UNIT_SECONDS),
    kReservedParam,
    kReservedParam,
    LastBlockParam(),
    {"Progress", PARAM_DT_FLOAT, 0, 1, 0, PARAM_UNIT_NONE, ParamRole::ReadOnly},
    {"Segment count", PARAM_DT_INT, 0, 0, 0, PARAM_UNIT_NONE, ParamRole::ReadOnly},
    {"Segments", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_FRAMES, ParamRole::ReadOnly},
    ControlParam("Abort", PARAM_DT_BOOL, 0, 1),
};

}  // namespace

constinit const EffectDescription kRemix{
    .id = DSP_ID_REMIX,
    .name = "Remix analysis",
    .group = EffectGroup::TimeAndPitch,
    .summary =
        "Learns the material that it copies; the Reset after a flagged block analyses it. The segments "
        "{first frame, length} join places that sound alike, last at least 3 s and add up to within "
        "1 s of the target length; a target of 0 gives the whole range. Parameters 4 and 7 may be used "
        "from another thread while Reset runs.",
    .create = Create<Remix>,
    .params = kRemixParams,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
