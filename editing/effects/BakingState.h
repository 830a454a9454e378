#pragma once

namespace brevasco {

/// The tasks that bake effects into clips.
struct BakingState {};

}  // namespace brevasco
