/// Some plug-ins keep memory that they never free, and that the leak check would lay at our door.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace brevasco::test {

/// While it lives, what this thread allocates is left out of the leak check.
struct ForeignAllocations {
#if defined(__SANITIZE_ADDRESS__)
    ForeignAllocations() {
        __lsan_disable();
    }
    ~ForeignAllocations() {
        __lsan_enable();
    }
    ForeignAllocations(const ForeignAllocations&) = delete;
    ForeignAllocations& operator=(const ForeignAllocations&) = delete;
#endif
};

}  // namespace brevasco::test
