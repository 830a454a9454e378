/// What the media wrappers tell the engine object, and through it the host.
#pragma once

#include <brevasco/Result.h>

#include <cstdint>

namespace brevasco {

/// The engine object's side of the media wrappers' callbacks.
class IMediaEventSink {
public:
    /// Clears the flags that mark a running export or preview.
    virtual void EndEngineOperation() = 0;
    /// False when the host has no notification callback.
    virtual bool NotifyHost(uint32_t message, intptr_t value) = 0;

protected:
    ~IMediaEventSink() = default;
};

/// The message callback of exports and previews; `sink` is an `IMediaEventSink`. Passes the code on to the host,
/// after ending the operation for a code that ends it. E_UNEXPECTED without a sink, 1 when the host has no callback.
HRESULT RelayEngineEvent(uint32_t code, void* sink);

/// The state callbacks. Only states 0 and 1, and 4 and 5, reach the host.
void OnEngineState(uint32_t state, void* sink);
void OnPreviewState(uint32_t state, void* sink);

}  // namespace brevasco
