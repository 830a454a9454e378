/*
 * Formats text in the manner of printf and writes tagged lines to the debug output.
 * FormatArguments walks the pattern, TakeConversion splits each field into its parts, and
 * FormatField converts the next argument. The argument's own kind picks the converter and the
 * letter only the style, so a letter that does not match cannot make a value be read as another
 * type. InitDebugLog sets the tag and the switch for logging; the tag is shared with WriteLogLine
 * under a lock.
 */
#include "core/Log.h"

#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

#include "core/Numeric.h"
#include "platform/Settings.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

constexpr size_t kMaxMessageLength = 1023;
constexpr size_t kMaxModuleNameLength = 31;
// Limits precision as well as width, and FormatReal sizes its buffer by it.
constexpr int kMaxFieldWidth = 100;

std::mutex g_tagLock;
// Holds the longest module name, the brackets, the blank and the terminator.
char g_tag[kMaxModuleNameLength + sizeof("[] ")];  // guarded by g_tagLock

struct Conversion {
    std::string flags;
    int width = 0;
    int precision = -1;
    wchar_t letter = 0;  // 0 if the format ends first
};

// Without digits the result is 0, so "%.f" means precision 0. All digits are consumed but the
// value stops at 100, which also rules out overflow: "%250d" goes through 2 and 25 to 100.
int TakeNumber(std::wstring_view& format) {
    int number = 0;
    for (; !format.empty() && format[0] >= L'0' && format[0] <= L'9'; format.remove_prefix(1))
        number = std::min(number * 10 + (format[0] - L'0'), kMaxFieldWidth);
    return number;
}

bool TakePrefix(std::wstring_view& format, std::wstring_view prefix) {
    const bool found = format.starts_with(prefix);
    if (found)
        format.remove_prefix(prefix.size());
    return found;
}

/// Takes what follows a percent sign.
Conversion TakeConversion(std::wstring_view& format) {
    Conversion conversion;
    for (; !format.empty() && std::wstring_view(L"-+ #0").find(format[0]) != format.npos; format.remove_prefix(1))
        conversion.flags += static_cast<char>(format[0]);
    conversion.width = TakeNumber(format);
    if (TakePrefix(format, L"."))
        conversion.precision = TakeNumber(format);
    // Length prefixes are dropped because the argument knows its own size. Each entry is tried
    // once, in this order: "I64" must precede "I", or the 6 would be taken for the letter, and the
    // double entries remove "ll" and "hh".
    for (const wchar_t* length : {L"I64", L"I32", L"I", L"l", L"l", L"h", L"h", L"w", L"z", L"L"})
        TakePrefix(format, length);
    if (!format.empty()) {
        conversion.letter = format[0];
        format.remove_prefix(1);
    }
    return conversion;
}

bool HasFlag(const Conversion& conversion, char flag) {
    return conversion.flags.find(flag) != std::string::npos;
}

/// Lays out a converted number as printf does: sign or prefix, zeros, then blanks up to the width.
std::wstring PadNumber(const Conversion& conversion, std::string_view lead, std::string digits, bool zerosAllowed) {
    size_t zeros = 0;
    const size_t length = lead.size() + digits.size();
    if (zerosAllowed && HasFlag(conversion, '0') && !HasFlag(conversion, '-') &&
        std::cmp_less(length, conversion.width))
        zeros = conversion.width - length;
    std::wstring text(lead.begin(), lead.end());
    text.append(zeros, L'0');
    text.append(digits.begin(), digits.end());
    return text;
}

std::string_view SignOf(const Conversion& conversion, bool negative) {
    return negative ? "-" : HasFlag(conversion, '+') ? "+" : HasFlag(conversion, ' ') ? " " : "";
}

// Letters that are not meant for integers, such as s or f, print a signed decimal.
std::wstring FormatInteger(const Conversion& conversion, uint64_t bits, bool is32Bit) {
    if (conversion.letter == L'c' || conversion.letter == L'C')
        return std::wstring(1, static_cast<wchar_t>(bits));
    int base = 10;
    bool upper = false;
    int precision = conversion.precision;
    switch (conversion.letter) {
        case L'x':
            base = 16;
            break;
        case L'X':
            base = 16;
            upper = true;
            break;
        case L'p':  // as the system's own debugger shows an address
            base = 16;
            upper = true;
            precision = 2 * sizeof(void*);
            break;
        case L'o':
            base = 8;
            break;
        default:
            break;
    }
    const bool isSigned = conversion.letter != L'u' && base == 10;
    // Only the low 32 bits of a narrow argument count. All ones print as -1 with d, 4294967295
    // with u and ffffffff with x.
    if (is32Bit)
        bits = isSigned ? static_cast<uint64_t>(static_cast<int32_t>(bits)) : static_cast<uint32_t>(bits);
    const bool negative = isSigned && static_cast<int64_t>(bits) < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, which has no
    // positive counterpart.
    const uint64_t magnitude = negative ? 0 - bits : bits;

    char buffer[std::numeric_limits<uint64_t>::digits + 1];
    std::string digits(buffer, std::to_chars(buffer, std::end(buffer), magnitude, base).ptr);
    if (upper)
        std::ranges::transform(digits, digits.begin(), [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c; });
    // As in printf, a zero with precision 0 has no digits at all.
    if (precision == 0 && magnitude == 0)
        digits.clear();
    // A precision that was not given is -1. std::cmp_less keeps it negative, where a plain
    // comparison would turn it into a huge unsigned number.
    if (std::cmp_less(digits.size(), precision))
        digits.insert(0, precision - digits.size(), '0');
    if (base == 8 && HasFlag(conversion, '#') && !digits.starts_with('0'))
        digits.insert(0, 1, '0');

    std::string_view lead = isSigned ? SignOf(conversion, negative) : "";
    if (base == 16 && HasFlag(conversion, '#') && magnitude != 0 && conversion.letter != L'p')
        lead = upper ? "0X" : "0x";
    // As in printf, a given precision switches the zero flag off. The field's own precision is
    // tested, not the local one that the p case changes.
    return PadNumber(conversion, lead, std::move(digits), conversion.precision < 0);
}

std::wstring FormatReal(const Conversion& conversion, double value) {
    const wchar_t letter = conversion.letter;
    const auto style = letter == L'e' || letter == L'E'   ? std::chars_format::scientific
                       : letter == L'g' || letter == L'G' ? std::chars_format::general
                                                          : std::chars_format::fixed;
    // Enough for the largest double in fixed style, which has 309 digits before the point, with up
    // to 100 after it.
    char buffer[std::numeric_limits<double>::max_exponent10 + 2 * kMaxFieldWidth];
    const int precision = conversion.precision < 0 ? 6 : conversion.precision;
    // Reads the sign bit rather than comparing with zero, so -0.0 keeps its minus. The digits are
    // made from the absolute value, so that zeros can go after the sign: -3.14159 with "%08.2f"
    // gives "-0003.14".
    const bool negative = std::signbit(value);
    std::string digits(buffer, std::to_chars(buffer, std::end(buffer), std::fabs(value), style, precision).ptr);
    if (letter == L'E' || letter == L'G' || letter == L'F')
        std::ranges::transform(digits, digits.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; });
    // Infinity and NaN are padded with blanks even if the zero flag is set.
    return PadNumber(conversion, SignOf(conversion, negative), std::move(digits), std::isfinite(value));
}

std::wstring TextOfArgument(const FormatArgument& argument) {
    return argument.kind == FormatArgument::Kind::Wide ? std::wstring(argument.wide) : FromUtf8(argument.narrow);
}

std::wstring FormatField(const Conversion& conversion, const FormatArgument& argument) {
    std::wstring text;
    if (argument.kind == FormatArgument::Kind::Integer)
        text = FormatInteger(conversion, argument.bits, argument.is32Bit);
    else if (argument.kind == FormatArgument::Kind::Real)
        text = FormatReal(conversion, argument.real);
    else
        text = TextOfArgument(argument).substr(0, static_cast<size_t>(conversion.precision));
    // The width only ever adds blanks; a longer text is not cut.
    if (const auto missing = conversion.width - std::ssize(text); missing > 0)
        text.insert(conversion.flags.find('-') != std::string::npos ? text.size() : 0, missing, L' ');
    return text;
}

}  // namespace

HRESULT InitDebugLog(std::string_view moduleName) {
    // A name that is too long gives no tag at all, rather than a shortened one.
    const bool tagged = !moduleName.empty() && moduleName.size() <= kMaxModuleNameLength;
    const auto dumpMsg = ReadSetting("DumpMsg");
    {
        // The setting is read before the lock is taken. Nothing inside this block may log, because
        // WriteLogLine takes the same lock and a thread cannot take a std::mutex twice.
        const std::lock_guard guard(g_tagLock);
        CopyText(g_tag, tagged ? ToUtf8(FormatText("[%s] ", moduleName)) : std::string());
    }
    g_bDebugLog = dumpMsg.value_or(0) != 0;
    // S_FALSE means that the setting was not found, in which case logging is off.
    return dumpMsg ? S_OK : S_FALSE;
}

void StartDebugLog(std::string_view moduleName) {
    InitDebugLog(moduleName);
}

std::wstring GuidString(const GUID& guid) {
    const uint8_t* tail = guid.Data4;
    return FormatText("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3, tail[0],
                      tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
}

std::wstring FormatArguments(const FormatArgument& format, std::initializer_list<FormatArgument> arguments) {
    // The views below point into this string, so it must live until the end.
    const std::wstring pattern = TextOfArgument(format);
    std::wstring_view rest = pattern;
    std::wstring out;
    const FormatArgument* next = arguments.begin();
    for (size_t percent; (percent = rest.find(L'%')) != rest.npos;) {
        out += rest.substr(0, percent);
        const std::wstring_view field = rest.substr(percent);
        rest = field.substr(1);
        const Conversion conversion = TakeConversion(rest);
        if (conversion.letter == L'%')
            out += L'%';
        else if (conversion.letter == 0 || next == arguments.end())
            out += field.substr(0, field.size() - rest.size());
        else
            out += FormatField(conversion, *next++);
    }
    return out.append(rest);
}

void WriteLogLine(std::wstring_view message) {
    // The limit counts wide characters, so the UTF-8 text can have more bytes than that.
    const std::string text = ToUtf8(message.substr(0, kMaxMessageLength));
    const std::lock_guard guard(g_tagLock);
    // Written under the lock, so the tag cannot change while the line is put together.
    WriteDebugOutput(g_tag + text + '\n');
}

}  // namespace brevasco
