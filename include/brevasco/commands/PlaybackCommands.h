// Records for playback and its formats. Positions are sample frames, and ranges include their last frame.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

/// BV_CMD_PLAY_WAVE_TO_END
struct PlayStartInfo {
    int64_t llStart = 0;
};

/// BV_CMD_PLAY_WAVE_RANGE, BV_CMD_PLAY_MIX_RANGE
struct PlayRangeInfo {
    int64_t llStart = 0;
    int64_t llEnd = 0;
};

/// BV_CMD_PLAY_WAVE_EX, BV_CMD_PLAY_MIX, BV_CMD_PLAY_MIX_EX
struct PlayMixInfo {
    int32_t bPlayNow = 1;       ///< With 0 the stream is only prepared and positioned.
    int32_t nEngineMode = 0;    ///< 0 sets up the sound; a paused stream resumes only in the same mode.
    int32_t nStreamOption = 0;  ///< On resuming, non-zero also fits the video to the range.
    int64_t llRangeStart = 0;
    int64_t llRangeEnd = 0;
    int64_t llSecondStart = 0;  ///< The user's selection.
    int64_t llSecondEnd = 0;
    int64_t llPlayStart = 0;  ///< Where the first pass begins.
};

/// BV_CMD_PREVIEW, BV_CMD_PLAY_METRONOME
struct PreviewInfo {
    int32_t bPlugin = 0;     ///< Non-zero previews the open plug-in instead of the current effect.
    int32_t bOpenRange = 0;  ///< Non-zero lets a play start outside the range run on to the waveform's edge.
    int32_t bPlayNow = 1;    ///< With 0 the whole waveform is only prepared.
    int32_t nEngineMode = 0;
    int64_t llRangeStart = 0;
    int64_t llRangeEnd = 0;
    int64_t llPlayStart = 0;
    int64_t llSecondStart = 0;  ///< The user's selection.
    int64_t llSecondEnd = 0;
};

/// BV_CMD_PREVIEW_DEFAULT; the fields mean what they do in PreviewInfo.
struct PreviewDefaultInfo {
    int64_t llStart = 0;
    int64_t llEnd = 0;
    int64_t llPlayStart = 0;
    int32_t bPlugin = 0;
    int32_t bOpenRange = 0;
};

/// BV_CMD_SET_ENGINE_STREAM_RANGE
struct PlayEngineRangeInfo {
    int64_t llEndTime = 0;  ///< 100 ns units.
};

/// BV_CMD_SET_WAVE_OUTPUT_FORMAT
struct WaveOutputFormat {
    uint32_t nChannel = 0;
    uint32_t nSampleRate = 0;
    uint32_t nBitPerSample = 0;
    int32_t nSurroundMode = kNoSurround;  ///< How added channels are up-mixed.
};

}  // namespace brevasco
