#pragma once

#include <cstdint>

namespace brevasco {

/// Dialogue repair and the training of a clip's effect.
struct RepairState {
    uint32_t m_nAlignCounter = 0;  // engine thread only; numbers the results of dialogue repair
};

}  // namespace brevasco
