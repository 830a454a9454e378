#include "core/Log.h"

#include <charconv>
#include <cstdio>
#include <mutex>

#include "core/Numeric.h"
#include "platform/Settings.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

constexpr size_t kMaxMessageLength = 1023;
constexpr size_t kMaxModuleNameLength = 31;
constexpr int kMaxFieldWidth = 100;

std::mutex g_tagLock;
char g_tag[kMaxModuleNameLength + sizeof("[] ")];  // guarded by g_tagLock

struct Conversion {
    std::string flags;
    int width = 0;
    int precision = -1;
    wchar_t letter = 0;  // 0 if the format ends first
};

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
    for (const wchar_t* length : {L"I64", L"I32", L"I", L"l", L"l", L"h", L"h", L"w", L"z", L"L"})
        TakePrefix(format, length);
    if (!format.empty()) {
        conversion.letter = format[0];
        format.remove_prefix(1);
    }
    return conversion;
}

std::wstring FormatInteger(const Conversion& conversion, uint64_t bits, bool is32Bit) {
    if (conversion.letter == L'c')
        return std::wstring(1, static_cast<wchar_t>(bits));
    char letter = 'd';
    if (std::wstring_view(L"uxXo").find(conversion.letter) != std::wstring_view::npos)
        letter = static_cast<char>(conversion.letter);
    else if (conversion.letter == L'p')
        letter = 'X';
    if (is32Bit)
        bits = letter == 'd' ? static_cast<uint64_t>(static_cast<int32_t>(bits)) : static_cast<uint32_t>(bits);
    char text[2 * kMaxFieldWidth];
    std::snprintf(text, sizeof(text), ("%" + conversion.flags + "*.*ll" + letter).c_str(), conversion.width,
                  conversion.precision, static_cast<unsigned long long>(bits));
    return FromUtf8(text);
}

std::wstring FormatReal(const Conversion& conversion, double value) {
    const auto style = conversion.letter == L'e'   ? std::chars_format::scientific
                       : conversion.letter == L'g' ? std::chars_format::general
                                                   : std::chars_format::fixed;
    char text[std::numeric_limits<double>::max_exponent10 + 2 * kMaxFieldWidth];
    const int precision = conversion.precision < 0 ? 6 : conversion.precision;
    return std::wstring(text, std::to_chars(text, std::end(text), value, style, precision).ptr);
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
    if (const auto missing = conversion.width - std::ssize(text); missing > 0)
        text.insert(conversion.flags.find('-') != std::string::npos ? text.size() : 0, missing, L' ');
    return text;
}

}  // namespace

void StartDebugLog(std::string_view moduleName) {
    const bool tagged = !moduleName.empty() && moduleName.size() <= kMaxModuleNameLength;
    const std::lock_guard guard(g_tagLock);
    CopyText(g_tag, tagged ? ToUtf8(FormatText("[%s] ", moduleName)) : std::string());
    g_bDebugLog = ReadSetting("DumpMsg").value_or(0) != 0;
}

std::wstring GuidString(const GUID& guid) {
    const uint8_t* tail = guid.Data4;
    return FormatText("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3, tail[0],
                      tail[1], tail[2], tail[3], tail[4], tail[5], tail[6], tail[7]);
}

std::wstring FormatArguments(const FormatArgument& format, std::initializer_list<FormatArgument> arguments) {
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
    const std::string text = ToUtf8(message.substr(0, kMaxMessageLength));
    const std::lock_guard guard(g_tagLock);
    WriteDebugOutput(g_tag + text + '\n');
}

}  // namespace brevasco
