/// Building wave formats, and the channel layouts that the engine knows.
#pragma once

#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

namespace brevasco {

inline constexpr int kBytesPerSample = sizeof(float);
inline constexpr uint32_t kNoChannelType = 0xFFFFFFFF;
/// From this many channels on, the float formats of the mix and the effect chains declare the extensible tag.
inline constexpr uint32_t kExtensibleFromChannels = 6;

/// The speaker mask for 1, 2, 6 or 8 channels. Any other count is logged and gives 0.
uint32_t GetChannelMaskByCount(uint32_t channels);

/// The speaker bit of a channel. An index above 7 is logged and gives `kNoChannelType`.
uint32_t Index2ChannelType(uint32_t index);

/// The layout that the engine's streams give `channels` channels: the front centre for one (unlike
/// `GetChannelMaskByCount`), the front pair for two, 5.1 for six or seven and 7.1 from eight; `otherwise` for none
/// and for three to five.
uint32_t StreamChannelMask(uint32_t channels, uint32_t otherwise);

/// An extensible 32-bit float format. Without a mask, the channels take the lowest speaker bits.
WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate);
WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate, uint32_t mask);
/// The same, but below `extensibleFrom` channels it declares the plain float tag and no extension, although the
/// extension's fields stay filled in.
WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate, uint32_t mask, uint32_t extensibleFrom);

/// An extensible integer format.
WAVEFORMATEXTENSIBLE MakePcmFormat(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t mask);

/// The rates that media, a project's waveforms and the mix may have: outside them a header is damaged (8 Hz would
/// make hours of a few bytes) or no device or encoder runs.
inline constexpr uint32_t kLowestMediaRate = 1'000;
inline constexpr uint32_t kHighestMediaRate = 768'000;

constexpr bool IsMediaRate(int64_t rate) {
    return rate >= kLowestMediaRate && rate <= kHighestMediaRate;
}

/// True for the sample widths that the engine streams and writes into files: 8, 16, 24 and 32 bits.
constexpr bool IsStreamBits(int64_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

/// True for 1 to 8 channels at a positive rate.
constexpr bool IsUsableFormat(int64_t channels, int64_t rate) {
    return channels >= 1 && channels <= kMaxChannels && rate >= 1;
}

}  // namespace brevasco
