// Records for recording.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

/// What one track records.
struct RecordTrackEntry {
    int32_t nTrackID = 0;
    uint32_t dwRecordChannels = 0;  ///< Bit k takes input channel k, from 0 to 7.
    int32_t nChannel = 0;
    uint32_t dwChannelMask = 0;
    uint32_t dwChannelType = 0;
    uint32_t dwOriChannelMask = 0;
};

struct RecordStartParam {
    const wchar_t* pszPath = nullptr;  ///< Names the recording in the calls that follow.
    int32_t nTrackCount = 0;
    uint32_t nSampleRate = 44'100;
    uint16_t nBitPerSample = 16;  ///< 16, 24 or 32.
    uint8_t nChannel = 2;         ///< Of the input, 1 to 8.
    uint32_t nDevice = 0;         ///< 0 is the default input, n the n-th.
    const RecordTrackEntry* pTracks = nullptr;
};

/// The format in which the input was opened.
struct RecordedFormat {
    uint16_t nBitPerSample = 0;
    uint16_t nChannel = 0;
    uint32_t nSampleRate = 0;
};

/// IBrevasco::ForwardRecorder2
struct RecordDeviceInfo {
    wchar_t szName[MAX_PATH] = {};
    uint32_t nChannel = 0;
};

/// The value of BV_NOTIFY_RECORD_BUFFER.
struct RecordLevels {
    uint32_t nChannel = 0;
    float fPeaks[kMaxChannels] = {};
};

}  // namespace brevasco
