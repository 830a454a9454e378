#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::SetPlayingEffect(bool, bool) {}

// Unavailable.
void CBrevasco::SetCompareUnprocessed(bool) {}

// Unavailable.
void CBrevasco::SetPlayHeldWaveForm(bool) {}

// Unavailable.
void CBrevasco::SetFastForward(bool, bool) {}

// Unavailable.
void CBrevasco::SetRewind(bool, bool) {}

// Unavailable.
void CBrevasco::SetClipApplyDSP(IWaveFormObj*, bool) {}

// Unavailable.
void CBrevasco::UpdateClipRemixRegions(IWaveFormObj*, bool, bool) {}

// Unavailable.
void CBrevasco::SetClipEnableRemix(IWaveFormObj*, bool) {}

// Unavailable.
void CBrevasco::RestoreClipTrim(IWaveFormObj*) {}

// Unavailable.
void CBrevasco::ResetClipDSP(IWaveFormObj*) {}

}  // namespace brevasco
