/// What the commands that run the current effect over a range of the current waveform share.
#pragma once

#include <brevasco/Dsp.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "model/waveform/WaveForm.h"

namespace brevasco::effect_run {

/// Whether [first, last] is a range of the waveform's frames, in order.
inline bool RangeInside(const CWaveForm& wave, int64_t first, int64_t last) {
    return first >= 0 && first <= last && last < wave.GetTotalSample();
}

/// Sets a scalar parameter from a zeroed cell of eight bytes, so that an effect that reads it wider or narrower than
/// it was meant still gets the same value.
template <class Value>
HRESULT SetScalar(IDSPInstance& dsp, uint32_t index, Value value) {
    static_assert(sizeof(Value) <= 8);
    alignas(8) std::array<uint8_t, 8> cell{};
    std::memcpy(cell.data(), &value, sizeof value);
    return dsp.SetParamValue(index, cell.data());
}

}  // namespace brevasco::effect_run
