// The settings of one effect unit as a host hands them over and gets them back.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>
#include <vector>

namespace brevasco {

/// The most parameters and custom values that a unit keeps; further ones are dropped.
inline constexpr uint32_t kMaxUnitParams = 32;
inline constexpr uint32_t kMaxUnitCustomValues = 32;

/// One parameter of a built-in effect. `uType` (a PARAM_DT value) selects the member that holds the value; the
/// preset selectors use `nValue`.
struct EffectParamItem {
    uint32_t uType = 0;
    bool bValue = false;
    float fValue = -1.0f;
    int32_t nValue = -1;
    uint32_t uValue = 0;
    uint64_t ullValue = 0;
    double dValue = -1.0;
    int8_t cValue = 0;
    uint8_t ucValue = 0;
    wchar_t szName[MAX_PATH] = {};
};

/// What a unit holds besides its parameters. A plug-in unit uses the custom values only.
struct EffectCustomSetting {
    float fWetProportion = 1.0f;  ///< 1 is the effect alone, 0 the dry signal.
    /// The one parameter to apply, or the parameter count (or more) for all of them. Only DSP_ID_DYNAMICS reads it,
    /// and there the default 0 applies parameter 0 alone: give the parameter count to apply the whole setting. Read
    /// back, it is the parameter count.
    uint32_t nSingleParam = 0;
    std::vector<uint32_t> customValues;  ///< The effect's own state; at most 32 are kept.
    wchar_t szName[MAX_PATH] = {};
};

/// A unit of the preview effect. The chain reads the first six fields; the others are the waveform's.
struct PreviewUnitRecord {
    uint32_t nTrackIndex = 0;
    uint32_t nUnitIndex = 0;
    int64_t llStart = 0;  ///< First frame.
    int64_t llEnd = 0;    ///< The frame after the last.
    uint32_t dwChannelMask = kAllChannels;
    uint32_t nValid = 1;
    int64_t llViewStart = 0;  ///< The view range that the unit was made for.
    int64_t llViewEnd = 0;
};

}  // namespace brevasco
