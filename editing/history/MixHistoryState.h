#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "editing/history/AppCommands.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

/// More records than this are dropped from the front before an ordinary append, which may then make it one more.
inline constexpr size_t BV_MIX_HISTORY_LIMIT = 50;

/// The undo history of the mix, and the command stack that is interleaved with it. Engine thread only.
struct MixHistoryState {
    // Owning pointers: records are large, leave from the front, and keep their address while the host reads one.
    std::deque<std::unique_ptr<MixEditNode>> m_MixEditNodes;  // oldest first
    int32_t m_nMixEditIndex = -1;                             // the record that the next undo undoes; -1 for none
    int32_t m_nSavedMixEditIndex = -1;    // m_nMixEditIndex at the last save; -1 also when that step is gone
    bool m_bMixHistoryTruncated = false;  // steps were lost, or a registered command ran, since the last save
    AppCommandMgr m_AppCommandMgr;
    AppCommandMap m_CommandMap;  // the prototypes of the registered commands
};

}  // namespace brevasco
