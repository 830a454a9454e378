/// Result codes. A result is a failure exactly when it is negative.
#pragma once

#include <cstdint>

namespace brevasco {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;  ///< Success: already done, or the end of the data.

inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);       ///< The object has no such operation.
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);   ///< The object has no such interface.
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);       ///< A required pointer is null.
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);         ///< The operation was cancelled.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);          ///< The usual failure.
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);    ///< A required object is missing.
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);  ///< The system refused access.
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);   ///< No memory, or a full disk.
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);    ///< An argument is out of range.
inline constexpr HRESULT E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);
inline constexpr HRESULT E_FILE_EXISTS = static_cast<HRESULT>(0x80070050);

constexpr bool FAILED(HRESULT result) {
    return result < 0;
}
constexpr bool SUCCEEDED(HRESULT result) {
    return result >= 0;
}

}  // namespace brevasco
