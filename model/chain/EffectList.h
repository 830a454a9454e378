#pragma once

#include <brevasco/EffectSettings.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevasco {

/// One effect unit in a snapshot of a chain.
struct EffectListHistoryItem {
    uint32_t nTrackIndex = 0;  // where it was when the snapshot was taken; a restore reads neither index
    uint32_t nUnitIndex = 0;
    int64_t llStart = 0;
    int64_t llEnd = 0;
    uint32_t dwChannelMask = 0;
    std::vector<EffectParamItem> vecDSPParams;  // DSP units only
    EffectCustomSetting custom;                 // of a VST unit, only the custom values
    std::vector<float> vecVSTParams;            // VST units only
    uint32_t nParamCount = 0;                   // DSP units only
    uint32_t nValid = 1;
};

/// One effect track in a snapshot of a chain.
struct MasterEffectListEntry {
    static constexpr int32_t kVSTTrack = -1;

    int32_t nDSPID = kVSTTrack;
    bool bTrackEffectMode = false;
    uint32_t nEnabled = 1;    // not stored in project files
    std::wstring plugInPath;  // VST tracks only
    std::vector<EffectListHistoryItem> units;

    bool IsVST() const { return nDSPID == kVSTTrack; }
};

/// A snapshot of the chain of a waveform, a clip or the master track, in track order.
using EffectList = std::vector<MasterEffectListEntry>;

}  // namespace brevasco
