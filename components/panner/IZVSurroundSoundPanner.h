#pragma once

#include "components/panner/AEffect.h"

#include <brevasco/Types.h>

#include <cstdint>

namespace brevasco {

inline constexpr char kZorvaneVendorName[] = "Zorvane";
inline constexpr char kSurroundPannerName[] = "Surround Sound Panner";
inline constexpr int32_t kSurroundPannerUniqueId = 0x5A565350;

/// The panner's parameters, which are all of its state.
enum SurroundPannerParam : int32_t {
    kPannerStartDirection = 0,  ///< 0.5 is the front, 0.75 the right; 0 and 1 are behind.
    kPannerEndDirection = 1,
    kPannerSpread = 2,    ///< 0 to 1
    kPannerProgress = 3,  ///< The block's place in the material, 0 to 1; -1 for none.
    kPannerParamCount = 4,
};

/// The `object` of the surround panner. Both operations answer false for a value out of range.
class BREVASCO_INTERFACE IZVSurroundSoundPanner {
public:
    virtual bool SetValue(int32_t parameter, int32_t unused, float value) = 0;
    /// The values after the first three are not used.
    virtual bool SetState(float startDirection, float endDirection, float spread, uint32_t, uint8_t, uint32_t, uint64_t,
                          uint64_t) = 0;
    virtual ~IZVSurroundSoundPanner() = default;
};

/// The panner behind `effect`, or null for any other plug-in. A foreign `object` need not be a C++
/// object at all, so it is told by the plug-in's id and never touched.
inline IZVSurroundSoundPanner* AsSurroundPanner(const AEffect& effect) {
    return effect.uniqueID == kSurroundPannerUniqueId ? static_cast<IZVSurroundSoundPanner*>(effect.object) : nullptr;
}

}  // namespace brevasco
