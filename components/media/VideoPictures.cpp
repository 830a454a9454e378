/*
 * Reads, turns, draws and writes single pictures, and carries a whole video stream into another
 * output. DecodePicture decodes forward to one time and scales to BGRA, the layout that
 * TurnPicture, WriteJpegFile and RenderPerspective take. VideoCopy works in steps: Open adds a
 * stream and chooses between copying packets and encoding anew, WriteUpTo moves the pictures up to
 * a limit, and Finish writes what is left below the last one. Its State keeps what lies past a
 * limit for a later call, and counts time from the first packet read.
 */
#include "components/media/VideoPictures.h"

#include <brevasco/Types.h>

#include "components/media/Ffmpeg.h"
#include "core/Numeric.h"
#include "platform/File.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/spherical.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <deque>
#include <numbers>
#include <string_view>

namespace brevasco {
namespace {

// Frees a scaler on every way out of a function.
struct SwsFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using Scaler = std::unique_ptr<SwsContext, SwsFreer>;

constexpr AVRational kMicroseconds{1, 1'000'000};
constexpr AVRational kHundredNanoseconds{1, static_cast<int>(kTimePerSecond)};
constexpr int kMpeg4BitRate = 4'000'000;
// Bounds the memory that CopyUpTo spends on waiting packets.
constexpr size_t kMostHeldPackets = 256;

/// Scales a decoded frame into `picture`.
HRESULT ScaleInto(const AVFrame& frame, uint32_t width, uint32_t height, Picture& picture) {
    Scaler scaler(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                 static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                 nullptr, nullptr, nullptr));
    if (!scaler)
        return E_FAIL;
    // The pixels go into a local buffer and move to `picture` only after scaling has succeeded, so
    // a failure leaves the caller's picture unchanged.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // BGRA is packed, so only the first of the four planes is used.
    uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(width * 4), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return E_FAIL;
    picture.width = width;
    picture.height = height;
    picture.pixels = std::move(pixels);
    return S_OK;
}

}  // namespace

// A file that cannot be opened counts as one without pictures.
bool HasMovingPictures(const std::wstring& path) {
    FormatInput input;
    return SUCCEEDED(OpenMediaInput(path, input)) && FindVideoStream(*input) >= 0;
}

// Seeks back to a key frame, from which later pictures can be decoded, then decodes forward until
// a picture's time reaches the target. `last` keeps the newest decoded picture, so a file that
// ends before the target still yields one.
HRESULT DecodePicture(const std::wstring& path, int64_t time, uint32_t width, uint32_t height, Picture& picture) {
    if (width == 0 || height == 0 || width > 16'384 || height > 16'384)
        return E_INVALIDARG;
    FormatInput input;
    if (FAILED(OpenMediaInput(path, input)))
        return E_FAIL;
    const int index = FindVideoStream(*input);
    if (index < 0)
        return E_FAIL;
    AVStream& stream = *input->streams[index];
    CodecContext decoder;
    if (FAILED(OpenDecoder(stream, decoder)))
        return E_FAIL;
    // Stream times need not start at 0, so the target is measured from the stream's own start.
    // With a time base of 1/90,000 and a start of 3,000, a time of one second becomes 3,000 +
    // 90,000 = 93,000.
    const int64_t origin = stream.start_time != AV_NOPTS_VALUE ? stream.start_time : 0;
    const int64_t target = origin + av_rescale_q(std::max<int64_t>(time, 0), kHundredNanoseconds, stream.time_base);
    // At time 0 the file already stands at its start. The backward flag asks for a key frame at or
    // before the target, so that the wanted picture is not jumped over.
    if (time > 0)
        av_seek_frame(input.get(), index, target, AVSEEK_FLAG_BACKWARD);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    FramePtr last(av_frame_alloc());
    if (!packet || !frame || !last)
        return E_OUTOFMEMORY;
    bool found = false;
    bool have = false;
    bool flushing = false;
    while (!found) {
        if (!flushing) {
            const int read = av_read_frame(input.get(), packet.get());
            // At the end of the file, or on a read error, the null packet makes the decoder give
            // out the pictures it still holds back for reordering.
            if (read < 0) {
                flushing = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
            }
        }
        // One packet can release no picture or several, so the decoder is emptied before the next
        // packet is sent. That also leaves it room to accept that packet.
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN))
                break;
            // While flushing, an error here ends the search. Before that, it ends only this round,
            // and reading goes on with the next packet.
            if (received < 0) {
                if (flushing)
                    found = true;  // the end: the last picture stands
                break;
            }
            // The move hands over the picture without copying its pixels. It does not release what
            // the destination holds, so `last` is emptied first.
            av_frame_unref(last.get());
            av_frame_move_ref(last.get(), frame.get());
            have = true;
            const int64_t shown = last->best_effort_timestamp;
            // A picture without a time cannot be compared with the target and is taken at once.
            if (shown == AV_NOPTS_VALUE || shown >= target) {
                found = true;
                break;
            }
        }
    }
    if (!have)
        return E_FAIL;
    return ScaleInto(*last, width, height, picture);
}

// Works backwards, finding the source pixel for each pixel of the result. Degrees are rounded down
// to quarter turns and wrap round: 450 / 90 = 5, and 5 % 4 = 1. A picture 3 wide and 2 high turned
// once becomes 2 wide and 3 high; its pixel (1, 0) comes from x = 0, y = 2 - 1 - 1 = 0, so the top
// left corner moves to the top right.
Picture TurnPicture(const Picture& picture, uint32_t clockwiseDegrees) {
    const uint32_t turns = clockwiseDegrees / 90 % 4;
    if (turns == 0)
        return picture;
    Picture turned;
    turned.width = turns == 2 ? picture.width : picture.height;
    turned.height = turns == 2 ? picture.height : picture.width;
    turned.pixels.resize(picture.pixels.size());
    for (uint32_t y = 0; y < turned.height; ++y) {
        for (uint32_t x = 0; x < turned.width; ++x) {
            uint32_t fromX = 0;
            uint32_t fromY = 0;
            if (turns == 1) {
                fromX = y;
                fromY = turned.width - 1 - x;
            } else if (turns == 2) {
                fromX = turned.width - 1 - x;
                fromY = turned.height - 1 - y;
            } else {
                fromX = turned.height - 1 - y;
                fromY = x;
            }
            std::memcpy(turned.pixels.data() + (static_cast<size_t>(y) * turned.width + x) * 4,
                        picture.pixels.data() + (static_cast<size_t>(fromY) * picture.width + fromX) * 4, 4);
        }
    }
    return turned;
}

HRESULT WriteJpegFile(const std::wstring& path, const Picture& picture, int quality) {
    InitCodecLibraries();
    // The scaler reads the pixels by size and stride alone, so the buffer has to cover the whole
    // picture. Surplus bytes are ignored.
    if (picture.width == 0 || picture.height == 0 || picture.pixels.size() < size_t{picture.width} * picture.height * 4)
        return E_INVALIDARG;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr)
        return E_FAIL;
    CodecContext encoder(avcodec_alloc_context3(codec));
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!encoder || !frame || !packet)
        return E_OUTOFMEMORY;
    encoder->width = static_cast<int>(picture.width);
    encoder->height = static_cast<int>(picture.height);
    encoder->pix_fmt = AV_PIX_FMT_YUVJ420P;
    encoder->time_base = AVRational{1, 25};
    // The quality scale of the JPEG encoder runs from 2 (best) to 31.
    const int scale = std::clamp(2 + (100 - std::clamp(quality, 1, 100)) * 29 / 100, 2, 31);
    // One quantiser serves the whole picture: quality 100 gives 2, quality 80 gives 2 + 20 * 29 /
    // 100 = 7 and quality 1 gives 30. With qmin equal to qmax the rate control has no room to
    // change it.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * scale;
    encoder->qmin = encoder->qmax = scale;
    if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
        return E_FAIL;
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
    frame->quality = encoder->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    Scaler scaler(sws_getContext(encoder->width, encoder->height, AV_PIX_FMT_BGRA, encoder->width, encoder->height,
                                 AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return E_FAIL;
    const uint8_t* planes[4] = {picture.pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(picture.width * 4), 0, 0, 0};
    sws_scale(scaler.get(), planes, strides, 0, encoder->height, frame->data, frame->linesize);
    frame->pts = 0;
    // The null frame marks the end of the input, so the loop below can run until the encoder has
    // given out everything.
    if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || avcodec_send_frame(encoder.get(), nullptr) < 0)
        return E_FAIL;
    // The image is gathered in memory first, so `path` is not touched unless the encoding gave
    // something.
    std::string bytes;
    while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
        bytes.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
        av_packet_unref(packet.get());
    }
    if (bytes.empty())
        return E_FAIL;
    return WriteWholeFile(path, bytes);
}

// Works backwards from each target pixel: the ray through it is turned, read as longitude and
// latitude, and the source pixel found there is copied whole, without blending its neighbours. The
// target must hold `height` rows spaced `rowBytes` apart, each with room for width * 4 bytes.
void RenderPerspective(const Picture& source, float yaw, float pitch, float fieldOfView, uint8_t* target,
                       uint32_t width, uint32_t height, uint32_t rowBytes) {
    if (source.width == 0 || source.height == 0 || target == nullptr || width == 0 || height == 0)
        return;
    constexpr double kPi = std::numbers::pi;
    const double toRadians = kPi / 180.0;
    // The distance from the eye to the picture plane in target pixels: a width of 800 and a field
    // of 90 degrees give 400 / tan(45) = 400. The clamp keeps the tangent away from 0 and from its
    // pole at a field of 180 degrees.
    const double focal = (width / 2.0) / std::tan(std::clamp<double>(fieldOfView, 1.0, 179.0) * toRadians / 2.0);
    const double cy = std::cos(yaw * toRadians);
    const double sy = std::sin(yaw * toRadians);
    const double cp = std::cos(pitch * toRadians);
    const double sp = std::sin(pitch * toRadians);
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* out = target + static_cast<size_t>(row) * rowBytes;
        for (uint32_t column = 0; column < width; ++column) {
            // The ray through the pixel, looking along +z with y up, turned up by the pitch and right by the yaw.
            const double x = (column + 0.5) - width / 2.0;
            const double y = height / 2.0 - (row + 0.5);
            const double z = focal;
            // The pitch is applied before the yaw. In the other order the horizon would tilt as
            // soon as a view that is pitched up also turned sideways.
            const double y1 = y * cp + z * sp;
            const double z1 = -y * sp + z * cp;
            const double x2 = x * cy + z1 * sy;
            const double z2 = -x * sy + z1 * cy;
            const double longitude = std::atan2(x2, z2);                 // -pi..pi, 0 ahead
            const double latitude = std::atan2(y1, std::hypot(x2, z2));  // -pi/2..pi/2
            // Longitude 0 falls in the middle column and latitude pi/2 on the top row. With a yaw
            // of 90 degrees and no pitch, the ray straight ahead has longitude pi/2, so in a
            // source 4,000 wide u = (0.25 + 0.5) * 4,000 = 3,000.
            const double u = (longitude / (2.0 * kPi) + 0.5) * source.width;
            const double v = (0.5 - latitude / kPi) * source.height;
            // A longitude of pi gives the full width and a latitude of -pi/2 the full height, one
            // past the last pixel, so both are limited.
            const uint32_t sx = std::min(SaturatingCast<uint32_t>(u), source.width - 1);
            const uint32_t sv = std::min(SaturatingCast<uint32_t>(v), source.height - 1);
            std::memcpy(out + static_cast<size_t>(column) * 4,
                        source.pixels.data() + (static_cast<size_t>(sv) * source.width + sx) * 4, 4);
        }
    }
}

// Works in one of two ways, told apart by whether `encoder` is set. Copying needs only `queue`.
// Encoding passes `pending` through the decoder into `frame`, through the scaler into `scaled`,
// and through the encoder into `encoded`. `out` belongs to the output context and is not freed
// here.
struct VideoCopy::State {
    FormatInput input;
    int index = -1;
    AVStream* out = nullptr;
    int64_t first = AV_NOPTS_VALUE;  // the first presentation time: the output's 0
    bool ended = false;
    // Pictures copied as they are: the packets read but not yet written or left out, in the file's order.
    std::deque<PacketPtr> queue;
    // Only when the pictures are encoded anew.
    CodecContext decoder;
    CodecContext encoder;
    Scaler scaler;
    FramePtr frame;
    bool frameHeld = false;  // `frame` is a decoded picture that shows after the last limit
    PacketPtr pending;       // read, not yet accepted by the decoder
    FramePtr scaled;
    PacketPtr encoded;
    int64_t frameTicks = 1;  // one picture, in the encoder's time base

    AVStream& In() const { return *input->streams[index]; }

    // Either time can be missing from a packet, so each of these falls back on the other. Both
    // give AV_NOPTS_VALUE only when neither is there, and Read skips such packets.
    static int64_t Shown(const AVPacket& packet) { return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts; }
    static int64_t Decoded(const AVPacket& packet) { return packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts; }
    /// A time of the file as microseconds from the output's start.
    int64_t Micro(int64_t time) const { return av_rescale_q(time - first, In().time_base, kMicroseconds); }

    /// The next packet of the video stream, or null at the end of the file.
    PacketPtr Read() {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return nullptr;
        while (av_read_frame(input.get(), packet.get()) >= 0) {
            if (packet->stream_index == index && Shown(*packet) != AV_NOPTS_VALUE) {
                // Set before any packet leaves Read, so Micro has its origin by the time there is
                // a packet or a picture to ask about.
                if (first == AV_NOPTS_VALUE)
                    first = Shown(*packet);
                return packet;
            }
            av_packet_unref(packet.get());
        }
        return nullptr;
    }

    /// Whether the oldest packet read is written. The file stores a picture that others are predicted from before
    /// them, so a picture shown after the limit is written when a picture stored later shows before the limit. One
    /// stored after every picture shown before the limit is no picture's reference, and waits for a later limit.
    bool FrontWanted(int64_t limit) const {
        // Take pictures stored as 0, 120,000, 40,000 and 80,000 microseconds with a limit of
        // 80,000. Once the first is written, the one at 120,000 is too late itself, but 40,000 is
        // stored after it, so it goes out. After 40,000 the last one stays, as 80,000 is not below
        // the limit.
        const AVPacket& front = *queue.front();
        if (Micro(Shown(front)) < limit)
            return true;
        for (size_t at = 1; at < queue.size(); ++at) {
            if (Micro(Shown(*queue[at])) < limit)
                return true;
        }
        return false;
    }

    /// Whether a packet not read yet may still be wanted below `limit`: every picture shows at or after the time at
    /// which it is decoded.
    bool ReadMore(int64_t limit) const {
        if (queue.empty())
            return true;
        // Decode times rise through the file, so once the newest packet's has reached the limit,
        // no later packet can show before it.
        return Micro(Decoded(*queue.back())) < limit;
    }

    // Both times move by the same amount, which keeps the distance between decoding and showing. A
    // decode time may turn negative: 500 with a first time of 1,000 becomes -500. The write takes
    // over the packet's data and leaves the packet blank.
    HRESULT WriteCopied(AVFormatContext& output, AVPacket& packet) {
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts -= first;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts -= first;
        av_packet_rescale_ts(&packet, In().time_base, out->time_base);
        packet.stream_index = out->index;
        // The byte position was one in the input file and means nothing in the output.
        packet.pos = -1;
        return av_interleaved_write_frame(&output, &packet) < 0 ? E_FAIL : S_OK;
    }

    // Alternates between writing from the front and reading one packet onto the back, so packets
    // leave in the order in which they were stored. Those still in the queue on return wait for a
    // higher limit.
    HRESULT CopyUpTo(AVFormatContext& output, int64_t limit) {
        for (;;) {
            while (!queue.empty() && FrontWanted(limit)) {
                if (const HRESULT written = WriteCopied(output, *queue.front()); FAILED(written))
                    return written;
                queue.pop_front();
            }
            // A picture that nothing before the limit has needed for this long is not one it needs.
            if (queue.size() > kMostHeldPackets)
                queue.pop_front();
            if (ended || !ReadMore(limit))
                return S_OK;
            PacketPtr next = Read();
            if (!next)
                ended = true;
            else
                queue.push_back(std::move(next));
        }
    }

    // Writes every packet the encoder has ready. EAGAIN means that it wants more pictures first,
    // and end of file that it was flushed and is now empty.
    HRESULT WriteEncoded(AVFormatContext& output) {
        for (;;) {
            const int received = avcodec_receive_packet(encoder.get(), encoded.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return S_OK;
            if (received < 0)
                return E_FAIL;
            // Without a duration the last picture would count as lasting no time and not be shown.
            if (encoded->duration <= 0)
                encoded->duration = frameTicks;
            av_packet_rescale_ts(encoded.get(), encoder->time_base, out->time_base);
            encoded->stream_index = out->index;
            if (av_interleaved_write_frame(&output, encoded.get()) < 0)
                return E_FAIL;
        }
    }

    /// Encodes the decoded pictures that show before `limit`. The decoder gives them in the order they show, so
    /// the first one at or past the limit is kept for a later call, and the decoder holds the rest.
    HRESULT EncodeDecoded(AVFormatContext& output, int64_t limit) {
        for (;;) {
            // A picture held since an earlier call is tested against the new limit first. Asking
            // the decoder before that would overwrite it.
            if (!frameHeld) {
                const int received = avcodec_receive_frame(decoder.get(), frame.get());
                if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                    return S_OK;
                if (received < 0)
                    return E_FAIL;
            }
            int64_t shown = frame->best_effort_timestamp;
            if (shown == AV_NOPTS_VALUE)
                shown = first;
            const int64_t at = Micro(shown);
            frameHeld = at >= limit;
            if (frameHeld)
                return S_OK;
            // Pictures that show before the first packet's own time would come before the output's
            // 0 and are left out.
            if (at >= 0) {
                // The encoder may still refer to the buffer of the picture sent before. Scaling
                // into it directly would change that picture.
                if (av_frame_make_writable(scaled.get()) < 0)
                    return E_OUTOFMEMORY;
                sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, scaled->data, scaled->linesize);
                scaled->pts = av_rescale_q(shown - first, In().time_base, encoder->time_base);
                if (avcodec_send_frame(encoder.get(), scaled.get()) < 0)
                    return E_FAIL;
                if (const HRESULT written = WriteEncoded(output); FAILED(written))
                    return written;
            }
            av_frame_unref(frame.get());
        }
    }

    // Empties the decoder before it offers each packet, and reads no further once a picture or the
    // next packet's decode time reaches the limit. At the end of the file the decoder can still
    // hold pictures back; Finish brings those out.
    HRESULT EncodeUpTo(AVFormatContext& output, int64_t limit) {
        for (;;) {
            if (const HRESULT encoded = EncodeDecoded(output, limit); FAILED(encoded))
                return encoded;
            if (frameHeld || ended)
                return S_OK;  // the pictures still to come show later
            if (!pending) {
                pending = Read();
                if (!pending) {
                    ended = true;
                    return S_OK;
                }
            }
            if (Micro(Decoded(*pending)) >= limit)
                return S_OK;  // kept for a later call
            const int sent = avcodec_send_packet(decoder.get(), pending.get());
            // `pending` is kept, so the same packet is offered again once pictures have been taken
            // out.
            if (sent == AVERROR(EAGAIN))
                continue;     // the decoder gives a picture first
            pending.reset();  // a damaged picture is left out
        }
    }
};

// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
VideoCopy::VideoCopy() = default;
VideoCopy::~VideoCopy() = default;

// `m_state` is replaced only at the very end, so a failed call leaves it as it was. The output may
// have gained a stream by then, so the caller has to give that output up.
HRESULT VideoCopy::Open(const std::wstring& file, AVFormatContext& output, bool spherical) {
    auto state = std::make_unique<State>();
    if (FAILED(OpenMediaInput(file, state->input)))
        return E_FAIL;
    state->index = FindVideoStream(*state->input);
    if (state->index < 0)
        return E_FAIL;
    AVStream& in = state->In();
    state->out = avformat_new_stream(&output, nullptr);
    if (state->out == nullptr)
        return E_OUTOFMEMORY;
    // Copying needs a definite yes. The query can also answer with a negative value that it does
    // not know, and then the pictures are encoded anew.
    if (avformat_query_codec(output.oformat, in.codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1) {
        if (avcodec_parameters_copy(state->out->codecpar, in.codecpar) < 0)
            return E_OUTOFMEMORY;
        // The tag is specific to the input's container; 0 lets the output's muxer choose its own.
        state->out->codecpar->codec_tag = 0;
        state->out->time_base = in.time_base;
    } else {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (codec == nullptr || FAILED(OpenDecoder(in, state->decoder)))
            return E_FAIL;
        state->encoder.reset(avcodec_alloc_context3(codec));
        state->frame.reset(av_frame_alloc());
        state->scaled.reset(av_frame_alloc());
        state->encoded.reset(av_packet_alloc());
        if (!state->encoder || !state->frame || !state->scaled || !state->encoded)
            return E_OUTOFMEMORY;
        AVCodecContext& encoder = *state->encoder;
        encoder.width = state->decoder->width;
        encoder.height = state->decoder->height;
        encoder.pix_fmt = AV_PIX_FMT_YUV420P;
        encoder.sample_aspect_ratio = state->decoder->sample_aspect_ratio;
        // The average rate comes first, then the stream's base rate, and 25 pictures a second if
        // the one taken is not usable.
        AVRational rate = in.avg_frame_rate.num > 0 ? in.avg_frame_rate : in.r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        encoder.time_base = av_inv_q(rate);
        if (encoder.time_base.den > 65'535)  // the codec's limit
            encoder.time_base = {1, 60'000};
        // At 25/1 the time base is 1/25 and a picture lasts 1 tick. At 120,000/1,001 the
        // denominator is over the limit, so the time base becomes 1/60,000 and a picture lasts
        // 1,001 * 60,000 / 120,000 = 500.5, rounded to 501 ticks.
        state->frameTicks = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), encoder.time_base), 1);
        encoder.bit_rate = kMpeg4BitRate;
        // Has to be set before the encoder is opened, which is when the codec headers are made
        // that go to the stream's parameters below.
        if (output.oformat->flags & AVFMT_GLOBALHEADER)
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (encoder.width <= 0 || encoder.height <= 0 || avcodec_open2(&encoder, codec, nullptr) < 0)
            return E_FAIL;
        if (avcodec_parameters_from_context(state->out->codecpar, &encoder) < 0)
            return E_OUTOFMEMORY;
        state->out->time_base = encoder.time_base;
        state->scaler.reset(sws_getContext(encoder.width, encoder.height, state->decoder->pix_fmt, encoder.width,
                                           encoder.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
        state->scaled->format = AV_PIX_FMT_YUV420P;
        state->scaled->width = encoder.width;
        state->scaled->height = encoder.height;
        if (!state->scaler || av_frame_get_buffer(state->scaled.get(), 0) < 0)
            return E_FAIL;
    }
    if (spherical) {
        size_t size = 0;
        AVSphericalMapping* mapping = av_spherical_alloc(&size);
        if (mapping == nullptr)
            return E_OUTOFMEMORY;
        mapping->projection = AV_SPHERICAL_EQUIRECTANGULAR;
        // On success the stream owns the mapping, so it is freed here only on failure.
        if (av_stream_add_side_data(state->out, AV_PKT_DATA_SPHERICAL, reinterpret_cast<uint8_t*>(mapping), size) < 0) {
            av_free(mapping);
            return E_OUTOFMEMORY;
        }
    }
    m_state = std::move(state);
    return S_OK;
}

HRESULT VideoCopy::WriteUpTo(AVFormatContext& output, int64_t microseconds) {
    if (!m_state)
        return E_UNEXPECTED;
    return m_state->encoder ? m_state->EncodeUpTo(output, microseconds) : m_state->CopyUpTo(output, microseconds);
}

// Drops whatever lies at or past the limit after a last WriteUpTo. A copy is then complete. When
// encoding, the decoder is emptied before the encoder, because its last pictures still have to
// pass through the encoder.
HRESULT VideoCopy::Finish(AVFormatContext& output, int64_t microseconds) {
    if (const HRESULT written = WriteUpTo(output, microseconds); FAILED(written))
        return written;
    State& state = *m_state;
    state.queue.clear();
    state.pending.reset();
    state.ended = true;
    if (!state.encoder)
        return S_OK;
    // A held picture shows at or past the end, and those still in the decoder show after it, so
    // there is something to flush only when none is held.
    if (!state.frameHeld) {
        avcodec_send_packet(state.decoder.get(), nullptr);
        if (const HRESULT encoded = state.EncodeDecoded(output, microseconds); FAILED(encoded))
            return encoded;
    }
    avcodec_send_frame(state.encoder.get(), nullptr);
    return state.WriteEncoded(output);
}

}  // namespace brevasco
