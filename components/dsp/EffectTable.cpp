#include "components/dsp/EffectTable.h"

namespace brevasco::dsp {

std::span<const EffectDescription* const> EffectTable() {
    static constexpr const EffectDescription* kTable[] = {
        &kEqualizer,       &kReverb,         &kNormalizer,  &kDeEsser,       &kTimeStretch, &kPitchShift,
        &kSilence,         &kTone,           &kFade,        &kReverse,       &kStereoWidth, &kCenterRemover,
        &kConverter,       &kUpMixer,        &kEcho,        &kChorus,        &kFlanger,     &kPhaser,
        &kTremolo,         &kSampleDenoiser, &kLimiter,     &kFeedbackDelay, &kDynamics,    &kAutoDenoiser,
        &kPitchCorrection, &kCrossfeed,      &kPitchBender, &kHumRemover,    &kRemix,       &kRemixTailor,
        &kProfileDenoiser,
    };
    return kTable;
}

std::span<const char* const> EffectGroupNames() {
    static constexpr const char* kNames[] = {
        "Level", "Filter", "Space", "Modulation", "Time and pitch", "Restoration", "Generator", "Format",
    };
    return kNames;
}

}  // namespace brevasco::dsp
