// Conversion of sample rate, channel count and sample format.
#include "components/dsp/Effect.h"
#include "components/dsp/EffectTable.h"
#include "components/dsp/signal/ChannelMatrix.h"
#include "components/dsp/signal/Resampler.h"
#include "core/AudioFormat.h"

#include <optional>

namespace brevasco::dsp {
namespace {

constexpr uint16_t kBitsPerByte = 8;

struct Target {
    uint16_t channels;
    uint32_t rate;
    uint16_t integerBits;  // 0 for float

    bool operator==(const Target&) const = default;
};

/// Reads beyond the first 18 bytes only for the extensible tag.
std::optional<Target> ReadTarget(const void* record) {
    WAVEFORMATEXTENSIBLE format{};
    format.Format = *static_cast<const WAVEFORMATEX*>(record);
    const bool extensible = format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (extensible)
        format = *static_cast<const WAVEFORMATEXTENSIBLE*>(record);

    const bool integer =
        extensible ? format.SubFormat == KSDATAFORMAT_SUBTYPE_PCM : format.Format.wFormatTag == WAVE_FORMAT_PCM;
    const uint16_t bits = format.Format.wBitsPerSample;
    if (!IsUsableFormat(format.Format.nChannels, format.Format.nSamplesPerSec) ||
        (integer && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return std::nullopt;
    return Target{format.Format.nChannels, format.Format.nSamplesPerSec, integer ? bits : uint16_t{0}};
}

/// Little-endian. Only 8-bit samples are unsigned.
template <int Bytes>
void Quantize(const float* in, size_t frames, void* plane) {
    constexpr double kScale = double(int64_t{1} << (kBitsPerByte * Bytes - 1));
    constexpr int64_t kZero = Bytes == 1 ? 128 : 0;
    auto* out = static_cast<unsigned char*>(plane);
    for (size_t i = 0; i < frames; ++i) {
        const double scaled = std::isnan(in[i]) ? 0 : std::clamp(double(in[i]) * kScale, -kScale, kScale - 1);
        const int64_t sample = SaturatingCast<int64_t>(scaled + std::copysign(0.5, scaled)) + kZero;
        for (int byte = 0; byte < Bytes; ++byte)
            *out++ = static_cast<unsigned char>(sample >> (kBitsPerByte * byte));
    }
}

class Converter final : public QueuedEffect {
public:
    using QueuedEffect::QueuedEffect;

private:
    Target Wanted() const { return m_target.value_or(Target{static_cast<uint16_t>(Channels()), Rate(), 0}); }

    WAVEFORMATEXTENSIBLE OutputFormat() const override {
        const Target target = Wanted();
        const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(target.channels, target.rate);
        return target.integerBits == 0
                   ? format
                   : MakePcmFormat(target.channels, target.rate, target.integerBits, format.dwChannelMask);
    }

    uint64_t OutputBlockFactor() const override {
        const WAVEFORMATEX output = OutputFormat().Format;
        return DivideRoundingUp(uint64_t{2} * output.nBlockAlign * output.nSamplesPerSec,
                                uint64_t{Rate()} * Channels() * sizeof(float));
    }

    HRESULT SetRecord(uint32_t, const void* value) override {
        const std::optional<Target> target = ReadTarget(value);
        if (!target)
            return E_INVALIDARG;
        if (*target != Wanted())
            Restart();
        m_target = target;
        return S_OK;
    }

    HRESULT GetRecord(uint32_t, void* value) override {
        *static_cast<WAVEFORMATEXTENSIBLE*>(value) = OutputFormat();
        return S_OK;
    }

    void Start() override {
        QueuedEffect::Start();
        const Target target = Wanted();
        m_matrix = ConversionMatrix(Channels(), target.channels);
        m_resampler.reset();
        if (target.rate != Rate())
            m_resampler.emplace(Rate(), target.rate, std::min<size_t>(Channels(), target.channels));
    }

    // Resampling is the costly step, so it runs on whichever side has fewer channels.
    HRESULT Produce(Input in, size_t frames, FrameQueue& queue) override {
        const size_t outputs = Wanted().channels;
        m_between.Clear(std::min(in.size(), outputs));
        if (!m_resampler) {
            MixChannels(m_matrix, in, queue.Append(frames), frames);
        } else if (outputs == in.size()) {
            m_resampler->Process(in, frames, queue);
        } else if (outputs < in.size()) {
            MixChannels(m_matrix, in, m_between.Append(frames), frames);
            m_resampler->Process(m_between.Front(), frames, queue);
        } else {
            m_resampler->Process(in, frames, m_between);
            MixChannels(m_matrix, m_between.Front(), queue.Append(m_between.Frames()), m_between.Frames());
        }
        return S_OK;
    }

    void Deliver(Input queued, size_t frames, Output out) const override {
        constexpr std::array kQuantizers{Quantize<1>, Quantize<2>, Quantize<3>, Quantize<4>};
        const size_t bytes = Wanted().integerBits / kBitsPerByte;
        if (bytes == 0)
            return CopyPlanes(queued, out, frames);
        for (size_t c = 0; c < out.size(); ++c)
            kQuantizers[bytes - 1](queued[c], frames, out[c]);
    }

    std::optional<Target> m_target;
    ChannelMatrix m_matrix{};
    std::optional<Resampler> m_resampler;
    FrameQueue m_between;
};

constexpr ParamDescription kParams[] = {ControlParam("Output format", PARAM_DT_RECORD, 0, 0)};

}  // namespace

constinit const EffectDescription kConverter{
    .id = DSP_ID_CONVERTER,
    .name = "Converter",
    .group = EffectGroup::Format,
    .summary =
        "Converts to the rate, channels and sample format of a `WAVEFORMATEXTENSIBLE`, without delay "
        "or dither. Integer output stays planar. When the rate changes, feed silence after the "
        "material until all frames have come.",
    .create = Create<Converter>,
    .params = kParams,
    .block = BlockSize::TenthSecond,
};

}  // namespace brevasco::dsp
