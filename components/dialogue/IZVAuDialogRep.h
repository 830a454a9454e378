#pragma once

#include "platform/ComponentTable.h"

#include <cstdint>

namespace brevasco {

/// Lines a dialogue take up with a guide take. One instance serves one repair, in three passes that
/// the caller numbers with parameter 0: pass 2 reads the dialogue and pass 1 the guide, slot 7 aligns
/// them, and pass 3 reads the dialogue again and gives it along the alignment, at unchanged pitch, for
/// the guide's duration. Every slot answers non-zero for success. One thread drives an instance; only
/// Cancel may come from another.
class IZVAuDialogRep {
public:
    static constexpr uint32_t kBlockFrames = 4096;

    enum Param : uint32_t {
        kPass = 0,             ///< 1, 2 or 3
        kMatchLevel = 1,       ///< non-zero: the result also takes the guide's mean level
        kGuideSilence = 2,     ///< the level that counts as silence, in percent of the clip's peak
        kDialogueSilence = 3,  ///< the same for the dialogue
    };

    /// Starts the pass set by parameter 0; each pass may have other channels and another rate.
    virtual int32_t PreparePass(uint32_t channels, uint32_t rate) = 0;
    /// `value` points to a 32-bit value.
    virtual int32_t SetParam(uint32_t id, const void* value) = 0;
    virtual int32_t GetParam(uint32_t id, void* value) = 0;
    virtual int32_t GetBlockFrames(uint32_t* frames) = 0;
    /// Takes up to two blocks. In pass 3 `produced` is exactly what Fetch then delivers, possibly 0; the
    /// block that completes the length seen in pass 2 brings all that is left.
    virtual int32_t Feed(const float* const* planes, uint32_t frames, uint32_t* produced) = 0;
    virtual int32_t Fetch(float* const* planes, uint32_t* frames) = 0;
    virtual int32_t EndPass() = 0;
    /// Aligns the guide and the dialogue. Cancel ends it early.
    virtual int32_t Align() = 0;
    /// Forgets the repair.
    virtual int32_t Clear() = 0;
    virtual int32_t Reserved9() { return 1; }
    /// From any thread, without waiting: ends Align early, and every later call fails.
    virtual int32_t Cancel() = 0;

    virtual ~IZVAuDialogRep() = default;
};

template <>
std::unique_ptr<IZVAuDialogRep> MakeBuiltInComponent<IZVAuDialogRep>();

namespace dialogue {

/// The component's entries: an instance for one repair, null when the component is missing, and its end.
IZVAuDialogRep* CreateInstance();
void ReleaseInstance(IZVAuDialogRep* instance);

}  // namespace dialogue
}  // namespace brevasco
