#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::SetupAppCommandMap() {}

// Unavailable.
bool CBrevasco::RunAppCommand(int32_t, void*) {
    return false;
}

}  // namespace brevasco
