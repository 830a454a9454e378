#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
int32_t CBrevasco::GetStreamConstant() {
    return 0;
}

// Unavailable.
HRESULT CBrevasco::ReadAudioData(uint8_t*, int32_t*, int64_t*, int64_t*, int64_t*, int64_t*) {
    return E_FAIL;
}

// Unavailable.
int64_t CBrevasco::GetDuration() {
    return 0;
}

// Unavailable.
HRESULT CBrevasco::GetMediaFormat(WAVEFORMATEXTENSIBLE*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::putStart(const int64_t*) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::putStop() {
    return E_FAIL;
}

}  // namespace brevasco
