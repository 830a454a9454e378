// All effects on offer. Each is described beside its code, in effects/.
#pragma once

#include "components/dsp/EffectDescription.h"

namespace brevasco::dsp {

extern const EffectDescription kEqualizer, kDeEsser, kHumRemover;
extern const EffectDescription kReverb, kEcho, kFeedbackDelay;
extern const EffectDescription kNormalizer, kLimiter, kDynamics, kFade;
extern const EffectDescription kTimeStretch, kPitchShift, kReverse;
extern const EffectDescription kSilence, kTone;
extern const EffectDescription kStereoWidth, kCenterRemover, kCrossfeed;
extern const EffectDescription kConverter, kUpMixer;
extern const EffectDescription kChorus, kFlanger, kPhaser, kTremolo;
extern const EffectDescription kSampleDenoiser, kAutoDenoiser, kProfileDenoiser;
extern const EffectDescription kPitchCorrection, kPitchBender, kRemix, kRemixTailor;

/// In the order of their ids.
std::span<const EffectDescription* const> EffectTable();

/// Indexed by EffectGroup.
std::span<const char* const> EffectGroupNames();

}  // namespace brevasco::dsp
