/// What the media components share of the codec libraries. Only components/media includes this.
#pragma once

#include <brevasco/Result.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <memory>
#include <string>

namespace brevasco {

struct AVFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct AVCodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct AVFrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct AVPacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct SwrFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

using FormatInput = std::unique_ptr<AVFormatContext, AVFormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, AVCodecFreer>;
using FramePtr = std::unique_ptr<AVFrame, AVFrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFreer>;
using Resampler = std::unique_ptr<SwrContext, SwrFreer>;

/// Silences the libraries' own messages; they go to the debug log instead. Call before any other use.
void InitCodecLibraries();

/// Opens a local file for reading and reads its stream information. Media paths come from project files, so the
/// libraries may not read the name as a protocol or follow a reference to anything but a local file.
HRESULT OpenMediaInput(const std::wstring& path, FormatInput& input);

/// The index of the first audio stream, or -1.
int FindAudioStream(const AVFormatContext& input);
/// The index of the first video stream that is not a still picture, or -1.
int FindVideoStream(const AVFormatContext& input);

/// A decoder for the stream, opened. With `threaded`, it decodes on as many threads as it likes.
HRESULT OpenDecoder(const AVStream& stream, CodecContext& decoder, bool threaded = false);

/// The source's width in bits: 8, 16, 24 or 32, and 16 for a lossy codec.
uint32_t SourceBits(const AVCodecParameters& parameters);

/// Whether the codec keeps every sample as it was.
bool IsLosslessCodec(AVCodecID codec);

/// Converts `frames` frames of channel `channel` of a decoded frame into floats; integers are divided by
/// 2^(bits - 1).
void DecodedToFloat(const AVFrame& frame, int channel, int frames, float* out);

}  // namespace brevasco
