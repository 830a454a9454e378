#pragma once

namespace brevasco {

/// The undo history of the mix, and the command stack that is interleaved with it. Engine thread only.
struct MixHistoryState {};

}  // namespace brevasco
