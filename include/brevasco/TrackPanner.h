#pragma once

#include <brevasco/Types.h>

namespace brevasco {

/// Where a track sounds. The mix applies the gains; the position is only stored for the host.
struct TrackPanner {
    float fGain[kMaxChannels] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  ///< Per output channel.
    float fX = 0.0f;
    float fZ = 1.0f;

    bool operator==(const TrackPanner&) const = default;
};

}  // namespace brevasco
