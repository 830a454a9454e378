// The settings of the transition between two overlapping clips.
#pragma once

#include <cstdint>

namespace brevasco {

/// The shape of the cross-fade. Any other value also means equal power.
enum CROSSFADE_TYPE : uint32_t {
    CROSSFADE_LINEAR = 0,
    CROSSFADE_RAISED_COSINE = 1,
    CROSSFADE_EQUAL_POWER = 2,
};

/// What the user chooses for a transition. The built-in component renders every `Type` as a
/// cross-fade over the whole overlap; `RepeatCount` and `ScratchStrength` are only stored.
struct TransitionSetting {
    uint32_t Type = 0;  ///< 0 is no transition; with 4 the overlap may have any length.
    uint32_t RepeatCount = 3;
    float ScratchStrength = 1.0f;
    uint32_t CrossFadeType = CROSSFADE_EQUAL_POWER;
};

/// All that is stored with an overlap. Tempos are in beats per minute, 0 when unknown.
struct AuTranConfig {
    uint32_t Type = 0;
    uint32_t RepeatCount = 3;
    float ScratchStrength = 1.0f;
    uint32_t CrossFadeType = CROSSFADE_EQUAL_POWER;
    uint32_t FirstBPM = 0;   ///< Of the earlier clip.
    uint32_t SecondBPM = 0;  ///< Of the later clip.
    uint32_t AnalyzedFirstBPM = 0;
    uint32_t AnalyzedSecondBPM = 0;

    TransitionSetting Setting() const { return {Type, RepeatCount, ScratchStrength, CrossFadeType}; }
    bool operator==(const AuTranConfig&) const = default;
};

/// One overlap as the transition component sees it, in frames at the master rate.
struct ZVAuTranConfig {
    uint32_t Type = 0;
    int32_t EndOffset = 0;     ///< Start of the later clip minus start of the earlier clip.
    uint32_t FrontLength = 0;  ///< Trimmed length of the earlier clip.
    int32_t OverlapLength = 0;
    uint32_t EndLength = 0;        ///< Trimmed length of the later clip.
    int32_t EndOverlapLength = 0;  ///< The overlap within the later clip; equals `OverlapLength`.
    uint32_t RepeatCount = 3;
    float ScratchStrength = 1.0f;
    uint32_t CrossFadeType = CROSSFADE_EQUAL_POWER;
};

}  // namespace brevasco
