#pragma once

namespace brevasco {

/// The recorder and the material that it is writing. Engine thread only.
struct RecordingState {};

}  // namespace brevasco
