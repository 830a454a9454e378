// Records for running effects. Positions are sample frames, and ranges include their last frame.
#pragma once

#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

class IWaveForm;
class IWaveFormObj;

enum BV_EFFECT_KIND : uint32_t {
    BV_EFFECT_KIND_DSP = 0,     ///< The effect chosen with IBrevasco::SelectDSP.
    BV_EFFECT_KIND_PLUGIN = 1,  ///< The open plug-in.
};

/// BV_CMD_APPLY_DSP
struct ApplyDSPParam {
    uint32_t nKind = BV_EFFECT_KIND_DSP;
    uint32_t nMode = 0;     ///< 0; a built-in effect refuses 1.
    uint32_t bReplace = 0;  ///< With 0 a generator inserts its output at llFirst instead of replacing the selection.
    int64_t llFirst = 0;
    int64_t llLast = 0;
    /// The last frame to process: llLast, or later for an effect with a tail, which hears silence after llLast.
    int64_t llEnd = 0;
};

/// BV_CMD_DSP_PASS_SETTINGS
struct DSPPassSettingsParam {
    /// 0: the effect learns, with the two values as its parameters 2 and 3; otherwise it only runs.
    bool bSettings = false;
    int64_t llFirst = 0;
    int64_t llLast = 0;
    uint32_t nValueA = 0;  ///< The bits of a parameter value.
    uint32_t nValueB = 0;
};

/// BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST
struct BakeEffectListParam {
    IWaveForm* pWaveForm = nullptr;  ///< Null for the current waveform.
};

/// BV_CMD_RECORD_EFFECT_CHAIN
struct EffectChainRecordParam {
    IWaveFormObj* pWaveFormObj = nullptr;  ///< Not read for the master track.
    int32_t nTrackID = 0;                  ///< The clip's track, or BV_MASTER_TRACK_ID.
};

/// BV_CMD_PITCH_BENDER, and parameter 0 of DSP_ID_PITCH_BENDER. The bend glides evenly from its first value to
/// its second, each from -12 to 12 semitones.
struct PitchBenderParam {
    double dStartSemitones = 0;
    int64_t llFirst = 0;
    int64_t llLength = 0;
    double dEndSemitones = 0;
};

/// IBrevasco::LoadAuDialogRep
struct DialogRepairParam {
    IWaveFormObj* pGuide = nullptr;     ///< The take that sets the timing.
    uint32_t nGuideValue = 0;           ///< Parameter 2 of the repair component.
    IWaveFormObj* pDialogue = nullptr;  ///< The take to line up with it.
    uint32_t nDialogueValue = 0;        ///< Parameter 3.
    bool bOption = false;               ///< Parameter 1.
    int32_t nTargetTrackID = -1;        ///< The track for a new clip; negative repairs pDialogue in place.
};

/// One track of an audio disc.
struct BurnEntry {
    wchar_t szName[MAX_PATH] = {};
    IWaveForm* pWaveForm = nullptr;
};

}  // namespace brevasco
