/*
 * Copies one track group list over another, returning the target.
 */
#include "model/mix/MixEditNode.h"

namespace brevasco {

std::vector<TrackGroupEntry>& AssignTrackGroupList(std::vector<TrackGroupEntry>& target,
                                                   const std::vector<TrackGroupEntry>& source) {
    // Addresses are compared, so separate lists with equal entries are still copied.
    if (&target != &source)
        target = source;
    return target;
}

}  // namespace brevasco
