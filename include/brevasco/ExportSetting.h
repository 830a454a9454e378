#pragma once

#include <brevasco/MediaInfo.h>

#include <cstdint>

namespace brevasco {

/// Values of `ExportAudioBlock::rateCode`. Any other value keeps the stream's rate.
enum ExportRateCode : uint32_t {
    EXPORT_RATE_48000 = 1,
    EXPORT_RATE_44100 = 2,
    EXPORT_RATE_96000 = 8,
    EXPORT_RATE_88200 = 88'200,
    EXPORT_RATE_176400 = 176'400,
    EXPORT_RATE_192000 = 192'000,
};

/// Values of `ExportAudioBlock::bitsCode`. 0, and any other value, writes the width of the output format: the mix
/// output format's `nBits` for a mix export, the wave output format's for a wave export.
enum ExportBitsCode : uint32_t {
    EXPORT_BITS_16 = 1,
    EXPORT_BITS_20 = 2,  ///< Written as 24 bits.
    EXPORT_BITS_24 = 4,
    EXPORT_BITS_32 = 32,  ///< Floats in a WAV file, 24 bits in a FLAC file.
};

/// Values of `ExportSetting::outputKind`. Other values describe a video by the record's encoder parameters.
enum ExportOutputKind : uint32_t {
    EXPORT_KIND_AUDIO = 0,
    EXPORT_KIND_EMPTY_1 = 1,
    EXPORT_KIND_EMPTY_2 = 2,
    EXPORT_KIND_PROFILE_FILE = 3,
    EXPORT_KIND_BASIC_VIDEO = 16,
};

/// Values of `ExportSetting::profileType` that have a meaning.
enum ExportProfileType : uint32_t {
    EXPORT_PROFILE_MP3 = 6,
    EXPORT_PROFILE_SPATIAL = 10,  ///< With `EXPORT_AUDIO_CODE_SPATIAL`: the file is marked as ambisonic.
};

inline constexpr uint32_t EXPORT_AUDIO_CODE_SPATIAL = 2048;

/// Bits of `ExportSetting::flags`.
enum ExportFlag : uint32_t {
    EXPORT_FLAG_VIDEO_MODE_A = 0x10,
    EXPORT_FLAG_CODEC_PREVIEW = 0x20,
    EXPORT_FLAG_VIDEO_MODE_B = 0x80,
    EXPORT_FLAG_OVERRIDE_AUDIO_CODE = 0x100,
};

/// The sound of an exported file.
struct ExportAudioBlock {
    uint32_t code = 0;
    uint32_t reserved1 = 0;
    uint32_t channels = 0;  ///< 0 keeps the stream's channels.
    uint32_t rateCode = 0;  ///< An `ExportRateCode`.
    uint32_t bitsCode = 0;  ///< An `ExportBitsCode`.
    uint32_t reserved2[9] = {};
};
static_assert(sizeof(ExportAudioBlock) == 56);

/// Takes the audio block's place in the profile for the format ids 25 and 26.
struct ExportShortAudioBlock {
    uint32_t values[4] = {};
};

/// Describes an export or a codec preview. The engine copies what it needs during the call.
///
/// An audio export needs `outputPath`, `audioBlock` and the range. Profile type `EXPORT_PROFILE_MP3` writes MP3;
/// otherwise the path's extension chooses: .wav, .flac, .mp3, .m4a or .ogg.
/// The fields named `param` and a hexadecimal id go into the encoding profile under that id.
struct ExportSetting {
    uint32_t formatId = 0;
    uint32_t outputKind = EXPORT_KIND_AUDIO;
    uint32_t profileType = 0;
    float displayAspect = 0;  ///< Width / height.
    uint32_t profileValue = 0;
    uint32_t fieldMode = 0;  ///< 0, 6 or 7; any other value is refused.
    uint32_t param1C107 = 0;
    uint32_t param1C109 = 0;
    uint32_t param1C108 = 0;
    uint32_t param1C10E = 0;
    uint64_t param1C104 = 0;
    uint32_t param1E000 = 0;
    const char* param1C106 = nullptr;  ///< Null counts as empty.
    uint32_t param1C10A = 0;
    uint32_t param1C110 = 0;
    uint32_t param1C105 = 0;
    uint32_t param1C112 = 0;
    uint32_t param1C113 = 0;
    uint32_t param1C119 = 0;
    uint32_t param1C11B = 0;
    uint32_t param1C133 = 0;
    uint32_t param1E001 = 0;
    uint32_t param1E002 = 0;
    /// Bits per second of a lossy format; 0 lets the encoder choose: 192,000 up to two channels, 96,000 a channel
    /// for more; Ogg Vorbis at a sample rate other than 44,100 or 48,000 Hz is encoded by quality instead.
    /// MP3 holds at most two channels; an export of more is refused.
    uint32_t audioBitRate = 0;
    uint32_t flags = 0;                    ///< `ExportFlag` bits.
    const wchar_t* profilePath = nullptr;  ///< For `EXPORT_KIND_PROFILE_FILE`; relative to the executable's folder.
    int64_t firstSample = 0;
    int64_t leastEndSample = 0;
    int64_t startTime = 0;  ///< 100 ns units.
    int64_t endTime = 0;    ///< 100 ns units; the frame at this time is the first that is not written.
    /// The file whose pictures a video export writes, its first picture with the sound's first frame; required there.
    const wchar_t* videoPath = nullptr;
    const wchar_t* outputPath = nullptr;
    const ExportAudioBlock* audioBlock = nullptr;
    const ExportShortAudioBlock* shortAudioBlock = nullptr;
    const SpatialAudioInfo* spatialBlock = nullptr;  ///< Null counts as zeroed.
};

}  // namespace brevasco
