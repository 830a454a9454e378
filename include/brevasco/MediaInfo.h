#pragma once

#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>

namespace brevasco {

/// Describes ambisonic audio. Encoding profiles carry it byte for byte.
struct SpatialAudioInfo {
    uint32_t cbSize = 148;
    uint8_t uVersion = 0;
    uint8_t uAmbisonicType = 0;
    uint8_t reserved1[2] = {};
    uint32_t uAmbisonicOrder = 0;
    uint8_t uAmbisonicChannelOrdering = 0;
    uint8_t uAmbisonicNormalization = 0;
    uint8_t reserved2[2] = {};
    uint32_t uNumChannels = 0;
    uint8_t channelMap[128] = {};
    uint8_t reserved3[40] = {};

    bool operator==(const SpatialAudioInfo&) const = default;
};
static_assert(sizeof(SpatialAudioInfo) == 188);

/// The codec of a file's sound, as `MediaFileInfo::uAudioSubType` and the import's notification give it.
enum MediaAudioSubType : uint32_t {
    MEDIA_AUDIO_OTHER = 0,
    MEDIA_AUDIO_PCM = 2,
    MEDIA_AUDIO_WMA = 5,
    MEDIA_AUDIO_MP3 = 8,
    MEDIA_AUDIO_FLAC = 9,
    MEDIA_AUDIO_VORBIS = 13,  ///< Also Opus.
    MEDIA_AUDIO_AAC = 14,
};

/// A file's container, as `MediaFileInfo::dwMediaSubType` gives it. Project files store these numbers.
enum MediaContainer : uint32_t {
    MEDIA_CONTAINER_OTHER = 0,
    MEDIA_CONTAINER_WAV = 1,
    MEDIA_CONTAINER_MP3 = 2,
    MEDIA_CONTAINER_FLAC = 3,
    MEDIA_CONTAINER_OGG = 4,
    MEDIA_CONTAINER_MP4 = 5,  ///< Also M4A and MOV.
    MEDIA_CONTAINER_ASF = 6,
    MEDIA_CONTAINER_MATROSKA = 7,
    MEDIA_CONTAINER_AVI = 8,
    MEDIA_CONTAINER_AIFF = 9,
};

/// The `formatType` of every `MediaFileInfo`.
inline constexpr GUID FORMAT_WaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

/// What is known about a media file without decoding it.
struct MediaFileInfo {
    uint32_t dwMediaSubType = 0;  ///< A `MediaContainer`.
    wchar_t wszFile[260] = {};
    uint32_t nBitPerSample = 0;  ///< 8, 16, 24 or 32; 16 for lossy codecs.
    uint32_t nChannel = 0;       ///< 0 for a video without sound.
    int64_t llDuration = 0;      ///< 100 ns units.
    uint32_t nSampleRate = 0;
    uint32_t dwChannelMask = 0;
    GUID formatType = {};
    uint32_t uAudioSubType = 0;  ///< A `MediaAudioSubType`.
    uint32_t nOriBitPerSample = 0;
    uint32_t nOriChannel = 0;
    uint32_t nOriSampleRate = 0;
    uint32_t dwOriChannelMask = 0;
    uint32_t lAudioBitRate = 0;
    uint32_t bSpatailAudio = 0;  ///< 1 for first-order ambisonics.
    SpatialAudioInfo spatialAudioInfo;
    uint32_t videoSubType = 0;  ///< See `HasVideo`.
    uint32_t uWidth = 0;
    uint32_t uHeight = 0;
    uint32_t lVideoBitRate = 0;
    float fFrameRate = 0;
    uint32_t dwVideoRotation = 0;  ///< 0 to 3 for 0, 270, 180 and 90 degrees clockwise.
    uint8_t bVideo360 = 0;
    uint32_t dwAspectRatioX = 0;
    uint32_t dwAspectRatioY = 0;

    bool HasVideo() const { return videoSubType != 0 && videoSubType != 255; }
};

/// The format of decoded audio. The bits are the source's: cache files always hold floats.
struct DumpOutputFormat {
    uint16_t wBitsPerSample = 0;
    uint16_t nChannels = 0;
    uint32_t nSampleRate = 0;
};

}  // namespace brevasco
