/// Descriptions of sample data, laid out as in the header of a WAV file.
#pragma once

#include <cstdint>

namespace brevasco {

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
inline constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 0x55;
inline constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;  ///< `SubFormat` tells the kind of sample.

/// The bits of a channel mask.
inline constexpr uint32_t SPEAKER_FRONT_LEFT = 0x1;
inline constexpr uint32_t SPEAKER_FRONT_RIGHT = 0x2;
inline constexpr uint32_t SPEAKER_FRONT_CENTER = 0x4;
inline constexpr uint32_t SPEAKER_LOW_FREQUENCY = 0x8;
inline constexpr uint32_t SPEAKER_BACK_LEFT = 0x10;
inline constexpr uint32_t SPEAKER_BACK_RIGHT = 0x20;
inline constexpr uint32_t SPEAKER_FRONT_LEFT_OF_CENTER = 0x40;
inline constexpr uint32_t SPEAKER_FRONT_RIGHT_OF_CENTER = 0x80;

struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    bool operator==(const GUID&) const = default;
};

// Packed, so hand a 32-bit field to a function that takes a reference only as a copy: `+wfx.nSamplesPerSec`.
#pragma pack(push, 2)
struct WAVEFORMATEX {
    uint16_t wFormatTag = 0;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;  ///< Bytes of one frame, over all channels.
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;  ///< Bytes that follow this record.

    bool operator==(const WAVEFORMATEX&) const = default;
};
#pragma pack(pop)

struct WAVEFORMATEXTENSIBLE {
    WAVEFORMATEX Format;
    uint16_t wValidBitsPerSample = 0;
    uint32_t dwChannelMask = 0;
    GUID SubFormat;

    bool operator==(const WAVEFORMATEXTENSIBLE&) const = default;
};

static_assert(sizeof(WAVEFORMATEX) == 18 && sizeof(WAVEFORMATEXTENSIBLE) == 40);

inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM{1, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{3, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};

}  // namespace brevasco
