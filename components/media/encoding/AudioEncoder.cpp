/*
 * Turns interleaved float samples into an audio file, or into a video file with pictures beside
 * the sound. Open picks the encoder and muxer, writes the header and settles the codec frame's
 * size; Write gathers samples into whole codec frames; Finish sends the rest, writes the trailer
 * and commits the file. Inside State, Send feeds the encoder, Drain hands its packets to the
 * muxer, and the muxer's bytes reach the file through WritePacket and Seek. File errors are kept
 * in `writeError`, because the libraries return only their own codes.
 */
#include "components/media/encoding/AudioEncoder.h"

#include "components/media/Ffmpeg.h"
#include "components/media/VideoPictures.h"
#include "core/Numeric.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace brevasco {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
constexpr int kFramesPerPacket = 4096;  // for codecs that take any frame size
constexpr int64_t kDefaultBitRate = 192'000;
// A file of more channels gets as much for each of them as a stereo file does.
constexpr int64_t kDefaultChannelBitRate = kDefaultBitRate / 2;
constexpr uint32_t kMostMp3Channels = 2;
constexpr int kVorbisQuality = 5;  // about 160 kb/s for stereo at 44,100 Hz

// Mono gets the full stereo rate. Above two channels the rate grows with each one: 6 channels get
// 6 * 96,000 = 576,000.
int64_t DefaultBitRate(uint32_t channels) {
    return channels <= 2 ? kDefaultBitRate : kDefaultChannelBitRate * channels;
}

// A null `encoder` means that the kind cannot be written. `rawBits` is 0 for the lossy codecs and
// can be smaller than the sample format, as 24-bit audio travels in 32-bit samples.
struct CodecChoice {
    const char* muxer = nullptr;
    const char* encoder = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    int rawBits = 0;
    bool lossy = false;
};

// Depths without an entry of their own fall to another: 20 bits become 24, other WAV depths become
// 16, and FLAC uses 24 for everything above 16, 32 included.
CodecChoice ChooseCodec(const AudioFileFormat& format) {
    const uint32_t bits = format.bits == 20 ? 24 : format.bits;
    switch (format.kind) {
        case AudioFileKind::Wav:
            if (bits == 8)
                return {"wav", "pcm_u8", AV_SAMPLE_FMT_U8, 8};
            if (bits == 24)
                return {"wav", "pcm_s24le", AV_SAMPLE_FMT_S32, 24};
            if (bits == 32)
                return {"wav", "pcm_f32le", AV_SAMPLE_FMT_FLT, 32};
            return {"wav", "pcm_s16le", AV_SAMPLE_FMT_S16, 16};
        case AudioFileKind::Flac:
            if (bits > 16)
                return {"flac", "flac", AV_SAMPLE_FMT_S32, 24};
            return {"flac", "flac", AV_SAMPLE_FMT_S16, 16};
        case AudioFileKind::Mp3:
            return {"mp3", "libmp3lame", AV_SAMPLE_FMT_FLTP, 0, true};
        case AudioFileKind::M4a:
            return {"ipod", "aac", AV_SAMPLE_FMT_FLTP, 0, true};
        case AudioFileKind::Ogg:
            return {"ogg", "libvorbis", AV_SAMPLE_FMT_FLTP, 0, true};
        case AudioFileKind::Mp4:
            return {"mp4", "aac", AV_SAMPLE_FMT_FLTP, 0, true};
        case AudioFileKind::Mov:
            return {"mov", "aac", AV_SAMPLE_FMT_FLTP, 0, true};
        case AudioFileKind::Mkv:
            return {"matroska", "aac", AV_SAMPLE_FMT_FLTP, 0, true};
        default:
            return {};
    }
}

// Rounds before it limits. The positive side has one step fewer than the negative, so at 16 bits a
// scaled value of 32,768 becomes 32,767, where a plain cast would wrap round to -32,768.
int64_t Quantise(float sample, double scale, int64_t low, int64_t high) {
    const double value = std::nearbyint(static_cast<double>(LimitSample(sample)) * scale);
    return std::clamp(SaturatingCast<int64_t>(value), low, high);
}

}  // namespace

// Gives None for the video extensions, which only VideoFileKindOf knows.
AudioFileKind AudioFileKindOf(const std::wstring& path) {
    const std::wstring extension = ExtensionOf(path);
    if (EqualsNoCase(extension, L".wav"))
        return AudioFileKind::Wav;
    if (EqualsNoCase(extension, L".flac"))
        return AudioFileKind::Flac;
    if (EqualsNoCase(extension, L".mp3"))
        return AudioFileKind::Mp3;
    if (EqualsNoCase(extension, L".m4a"))
        return AudioFileKind::M4a;
    if (EqualsNoCase(extension, L".ogg"))
        return AudioFileKind::Ogg;
    return AudioFileKind::None;
}

AudioFileKind VideoFileKindOf(const std::wstring& path) {
    const std::wstring extension = ExtensionOf(path);
    if (EqualsNoCase(extension, L".mp4"))
        return AudioFileKind::Mp4;
    if (EqualsNoCase(extension, L".mov"))
        return AudioFileKind::Mov;
    if (EqualsNoCase(extension, L".mkv"))
        return AudioFileKind::Mkv;
    return AudioFileKind::None;
}

// Open refuses a format for which this is false.
bool TakesChannels(AudioFileKind kind, uint32_t channels) {
    return channels >= 1 && channels <= 8 && (kind != AudioFileKind::Mp3 || channels <= kMostMp3Channels);
}

// Needs both the encoder and the muxer to be present in the libraries. Only the kind is set here,
// so for WAV the answer concerns the encoder that the default bit depth selects.
bool CanEncode(AudioFileKind kind) {
    InitCodecLibraries();
    AudioFileFormat format;
    format.kind = kind;
    const CodecChoice choice = ChooseCodec(format);
    return choice.encoder != nullptr && avcodec_find_encoder_by_name(choice.encoder) != nullptr &&
           av_guess_format(choice.muxer, nullptr, nullptr) != nullptr;
}

// Owns everything that belongs to one file. `io` keeps this object's address for its callbacks, so
// the object must stay where it was allocated; Open moves only the pointer to it.
struct AudioFileEncoder::State {
    AtomicFile file;
    int64_t position = 0;
    HRESULT writeError = S_OK;
    AVIOContext* io = nullptr;
    AVFormatContext* output = nullptr;
    CodecContext encoder;
    AVStream* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    CodecChoice choice;
    int channels = 0;
    int frameSize = 0;
    bool smallLastFrame = false;
    std::vector<float> pending;  // interleaved frames that do not fill a codec frame yet
    int64_t nextPts = 0;
    bool headerWritten = false;
    std::unique_ptr<VideoCopy> video;  // the pictures that go with the sound

    // The muxer goes before the I/O context that it points to. The buffer is freed through
    // `io->buffer`, since the library may have replaced the one that Open allocated.
    ~State() {
        if (output != nullptr)
            avformat_free_context(output);
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // The I/O layer calls this when its buffer fills or is flushed, which can be long after the
    // samples were sent. Only the first failure is recorded, so that the original cause is what
    // the caller gets.
    static int WritePacket(void* opaque, uint8_t* data, int bytes) {
        auto& state = *static_cast<State*>(opaque);
        const HRESULT result = state.file.Output().WriteAt(state.position, data, static_cast<size_t>(bytes));
        if (FAILED(result)) {
            if (SUCCEEDED(state.writeError))
                state.writeError = result;
            return result == E_OUTOFMEMORY ? AVERROR(ENOSPC) : AVERROR(EIO);
        }
        state.position += bytes;
        return bytes;
    }

    // Muxers go back to fill in sizes known only at the end, so the write position is kept apart
    // from the file's size. AVSEEK_SIZE only asks for the size and must not move the position.
    // AVSEEK_FORCE is a flag added to the origin and is masked off.
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto& state = *static_cast<State*>(opaque);
        const int64_t size = state.file.Output().Size();
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                state.position = offset;
                break;
            case SEEK_CUR:
                state.position += offset;
                break;
            case SEEK_END:
                state.position = size + offset;
                break;
            default:
                return AVERROR(EINVAL);
        }
        return state.position;
    }

    // Prefers the cause that WritePacket recorded to the general error.
    HRESULT Failure(HRESULT otherwise = E_FAIL) const { return FAILED(writeError) ? writeError : otherwise; }

    // Converts to the format the encoder was opened with. Integers and packed float stay
    // interleaved in one plane; planar float gets a plane for each channel. `frames` must not
    // exceed `frameSize`, for which the buffer was allocated.
    void Fill(AVFrame& target, const float* samples, int frames) const {
        const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
        switch (choice.sampleFormat) {
            case AV_SAMPLE_FMT_U8:
                // Unsigned 8-bit audio has its zero at 128, so -128..127 moves to 0..255.
                for (size_t at = 0; at < count; ++at)
                    target.data[0][at] = static_cast<uint8_t>(Quantise(samples[at], 128.0, -128, 127) + 128);
                break;
            case AV_SAMPLE_FMT_S16: {
                auto* to = reinterpret_cast<int16_t*>(target.data[0]);
                for (size_t at = 0; at < count; ++at)
                    to[at] = static_cast<int16_t>(Quantise(samples[at], 32768.0, -32768, 32767));
                break;
            }
            case AV_SAMPLE_FMT_S32: {
                auto* to = reinterpret_cast<int32_t*>(target.data[0]);
                // The 24 bits fill the upper part of the 32-bit sample. Both ends fit: 8,388,607 *
                // 256 = 2,147,483,392 and -8,388,608 * 256 = -2,147,483,648.
                for (size_t at = 0; at < count; ++at)
                    to[at] = static_cast<int32_t>(Quantise(samples[at], 8388608.0, -8388608, 8388607) * 256);
                break;
            }
            case AV_SAMPLE_FMT_FLT:
                std::memcpy(target.data[0], samples, count * sizeof(float));
                break;
            default:  // planar float
                for (int c = 0; c < channels; ++c) {
                    auto* to = reinterpret_cast<float*>(target.extended_data[c]);
                    // In stereo, frame 3 of the second channel is sample 3 * 2 + 1 = 7.
                    for (int i = 0; i < frames; ++i)
                        to[i] = samples[static_cast<ptrdiff_t>(i) * channels + c];
                }
                break;
        }
    }

    // Runs after each frame sent, because an encoder whose output is not collected refuses further
    // input. Times are converted to the stream's own time base, which writing the header may have
    // set to something other than the encoder's.
    HRESULT Drain() {
        for (;;) {
            const int received = avcodec_receive_packet(encoder.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return S_OK;
            if (received < 0)
                return E_FAIL;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(output, packet.get()) < 0)
                return Failure();
        }
    }

    HRESULT Send(const float* samples, int frames) {
        // The encoder may still refer to the samples sent before; in that case the frame gets a
        // buffer of its own.
        if (av_frame_make_writable(frame.get()) < 0)
            return E_OUTOFMEMORY;
        frame->nb_samples = frames;
        Fill(*frame, samples, frames);
        // Times count sample frames, so `nextPts` is also the number of frames sent so far.
        frame->pts = nextPts;
        nextPts += frames;
        if (avcodec_send_frame(encoder.get(), frame.get()) < 0)
            return Failure();
        if (const HRESULT drained = Drain(); FAILED(drained))
            return drained;
        // The pictures follow the sound: at 48,000 Hz, 96,000 frames sent give a limit of
        // 2,000,000 microseconds. Moving both together keeps the muxer from queueing much of one
        // stream while it waits for the other.
        return video ? video->WriteUpTo(*output, av_rescale_q(nextPts, encoder->time_base, AVRational{1, 1'000'000}))
                     : S_OK;
    }
};

AudioFileEncoder::AudioFileEncoder() = default;
AudioFileEncoder::~AudioFileEncoder() = default;

// Lets go of an earlier unfinished file, then builds the new State aside and stores it only when
// the header is written and the frame is ready. After any failure `m_state` is therefore null, and
// Write and Finish answer E_UNEXPECTED.
HRESULT AudioFileEncoder::Open(const std::wstring& target, const AudioFileFormat& format) {
    InitCodecLibraries();
    m_state.reset();
    auto state = std::make_unique<State>();
    state->choice = ChooseCodec(format);
    if (state->choice.encoder == nullptr || !TakesChannels(format.kind, format.channels) || format.rate < 1)
        return E_FAIL;
    const AVCodec* codec = avcodec_find_encoder_by_name(state->choice.encoder);
    if (codec == nullptr)
        return E_FAIL;
    // Comes after the checks above, so a refused format does not get as far as the target.
    if (const HRESULT opened = state->file.Open(target); FAILED(opened))
        return opened;

    state->channels = static_cast<int>(format.channels);
    state->output = avformat_alloc_context();
    if (state->output == nullptr)
        return E_OUTOFMEMORY;
    state->output->oformat = av_guess_format(state->choice.muxer, nullptr, nullptr);
    if (state->output->oformat == nullptr)
        return E_FAIL;

    // Vorbis takes the default bit rates only at 44,100 and 48,000 Hz: left to the encoder, a file of another rate
    // is encoded by quality instead. (A refused set-up would leak inside the Vorbis library, so none is tried.)
    const bool byQuality = state->choice.lossy && format.bitRate <= 0 && std::strcmp(codec->name, "libvorbis") == 0 &&
                           format.rate != 44'100 && format.rate != 48'000;
    state->encoder.reset(avcodec_alloc_context3(codec));
    if (!state->encoder)
        return E_OUTOFMEMORY;
    AVCodecContext& encoder = *state->encoder;
    encoder.sample_fmt = state->choice.sampleFormat;
    encoder.sample_rate = static_cast<int>(format.rate);
    av_channel_layout_default(&encoder.ch_layout, state->channels);
    encoder.time_base = AVRational{1, encoder.sample_rate};
    if (state->choice.rawBits > 0)
        encoder.bits_per_raw_sample = state->choice.rawBits;
    if (byQuality) {
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        encoder.global_quality = kVorbisQuality * FF_QP2LAMBDA;
    } else if (state->choice.lossy) {
        encoder.bit_rate = format.bitRate > 0 ? format.bitRate : DefaultBitRate(format.channels);
    }
    // Such containers keep the codec's headers in their own header. The encoder makes them while
    // it opens, so the flag has to be set before.
    if (state->output->oformat->flags & AVFMT_GLOBALHEADER)
        encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(&encoder, codec, nullptr) < 0)
        return E_FAIL;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (buffer == nullptr)
        return E_OUTOFMEMORY;
    state->io = avio_alloc_context(buffer, kIoBufferBytes, 1, state.get(), nullptr, &State::WritePacket, &State::Seek);
    // Until the context exists nothing owns the buffer; afterwards ~State frees it.
    if (state->io == nullptr) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    state->output->pb = state->io;
    state->output->flags |= AVFMT_FLAG_CUSTOM_IO;
    state->stream = avformat_new_stream(state->output, nullptr);
    if (state->stream == nullptr || avcodec_parameters_from_context(state->stream->codecpar, &encoder) < 0)
        return E_OUTOFMEMORY;
    state->stream->time_base = encoder.time_base;
    AVDictionary* options = nullptr;
    // The header describes all streams, so the pictures' stream has to be added before it is
    // written.
    if (!format.videoFile.empty()) {
        state->video = std::make_unique<VideoCopy>();
        if (const HRESULT added = state->video->Open(format.videoFile, *state->output, format.spherical); FAILED(added))
            return added;
        // The spherical boxes are not part of the ISO file format itself.
        if (format.spherical)
            state->output->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    }
    if (format.ambisonic) {
        av_dict_set(&state->output->metadata, "AMBISONIC", "1", 0);
        av_dict_set(&state->stream->metadata, "AMBISONIC", "1", 0);
        // Without this flag the MP4 and MOV muxer leaves out tags that it does not know.
        if (format.kind == AudioFileKind::Mp4 || format.kind == AudioFileKind::Mov)
            av_dict_set(&options, "movflags", "use_metadata_tags", 0);
    }
    // A WAV file whose data outgrows the 32-bit sizes of its header ends as RF64, with 64-bit ones.
    if (format.kind == AudioFileKind::Wav)
        av_dict_set(&options, "rf64", "auto", 0);
    const int header = avformat_write_header(state->output, &options);
    // The call leaves the options it did not use in the dictionary, so it is freed whether or not
    // the header was written.
    av_dict_free(&options);
    if (header < 0)
        return state->Failure();
    state->headerWritten = true;

    // An encoder of fixed size takes exactly `frame_size` frames at a time, and only some of them
    // accept a shorter last one. Where any size will do, the samples are cut into pieces of 4,096
    // frames.
    const bool anySize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || encoder.frame_size <= 0;
    state->frameSize = anySize ? kFramesPerPacket : encoder.frame_size;
    state->smallLastFrame = anySize || (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    state->frame.reset(av_frame_alloc());
    state->packet.reset(av_packet_alloc());
    if (!state->frame || !state->packet)
        return E_OUTOFMEMORY;
    // av_frame_get_buffer works out the buffer's size from these fields, so they are set first.
    state->frame->format = encoder.sample_fmt;
    state->frame->sample_rate = encoder.sample_rate;
    state->frame->nb_samples = state->frameSize;
    if (av_channel_layout_copy(&state->frame->ch_layout, &encoder.ch_layout) < 0 ||
        av_frame_get_buffer(state->frame.get(), 0) < 0)
        return E_OUTOFMEMORY;
    m_state = std::move(state);
    return S_OK;
}

// Sends whole codec frames and keeps the remainder. With a frame size of 1,024 in stereo, 2,500
// frames are 5,000 samples: two sends use 4,096 and 904 samples stay. Less than one codec frame is
// thus left after each successful call, which is why Finish has at most one to send.
HRESULT AudioFileEncoder::Write(const float* interleaved, size_t frames) {
    if (!m_state)
        return E_UNEXPECTED;
    State& state = *m_state;
    const auto channels = static_cast<size_t>(state.channels);
    state.pending.insert(state.pending.end(), interleaved, interleaved + frames * channels);
    const size_t whole = static_cast<size_t>(state.frameSize) * channels;
    size_t used = 0;
    while (state.pending.size() - used >= whole) {
        if (const HRESULT sent = state.Send(state.pending.data() + used, state.frameSize); FAILED(sent))
            return sent;
        used += whole;
    }
    // Erased once after the loop, so the remainder is moved a single time.
    state.pending.erase(state.pending.begin(), state.pending.begin() + static_cast<ptrdiff_t>(used));
    return S_OK;
}

HRESULT AudioFileEncoder::Finish() {
    if (!m_state)
        return E_UNEXPECTED;
    State& state = *m_state;
    if (!state.pending.empty()) {
        const int frames = static_cast<int>(state.pending.size() / static_cast<size_t>(state.channels));
        // An encoder that insists on full frames gets silence after the sound: 300 frames left of
        // 1,024 are followed by 724 of zeros.
        if (!state.smallLastFrame)
            state.pending.resize(static_cast<size_t>(state.frameSize) * static_cast<size_t>(state.channels), 0.0f);
        const int sent = state.smallLastFrame ? frames : state.frameSize;
        if (const HRESULT result = state.Send(state.pending.data(), sent); FAILED(result))
            return result;
        state.pending.clear();
    }
    // The null frame ends the input, so that Drain also gets the packets the encoder was holding
    // back.
    if (avcodec_send_frame(state.encoder.get(), nullptr) < 0)
        return state.Failure();
    if (const HRESULT drained = state.Drain(); FAILED(drained))
        return drained;
    if (state.video) {
        const int64_t length = av_rescale_q(state.nextPts - static_cast<int64_t>(state.pending.size()),
                                            state.encoder->time_base, AVRational{1, 1'000'000});
        // VideoCopy reports a failed write only as E_FAIL, so the recorded cause is preferred.
        if (const HRESULT copied = state.video->Finish(*state.output, length); FAILED(copied))
            return FAILED(state.writeError) ? state.writeError : copied;
    }
    if (av_write_trailer(state.output) < 0)
        return state.Failure();
    // Bytes may reach WritePacket only with this flush, so the error is looked at once more before
    // the file is committed.
    avio_flush(state.io);
    if (FAILED(state.writeError))
        return state.writeError;
    const HRESULT committed = state.file.Commit();
    // The State goes even when the commit failed, so another file needs a new Open either way.
    m_state.reset();
    return committed;
}

}  // namespace brevasco
