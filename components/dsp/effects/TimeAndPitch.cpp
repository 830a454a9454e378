// Time stretch, pitch shift and reverse.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/PitchShifter.h"
#include "components/dsp/signal/Stretcher.h"

#include <optional>

namespace brevasco::dsp {
namespace {

class TimeStretch final : public QueuedEffect {
public:
    using QueuedEffect::QueuedEffect;

private:
    // A speed of r turns n frames into about n / r, so the slowest speed decides how far the
    // output can outgrow the input.
    uint64_t OutputBlockFactor() const override { return SaturatingCast<uint64_t>(1 / Stretcher::kMinRatio); }

    // This override replaces the one of the base class, which therefore has to be called here.
    // Building a new stretcher drops whatever sound the previous one still held.
    void Start() override {
        QueuedEffect::Start();
        m_stretcher.emplace(Channels(), Rate());
    }

    // Needs the stretcher that Start makes; before that the optional is empty and must not be
    // dereferenced.
    void Configure() override {
        m_stretcher->SetSpeed(Param(dsp_param::kStretchRatio), Param(dsp_param::kStretchKeepPitch) != 0);
    }

    // The stretcher appends as many frames as it has ready. Adding none is a success too, so the
    // caller cannot infer the output length from `frames`.
    HRESULT Produce(Input in, size_t frames, FrameQueue& queue) override {
        m_stretcher->Process(in, frames, queue);
        return S_OK;
    }

    // Empty until Start, since its constructor takes the channel count and the rate.
    std::optional<Stretcher> m_stretcher;
};

constexpr ParamDescription kStretchParams[] = {
    FloatParam("Speed", Stretcher::kMinRatio, Stretcher::kMaxRatio, 1),
    {"Keep pitch", PARAM_DT_BOOL, 0, 1, 1},
};

class PitchShift final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    enum { kShift };

    // Clearing resets the delays but not the shift, which comes from Configure.
    void Start() override { m_shifter.Clear(Channels(), Rate()); }
    void Configure() override { m_shifter.SetShift(Param(kShift)); }

    void Transform(Output planes, size_t frames) override {
        // Without a shift the samples stay exactly as they are, free of delay and interpolation.
        // Pass still records them, so that a shift set later finds a past to read from.
        if (Param(kShift) == 0)
            m_shifter.Pass(planes, frames);
        else
            m_shifter.Process(planes, frames);
    }

    PitchShifter m_shifter;
};

constexpr ParamDescription kShiftParams[] = {
    FloatParam("Shift", -PitchShifter::kMaxSemitones, PitchShifter::kMaxSemitones, 0, PARAM_UNIT_SEMITONES),
};

class Reverse final : public SameLengthEffect {
public:
    using SameLengthEffect::SameLengthEffect;

private:
    void Transform(Output planes, size_t frames) override {
        // Only the order within one block is turned round, alike in all channels. For the frames 1
        // to 6 in blocks of three, the engine sends 4 5 6 first, which becomes 6 5 4, and then 1 2
        // 3, which becomes 3 2 1.
        for (float* plane : planes)
            std::reverse(plane, plane + frames);
    }
};

}  // namespace

constinit const EffectDescription kTimeStretch{
    .id = DSP_ID_TIMESTRETCH,
    .name = "Time stretch",
    .group = EffectGroup::TimeAndPitch,
    .summary =
        "Changes the speed, without delay; 2 halves the length. A call may give nothing or a burst. "
        "Feed silence after the material until all frames have come.",
    .create = Create<TimeStretch>,
    .params = kStretchParams,
    .block = BlockSize::TenthSecond,
};

constinit const EffectDescription kPitchShift{
    .id = DSP_ID_PITCH_SHIFT,
    .name = "Pitch shift",
    .group = EffectGroup::TimeAndPitch,
    .summary = "Changes the pitch and keeps the length. The shifted sound trails by up to 40 ms.",
    .create = Create<PitchShift>,
    .params = kShiftParams,
};

constinit const EffectDescription kReverse{
    .id = DSP_ID_REVERSE,
    .name = "Reverse",
    .group = EffectGroup::TimeAndPitch,
    .summary = "Reverses the frames of each call; the engine sends the blocks last first.",
    .create = Create<Reverse>,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
