// Filling the speakers of a larger layout from the front pair.
#include "components/dsp/DspParams.h"
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/ChannelMatrix.h"
#include "components/dsp/signal/Filters.h"
#include "core/AudioFormat.h"

namespace brevasco::dsp {
namespace {

constexpr double kLowFrequencyHz = 120;

/// What a surround channel takes of the front channel on its own side and on the other, by mode.
struct SurroundFeed {
    double own;
    double other;
};
constexpr SurroundFeed kFeeds[] = {{0.5, -0.5}, {0.5, 0}, {1, 0}};

class UpMixer final : public QueuedEffect {
public:
    using QueuedEffect::QueuedEffect;

private:
    size_t Outputs() const { return SaturatingCast<size_t>(Param(dsp_param::kSurroundChannels)); }

    // An output count of 0 yields an all-zero format, which describes no audio.
    WAVEFORMATEXTENSIBLE OutputFormat() const override {
        return Outputs() > 0 ? MakeFloatFormat(static_cast<uint16_t>(Outputs()), Rate()) : WAVEFORMATEXTENSIBLE{};
    }

    // The frame count stays the same but frames get wider: 2 channels to 6 is a factor of 3, and 4
    // to 6 rounds up to 2.
    uint64_t OutputBlockFactor() const override { return DivideRoundingUp(Outputs(), Channels()); }

    void OnParamWritten(uint32_t index, double previous) override {
        // A new channel count changes the output format, so the effect starts afresh. Writing the
        // same count again keeps the running state.
        if (index == dsp_param::kSurroundChannels && Param(index) != previous)
            Restart();
    }

    void Start() override {
        QueuedEffect::Start();
        m_lowPass = TwoPoleFilter(kLowFrequencyHz, Rate());
        m_lowPassState = {};
    }

    // ChannelOf returns the channel count for a speaker that the layout lacks. From 2 to 6
    // channels the center is added, as it is channel 2 of the output and missing in the input;
    // from 6 to 6 nothing is.
    bool IsAdded(Speaker speaker) const {
        return ChannelOf(speaker, Outputs()) < Outputs() && ChannelOf(speaker, Channels()) == Channels();
    }

    void Feed(Speaker speaker, double left, double right) {
        if (!IsAdded(speaker))
            return;
        PerChannel<double>& row = m_matrix[ChannelOf(speaker, Outputs())];
        row[0] += left;
        // Mono has no second column to read, so both levels land on the first. The center then
        // gets 0.5 + 0.5 = 1, while the surrounds of mode 0 get 0.5 - 0.5 = 0 and stay silent.
        row[Channels() == 1 ? 0 : 1] += right;
    }

    void Configure() override {
        // Starts from a new matrix each time, since Feed adds to the rows and repeated calls would
        // otherwise pile up. Rows of added speakers are zero at this point.
        m_matrix = ConversionMatrix(Channels(), Outputs());
        const SurroundFeed feed = kFeeds[SaturatingCast<size_t>(Param(dsp_param::kSurroundMode))];
        for (Speaker speaker : {Speaker::Center, Speaker::LowFrequency})
            Feed(speaker, 0.5, 0.5);
        for (Speaker speaker : {Speaker::RearLeft, Speaker::SideLeft})
            Feed(speaker, feed.own, feed.other);
        for (Speaker speaker : {Speaker::RearRight, Speaker::SideRight})
            Feed(speaker, feed.other, feed.own);
    }

    HRESULT Produce(Input in, size_t frames, FrameQueue& queue) override {
        const Output out = queue.Append(frames);
        MixChannels(m_matrix, in, out, frames);
        // The matrix gives an added low-frequency channel the full range of the front pair, so it
        // is low-passed here. One that the input already had is passed on unfiltered.
        if (IsAdded(Speaker::LowFrequency))
            for (float& sample : std::span(out[ChannelOf(Speaker::LowFrequency, out.size())], frames))
                sample = static_cast<float>(m_lowPass.Split(m_lowPassState, sample).low);
        return S_OK;
    }

    ChannelMatrix m_matrix{};
    TwoPoleFilter m_lowPass;
    TwoPoleFilter::State m_lowPassState;
};

constexpr ParamDescription kParams[] = {
    {"Output channels", PARAM_DT_UINT, 0, kMaxChannels, 6},
    {"Mode", PARAM_DT_INT, 0, std::size(kFeeds) - 1, 0},
};

}  // namespace

constinit const EffectDescription kUpMixer{
    .id = DSP_ID_QXSURROUND,
    .name = "Up-mixer",
    .group = EffectGroup::Format,
    .summary =
        "Fills added channels from the front pair. The rear and side pairs get the difference of left "
        "and right (mode 0), half of each (1) or all of each (2). With 0 output channels it fails.",
    .create = Create<UpMixer>,
    .params = kParams,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
