/*
 * Opens media files and decoders with FFmpeg, picks their streams and turns decoded samples into
 * floats. A caller goes from OpenMediaInput to a stream finder, gives the stream to OpenDecoder,
 * and passes the decoded frames to DecodedToFloat one channel at a time. Both open functions empty
 * their result first and leave it empty on failure.
 */
#include "components/media/Ffmpeg.h"

#include "core/Log.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace brevasco {
namespace {

// FFmpeg hands its callback messages of every level, whatever av_log_set_level says, so the level
// is checked here; smaller numbers are more severe. A message is cut after 1023 characters.
void LogLibraryMessage(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING || !g_bDebugLog.load(std::memory_order_relaxed))
        return;
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    DebugLogA("[Media] %s", line);
}

// Bytes are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 about 0.992. The wide
// integers are divided as doubles, since a float holds just 24 significant bits; the largest
// 32-bit sample still rounds to 1.0. Floating-point samples pass unscaled, even beyond 1.
template <class Sample>
float ToFloat(Sample sample) {
    if constexpr (std::is_same_v<Sample, uint8_t>)
        return static_cast<float>(static_cast<int>(sample) - 128) / 128.0f;
    else if constexpr (std::is_same_v<Sample, int16_t>)
        return static_cast<float>(sample) / 32768.0f;
    else if constexpr (std::is_same_v<Sample, int32_t>)
        return static_cast<float>(static_cast<double>(sample) / 2147483648.0);
    else if constexpr (std::is_same_v<Sample, int64_t>)
        return static_cast<float>(static_cast<double>(sample) / 9223372036854775808.0);
    else
        return static_cast<float>(sample);
}

// Planar frames have one array per channel. Interleaved ones keep everything in the first, so
// channel 1 of 2 reads samples 1, 3, 5 and so on. The arrays come from extended_data, because data
// has room for only 8 channels.
template <class Sample>
void Convert(const AVFrame& frame, int channel, int frames, float* out, bool planar, int channels) {
    if (planar) {
        const auto* in = reinterpret_cast<const Sample*>(frame.extended_data[channel]);
        for (int i = 0; i < frames; ++i)
            out[i] = ToFloat(in[i]);
    } else {
        const auto* in = reinterpret_cast<const Sample*>(frame.extended_data[0]) + channel;
        for (int i = 0; i < frames; ++i)
            out[i] = ToFloat(in[static_cast<ptrdiff_t>(i) * channels]);
    }
}

}  // namespace

void InitCodecLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(LogLibraryMessage);
    });
}

HRESULT OpenMediaInput(const std::wstring& path, FormatInput& input) {
    InitCodecLibraries();
    input.reset();
    // A folder, a device or a pipe would make the demuxer wait or fail late.
    if (path.empty() || !IsRegularFile(path))
        return E_FAIL;
    // The prefix keeps a colon in the name from being parsed as a protocol, and the whitelist also
    // holds for whatever the opened file refers to.
    const std::string url = "file:" + NativePath(AbsolutePath(path));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    // Options that the open did not use are left in the dictionary, so it is freed on success and
    // failure alike. A failed open has already freed its context.
    av_dict_free(&options);
    if (opened < 0)
        return E_FAIL;
    // Owned from here on, so the reset after a failed probe also closes the file.
    input.reset(context);
    if (avformat_find_stream_info(context, nullptr) < 0) {
        input.reset();
        return E_FAIL;
    }
    return S_OK;
}

int FindAudioStream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters& parameters = *input.streams[i]->codecpar;
        // Streams whose channel count or rate is unknown even after probing are passed over.
        if (parameters.codec_type == AVMEDIA_TYPE_AUDIO && parameters.ch_layout.nb_channels > 0 &&
            parameters.sample_rate > 0)
            return static_cast<int>(i);
    }
    return -1;
}

int FindVideoStream(const AVFormatContext& input) {
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        // Cover art is a video stream marked as an attached picture, so a song with nothing but a
        // cover gives -1.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

HRESULT OpenDecoder(const AVStream& stream, CodecContext& decoder, bool threaded) {
    decoder.reset();
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (codec == nullptr)
        return E_FAIL;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream.codecpar) < 0)
        return E_FAIL;
    // 0 lets FFmpeg choose the number of threads.
    context->thread_count = threaded ? 0 : 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return E_FAIL;
    decoder = std::move(context);
    return S_OK;
}

bool IsLosslessCodec(AVCodecID codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    // A codec that has both kinds of mode carries both properties and does not count as lossless.
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
           (descriptor->props & AV_CODEC_PROP_LOSSY) == 0;
}

uint32_t SourceBits(const AVCodecParameters& parameters) {
    if (!IsLosslessCodec(parameters.codec_id))
        return 16;
    // Three sources are asked in turn: the codec's fixed width, the width noted in the stream, and
    // the size of the decoded sample. A 24-bit FLAC has no fixed width but notes 24, where its
    // 32-bit sample format alone would give 32. Widths in between round up, such as 20 to 24.
    int bits = av_get_bits_per_sample(parameters.codec_id);
    if (bits <= 0)
        bits = parameters.bits_per_raw_sample;
    if (bits <= 0)
        bits = av_get_bytes_per_sample(static_cast<AVSampleFormat>(parameters.format)) * 8;
    if (bits <= 8)
        return 8;
    if (bits <= 16)
        return 16;
    return bits <= 24 ? 24 : 32;
}

void DecodedToFloat(const AVFrame& frame, int channel, int frames, float* out) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    // A planar format and its packed twin hold the same sample type, so each case serves both
    // layouts. A format outside the list comes out as silence.
    switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            return Convert<uint8_t>(frame, channel, frames, out, planar, channels);
        case AV_SAMPLE_FMT_S16:
            return Convert<int16_t>(frame, channel, frames, out, planar, channels);
        case AV_SAMPLE_FMT_S32:
            return Convert<int32_t>(frame, channel, frames, out, planar, channels);
        case AV_SAMPLE_FMT_S64:
            return Convert<int64_t>(frame, channel, frames, out, planar, channels);
        case AV_SAMPLE_FMT_FLT:
            return Convert<float>(frame, channel, frames, out, planar, channels);
        case AV_SAMPLE_FMT_DBL:
            return Convert<double>(frame, channel, frames, out, planar, channels);
        default:
            std::fill(out, out + frames, 0.0f);
    }
}

}  // namespace brevasco
