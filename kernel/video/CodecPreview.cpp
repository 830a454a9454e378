#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::EnableCodecPreview(bool) {
    return false;
}

// Unavailable.
bool CBrevasco::IsInCodecPreview() {
    return false;
}

// Unavailable.
bool CBrevasco::IsPreviewSwitching() {
    return false;
}

// Unavailable.
bool CBrevasco::HasPreviewProfile() {
    return false;
}

// Unavailable.
bool CBrevasco::SetPreviewProfile(const ExportSetting*) {
    return false;
}

// Unavailable.
bool CBrevasco::EnterCodecPreviewMode() {
    return false;
}

// Unavailable.
bool CBrevasco::LoadTempPreviewProfile() {
    return false;
}

// Unavailable.
bool CBrevasco::IsCodecPreviewReady() {
    return false;
}

}  // namespace brevasco
