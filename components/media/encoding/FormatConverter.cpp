#include "components/media/encoding/FormatConverter.h"

#include "components/media/Ffmpeg.h"

namespace brevasco {

void FormatConverter::Free::operator()(SwrContext* context) const {
    swr_free(&context);
}

FormatConverter::FormatConverter() = default;
FormatConverter::~FormatConverter() = default;

bool FormatConverter::Init(uint32_t inChannels, uint32_t inRate, uint32_t outChannels, uint32_t outRate) {
    m_context.reset();
    m_inChannels = inChannels;
    m_inRate = inRate;
    m_outChannels = outChannels;
    m_outRate = outRate;
    if (inChannels == outChannels && inRate == outRate)
        return true;
    InitCodecLibraries();
    AVChannelLayout in;
    AVChannelLayout out;
    av_channel_layout_default(&in, static_cast<int>(inChannels));
    av_channel_layout_default(&out, static_cast<int>(outChannels));
    SwrContext* context = nullptr;
    const int made = swr_alloc_set_opts2(&context, &out, AV_SAMPLE_FMT_FLT, static_cast<int>(outRate), &in,
                                         AV_SAMPLE_FMT_FLT, static_cast<int>(inRate), 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || context == nullptr)
        return false;
    m_context.reset(context);
    if (swr_init(context) < 0) {
        m_context.reset();
        return false;
    }
    return true;
}

void FormatConverter::Convert(const float* in, size_t frames, std::vector<float>& out) {
    if (!m_context) {
        out.insert(out.end(), in, in + frames * m_inChannels);
        return;
    }
    const int capacity = swr_get_out_samples(m_context.get(), static_cast<int>(frames));
    if (capacity <= 0)
        return;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(capacity) * m_outChannels);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    const auto* source = reinterpret_cast<const uint8_t*>(in);
    const int made =
        swr_convert(m_context.get(), &target, capacity, in != nullptr ? &source : nullptr, static_cast<int>(frames));
    out.resize(start + static_cast<size_t>(std::max(made, 0)) * m_outChannels);
}

void FormatConverter::Flush(std::vector<float>& out) {
    if (m_context)
        Convert(nullptr, 0, out);
}

}  // namespace brevasco
