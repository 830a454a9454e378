#pragma once

#include <brevasco/Types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brevasco {

/// What the host shows of a waveform. The waveform keeps the view's end in step when it grows from nothing, and
/// computes effect peaks for llViewStart to llViewEnd; the other values are the host's.
struct WaveViewRange {
    int64_t llFirstSample = 0;  ///< a range of frames, which a format conversion saves and restores
    int64_t llLastSample = 0;
    int64_t llViewStart = 0;  ///< 100 ns units
    int64_t llViewEnd = 0;    ///< 100 ns units
    uint32_t nHostValue1 = 0;
    float fHostScale1 = 1.0f;
    float fHostScale2 = 1.0f;
    int32_t nHostIndex = -1;
    uint32_t nHostValue2 = 0;
};

/// The text tags of the source file: at most 80 characters each, and a terminator.
struct WaveFormTagInfo {
    static constexpr size_t kLength = 81;

    wchar_t title[kLength] = {};
    wchar_t artist[kLength] = {};
    wchar_t album[kLength] = {};
    wchar_t genre[kLength] = {};
    wchar_t writer[kLength] = {};
    wchar_t composer[kLength] = {};
    wchar_t arranger[kLength] = {};
};

/// The media attributes of the source file. Times are in 100 ns units.
struct WaveFormMediaInfo {
    int64_t llAudioDuration = 0;
    int32_t nAudioBitRate = 0;
    int32_t nAudioSubType = 0;
    bool bSpatialAudio = false;
    int32_t nVideoSubType = 0;
    int32_t nVideoWidth = 0;
    int32_t nVideoHeight = 0;
    int32_t nVideoBitRate = 0;
    float fVideoFrameRate = 0.0f;
    int32_t nVideoRotation = 0;
    bool bVideo360 = false;
    int32_t nVideoAspectRatioX = 0;
    int32_t nVideoAspectRatioY = 0;
    int64_t llVideoTrimIn = 0;
    int64_t llVideoTrimOut = 0;
    int32_t nFileFormatType = 0;
};

/// The most bookmarks that one waveform holds.
inline constexpr size_t BV_WAVE_BOOKMARK_LIMIT = 99;

/// A named position. Bookmarks are sorted by cnsTime and stay where they are when audio is cut or inserted.
struct WaveBookmark {
    int32_t index = 0;          ///< its place in the list when it was added
    int32_t rulerPosition = 0;  ///< the host's
    int64_t cnsTime = 0;        ///< 100 ns units
    int64_t cnsSample = 0;      ///< frames
    wchar_t description[MAX_PATH] = {};
};

/// A gain ramp over the frames llStart to llEnd. A waveform has two: the fade-in, then the fade-out.
/// A position of 0 or less does not follow edits of the audio; -1 marks one that is unset or was deleted.
struct FileRegion {
    int64_t llHostValue = -1;
    int64_t llStart = -1;
    int64_t llEnd = -1;
    int64_t llGains = -1;  ///< two 32-bit percentages: at the start in the lower half, at the end in the upper
    int64_t llCurve = 0;   ///< the curve number in the lower half

    int32_t StartPercent() const { return static_cast<int32_t>(llGains); }
    int32_t EndPercent() const { return static_cast<int32_t>(llGains >> 32); }
    int32_t Curve() const { return static_cast<int32_t>(llCurve); }
    bool operator==(const FileRegion&) const = default;
};

inline constexpr size_t FILE_REGION_FADE_IN = 0;
inline constexpr size_t FILE_REGION_FADE_OUT = 1;

/// The three caches of effect peaks that a waveform keeps.
enum : uint32_t {
    SUB_SAMPLE_CACHE_CURRENT = 0,      ///< what the host shows
    SUB_SAMPLE_CACHE_FIRST_STEP = 1,   ///< the quick result of IWaveForm::ProcessCurrViewSubEffect
    SUB_SAMPLE_CACHE_SECOND_STEP = 2,  ///< the fine result of IWaveForm::ProcessTotalSubSampleEffect
};

/// The modes of IWaveForm::FillEffectBufferWithKeyFrame. Any other value keeps all channels.
enum : uint32_t {
    EFFECT_BUFFER_LEFT_ONLY = 1,
    EFFECT_BUFFER_RIGHT_ONLY = 2,
};

/// Before a wave-level step is recorded, the oldest steps are dropped until at most this many remain.
inline constexpr size_t BV_WAVE_HISTORY_LIMIT = 50;

/// The value of BV_NOTIFY_WAVE_ID_LIST points to one of these: the ids of history steps that were discarded.
/// It was made with `new`, and the receiver frees it with `delete`.
using WaveIdList = std::vector<uint32_t>;

/// The value of BV_NOTIFY_WAVE_CHANGED points to one: the frames of the current waveform that changed.
struct WaveChangeInfo {
    int64_t llFirst = -1;    ///< first changed frame
    int64_t llLast = -1;     ///< last changed frame, included
    int32_t nUndoType = -1;  ///< the BV_EDIT_ type that an undo applied, or -1
    int32_t nRedoType = -1;  ///< the BV_EDIT_ type that a redo applied, or -1
    uint8_t bValid = 0;      ///< 1 when llFirst and llLast hold a range
};

}  // namespace brevasco
