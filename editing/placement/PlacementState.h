#pragma once

namespace brevasco {

/// What a drag in overwrite mode or a previewed transition has changed so far. Engine thread only.
struct PlacementState {};

}  // namespace brevasco
