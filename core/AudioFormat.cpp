/*
 * Fills in wave format headers and picks speaker masks for them. The float formats are built on
 * the PCM one and then change only what differs, so sizes and rates are worked out in a single
 * place. Nothing here checks the channel count or rate of a format; IsUsableFormat is there for
 * callers to do so.
 */
#include "core/AudioFormat.h"

#include "core/Log.h"

namespace brevasco {
namespace {

uint32_t LowestSpeakers(uint32_t channels) {
    // Six channels give (1 << 6) - 1 = 0x3F. The limit also keeps the shift below the width of the
    // type.
    return channels <= kMaxChannels ? (1u << channels) - 1 : 0;
}

}  // namespace

uint32_t GetChannelMaskByCount(uint32_t channels) {
    if (channels == 1 || channels == 2 || channels == 6 || channels == 8)
        return LowestSpeakers(channels);
    DebugLogA("CBrevasco::GetChannelMaskByCount, Error. nChannelCount not supported (nChannelCount=%d)", channels);
    return 0;
}

uint32_t Index2ChannelType(uint32_t index) {
    if (index < kMaxChannels)
        return 1u << index;
    DebugLogA("CBrevasco::Index2ChannelType, Error. nChannelIdx is not in supported range (nChannelIdx=%d)", index);
    return kNoChannelType;
}

uint32_t StreamChannelMask(uint32_t channels, uint32_t otherwise) {
    constexpr uint32_t kFrontPair = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    constexpr uint32_t k51 =
        kFrontPair | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    // The two extra speakers are the front ones beside the centre, not the side pair, so this
    // equals the lowest eight bits, 0xFF.
    constexpr uint32_t k71 = k51 | SPEAKER_FRONT_LEFT_OF_CENTER | SPEAKER_FRONT_RIGHT_OF_CENTER;
    if (channels >= 8)
        return k71;
    // Seven channels also land here, so their mask names one speaker fewer than there are
    // channels.
    if (channels >= 6)
        return k51;
    if (channels == 2)
        return kFrontPair;
    if (channels == 1)
        return SPEAKER_FRONT_CENTER;
    return otherwise;
}

WAVEFORMATEXTENSIBLE MakePcmFormat(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t mask) {
    WAVEFORMATEXTENSIBLE wfx;
    wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    wfx.Format.nChannels = static_cast<uint16_t>(channels);
    wfx.Format.nSamplesPerSec = rate;
    wfx.Format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
    // Needs the block size from the line before: 2 channels of 24 bits at 48 kHz give 6 bytes per
    // frame and 288,000 per second.
    wfx.Format.nAvgBytesPerSec = rate * wfx.Format.nBlockAlign;
    wfx.Format.wBitsPerSample = wfx.wValidBitsPerSample = static_cast<uint16_t>(bits);
    wfx.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    wfx.dwChannelMask = mask;
    wfx.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    return wfx;
}

WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate, uint32_t mask) {
    WAVEFORMATEXTENSIBLE wfx = MakePcmFormat(channels, rate, 8 * kBytesPerSample, mask);
    wfx.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return wfx;
}

WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate) {
    // Unlike GetChannelMaskByCount, this also gives three to five and seven channels a mask, and
    // logs nothing.
    return MakeFloatFormat(channels, rate, LowestSpeakers(channels));
}

WAVEFORMATEXTENSIBLE MakeFloatFormat(uint32_t channels, uint32_t rate, uint32_t mask, uint32_t extensibleFrom) {
    WAVEFORMATEXTENSIBLE wfx = MakeFloatFormat(channels, rate, mask);
    // With a limit of 6, stereo gets the plain tag and 5.1 stays extensible. The size of 0 tells
    // readers that no extension follows.
    if (channels < extensibleFrom) {
        wfx.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        wfx.Format.cbSize = 0;
    }
    return wfx;
}

}  // namespace brevasco
