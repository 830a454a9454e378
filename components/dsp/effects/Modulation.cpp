// Chorus, flanger, phaser and tremolo. The phase of their sweep follows from a frame counter alone,
// so that a block sounds the same wherever playback began.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/DelayLine.h"
#include "components/dsp/signal/Filters.h"

namespace brevasco::dsp {
namespace {

// Sweeps a delay, a filter frequency or a gain slowly up and down. Each derived `Transform` passes
// a callback to `Sweep`, which calls it for each frame with the cycles gone by, and `Swell` turns
// these into a depth from 0 to 1. The counter runs on from block to block and is set from the
// position parameter at the start, when that is written and when a preset is chosen. Seeking moves
// the counter alone; delay lines and filter states are cleared by `Start`.
template <uint32_t PositionIndex, uint32_t SelectorIndex>
class Modulation : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

protected:
    /// An override calls this one too.
    void Start() override { Seek(); }

    /// Calls `step(frame, cycles)`, where `cycles` is how far a sweep of `hz` has come.
    template <class Step>
    void Sweep(size_t frames, double hz, Step step) {
        const double cyclesPerFrame = hz / Rate();
        // Multiplying the count, rather than adding up steps, gathers no rounding error. A new
        // rate applies to the whole count, so the phase moves to where that rate would have
        // brought it. Each call advances the counter, so a block must be swept once for all
        // channels together.
        for (size_t i = 0; i < frames; ++i)
            step(i, double(m_counter++) * cyclesPerFrame);
    }

private:
    void Seek() { m_counter = SaturatingCast<int64_t>(Param(PositionIndex)); }

    void OnParamWritten(uint32_t index, double) override {
        // Selector value 0 names no preset here, so writing it leaves the sweep where it is.
        const bool presetLoaded = index == SelectorIndex && Param(index) != 0;
        if (index == PositionIndex || presetLoaded)
            Seek();
    }

    int64_t m_counter = 0;
};

/// Rises from 0 to 1 and falls back, once per cycle.
double Swell(double cycles) {
    // Only the fraction of the cycle counts: 0 gives 0, 0.25 gives 0.5 and 0.5 gives 1.
    return 0.5 - 0.5 * std::cos(2 * kPi * (cycles - std::floor(cycles)));
}

// Indices into the parameter lists of chorus, flanger and phaser, which must begin in this order.
// The chorus has no feedback and keeps that slot reserved.
enum { kRate, kDepth, kFeedback };

class Chorus final : public Modulation<dsp_param::kChorusPosition, dsp_param::kChorusSelector> {
public:
    using Modulation::Modulation;

private:
    static constexpr double kShortestMs = 15;
    static constexpr double kSweepMs = 8;
    static constexpr double kRightSideLead = 0.25;  // cycles; widens the image
    static constexpr double kVoiceLevel = 0.4;

    void Start() override {
        Modulation::Start();
        // Sized for the full depth, 23 ms, so that a later change of depth needs no longer line.
        for (size_t c = 0; c < Channels(); ++c)
            m_lines[c].Clear(DelayFrames(kShortestMs + kSweepMs, Rate()));
    }

    void Transform(Output planes, size_t frames) override {
        const double framesPerMs = Rate() / kMsPerSecond;
        Sweep(frames, Param(kRate), [&](size_t i, double cycles) {
            const std::array swells{Swell(cycles), Swell(cycles + kRightSideLead)};
            for (size_t c = 0; c < planes.size(); ++c) {
                const double sample = planes[c][i];
                // Even channels take the first swell, odd ones the second. At cycle 0 and depth
                // 0.5 the left delay is 15 ms and the right one 15 + 8 * 0.5 * 0.5 = 17 ms.
                const double ms = kShortestMs + kSweepMs * Param(kDepth) * swells[c % 2];
                const double voice = m_lines[c].Interpolate(ms * framesPerMs);
                m_lines[c].Write(sample);
                planes[c][i] = static_cast<float>(std::lerp(sample, voice, kVoiceLevel));
            }
        });
    }

    PerChannel<DelayLine> m_lines;
};

class Flanger final : public Modulation<dsp_param::kFlangerPosition, dsp_param::kFlangerSelector> {
public:
    using Modulation::Modulation;

private:
    static constexpr double kShortestMs = 1;
    static constexpr double kSweepMs = 5;

    void Start() override {
        Modulation::Start();
        for (size_t c = 0; c < Channels(); ++c)
            m_lines[c].Clear(DelayFrames(kShortestMs + kSweepMs, Rate()));
    }

    void Transform(Output planes, size_t frames) override {
        const double feedback = Param(kFeedback);
        Sweep(frames, Param(kRate), [&](size_t i, double cycles) {
            // In frames: at full depth and the top of the swell, 6 ms at 48,000 Hz are 288.
            const double delay = (kShortestMs + kSweepMs * Param(kDepth) * Swell(cycles)) * Rate() / kMsPerSecond;
            for (size_t c = 0; c < planes.size(); ++c) {
                const double sample = planes[c][i];
                // Read before the write, because what is written depends on the delayed sample.
                const double delayed = m_lines[c].Interpolate(delay);
                m_lines[c].Write(std::lerp(sample, delayed, feedback));  // resonances peak at unity
                // Halving keeps the sum of two equal samples at their level. Without feedback, a
                // delay of 1 ms cancels 500 Hz, where it is half a period.
                planes[c][i] = static_cast<float>((sample + delayed) / 2);
            }
        });
    }

    PerChannel<DelayLine> m_lines;
};

class Phaser final : public Modulation<dsp_param::kPhaserPosition, dsp_param::kPhaserSelector> {
public:
    using Modulation::Modulation;

private:
    static constexpr double kLowestHz = 300;
    static constexpr double kSweepOctaves = 3.5;

    // The memory of the four all-pass stages, and the last frame's output of the chain for the
    // feedback.
    struct Channel {
        std::array<double, 4> stages{};
        double shifted = 0;
    };

    void Start() override {
        Modulation::Start();
        m_states = {};
    }

    void Transform(Output planes, size_t frames) override {
        const double feedback = Param(kFeedback);
        Sweep(frames, Param(kRate), [&](size_t i, double cycles) {
            // Made anew for each frame, as the frequency moves, and shared by all channels. The
            // sweep is even in octaves: depth 1 reaches 300 * 2^3.5, about 3394 Hz, and depth 0.5
            // about 1009 Hz.
            const OnePoleFilter filter(kLowestHz * std::exp2(kSweepOctaves * Param(kDepth) * Swell(cycles)), Rate());
            for (size_t c = 0; c < planes.size(); ++c) {
                const double sample = planes[c][i];
                double shifted = std::lerp(sample, m_states[c].shifted, feedback);
                // Each stage takes the output of the one before, so their phase shifts add up.
                for (double& stage : m_states[c].stages)
                    shifted = filter.AllPass(stage, shifted);
                m_states[c].shifted = Settle(shifted);
                // Without feedback, the sum cancels where the stages together turn the phase by an
                // odd number of half cycles.
                planes[c][i] = static_cast<float>((sample + shifted) / 2);
            }
        });
    }

    PerChannel<Channel> m_states;
};

class Tremolo final : public Modulation<dsp_param::kTremoloPosition, 0> {
public:
    using Modulation::Modulation;

private:
    // Indices of its own, because here the selector comes before the rate and depth.
    enum { kSelector, kTremoloRate, kTremoloDepth };

    void Transform(Output planes, size_t frames) override {
        // The gain starts at 1 and is lowest in mid-cycle: at depth 0.6 it falls to 0.4.
        Sweep(frames, Param(kTremoloRate),
              [&](size_t i, double cycles) { ScaleFrame(planes, i, 1 - Param(kTremoloDepth) * Swell(cycles)); });
    }
};

constexpr ParamDescription RateParam(double initial) {
    return FloatParam("Rate", 0.05, 20, initial, PARAM_UNIT_HZ);
}
constexpr ParamDescription kDepthParam = FloatParam("Depth", 0, 1, 0.5);
// Staying below 1 lets the feedback loops of flanger and phaser die away.
constexpr ParamDescription kFeedbackParam = FloatParam("Feedback", 0, 0.9, 0.3);

// The reserved entries hold their places, so that the position stays at index 5 and the selector
// at 6. Removing one would shift those after it.
constexpr ParamDescription kChorusParams[] = {
    RateParam(0.8),
    kDepthParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kPositionParam,
    SelectorParam(PARAM_DT_CHORUS_PRESET, 0, 3),
};
constexpr Preset kChorusPresets[] = {
    {1, "Subtle", {0.4, 0.3}},
    {2, "Rich", {0.9, 0.7}},
    {3, "Shimmer", {4, 0.15}},
};

constexpr ParamDescription kFlangerParams[] = {
    RateParam(0.25), kDepthParam,    kFeedbackParam, kReservedParam,
    kReservedParam,  kReservedParam, kPositionParam, SelectorParam(PARAM_DT_FLANGER_PRESET, 0, 3),
};
constexpr ParamDescription kPhaserParams[] = {
    RateParam(0.5), kDepthParam,    kFeedbackParam,
    kReservedParam, kReservedParam, kReservedParam,
    kReservedParam, kPositionParam, SelectorParam(PARAM_DT_PHASER_PRESET, 0, 3),
};
// Serves flanger and phaser alike, as both lists begin with rate, depth and feedback.
constexpr Preset kSweepPresets[] = {
    {1, "Gentle", {0.2, 0.4, 0.1}},
    {2, "Deep", {0.15, 1, 0.6}},
    {3, "Fast", {3, 0.4, 0.3}},
};

constexpr ParamDescription kTremoloParams[] = {
    SelectorParam(PARAM_DT_PRESET, 0, 3, DSP_PARAM_TREMOLO_PRESET),
    RateParam(5),
    kDepthParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kReservedParam,
    kPositionParam,
};
// The values are rate and depth; the selector in front of them takes none.
constexpr Preset kTremoloPresets[] = {
    {1, "Slow", {2, 0.4}},
    {2, "Classic", {6, 0.6}},
    {3, "Chop", {12, 1}},
};

}  // namespace

// The 15 and 23 ms in the summary come from `kShortestMs` and `kSweepMs` and must change with
// them.
constinit const EffectDescription kChorus{
    .id = DSP_ID_CHORUS,
    .name = "Chorus",
    .group = EffectGroup::Modulation,
    .summary = "Mixes in a second voice whose delay sweeps from 15 to at most 23 ms.",
    .create = Create<Chorus>,
    .params = kChorusParams,
    .presets = kChorusPresets,
};

constinit const EffectDescription kFlanger{
    .id = DSP_ID_FLANGER,
    .name = "Flanger",
    .group = EffectGroup::Modulation,
    .summary = "A comb filter whose delay sweeps from 1 to at most 6 ms.",
    .create = Create<Flanger>,
    .params = kFlangerParams,
    .presets = kSweepPresets,
};

constinit const EffectDescription kPhaser{
    .id = DSP_ID_PHASER,
    .name = "Phaser",
    .group = EffectGroup::Modulation,
    .summary = "Two notches that sweep upwards by at most three and a half octaves.",
    .create = Create<Phaser>,
    .params = kPhaserParams,
    .presets = kSweepPresets,
};

constinit const EffectDescription kTremolo{
    .id = DSP_ID_TREMOLO,
    .name = "Tremolo",
    .group = EffectGroup::Modulation,
    .summary = "Lowers the level by the depth and raises it again, once per cycle.",
    .create = Create<Tremolo>,
    .params = kTremoloParams,
    .presets = kTremoloPresets,
};

}  // namespace brevasco::dsp
