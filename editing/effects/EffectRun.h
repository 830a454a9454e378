/// What the commands that run the current effect over a range of the current waveform share.
#pragma once

#include <brevasco/Dsp.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"

namespace brevasco::effect_run {

/// Whether [first, last] is a range of the waveform's frames, in order.
inline bool RangeInside(const CWaveForm& wave, int64_t first, int64_t last) {
    return first >= 0 && first <= last && last < wave.GetTotalSample();
}

/// Sets a scalar parameter from a zeroed cell of eight bytes, so that an effect that reads it wider or narrower than
/// it was meant still gets the same value. A parameter that the effect describes as a record or a profile would be
/// read past the cell: it is refused with E_INVALIDARG.
template <class Value>
HRESULT SetScalar(IDSPInstance& dsp, uint32_t index, Value value) {
    static_assert(sizeof(Value) <= 8);
    if (DSPParamInfo info; SUCCEEDED(dsp.GetParamInfo(index, info)) &&
                           (info.TYPE_DT == PARAM_DT_RECORD || info.TYPE_DT == PARAM_DT_PROFILE))
        return E_INVALIDARG;
    alignas(8) std::array<uint8_t, 8> cell{};
    std::memcpy(cell.data(), &value, sizeof value);
    return dsp.SetParamValue(index, cell.data());
}

/// A folder that an effect names for deletion must be named in full, below the root, without steps up.
inline bool IsDeletableFolder(const std::wstring& folder) {
    if (folder.size() < 2 || !IsSeparator(folder.front()))
        return false;
    const std::wstring normal = folder + L"/";
    return normal.find_first_not_of(L'/') != std::wstring::npos && normal.find(L"/../") == std::wstring::npos &&
           normal.find(L"/./") == std::wstring::npos;
}

/// The working folder that the effect names in its text parameter `index`, read into a zeroed buffer of 260
/// characters; empty when the read fails or names no folder that may be deleted.
inline std::wstring DeletableWorkFolder(IDSPInstance& dsp, uint32_t index) {
    std::array<wchar_t, 260> buffer{};
    if (FAILED(dsp.GetParamValue(index, buffer.data())))
        return {};
    buffer.back() = L'\0';
    std::wstring folder(buffer.data());
    return IsDeletableFolder(folder) ? folder : std::wstring();
}

}  // namespace brevasco::effect_run
