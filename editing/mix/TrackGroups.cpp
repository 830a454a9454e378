#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::SetTrackGroupList(const std::vector<TrackGroupEntry>&, bool) {
    return false;
}

// Unavailable.
bool CBrevasco::GetTrackGroups(std::vector<TrackGroupEntry>&) {
    return false;
}

// Unavailable.
void CBrevasco::RemoveFromTrackGroups(int32_t) {}

// Unavailable.
bool CBrevasco::RemoveFromTrackGroup(const wchar_t*, const std::vector<int32_t>&) {
    return false;
}

// Unavailable.
bool CBrevasco::AddToTrackGroup(const wchar_t*, const std::vector<int32_t>&) {
    return false;
}

}  // namespace brevasco
