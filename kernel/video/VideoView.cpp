#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
void CBrevasco::SetVideoSwitch(uint8_t) {}

// Unavailable.
void CBrevasco::SetVideoWindow(WindowId, const WindowRect*) {}

// Unavailable.
void CBrevasco::SetFrameRate(float) {}

// Unavailable.
bool CBrevasco::GetVideoFrameBitmap(VideoFrame*, uint32_t, uint32_t, uint32_t, uint32_t) {
    return false;
}

// Unavailable.
void CBrevasco::Enable360View(bool) {}

// Unavailable.
bool CBrevasco::Is360ViewActive() {
    return false;
}

// Unavailable.
void CBrevasco::Set360ViewParam(int32_t) {}

// Unavailable.
void CBrevasco::Set360ViewParams1(float, float) {}

// Unavailable.
void CBrevasco::Set360ViewParams2(float, float) {}

// Unavailable.
void CBrevasco::Set360ViewParams3(float, float) {}

// Unavailable.
void CBrevasco::AdjustViewYaw(float) {}

// Unavailable.
void CBrevasco::AdjustViewPitch(float) {}

// Unavailable.
void CBrevasco::Update360View() {}

// Unavailable.
bool CBrevasco::Render360Frame(void*, uint32_t, uint32_t, uint32_t, float, float, float, float) {
    return false;
}

}  // namespace brevasco
