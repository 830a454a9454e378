/*
 * Turns the media wrappers' callbacks into calls on the sink behind their untyped pointer. Export
 * codes may end the running operation before the host hears of them, while the state callbacks
 * drop any state they do not translate.
 */
#include "kernel/media/MediaEvents.h"

#include <brevasco/Notifications.h>

#include "components/media/IMediaEngine.h"
#include "kernel/media/QuarnelWrapper.h"

namespace brevasco {

HRESULT RelayEngineEvent(uint32_t code, void* sink) {
    // The pointer must have been an IMediaEventSink* when it became void*: this cast cannot adjust
    // the address of an object with several bases.
    auto* events = static_cast<IMediaEventSink*>(sink);
    if (events == nullptr)
        return E_UNEXPECTED;
    // Every code that reports the end of an export ends it, errors included: otherwise it would count as running.
    if (CQuarnelWrapper::EndsExport(code))
        events->EndEngineOperation();
    return events->NotifyHost(code, 0) ? S_OK : S_FALSE;
}

void OnEngineState(uint32_t state, void* sink) {
    auto* events = static_cast<IMediaEventSink*>(sink);
    if (events == nullptr || state > 1)
        return;
    events->NotifyHost(state == 0 ? BV_NOTIFY_ENGINE_STATE_0 : BV_NOTIFY_ENGINE_STATE_1, 0);
}

void OnPreviewState(uint32_t state, void* sink) {
    auto* events = static_cast<IMediaEventSink*>(sink);
    if (events == nullptr || (state != kCodecPreviewInUse && state != kCodecPreviewLeft))
        return;
    events->NotifyHost(state == kCodecPreviewInUse ? BV_NOTIFY_PREVIEW_STATE_4 : BV_NOTIFY_PREVIEW_STATE_5, 0);
}

}  // namespace brevasco
