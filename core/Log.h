/// The debug log, which goes to standard error when the setting `DumpMsg` is not 0.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/WaveFormat.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

/// Writes one line from a printf-style format of either width. The arguments' own types count, whatever length the
/// format gives them. With the log off, no argument is evaluated.
#define DebugLogA(format, ...)                                       \
    do {                                                             \
        if (::brevasco::g_bDebugLog.load(std::memory_order_relaxed)) \
            ::brevasco::WriteLog(format __VA_OPT__(, ) __VA_ARGS__); \
    } while (false)
#define DebugLogW DebugLogA

namespace brevasco {

inline std::atomic<bool> g_bDebugLog = false;

/// Reads `DumpMsg` and tags the lines with the module's name, unless that has 32 characters or more. `S_FALSE`, with
/// the log off, if no setting gives `DumpMsg`.
HRESULT InitDebugLog(std::string_view moduleName);

/// What the library does first: `InitDebugLog`, whose result only the log itself needs.
void StartDebugLog(std::string_view moduleName);

/// The text of a GUID, in braces.
std::wstring GuidString(const GUID& guid);

/// One argument of a format. It borrows text, so it lives no longer than the call.
struct FormatArgument {
    enum class Kind { Integer, Real, Narrow, Wide };

    template <class T>
    FormatArgument(const T& value) {
        if constexpr (std::is_null_pointer_v<T>) {
            bits = 0;
        } else if constexpr (std::is_convertible_v<T, std::string_view>) {
            kind = Kind::Narrow;
            narrow = OrNull<char>(value, "(null)");
        } else if constexpr (std::is_convertible_v<T, std::wstring_view>) {
            kind = Kind::Wide;
            wide = OrNull<wchar_t>(value, L"(null)");
        } else if constexpr (std::is_floating_point_v<T>) {
            kind = Kind::Real;
            real = value;
        } else if constexpr (std::is_pointer_v<T>) {
            bits = reinterpret_cast<uintptr_t>(value);
        } else if constexpr (requires { value.load(); }) {
            *this = FormatArgument(value.load());
        } else {
            bits = static_cast<uint64_t>(value);
            is32Bit = sizeof(T) <= sizeof(uint32_t);
        }
    }

    Kind kind = Kind::Integer;
    bool is32Bit = false;
    uint64_t bits = 0;
    double real = 0;
    std::string_view narrow;
    std::wstring_view wide;

private:
    template <class Char, class T>
    static std::basic_string_view<Char> OrNull(const T& text, const Char* null) {
        if constexpr (std::is_pointer_v<T>)
            return text != nullptr ? text : null;
        else
            return text;
    }
};

/// Formats as printf does, in any locale. A conversion without an argument is left as it stands.
std::wstring FormatArguments(const FormatArgument& format, std::initializer_list<FormatArgument> arguments);

template <class... Arguments>
std::wstring FormatText(const FormatArgument& format, const Arguments&... arguments) {
    return FormatArguments(format, {FormatArgument(arguments)...});
}

void WriteLogLine(std::wstring_view message);

template <class... Arguments>
void WriteLog(const FormatArgument& format, const Arguments&... arguments) {
    WriteLogLine(FormatText(format, arguments...));
}

}  // namespace brevasco
