#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
const std::vector<WaveBookmark>* CBrevasco::GetBookmarkList(int32_t) {
    return nullptr;
}

// Unavailable.
HRESULT CBrevasco::AddBookmark(WaveBookmark*, int32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::ModifyBookmark(int32_t, const WaveBookmark*, int32_t) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::RemoveBookmarks(const int32_t*, uint32_t, int32_t) {
    return E_FAIL;
}

}  // namespace brevasco
