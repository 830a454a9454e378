// The video of playback and the view into a 360-degree video, as the host reaches them.
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"

#include <brevasco/Notifications.h>

namespace brevasco {
namespace {

/// The media engine's events 0 and 1: the 360-degree view stopped or became available.
void OnEngineState(uint32_t state, void* engine) {
    // Events above 1 are dropped, which leaves the choice below with 0 and 1 only. The pointer is
    // the CBrevasco that Enable360View registered.
    if (engine == nullptr || state > 1)
        return;
    static_cast<CBrevasco*>(engine)->NotifyHost(state == 0 ? BV_NOTIFY_ENGINE_STATE_0 : BV_NOTIFY_ENGINE_STATE_1, 0);
}

}  // namespace

void CBrevasco::SetVideoSwitch(uint8_t value) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->SetVideoSwitch(value);
} catch (...) {
    LogException();
}

// A null rectangle makes the call do nothing, so the window is not changed without one.
void CBrevasco::SetVideoWindow(WindowId window, const WindowRect* rect) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (quarnel && rect)
        quarnel->SetVideoWindow(window, *rect);
} catch (...) {
    LogException();
}

void CBrevasco::SetFrameRate(float framesPerSecond) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->SetFrameRate(framesPerSecond);
} catch (...) {
    LogException();
}

// False covers a missing engine, a frame that the engine did not deliver and an exception alike.
bool CBrevasco::GetVideoFrameBitmap(VideoFrame* frame, uint32_t width, uint32_t height, uint32_t mode,
                                    uint32_t milliseconds) try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->GetFrameBitmap(frame, width, height, mode, milliseconds);
} catch (...) {
    return AfterException(false);
}

// The callback is set or removed before the view is switched. Turning on therefore lets the
// engine's "available" event through, while an event raised by the turning off itself no longer
// reaches the host. EnableCodecPreview differs: it removes its callback last.
void CBrevasco::Enable360View(bool on) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return;
    if (!on)
        quarnel->SetStateCallback(nullptr, nullptr);
    else
        quarnel->SetStateCallback(&OnEngineState, this);
    quarnel->Set360View(on, false, false);
} catch (...) {
    LogException();
}

bool CBrevasco::Is360ViewActive() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->Is360Active();
} catch (...) {
    return AfterException(false);
}

// Changes the field of view alone; yaw and pitch go through the drag and adjust methods.
void CBrevasco::Set360ViewParam(int32_t fieldOfView) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->Set360FieldOfView(fieldOfView);
} catch (...) {
    LogException();
}

// This and the next two methods are the three phases of one drag of the view: begin, continue and
// end. The host has to call them in that order, with the continuing call repeated as the pointer
// moves.
void CBrevasco::Set360ViewParams1(float yaw, float pitch) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->BeginViewDrag(yaw, pitch);
} catch (...) {
    LogException();
}

void CBrevasco::Set360ViewParams2(float yaw, float pitch) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->ContinueViewDrag(yaw, pitch);
} catch (...) {
    LogException();
}

void CBrevasco::Set360ViewParams3(float yaw, float pitch) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->EndViewDrag(yaw, pitch);
} catch (...) {
    LogException();
}

void CBrevasco::AdjustViewYaw(float step) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->AdjustViewYaw(step);
} catch (...) {
    LogException();
}

void CBrevasco::AdjustViewPitch(float step) try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->AdjustViewPitch(step);
} catch (...) {
    LogException();
}

// Puts the view back through ResetView; it is not a request to redraw, so calling it after a drag
// discards the direction reached.
void CBrevasco::Update360View() try {
    if (CQuarnelWrapper* quarnel = Quarnel())
        quarnel->ResetView();
} catch (...) {
    LogException();
}

// The unused value sits between yaw and pitch and is passed on in its place. As the neighbours are
// floats too, swapping them would compile without a complaint.
bool CBrevasco::Render360Frame(void* pixels, uint32_t width, uint32_t height, uint32_t rowBytes, float yaw,
                               float unused, float pitch, float fieldOfView) try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->Render360Frame(pixels, width, height, rowBytes, yaw, unused, pitch, fieldOfView);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
