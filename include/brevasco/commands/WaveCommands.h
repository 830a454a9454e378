// Records for opening and editing waveforms. Ranges (SampleRange) include their last frame.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

/// In a 64-bit time: no value. It is 4,294,967,295, not -1.
inline constexpr int64_t BV_TIME_NOT_GIVEN = 0xFFFFFFFF;

/// BV_CMD_ADD_AUDIO_FILE
struct AddAudioFileInfo {
    wchar_t szPath[MAX_PATH] = {};
    /// Where the waveform goes in the list of open ones; a place outside the list means its end.
    int32_t nIndex = 0;
    /// The part to decode, in 100 ns units. A negative value, or one past the end, is not given either.
    int64_t llStart = BV_TIME_NOT_GIVEN;
    int64_t llEnd = BV_TIME_NOT_GIVEN;
};

/// The value of BV_NOTIFY_IMPORT_MEDIA_INFO.
struct ImportMediaInfo {
    uint32_t uAudioSubType = 0;
    uint32_t uVideoSubType = 0;  ///< 0 or 255 without video.
};

/// BV_CMD_NEW_WAVE
struct NewWaveInfo {
    uint32_t nChannel = 2;  ///< 1 to 8; only 1, 2, 6 and 8 have a speaker layout.
    uint32_t nSampleRate = 44'100;
    uint32_t nBitPerSample = 16;
    int32_t nUserValue = -1;        ///< Negative for none.
    wchar_t szName[MAX_PATH] = {};  ///< Becomes the source path. A waveform without one cannot be copied.
};

/// BV_CMD_SET_CHANNEL_SELECTION
struct ChannelSelectionInfo {
    uint32_t nChannelSelection = kAllChannels;  ///< Or the bit of one channel, 1 << k for the waveform's channel k.
};

/// BV_CMD_CONVERT
struct ConvertInfo {
    int32_t nChannel = 2;
    int32_t nSampleRate = 44'100;
    int32_t nBitPerSample = 16;
    int32_t nSurroundMode = kNoSurround;  ///< How added channels are up-mixed.
};

}  // namespace brevasco
