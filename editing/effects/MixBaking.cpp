#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::AddMixBakingTask(IWaveFormObj*, uint32_t, const std::vector<DSPParamRecord>&, uint8_t) {
    return false;
}

// Unavailable.
bool CBrevasco::ProcessMixBakingTasks() {
    return false;
}

// Unavailable.
bool CBrevasco::ClearMixBakingTasks() {
    return false;
}

// Unavailable.
float CBrevasco::GetMixBakingProgress() {
    return 0;
}

// Unavailable.
void CBrevasco::SetMixBakingCancel(bool) {}

}  // namespace brevasco
