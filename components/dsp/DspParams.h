// The parameter indexes and values that the engine sets on effect instances or reads from them, so that the engine
// and the effects number them alike.
#pragma once

#include <brevasco/Dsp.h>

#include <cstdint>
#include <optional>

namespace brevasco::dsp_param {

inline constexpr uint32_t kNormalizePass = 0;     // u32: 0 measures, 1 applies
inline constexpr uint32_t kNormalizeChannel = 1;  // u32
inline constexpr uint32_t kStretchRatio = 0;      // f32: input length / output length
inline constexpr uint32_t kStretchKeepPitch = 1;  // bool
inline constexpr uint32_t kConverterFormat = 0;   // WAVEFORMATEXTENSIBLE
inline constexpr uint32_t kSurroundChannels = 0;  // u32
inline constexpr uint32_t kSurroundMode = 1;      // i32

// bool: the last chunk comes, after which the effect gives out what it holds back.
inline constexpr uint32_t kLimiterLastBlock = 7;
inline constexpr uint32_t kDehumLastBlock = 0;
inline constexpr uint32_t kDenoiseLastBlock = 9;
inline constexpr uint32_t kAutoDenoiseLastBlock = 0;
inline constexpr uint32_t kProfileDenoiseLastBlock = 0;
inline constexpr uint32_t kPitchCorrectionLastBlock = 3;
inline constexpr uint32_t kRemixLastBlock = 3;

// bool: the automatic de-noiser is learning, and delays nothing.
inline constexpr uint32_t kAutoDenoiseTrain = 1;

// The learned noise: levels per channel and their count (de-noiser), curve and its size (the other two).
inline constexpr uint32_t kDenoiseLevels = 10;
inline constexpr uint32_t kDenoiseLevelCount = 11;
inline constexpr uint32_t kAutoDenoiseCurveSize = 2;
inline constexpr uint32_t kAutoDenoiseCurve = 3;
inline constexpr uint32_t kProfileDenoiseCurve = 2;
inline constexpr uint32_t kProfileDenoiseCurveSize = 3;
// The profile de-noiser's frames to train on (u64) and its working folder.
inline constexpr uint32_t kProfileDenoiseFrames = 5;
inline constexpr uint32_t kProfileDenoiseFolder = 7;

// The remix analysis: the length to reach (f32, seconds), and what it reports.
inline constexpr uint32_t kRemixTarget = 0;
inline constexpr uint32_t kRemixProgress = 4;
inline constexpr uint32_t kRemixSegmentCount = 5;
inline constexpr uint32_t kRemixSegments = 6;
inline constexpr uint32_t kRemixAbort = 7;

// The remix tailor.
inline constexpr uint32_t kTailorEndOfInput = 0;  // bool
inline constexpr uint32_t kTailorRatio = 2;       // f64: input length / output length

// The pitch bender: its bend curve, and the pitch range that it reports.
inline constexpr uint32_t kPitchBend = 0;
inline constexpr uint32_t kPitchBendRange = 1;

// i32, in frames: where the modulation stands at the next block.
inline constexpr uint32_t kChorusPosition = 5;
inline constexpr uint32_t kFlangerPosition = 6;
inline constexpr uint32_t kPhaserPosition = 7;
inline constexpr uint32_t kTremoloPosition = 13;

// The preset selectors.
inline constexpr uint32_t kEqualizerSelector = 0;
inline constexpr uint32_t kChorusSelector = 6;
inline constexpr uint32_t kFlangerSelector = 7;
inline constexpr uint32_t kPhaserSelector = 8;

// The selector value that means "no preset"; 0 for all other effects.
inline constexpr uint32_t kEqualizerCustom = 15;
inline constexpr uint32_t kCrossfeedCustom = 7;

/// The last-block parameter of effect `dspId`, for the effects that the engine tells of their last chunk.
constexpr std::optional<uint32_t> LastBlockParamOf(uint32_t dspId) {
    switch (dspId) {
        case DSP_ID_DENOISE:
            return kDenoiseLastBlock;
        case DSP_ID_AUTO_DENOISE:
            return kAutoDenoiseLastBlock;
        case DSP_ID_DEHUM:
            return kDehumLastBlock;
        case DSP_ID_EFFECT_PROFILE:
            return kProfileDenoiseLastBlock;
        case DSP_ID_PITCH_CORRECTION:
            return kPitchCorrectionLastBlock;
        default:
            return std::nullopt;
    }
}

}  // namespace brevasco::dsp_param
