// Codec preview: playback that sounds as the export of a profile would.
#include "components/media/IMediaEngine.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"

#include <brevasco/Notifications.h>

namespace brevasco {
namespace {

/// The "in use" and "left" states of a codec preview; the host answers them with slots 107 and 106.
void OnPreviewState(uint32_t state, void* engine) {
    // The context pointer is the CBrevasco that EnableCodecPreview registered with the callback.
    // Null and states other than these two are dropped here, so the choice below has just two
    // cases to tell apart.
    if (engine == nullptr || (state != kCodecPreviewInUse && state != kCodecPreviewLeft))
        return;
    static_cast<CBrevasco*>(engine)->NotifyHost(
        state == kCodecPreviewInUse ? BV_NOTIFY_PREVIEW_STATE_4 : BV_NOTIFY_PREVIEW_STATE_5, 0);
}

}  // namespace

// The result tells that there is an engine to talk to, not that the preview took effect, since
// what the engine does with the calls is not examined.
bool CBrevasco::EnableCodecPreview(bool enable) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return false;
    if (enable) {
        // Registered before the preview is turned on, so that a state reported during that call
        // already finds its way to the host.
        quarnel->SetPreviewStateCallback(&OnPreviewState, this);
        quarnel->EnableCodecPreview(true);
    } else {
        quarnel->EnableCodecPreview(false);
        // Taken out last, so a state reported while the preview is being turned off still reaches
        // the host. It also withdraws the pointer to this object.
        quarnel->SetPreviewStateCallback(nullptr, nullptr);
    }
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::IsInCodecPreview() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->IsInCodecPreview();
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::IsPreviewSwitching() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->IsPreviewSwitching();
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::HasPreviewProfile() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->HasPreviewProfile();
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::SetPreviewProfile(const ExportSetting* setting) try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && setting && quarnel->SetPreviewProfile(*setting);
} catch (...) {
    return AfterException(false);
}

// Works only between the start of a switch and its end. LoadTempPreviewProfile clears the
// switching flag, so entering has to come before it.
bool CBrevasco::EnterCodecPreviewMode() try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || !quarnel->IsPreviewSwitching())
        return false;
    return quarnel->EnterCodecPreviewMode();
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::LoadTempPreviewProfile() try {
    CQuarnelWrapper* quarnel = Quarnel();
    // Only the answer to the switch's own state 4: a late answer to an earlier one would play before the mode is
    // entered, and leave the entering refused.
    if (!quarnel || !quarnel->IsPreviewSwitching() || !quarnel->TakePreviewAnswer())
        return false;
    // With the player stopped, the switch is wound up here: the flag goes off, the position is set
    // and the transport request that is still pending is carried out.
    if (quarnel->GetPlayState() == PlayState::Stopped) {
        quarnel->SetPreviewSwitching(false);
        // The seek comes before the transport call, so that playing starts from the requested
        // position and not from where the player stopped.
        quarnel->Seek(quarnel->GetRequestedPosition());
        switch (quarnel->GetPendingRequest()) {
            case TransportRequest::Stop:
                quarnel->Stop();
                break;
            case TransportRequest::Pause:
                quarnel->Pause();
                break;
            // A pending request other than Stop or Pause ends in playing.
            default:
                quarnel->Play();
                break;
        }
        quarnel->LoadTempPreviewProfile();
        return false;
    }
    // The player is not stopped, so position and transport are left alone; clearing the flag and
    // unlocking the preview is enough.
    quarnel->SetPreviewSwitching(false);
    quarnel->UnlockCodecPreview();
    return false;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::IsCodecPreviewReady() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->IsCodecPreviewReady();
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
