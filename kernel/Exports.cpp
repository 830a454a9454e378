// The two functions that the library exports.
#include <new>

#include "core/Log.h"
#include "kernel/Brevasco.h"

extern "C" {

// Null when the log, the allocation or the constructor throws.
BREVASCO_INTERFACE brevasco::IBrevasco* AllocateBrevascoClient() {
    try {
        brevasco::StartDebugLog("Brevasco");
        return new brevasco::CBrevasco();
    } catch (...) {
        return nullptr;
    }
}

// Takes back what AllocateBrevascoClient gave; null does nothing.
BREVASCO_INTERFACE void ReleaseBrevascoClient(brevasco::IBrevasco* engine) {
    delete engine;
}
}
