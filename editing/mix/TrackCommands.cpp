#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessAddTrack(const AddTrackInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetTrackMute(const TrackFlagInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetTrackSolo(const TrackFlagInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetTrackVolume(const TrackVolumeInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessCloseAllTracks() {
    return false;
}

}  // namespace brevasco
