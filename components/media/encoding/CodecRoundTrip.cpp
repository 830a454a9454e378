/*
 * Runs sound through libmp3lame and FFmpeg's MP3 decoder back to back, in memory. Process cuts the
 * input into codec frames, Send hands each one to the encoder, Decode moves finished packets to
 * the decoder, and Collect appends the decoded samples to the caller's vector. The counts of
 * frames in and out, shared through State, hold the output to the input's length. A successful
 * Init has to come first, and Flush ends the run by dropping the state.
 */
#include "components/media/encoding/CodecRoundTrip.h"

#include "components/media/Ffmpeg.h"

#include <algorithm>

namespace brevasco {
namespace {

constexpr int64_t kDefaultBitRate = 128'000;

}  // namespace

struct CodecRoundTrip::State {
    CodecContext encoder;
    CodecContext decoder;
    FramePtr frame;
    FramePtr decoded;
    PacketPtr packet;
    int channels = 0;
    std::vector<float> pending;  // interleaved input that does not fill a codec frame yet
    int64_t framesIn = 0;
    int64_t framesOut = 0;
    int64_t nextPts = 0;

    // Empties the encoder after each frame, and the decoder after each packet, so that both can
    // take the next input. A frame sent in may yield no packet yet; the loop then ends at once and
    // the sound comes out of a later call.
    void Decode(std::vector<float>& out) {
        while (avcodec_receive_packet(encoder.get(), packet.get()) >= 0) {
            avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            Collect(out);
        }
    }

    void Collect(std::vector<float>& out) {
        while (avcodec_receive_frame(decoder.get(), decoded.get()) >= 0) {
            const int frames = decoded->nb_samples;
            const int channelsOut = std::min(decoded->ch_layout.nb_channels, channels);
            // Never lets more frames out than came in, which cuts off the zeros that Flush adds to
            // fill the last codec frame. With 2,000 frames in and 1,152 already out, a decoded
            // frame of 1,152 gives only 848.
            const int64_t keep = std::min<int64_t>(frames, framesIn - framesOut);
            if (keep > 0) {
                std::vector<float> plane(static_cast<size_t>(frames));
                const size_t base = out.size();
                // The zeros stay in any channel that the decoder did not deliver.
                out.resize(base + static_cast<size_t>(keep) * static_cast<size_t>(channels), 0.0f);
                for (int c = 0; c < channelsOut; ++c) {
                    DecodedToFloat(*decoded, c, frames, plane.data());
                    for (int64_t i = 0; i < keep; ++i)
                        out[base + static_cast<size_t>(i * channels + c)] = plane[static_cast<size_t>(i)];
                }
                framesOut += keep;
            }
            av_frame_unref(decoded.get());
        }
    }

    void Send(const float* samples, int frames, std::vector<float>& out) {
        // The encoder may still hold a reference to the samples of the previous frame; this gives
        // the frame a buffer of its own before they are overwritten.
        if (av_frame_make_writable(frame.get()) < 0)
            return;
        frame->nb_samples = frames;
        for (int c = 0; c < channels; ++c) {
            auto* to = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < frames; ++i)
                to[i] = samples[static_cast<ptrdiff_t>(i) * channels + c];
        }
        // Timestamps count samples, since Init sets the time base to one over the rate.
        frame->pts = nextPts;
        nextPts += frames;
        if (avcodec_send_frame(encoder.get(), frame.get()) >= 0)
            Decode(out);
    }
};

CodecRoundTrip::CodecRoundTrip() = default;
CodecRoundTrip::~CodecRoundTrip() = default;

HRESULT CodecRoundTrip::Init(uint32_t channels, uint32_t rate, uint32_t bitRate) {
    InitCodecLibraries();
    // Dropped before any check, so that after a failed Init both Process and Flush do nothing.
    m_state.reset();
    if (channels < 1 || channels > 2 || rate == 0)
        return E_FAIL;
    const AVCodec* encoderCodec = avcodec_find_encoder_by_name("libmp3lame");
    const AVCodec* decoderCodec = avcodec_find_decoder(AV_CODEC_ID_MP3);
    if (encoderCodec == nullptr || decoderCodec == nullptr)
        return E_FAIL;
    auto state = std::make_unique<State>();
    state->channels = static_cast<int>(channels);
    state->encoder.reset(avcodec_alloc_context3(encoderCodec));
    state->decoder.reset(avcodec_alloc_context3(decoderCodec));
    state->frame.reset(av_frame_alloc());
    state->decoded.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->encoder || !state->decoder || !state->frame || !state->decoded || !state->packet)
        return E_OUTOFMEMORY;
    AVCodecContext& encoder = *state->encoder;
    encoder.sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder.sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&encoder.ch_layout, state->channels);
    encoder.time_base = AVRational{1, encoder.sample_rate};
    encoder.bit_rate = bitRate > 0 ? bitRate : kDefaultBitRate;
    // Process steps through its input by the frame size, so a size of 0 would keep its loop from
    // ever ending.
    if (avcodec_open2(&encoder, encoderCodec, nullptr) < 0 || encoder.frame_size <= 0)
        return E_FAIL;
    AVCodecContext& decoder = *state->decoder;
    decoder.sample_rate = encoder.sample_rate;
    av_channel_layout_default(&decoder.ch_layout, state->channels);
    if (avcodec_open2(&decoder, decoderCodec, nullptr) < 0)
        return E_FAIL;
    // The encoder marks its padding on its first packet, and the decoder drops it.
    state->frame->format = encoder.sample_fmt;
    state->frame->sample_rate = encoder.sample_rate;
    // The buffer is sized from the format, sample count and layout, so these are set before it is
    // allocated.
    state->frame->nb_samples = encoder.frame_size;
    if (av_channel_layout_copy(&state->frame->ch_layout, &encoder.ch_layout) < 0 ||
        av_frame_get_buffer(state->frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    m_state = std::move(state);
    return S_OK;
}

void CodecRoundTrip::Process(const float* interleaved, size_t frames, std::vector<float>& out) {
    if (!m_state || frames == 0)
        return;
    State& state = *m_state;
    const auto channels = static_cast<size_t>(state.channels);
    // Counted before anything is sent, because Collect measures what it may keep against this
    // number.
    state.framesIn += static_cast<int64_t>(frames);
    state.pending.insert(state.pending.end(), interleaved, interleaved + frames * channels);
    const auto frameSize = static_cast<size_t>(state.encoder->frame_size);
    size_t used = 0;
    // Sends whole codec frames only and leaves the rest for the next call. With a frame size of
    // 1,152, 3,000 stereo frames make two sends, and 696 frames (1,392 floats) stay pending.
    while (state.pending.size() - used >= frameSize * channels) {
        state.Send(state.pending.data() + used, static_cast<int>(frameSize), out);
        used += frameSize * channels;
    }
    state.pending.erase(state.pending.begin(), state.pending.begin() + static_cast<ptrdiff_t>(used));
}

void CodecRoundTrip::Flush(std::vector<float>& out) {
    if (!m_state)
        return;
    State& state = *m_state;
    const auto channels = static_cast<size_t>(state.channels);
    if (!state.pending.empty()) {
        // The zeros are not added to the input count, so Collect can trim what they decode to.
        state.pending.resize(static_cast<size_t>(state.encoder->frame_size) * channels, 0.0f);
        state.Send(state.pending.data(), state.encoder->frame_size, out);
        state.pending.clear();
    }
    // A null frame makes the encoder give up its last packets, and a null packet does the same for
    // the decoder. The order matters: the decoder may only be ended once it has had the encoder's
    // last packet.
    avcodec_send_frame(state.encoder.get(), nullptr);
    state.Decode(out);
    avcodec_send_packet(state.decoder.get(), nullptr);
    state.Collect(out);
    // What the codec could not give back is silence.
    if (state.framesOut < state.framesIn)
        out.resize(out.size() + static_cast<size_t>(state.framesIn - state.framesOut) * channels, 0.0f);
    // Codecs that were drained this way take no further input, so the next run needs a new Init.
    m_state.reset();
}

}  // namespace brevasco
