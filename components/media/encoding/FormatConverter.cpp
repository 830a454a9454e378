/*
 * Resamples and remixes interleaved floats through libswresample, or copies them when the input
 * and output formats are equal. Convert does all the conversion and keeps the frame counts;
 * StartAfterSilence and Finish feed it zeros before and after the real input, then correct the
 * counts and trim the output. The order is Init, optionally StartAfterSilence, any number of
 * Convert calls, then Finish or Flush.
 */
#include "components/media/encoding/FormatConverter.h"

#include "components/media/Ffmpeg.h"

#include <algorithm>
#include <numeric>

namespace brevasco {

namespace {

// Only the size of the blocks in which silence is fed, not a limit on its length.
constexpr size_t kSilenceFrames = 1'024;

}  // namespace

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
    m_framesIn = 0;
    m_framesOut = 0;
    m_skip = 0;
    // Without a context, Convert copies its input, while the other methods have nothing to do.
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
    // An upper bound that includes what the resampler holds; the vector grows to it and is cut
    // back to the real count below.
    const int capacity = swr_get_out_samples(m_context.get(), static_cast<int>(frames));
    if (capacity <= 0)
        return;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(capacity) * m_outChannels);
    auto* target = reinterpret_cast<uint8_t*>(out.data() + start);
    const auto* source = reinterpret_cast<const uint8_t*>(in);
    const int made =
        swr_convert(m_context.get(), &target, capacity, in != nullptr ? &source : nullptr, static_cast<int>(frames));
    int64_t kept = std::max(made, 0);
    // Output of the leading silence can arrive late, mixed into the same call as real sound, so
    // the skip is worked off over as many calls as it takes.
    const int64_t dropped = std::min(m_skip, kept);
    if (dropped > 0) {
        const auto begin = out.begin() + static_cast<std::ptrdiff_t>(start);
        out.erase(begin, begin + static_cast<std::ptrdiff_t>(dropped * m_outChannels));
        m_skip -= dropped;
        kept -= dropped;
    }
    out.resize(start + static_cast<size_t>(kept) * m_outChannels);
    if (in != nullptr)
        m_framesIn += static_cast<int64_t>(frames);
    m_framesOut += kept;
}

void FormatConverter::StartAfterSilence() {
    if (!m_context || m_inRate == m_outRate || m_framesIn != 0 || m_framesOut != 0)
        return;
    // Whole steps of the rate ratio, so that the silence makes a whole number of output frames, and more than the
    // filter reaches back.
    const int64_t common = std::gcd(int64_t{m_inRate}, int64_t{m_outRate});
    // From 44,100 to 48,000 the common divisor is 300, so 147 frames in make exactly 160 out. The
    // reach of 64 rounds up to 147 frames of silence, and 160 output frames are to be skipped.
    const int64_t step = m_inRate / common;
    const int64_t reach = 64 * std::max<int64_t>(1, (m_inRate + m_outRate - 1) / m_outRate);
    const int64_t frames = (reach + step - 1) / step * step;
    m_skip = frames / step * (m_outRate / common);
    const std::vector<float> silence(kSilenceFrames * m_inChannels, 0.0f);
    std::vector<float> held;
    for (int64_t fed = 0; fed < frames; fed += static_cast<int64_t>(kSilenceFrames)) {
        const auto count = static_cast<size_t>(std::min<int64_t>(frames - fed, kSilenceFrames));
        Convert(silence.data(), count, held);
    }
    // The silence must not count as input, or Finish would work out too long an output. The skip
    // is left standing for the Convert calls to come.
    m_framesIn = 0;
    m_framesOut = 0;
}

void FormatConverter::Flush(std::vector<float>& out) {
    if (m_context)
        Convert(nullptr, 0, out);
}

void FormatConverter::Finish(std::vector<float>& out) {
    if (!m_context || m_inRate == 0)
        return;
    const int64_t inRate = m_inRate;
    // Adding half the divisor rounds to the nearest frame: 1,000 frames from 44,100 to 48,000 are
    // 1,088.4, so 1,088 are wanted.
    const int64_t wanted = (m_framesIn * m_outRate * 2 + inRate) / (2 * inRate);
    // Silence pushes out what the filter holds back; the flush of the library would mirror the last frames instead.
    const std::vector<float> silence(kSilenceFrames * m_inChannels, 0.0f);
    const size_t start = out.size();
    const int64_t framesIn = m_framesIn;
    // The limit on rounds ends the loop even if the converter yields nothing.
    for (int round = 0; m_framesOut < wanted && round < 64; ++round)
        Convert(silence.data(), kSilenceFrames, out);
    // Convert counted the silence as input, so the real count is put back.
    m_framesIn = framesIn;
    const auto appended = static_cast<int64_t>((out.size() - start) / m_outChannels);
    // Removes the surplus of the last block, but never more than this call appended, so samples
    // already in the vector stay.
    const int64_t extra = std::clamp<int64_t>(m_framesOut - wanted, 0, appended);
    out.resize(out.size() - static_cast<size_t>(extra) * m_outChannels);
    m_framesOut -= extra;
}

}  // namespace brevasco
