/*
 * Checks the debug log as it arrives on stderr, the environment variable that switches it on, and
 * the printf-like formatter behind it. Logged runs a callback with the variable set and returns
 * what was written. The layout tests use the C library's snprintf as the reference for FormatText.
 */
#include "core/Log.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

template <class Write>
std::string Logged(const char* dumpMsg, Write write) {
    // Must be set before StartDebugLog, which decides from it whether to log. The flag is global,
    // so it is cleared again below to keep later tests quiet.
    const ScopedEnvironment setting("BREVASCO_DumpMsg", dumpMsg);
    StartDebugLog("Brevasco");
    testing::internal::CaptureStderr();
    write();
    g_bDebugLog = false;
    return testing::internal::GetCapturedStderr();
}

TEST(Log, WritesOneUtf8LineOnlyWhenSwitchedOn) {
    int evaluated = 0;
    // The counter proves that the arguments are not evaluated while the log is off. Only the third
    // call reaches it, which gives 1 << 40 = 1099511627776.
    const auto write = [&] { DebugLogW(L"%S %ws %I64d", "narrow", L"wide\U0001F3B5", int64_t{++evaluated} << 40); };
    EXPECT_EQ(Logged(nullptr, write), "");
    EXPECT_EQ(Logged("0", write), "");
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(Logged("1", write), "[Brevasco] narrow wide\xF0\x9F\x8E\xB5 1099511627776\n");
}

TEST(Log, CutsALongMessage) {
    // The message is cut to 1023 characters; the tag in front does not count towards that.
    EXPECT_EQ(Logged("2", [] { DebugLogA("%s", std::string(2000, 'x')); }),
              "[Brevasco] " + std::string(1023, 'x') + "\n");
}

TEST(Log, FormatsByTheArgumentsOwnTypes) {
    // The conversion picks the sign and base, but the argument keeps its own 32-bit width. Widened
    // to 64 bits, the first value would print as FFFFFFFF80004005.
    EXPECT_EQ(FormatText("hr=0x%08X %d %u", int32_t{-2147467259}, uint32_t{0xFFFFFFFF}, -1),
              L"hr=0x80004005 -1 4294967295");
    EXPECT_EQ(FormatText("%.2f %f %.4d%%", 1.5f, 0.25, 7), L"1.50 0.250000 0007%");
    // A number given to %s prints as a number, while a conversion without an argument and a lone %
    // stay in the text.
    EXPECT_EQ(FormatText("%s %s %d %", static_cast<const wchar_t*>(nullptr), 5), L"(null) 5 %d %");
    EXPECT_EQ(GuidString(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), L"{00000003-0000-0010-8000-00AA00389B71}");
}

TEST(Log, AModuleNameOf32CharactersLeavesTheLinesUntagged) {
    const ScopedEnvironment setting("BREVASCO_DumpMsg", "1");
    EXPECT_EQ(InitDebugLog(std::string(32, 'm')), S_OK);
    testing::internal::CaptureStderr();
    DebugLogA("plain");
    g_bDebugLog = false;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "plain\n");

    // Hides the outer setting until the test ends; being destroyed first, it puts back "1" before
    // the outer one restores the original value.
    const ScopedEnvironment unset("BREVASCO_DumpMsg", nullptr);
    EXPECT_EQ(InitDebugLog("Brevasco"), S_FALSE);
    EXPECT_FALSE(g_bDebugLog);
}

template <class Value>
std::wstring Printf(const char* format, Value value) {
    // Ample for the longest result here, "%f" of -3e21 with 30 characters.
    char text[256];
    std::snprintf(text, sizeof(text), format, value);
    return Wide(text);
}

TEST(Log, LaysOutNumbersAsPrintfDoes) {
    // Includes the pairs that are easy to get wrong: a precision cancels the 0 flag, so "%08.3d"
    // of 7 is padded with spaces to "     007", and "%.0d" of 0 prints nothing.
    for (const char* format : {"%d", "%+d", "% d", "%05d", "%-5d|", "%.3d", "%8.3d", "%08.3d", "%.0d", "%i", "%u", "%x",
                               "%#x", "%#o", "%o", "%08X", "%#010x", "%-#6X|", "%.2d"}) {
        for (const int value : {0, 7, -42, 255, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
            SCOPED_TRACE(format);
            EXPECT_EQ(FormatText(format, value), Printf(format, value)) << value;
        }
    }
    for (const char* format : {"%lld", "%+lld", "%020lld", "%llx", "%#llo"}) {
        for (const long long value : {0LL, -1LL, std::numeric_limits<long long>::min(), 1LL << 40}) {
            SCOPED_TRACE(format);
            EXPECT_EQ(FormatText(format, value), Printf(format, value)) << value;
        }
    }
    for (const char* format : {"%f", "%.2f", "%+.1f", "% f", "%08.3f", "%-9.2f|", "%.0f", "%e", "%.3E", "%g", "%G",
                               "%010.2e", "%5.1f", "%.2lf"}) {
        for (const double value : {0.0, -0.0, 1.5, -2.25, 1234567.875, 1e-7, -3e21}) {
            SCOPED_TRACE(format);
            EXPECT_EQ(FormatText(format, value), Printf(format, value)) << value;
        }
    }
}

}  // namespace
}  // namespace brevasco::test
