// The remix tailor, which stretches to an exact length, and the pitch bender, which glides the pitch
// of a stretch by resampling it.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/Stretcher.h"

#include <brevasco/commands/EffectCommands.h>

#include <optional>
#include <vector>

namespace brevasco::dsp {
namespace {

/// DSP 6 at unchanged pitch, with a flush: once the end-of-input flag is set, calls without input give
/// the rest, up to ceil(input frames / ratio) in all, and then nothing.
class RemixTailor final : public QueuedEffect {
public:
    using QueuedEffect::QueuedEffect;

private:
    enum { kEndOfInput, kReserved, kRatio };
    static constexpr size_t kSilenceFrames = 2048;

    uint64_t OutputBlockFactor() const override { return SaturatingCast<uint64_t>(1 / Stretcher::kMinRatio); }

    void Start() override {
        QueuedEffect::Start();
        m_stretcher.emplace(Channels(), Rate());
        m_silence.assign(kSilenceFrames, 0.0f);
        m_frozenOutput = 0;
        m_framesAtRatio = 0;
        m_made = 0;
        m_flushed = false;
    }

    void Configure() override { m_stretcher->SetSpeed(Param(kRatio), true); }

    // The frames fed at the old ratio are owed at that ratio.
    void OnParamWritten(uint32_t index, double previous) override {
        if (index != kRatio || Param(kRatio) == previous)
            return;
        m_frozenOutput += double(m_framesAtRatio) / previous;
        m_framesAtRatio = 0;
    }

    uint64_t Owed() const {
        return SaturatingCast<uint64_t>(std::ceil(m_frozenOutput + double(m_framesAtRatio) / Param(kRatio)));
    }

    HRESULT Produce(Input in, size_t frames, FrameQueue& queue) override {
        const size_t before = queue.Frames();
        if (frames > 0) {
            m_flushed = false;
            m_framesAtRatio += frames;
            m_stretcher->Process(in, frames, queue);
        } else if (Param(kEndOfInput) != 0 && !m_flushed) {
            Flush(queue, before);
            return S_OK;
        }
        m_made += queue.Frames() - before;
        return S_OK;
    }

    void Flush(FrameQueue& queue, size_t before) {
        const uint64_t owed = Owed();
        PerChannel<const float*> silence;
        silence.fill(m_silence.data());
        const Input planes(silence.data(), Channels());
        while (m_made + (queue.Frames() - before) < owed)
            m_stretcher->Process(planes, kSilenceFrames, queue);
        m_made += queue.Frames() - before;
        const uint64_t surplus = std::min<uint64_t>(m_made - std::min(m_made, owed), queue.Frames());
        queue.Retract(surplus);
        m_made -= surplus;
        m_flushed = true;
    }

    std::optional<Stretcher> m_stretcher;
    std::vector<float> m_silence;
    double m_frozenOutput = 0;  // frames owed for the input fed at earlier ratios
    uint64_t m_framesAtRatio = 0;
    uint64_t m_made = 0;
    bool m_flushed = false;
};

constexpr ParamDescription kTailorParams[] = {
    ControlParam("End of input", PARAM_DT_BOOL, 0, 1),
    kReservedParam,
    {"Ratio", PARAM_DT_DOUBLE, Stretcher::kMinRatio, Stretcher::kMaxRatio, 1, PARAM_UNIT_NONE, ParamRole::Control},
};

/// Glides the pitch of one stretch evenly from its first bend to its second by resampling it, so that
/// the stretch gets shorter as the pitch rises. Input beyond the stretch is copied. The block that
/// completes the stretch delivers all that is left of it.
class PitchBender final : public QueuedEffect {
public:
    using QueuedEffect::QueuedEffect;

private:
    enum { kBend = dsp_param::kPitchBend, kRange = dsp_param::kPitchBendRange };
    static constexpr double kMaxSemitones = 12;
    static constexpr size_t kReach = 2;  // the interpolation reads this far ahead

    uint64_t OutputBlockFactor() const override { return 3; }

    void Start() override {
        QueuedEffect::Start();
        for (size_t c = 0; c < Channels(); ++c)
            m_history[c].clear();
        m_historyStart = 0;
        m_fed = 0;
        m_position = 0;
    }

    HRESULT SetRecord(uint32_t index, const void* value) override {
        if (index != kBend)
            return E_INVALIDARG;
        PitchBenderParam bend;
        std::memcpy(&bend, value, sizeof bend);
        if (bend.llLength < 1 || std::isnan(bend.dStartSemitones) || std::isnan(bend.dEndSemitones))
            return E_INVALIDARG;
        bend.dStartSemitones = std::clamp(bend.dStartSemitones, -kMaxSemitones, kMaxSemitones);
        bend.dEndSemitones = std::clamp(bend.dEndSemitones, -kMaxSemitones, kMaxSemitones);
        m_bend = bend;
        Restart();
        return S_OK;
    }

    HRESULT GetRecord(uint32_t index, void* value) override {
        if (index == kBend) {
            std::memcpy(value, &m_bend, sizeof m_bend);
            return S_OK;
        }
        if (index != kRange)
            return E_INVALIDARG;
        const int64_t range[] = {m_bend.llFirst, m_bend.llLength};
        std::memcpy(value, range, sizeof range);
        return S_OK;
    }

    uint64_t Stretch() const { return static_cast<uint64_t>(std::max<int64_t>(m_bend.llLength, 0)); }

    /// Input frames per output frame at `position` of the stretch.
    double Speed(double position) const {
        const double along = position / double(Stretch());
        return std::exp2(std::lerp(m_bend.dStartSemitones, m_bend.dEndSemitones, along) / 12);
    }

    HRESULT Produce(Input in, size_t frames, FrameQueue& queue) override {
        const size_t inside = static_cast<size_t>(std::min<uint64_t>(frames, Stretch() - std::min(m_fed, Stretch())));
        if (inside > 0) {
            Remember(in, inside);
            m_fed += inside;
            Bend(queue, m_fed == Stretch());
        }
        if (const size_t beyond = frames - inside; beyond > 0) {
            const Output planes = queue.Append(beyond);
            for (size_t c = 0; c < Channels(); ++c)
                std::copy_n(in[c] + inside, beyond, planes[c]);
            m_fed += beyond;
        }
        return S_OK;
    }

    void Remember(Input in, size_t frames) {
        // Frames that no output can reach any more are dropped once they are the larger part.
        const auto needed = SaturatingCast<uint64_t>(std::max(0.0, std::floor(m_position) - 1));
        const size_t drop = static_cast<size_t>(needed - std::min(needed, m_historyStart));
        if (drop > 0 && drop >= m_history[0].size() / 2) {
            for (size_t c = 0; c < Channels(); ++c)
                m_history[c].erase(m_history[c].begin(), m_history[c].begin() + static_cast<ptrdiff_t>(drop));
            m_historyStart += drop;
        }
        for (size_t c = 0; c < Channels(); ++c)
            m_history[c].insert(m_history[c].end(), in[c], in[c] + frames);
    }

    /// Catmull-Rom interpolation; frames outside the stretch repeat its edge.
    float Sample(size_t channel, int64_t frame, double t) const {
        const std::vector<float>& history = m_history[channel];
        const auto at = [&](int64_t i) {
            const int64_t last = static_cast<int64_t>(Stretch()) - 1;
            const int64_t clamped = std::clamp<int64_t>(i, 0, last) - static_cast<int64_t>(m_historyStart);
            return double(history[static_cast<size_t>(std::clamp<int64_t>(clamped, 0, int64_t(history.size()) - 1))]);
        };
        const double a = at(frame - 1), b = at(frame), c = at(frame + 1), d = at(frame + 2);
        return static_cast<float>(b + 0.5 * t * (c - a + t * (2 * a - 5 * b + 4 * c - d + t * (3 * (b - c) + d - a))));
    }

    void Bend(FrameQueue& queue, bool complete) {
        const double end = double(Stretch());
        const double ready = complete ? end : double(m_fed) - double(kReach);
        size_t count = 0;
        for (double position = m_position; position < ready && position < end; position += Speed(position))
            ++count;
        const Output planes = queue.Append(count);
        for (size_t i = 0; i < count; ++i) {
            const auto frame = SaturatingCast<int64_t>(m_position);
            const double t = m_position - double(frame);
            for (size_t c = 0; c < Channels(); ++c)
                planes[c][i] = Sample(c, frame, t);
            m_position += Speed(m_position);
        }
    }

    PitchBenderParam m_bend{.llLength = 0};
    PerChannel<std::vector<float>> m_history;  // the stretch's frames from m_historyStart on
    uint64_t m_historyStart = 0;
    uint64_t m_fed = 0;     // frames of input since the start of the run
    double m_position = 0;  // in the stretch, of the next output frame
};

constexpr ParamDescription kBenderParams[] = {
    {"Bend", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_SEMITONES, ParamRole::Control},
    {"Range", PARAM_DT_RECORD, 0, 0, 0, PARAM_UNIT_FRAMES, ParamRole::ReadOnly},
};

}  // namespace

constinit const EffectDescription kPitchBender{
    .id = DSP_ID_PITCH_BENDER,
    .name = "Pitch bender",
    .group = EffectGroup::TimeAndPitch,
    .summary =
        "Parameter 0 takes a PitchBenderParam and starts a run: the stretch of its length glides evenly "
        "from the first bend to the second (-12 to 12 semitones) by resampling, so 12 and 12 halve it. "
        "Parameter 1 reads {first, length}. Input beyond the stretch is copied. `BV_CMD_PITCH_BENDER` runs the "
        "current effect over the current waveform, so a host selects this one first with "
        "`SelectDSP(DSP_ID_PITCH_BENDER)`; with no effect or another one selected the command answers false and "
        "leaves that effect as it was.",
    .create = Create<PitchBender>,
    .params = kBenderParams,
    .block = BlockSize::TenthSecond,
};

constinit const EffectDescription kRemixTailor{
    .id = DSP_ID_REMIX_TAILOR,
    .name = "Remix tailor",
    .group = EffectGroup::TimeAndPitch,
    .summary =
        "The time stretch at unchanged pitch with a flush: once the end-of-input flag is set, calls "
        "without input deliver the rest, ceil(input / ratio) frames in all, and then nothing.",
    .create = Create<RemixTailor>,
    .params = kTailorParams,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
