/*
 * Mixes the overlap of two clips with gains that follow the position in the overlap, and measures
 * each clip's tempo with a detector of its own. Analysis and mixing fail until a format is set.
 * The configuration then gives the length and curve, Start sets the position, and each Process
 * call moves it on. Beside that, BeginAnalysis picks a side, Analyze feeds it and GetTempo reads
 * the result, which the mix itself does not use. One mutex covers all state, so the configuration
 * cannot change within a step.
 */
#include "components/transition/IZVAuTran.h"
#include "components/transition/TempoDetector.h"
#include "core/AudioFormat.h"

#include <mutex>
#include <optional>

namespace brevasco {
namespace {

constexpr uint64_t kLongestOverlapSeconds = 60;
constexpr uint64_t kAnalysisSeconds = 20;

struct FadeGains {
    float earlier;
    float later;
};

// The linear and raised cosine gains add up to 1; any other type gets the last curve, whose
// squared gains add up to 1. At progress 0.25 the three give 0.75 and 0.25, about 0.854 and 0.146,
// and about 0.924 and 0.383.
FadeGains GainsAt(uint32_t crossFadeType, double progress) {
    // From the end on, only the later clip sounds. The exact 0 is needed because the computed
    // cosine of a quarter turn is not quite zero.
    if (progress >= 1)
        return {0, 1};
    if (crossFadeType == CROSSFADE_LINEAR)
        return {float(1 - progress), float(progress)};
    const double falling = std::cos(dsp::kPi / 2 * progress);
    const double rising = std::sin(dsp::kPi / 2 * progress);
    if (crossFadeType == CROSSFADE_RAISED_COSINE)
        return {float(falling * falling), float(rising * rising)};
    return {float(falling), float(rising)};
}

class CrossFade final : public IZVAuTran {
public:
    int32_t SetWaveFormat(const WAVEFORMATEXTENSIBLE& format) override {
        if (!IsUsableFormat(format.Format.nChannels, format.Format.nSamplesPerSec))
            return kFailed;
        std::scoped_lock guard(m_lock);
        m_channels = format.Format.nChannels;
        m_rate = format.Format.nSamplesPerSec;
        return kOk;
    }

    int32_t GetOverlapRange(ZVAuTranRange& range) override {
        std::scoped_lock guard(m_lock);
        if (!HasFormat())
            return kFailed;
        // At 48 kHz this is 2,880,000 frames. The 64-bit product and the cap matter only for rates
        // above 71 MHz, which SetWaveFormat does not refuse.
        range.uMaxOverlap = static_cast<uint32_t>(std::min<uint64_t>(kLongestOverlapSeconds * m_rate, UINT32_MAX));
        range.uMinOverlap = dsp::TenthOfSecond(m_rate);
        return kOk;
    }

    int32_t SetConfig(const ZVAuTranConfig& config) override {
        std::scoped_lock guard(m_lock);
        if (!HasFormat())
            return kFailed;
        m_config = config;
        return kOk;
    }

    int32_t GetAnalysisRange(uint32_t side, uint32_t& offset, uint32_t& frames) override {
        std::scoped_lock guard(m_lock);
        offset = frames = 0;
        if (!HasFormat() || side > kBackSide)
            return kFailed;
        const uint32_t length = side == kFrontSide ? m_config.FrontLength : m_config.EndLength;
        // The audio next to the join counts: the end of the earlier clip and the start of the
        // later one. At 48 kHz, a front length of 1,440,000 frames gives 960,000 frames from
        // offset 480,000; a clip under 20 seconds is taken whole.
        frames = static_cast<uint32_t>(std::min<uint64_t>(kAnalysisSeconds * m_rate, length));
        offset = side == kFrontSide ? length - frames : 0;
        return kOk;
    }

    int32_t BeginAnalysis(uint32_t side) override {
        std::scoped_lock guard(m_lock);
        if (!HasFormat() || side > kBackSide)
            return kFailed;
        m_side = side;
        // Replaces any earlier detector, so analysing a side again starts from nothing, while the
        // other side keeps its result.
        m_detectors[side].emplace(m_rate);
        return kOk;
    }

    int32_t Analyze(dsp::Input planes, uint32_t bytes) override {
        std::scoped_lock guard(m_lock);
        if (!m_detectors[m_side] || !Fits(planes, bytes))
            return kFailed;
        m_detectors[m_side]->Add(planes.first(m_channels), bytes / FrameBytes());
        return kOk;
    }

    int32_t GetTempo(uint32_t side, float& bpm) override {
        std::scoped_lock guard(m_lock);
        bpm = 0;
        if (side > kBackSide)
            return kFailed;
        // A side that was never analysed succeeds with 0. The tempo is worked out anew on each
        // call with the lock held, so Process waits meanwhile.
        if (m_detectors[side])
            bpm = static_cast<float>(m_detectors[side]->Tempo());
        return kOk;
    }

    int32_t Start(uint32_t offset, uint32_t& progress, float, float) override {
        std::scoped_lock guard(m_lock);
        if (!HasFormat())
            return kFailed;
        // An offset beyond the overlap is accepted; the next valid Process step then gives the
        // later clip alone and kEnded.
        m_position = progress = offset;
        return kOk;
    }

    int32_t QueryBufferSize(uint32_t& inBytes, uint32_t& outBytes) override {
        std::scoped_lock guard(m_lock);
        inBytes = outBytes = HasFormat() ? dsp::BlockBytes(dsp::TenthOfSecond(m_rate), FrameBytes()) : 0;
        return HasFormat() ? kOk : kFailed;
    }

    int32_t GetSegmentLength(uint32_t& frames) override {
        std::scoped_lock guard(m_lock);
        frames = Length();
        return kOk;
    }

    int32_t Process(dsp::Input earlier, dsp::Input later, uint32_t inBytes, dsp::Output out,
                    uint32_t& outBytes) override {
        std::scoped_lock guard(m_lock);
        outBytes = 0;
        if (!Fits(earlier, inBytes) || !Fits(later, inBytes) || !Fits(out, inBytes))
            return kEnded;

        const size_t frames = inBytes / FrameBytes();
        for (size_t i = 0; i < frames; ++i) {
            const FadeGains gains = GainsAt(m_config.CrossFadeType, double(m_position++) / Length());
            for (size_t c = 0; c < m_channels; ++c)
                out[c][i] = gains.earlier * earlier[c][i] + gains.later * later[c][i];
        }
        outBytes = inBytes;
        // With a length of 4800, one step of 4800 frames mixes its last frame at progress
        // 4799/4800 and already answers kEnded.
        return m_position < Length() ? kRunning : kEnded;
    }

private:
    bool HasFormat() const { return m_channels > 0; }
    size_t FrameBytes() const { return m_channels * sizeof(float); }
    // A length of zero or less counts as 1, which keeps the division in Process defined.
    uint32_t Length() const { return static_cast<uint32_t>(std::max(m_config.OverlapLength, 1)); }

    bool Fits(dsp::Input planes, uint32_t bytes) const {
        // The format comes first: without channels FrameBytes() is 0, and the remainder would
        // divide by zero.
        return HasFormat() && planes.size() >= m_channels && bytes % FrameBytes() == 0 &&
               (bytes == 0 || !dsp::HasNullPlane(planes.first(m_channels)));
    }

    std::mutex m_lock;  // guards all below; innermost
    size_t m_channels = 0;
    uint32_t m_rate = 0;
    ZVAuTranConfig m_config;
    uint64_t m_position = 0;                                  // frames into the overlap
    std::array<std::optional<TempoDetector>, 2> m_detectors;  // by side
    uint32_t m_side = kFrontSide;
};

}  // namespace

template <>
std::unique_ptr<IZVAuTran> MakeBuiltInComponent<IZVAuTran>() {
    return std::make_unique<CrossFade>();
}

}  // namespace brevasco
