#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::ReleaseHeldRecord() {
    return false;
}

// Unavailable.
bool CBrevasco::CommitHeldRecord() {
    return false;
}

// Unavailable.
bool CBrevasco::ReleaseHeldWaveForm() {
    return false;
}

// Unavailable.
bool CBrevasco::ApplyHeldWaveForm() {
    return false;
}

// Unavailable.
bool CBrevasco::GetHeldRange(int64_t*, int64_t*, int64_t*) {
    return false;
}

// Unavailable.
IWaveForm* CBrevasco::GetHeldWaveForm() {
    return nullptr;
}

// Unavailable.
void CBrevasco::MapHeldVolumeKeys() {}

// Unavailable.
void CBrevasco::MapHeldBalanceKeys() {}

// Unavailable.
void CBrevasco::MapHeldEffectChain() {}

}  // namespace brevasco
