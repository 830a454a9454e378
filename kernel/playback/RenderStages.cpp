#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::InitMixBuffers(bool) {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::InitProcessBuffers() {
    return E_FAIL;
}

// Unavailable.
bool CBrevasco::InitWavePlaybackConverter(ConverterStage&, uint32_t, uint32_t, const WAVEFORMATEXTENSIBLE*) {
    return false;
}

// Unavailable.
bool CBrevasco::InitQXSurround(uint32_t, uint32_t, int32_t, const WAVEFORMATEXTENSIBLE*) {
    return false;
}

// Unavailable.
HRESULT CBrevasco::SetSpeedDSPInputType() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::SetSpeedDSPInputTypeForWave() {
    return E_FAIL;
}

// Unavailable.
HRESULT CBrevasco::BeginProcessAllTracks(const MixOutputFormat&, int32_t) {
    return E_FAIL;
}

}  // namespace brevasco
