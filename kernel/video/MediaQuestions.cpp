#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::GetVideoThumbnail(const wchar_t*, int32_t, int32_t, const wchar_t*) {
    return false;
}

// Unavailable.
void CBrevasco::TagVideoAs360Format(uint32_t, const wchar_t*) {}

// Unavailable.
bool CBrevasco::HasVideoStream(const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::Is360VideoFile(const wchar_t*) {
    return false;
}

// Unavailable.
bool CBrevasco::IsSpatialAudioFile(const wchar_t*) {
    return false;
}

}  // namespace brevasco
