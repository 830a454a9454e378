/*
 * Opens a media file with FFmpeg, records what one pass over its headers and streams shows, and
 * answers later queries from that record. ProbeFile picks one audio and one video stream and fills
 * a Probe, the audio side first because the video side supplies a duration only where none was
 * found. Load has to succeed before the queries do, and it skips the work when path and file
 * status are unchanged. The 360 flag differs: it can be stored in a small companion file, which is
 * read at query time and wins over what the stream says.
 */
#include "components/media/IMediaObject.h"

#include <brevasco/MediaInfo.h>
#include <brevasco/WaveFormat.h>

#include "components/media/Ffmpeg.h"
#include "platform/ComponentTable.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace brevasco {
namespace {

/// What one look at a file found.
struct Probe {
    uint32_t container = 0;
    uint32_t audioSubType = 0;
    WAVEFORMATEX waveFormat;
    // Counted in units of 1/kTimePerSecond; 0 when neither the streams nor the container give a
    // length.
    int64_t duration = 0;
    uint32_t channelMask = 0;
    uint32_t audioBitRate = 0;
    uint32_t spatial = 0;
    // Stays 0 without a video stream, which is how GetMediaInfoEx and GetFrame tell that there is
    // no video.
    uint32_t videoSubType = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t videoBitRate = 0;
    float frameRate = 0;
    // Quarter turns in a code of their own: 0 is upright, 3 is 90 degrees clockwise, 2 is 180 and
    // 1 is 270.
    uint32_t rotationCode = 0;
    uint32_t is360 = 0;
    uint32_t aspectX = 0;
    uint32_t aspectY = 0;
    /// The text tags, the container's first and then those of the audio stream, as the file holds them.
    std::vector<std::pair<std::string, std::string>> tags;
};

// The whole demuxer name has to match, including its commas: "matroska,webm" is found, while
// "webm" alone would give MEDIA_CONTAINER_OTHER.
uint32_t ContainerOf(std::string_view name) {
    static constexpr std::pair<std::string_view, uint32_t> kContainers[] = {
        {"wav", MEDIA_CONTAINER_WAV}, {"w64", MEDIA_CONTAINER_WAV},
        {"mp3", MEDIA_CONTAINER_MP3}, {"flac", MEDIA_CONTAINER_FLAC},
        {"ogg", MEDIA_CONTAINER_OGG}, {"mov,mp4,m4a,3gp,3g2,mj2", MEDIA_CONTAINER_MP4},
        {"asf", MEDIA_CONTAINER_ASF}, {"matroska,webm", MEDIA_CONTAINER_MATROSKA},
        {"avi", MEDIA_CONTAINER_AVI}, {"aiff", MEDIA_CONTAINER_AIFF},
    };
    for (const auto& [format, container] : kContainers)
        if (format == name)
            return container;
    return MEDIA_CONTAINER_OTHER;
}

uint32_t AudioSubTypeOf(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
        case AV_CODEC_ID_WMAPRO:
        case AV_CODEC_ID_WMALOSSLESS:
        case AV_CODEC_ID_WMAVOICE:
            return MEDIA_AUDIO_WMA;
        case AV_CODEC_ID_MP3:
            return MEDIA_AUDIO_MP3;
        case AV_CODEC_ID_AAC:
            return MEDIA_AUDIO_AAC;
        case AV_CODEC_ID_FLAC:
            return MEDIA_AUDIO_FLAC;
        case AV_CODEC_ID_VORBIS:
        case AV_CODEC_ID_OPUS:
            return MEDIA_AUDIO_VORBIS;
        default:
            // FFmpeg numbers its PCM codecs from the first audio id up to the first ADPCM id, so
            // this range test covers them without a list.
            return avcodec_get_type(codec) == AVMEDIA_TYPE_AUDIO && codec >= AV_CODEC_ID_FIRST_AUDIO &&
                           codec < AV_CODEC_ID_ADPCM_IMA_QT
                       ? MEDIA_AUDIO_PCM
                       : MEDIA_AUDIO_OTHER;
    }
}

/// Any number but 0 and 255, which mean "no video".
uint32_t VideoSubTypeOf(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_H264:
            return 1;
        case AV_CODEC_ID_HEVC:
            return 2;
        case AV_CODEC_ID_MPEG4:
            return 3;
        case AV_CODEC_ID_MPEG2VIDEO:
            return 4;
        case AV_CODEC_ID_VP9:
            return 5;
        case AV_CODEC_ID_AV1:
            return 6;
        default:
            return 7;
    }
}

// The key is matched without regard to case, the value exactly. A missing entry counts as no
// match.
bool HasTag(const AVDictionary* metadata, const char* key, std::string_view value) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry != nullptr && entry->value == value;
}

/// Demuxers that take any text or picture for video.
bool IsMediaFormat(std::string_view name) {
    return name != "tty" && name != "image2" && !name.ends_with("_pipe");
}

// Rounds to the nearest unit: 24000 ticks of 1/48000 second become kTimePerSecond / 2. A very
// short positive length can therefore come out as 0.
int64_t ToTime(int64_t value, AVRational base) {
    return av_rescale_q(value, base, AVRational{1, static_cast<int>(kTimePerSecond)});
}

void ProbeAudio(const AVFormatContext& input, const AVStream& stream, Probe& probe) {
    const AVCodecParameters& parameters = *stream.codecpar;
    const uint32_t channels = static_cast<uint32_t>(parameters.ch_layout.nb_channels);
    const uint32_t rate = static_cast<uint32_t>(parameters.sample_rate);
    const uint32_t bits = SourceBits(parameters);
    // Integer and float samples can both have 32 bits, so the sample format decides. Its packed
    // form is compared so that planar float counts too.
    const bool isFloat = IsLosslessCodec(parameters.codec_id) && bits == 32 &&
                         av_get_packed_sample_fmt(static_cast<AVSampleFormat>(parameters.format)) == AV_SAMPLE_FMT_FLT;
    WAVEFORMATEX& format = probe.waveFormat;
    format.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = static_cast<uint16_t>(bits);
    // Describes uncompressed samples even for a compressed stream: 2 channels of 16 bits give 4
    // bytes a block, and at 44100 Hz 176400 bytes a second.
    format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * rate;

    probe.audioSubType = AudioSubTypeOf(parameters.codec_id);
    // The union holds a plain speaker mask only in native order. In other orders the default
    // layout for the channel count stands in, so 2 channels give mask 3; a count without a native
    // default leaves 0.
    if (parameters.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        probe.channelMask = static_cast<uint32_t>(parameters.ch_layout.u.mask & 0x3FFFF);
    } else {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(channels));
        if (layout.order == AV_CHANNEL_ORDER_NATIVE)
            probe.channelMask = static_cast<uint32_t>(layout.u.mask & 0x3FFFF);
        av_channel_layout_uninit(&layout);
    }
    // Without a rate of its own the stream gets that of the whole file, which then includes any
    // video.
    probe.audioBitRate =
        static_cast<uint32_t>(std::max<int64_t>(parameters.bit_rate > 0 ? parameters.bit_rate : input.bit_rate, 0));
    // First-order ambisonics has (1 + 1) squared = 4 channels, so the count is required along with
    // either the layout or a tag on the stream or the container.
    probe.spatial =
        channels == 4 && (parameters.ch_layout.order == AV_CHANNEL_ORDER_AMBISONIC ||
                          HasTag(stream.metadata, "AMBISONIC", "1") || HasTag(input.metadata, "AMBISONIC", "1"))
            ? 1
            : 0;

    // The stream's own length comes before the container's, which may be set by a longer video.
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        probe.duration = ToTime(stream.duration, stream.time_base);
    else if (input.duration != AV_NOPTS_VALUE && input.duration > 0)
        probe.duration = ToTime(input.duration, AVRational{1, AV_TIME_BASE});
}

// Runs after ProbeAudio when there is audio, since it keeps any positive duration already in the
// probe.
void ProbeVideo(const AVFormatContext& input, const AVStream& stream, Probe& probe) {
    const AVCodecParameters& parameters = *stream.codecpar;
    probe.videoSubType = VideoSubTypeOf(parameters.codec_id);
    probe.width = static_cast<uint32_t>(std::max(parameters.width, 0));
    probe.height = static_cast<uint32_t>(std::max(parameters.height, 0));
    probe.videoBitRate = static_cast<uint32_t>(std::max<int64_t>(parameters.bit_rate, 0));
    // Falls back to the second rate when the average is unknown. The denominator test below avoids
    // dividing by zero; 30000/1001 gives about 29.97.
    const AVRational rate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    probe.frameRate = rate.den > 0 ? static_cast<float>(av_q2d(rate)) : 0.0f;

    if (const uint8_t* matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        const double counterClockwise = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        // A singular matrix has no angle and yields NaN, which must not reach the rounding; the
        // code then stays 0.
        if (!std::isnan(counterClockwise)) {
            // The remainder of a negative number is negative in C++, hence the added 4 and second
            // remainder. An angle of 90 counterclockwise gives -1, then 3, so code 1; -90 gives 1,
            // so code 3.
            const int clockwise = ((static_cast<int>(std::lround(-counterClockwise / 90.0)) % 4) + 4) % 4;
            static constexpr uint32_t kCodeOfQuarterTurns[] = {0, 3, 2, 1};  // 0, 90, 180, 270 degrees clockwise
            probe.rotationCode = kCodeOfQuarterTurns[clockwise];
        }
    }
    // The mere presence of the side data sets the flag; the projection it describes is not looked
    // at.
    probe.is360 = av_stream_get_side_data(&stream, AV_PKT_DATA_SPHERICAL, nullptr) != nullptr ? 1 : 0;

    AVRational sampleAspect = parameters.sample_aspect_ratio;
    // An unknown pixel shape is taken as square.
    if (sampleAspect.num <= 0 || sampleAspect.den <= 0)
        sampleAspect = {1, 1};
    int x = 0;
    int y = 0;
    if (probe.width > 0 && probe.height > 0) {
        // Pixel shape times picture size gives the displayed shape: 720x576 with 16:15 pixels is
        // 11520:8640, reduced to 4:3. The products are 64-bit so that large sizes do not overflow.
        // Without a size both parts stay 0.
        av_reduce(&x, &y, static_cast<int64_t>(probe.width) * sampleAspect.num,
                  static_cast<int64_t>(probe.height) * sampleAspect.den, 1 << 20);
    }
    probe.aspectX = static_cast<uint32_t>(x);
    probe.aspectY = static_cast<uint32_t>(y);

    if (probe.duration <= 0) {
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
            probe.duration = ToTime(stream.duration, stream.time_base);
        else if (input.duration != AV_NOPTS_VALUE && input.duration > 0)
            probe.duration = ToTime(input.duration, AVRational{1, AV_TIME_BASE});
    }
}

void CopyTags(const AVDictionary* metadata, Probe& probe) {
    const AVDictionaryEntry* entry = nullptr;
    // Passing the last entry back resumes the walk after it. The strings are copied, so the probe
    // holds no pointers into the dictionary.
    while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (entry->key != nullptr && entry->value != nullptr)
            probe.tags.emplace_back(entry->key, entry->value);
    }
}

// Gives nothing when the file does not open, its demuxer is refused, or it has neither stream. A
// negative index means that the stream was not found.
std::optional<Probe> ProbeFile(const std::wstring& path) {
    FormatInput input;
    if (FAILED(OpenMediaInput(path, input)) || !IsMediaFormat(input->iformat->name))
        return std::nullopt;
    const int audio = FindAudioStream(*input);
    const int video = FindVideoStream(*input);
    if (audio < 0 && video < 0)
        return std::nullopt;
    Probe probe;
    probe.container = ContainerOf(input->iformat->name);
    if (audio >= 0) {
        ProbeAudio(*input, *input->streams[audio], probe);
        // A stream with samples lasts at least one unit, so that callers do not take it for an empty one.
        if (probe.duration <= 0 && input->streams[audio]->nb_frames > 0)
            probe.duration = 1;
    }
    if (video >= 0)
        ProbeVideo(*input, *input->streams[video], probe);
    CopyTags(input->metadata, probe);
    if (audio >= 0)
        CopyTags(input->streams[audio]->metadata, probe);
    return probe;
}

// Keeps the result for one file at a time. While m_probe is set, m_path and m_status belong to the
// same file. The class takes no lock of its own.
class MediaObject final : public IMediaObject {
public:
    HRESULT Load(const std::wstring& path) override {
        // Taken before the probe: if the file changes while it is being read, the next Load sees a
        // different status and probes again.
        const std::optional<FileStatus> status = GetFileStatus(path);
        if (status && m_probe && path == m_path && status == m_status)
            return S_OK;
        // Cleared before anything can fail, so a failed Load leaves the object empty instead of
        // answering for the previous file.
        m_probe.reset();
        m_path.clear();
        if (!status)
            return E_FAIL;
        m_probe = ProbeFile(path);
        if (!m_probe)
            return E_FAIL;
        m_path = path;
        m_status = *status;
        return S_OK;
    }

    // The size must equal that of the answer's type, for example 8 bytes for the duration and 4
    // for the width. Details of the picture fail without video, while the video subtype answers 0.
    HRESULT GetMediaInfoEx(MediaInfoType type, void* out, size_t size) override {
        if (!m_probe || out == nullptr)
            return E_FAIL;
        const Probe& probe = *m_probe;
        const bool video = probe.videoSubType != 0;
        switch (type) {
            case MO_INFOTYPE_MEDIASUBTYPE:
                return Answer(probe.container, out, size);
            case MO_INFOTYPE_VIDEOSUBTYPE:
                return Answer(probe.videoSubType, out, size);
            case MO_INFOTYPE_AUDIOSUBTYPE:
                return Answer(probe.audioSubType, out, size);
            case MO_INFOTYPE_DURATION:
                return Answer(probe.duration, out, size);
            case MO_INFOTYPE_ABITRATE:
                return Answer(probe.audioBitRate, out, size);
            case MO_INFOTYPE_CHANNEL_MASK:
                return Answer(probe.channelMask, out, size);
            case MO_INFOTYPE_WAVEFORMAT:
                return Answer(probe.waveFormat, out, size);
            case MO_INFOTYPE_IS_SPATAIL_AUDIO:
                return Answer(probe.spatial, out, size);
            case MO_INFOTYPE_SPATAIL_AUDIO_INFO:
                // Without spatial audio this succeeds and leaves the caller's structure untouched,
                // so ask MO_INFOTYPE_IS_SPATAIL_AUDIO first.
                if (size != sizeof(SpatialAudioInfo))
                    return E_INVALIDARG;
                if (probe.spatial != 0) {
                    auto* info = static_cast<SpatialAudioInfo*>(out);
                    info->uAmbisonicOrder = 1;
                    info->uNumChannels = 4;
                }
                return S_OK;
            case MO_INFOTYPE_IS_360_VIDEO:
                // Read from disk at each query, so a value written by SetMediaInfoEx counts at
                // once, without another Load.
                if (const std::optional<uint32_t> stored = Stored360Flag())
                    return Answer(*stored, out, size);
                return Answer(probe.is360, out, size);
            case MO_INFOTYPE_VIDEO_WIDTH:
                return video ? Answer(probe.width, out, size) : E_FAIL;
            case MO_INFOTYPE_VIDEO_HEIGHT:
                return video ? Answer(probe.height, out, size) : E_FAIL;
            case MO_INFOTYPE_VBITRATE:
                return video ? Answer(probe.videoBitRate, out, size) : E_FAIL;
            case MO_INFOTYPE_FRAME_RATE:
                return video ? Answer(probe.frameRate, out, size) : E_FAIL;
            case MO_INFOTYPE_ASPECT_X:
                return video ? Answer(probe.aspectX, out, size) : E_FAIL;
            case MO_INFOTYPE_ASPECT_Y:
                return video ? Answer(probe.aspectY, out, size) : E_FAIL;
            case MO_INFOTYPE_VIDEO_ROTATION:
                return video ? Answer(probe.rotationCode, out, size) : E_FAIL;
            default:
                return E_FAIL;
        }
    }

    HRESULT SetMediaInfoEx(MediaInfoType type, const void* value, size_t size) override {
        if (!m_probe || value == nullptr)
            return E_FAIL;
        if (type != MO_INFOTYPE_IS_360_VIDEO || size != sizeof(uint32_t))
            return E_INVALIDARG;
        // The caller's 4 bytes are stored as they are in memory. The media file itself and the
        // probe stay unchanged.
        return WriteWholeFile(m_path + k360Suffix, std::string_view(static_cast<const char*>(value), size));
    }

    HRESULT GetFrame(uint32_t width, uint32_t height, Picture& picture) override {
        if (!m_probe || m_probe->videoSubType == 0)
            return E_FAIL;
        // Works from the path, because the input opened for the probe is not kept.
        return DecodePicture(m_path, 0, width, height, picture);
    }

    // The first match wins, so a tag of the container hides one of the same name on the audio
    // stream. On failure the value is left as it was.
    HRESULT GetMetadata(std::string_view key, std::wstring& value) override {
        if (!m_probe)
            return E_FAIL;
        for (const auto& [name, text] : m_probe->tags) {
            // The lengths are compared first because std::equal would otherwise read past a
            // shorter key. Only ASCII letters are folded: "TITLE" finds "title".
            if (name.size() == key.size() && std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) {
                    return av_tolower(static_cast<unsigned char>(a)) == av_tolower(static_cast<unsigned char>(b));
                })) {
                value = FromUtf8(text);
                return S_OK;
            }
        }
        return E_FAIL;
    }

private:
    // Added after the full name, so clip.mp4 has its flag in clip.mp4.360.
    static constexpr const wchar_t* k360Suffix = L".360";

    // A missing, unreadable or wrongly sized file counts as no stored flag. A stored 0 is an
    // answer too and overrides a stream marked as spherical.
    std::optional<uint32_t> Stored360Flag() const {
        std::string content;
        if (!IsRegularFile(m_path + k360Suffix) || FAILED(ReadWholeFile(m_path + k360Suffix, content)) ||
            content.size() != sizeof(uint32_t))
            return std::nullopt;
        uint32_t flag = 0;
        std::memcpy(&flag, content.data(), sizeof flag);
        return flag;
    }

    // Copies bytes rather than assigning through a cast pointer, so the caller's buffer needs no
    // particular alignment. Nothing is written when the size differs.
    template <class T>
    static HRESULT Answer(const T& value, void* out, size_t size) {
        if (size != sizeof(T))
            return E_INVALIDARG;
        std::memcpy(out, &value, sizeof(T));
        return S_OK;
    }

    std::wstring m_path;
    // Compared only while m_probe is set; a failed Load leaves an old value here.
    FileStatus m_status;
    std::optional<Probe> m_probe;
};

}  // namespace

// Each call makes a new, empty object, whose queries fail until Load succeeds.
template <>
std::unique_ptr<IMediaObject> MakeBuiltInComponent<IMediaObject>() {
    return std::make_unique<MediaObject>();
}

}  // namespace brevasco
