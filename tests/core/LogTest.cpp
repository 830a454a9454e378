#include "core/Log.h"

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

template <class Write>
std::string Logged(const char* dumpMsg, Write write) {
    const ScopedEnvironment setting("BREVASCO_DumpMsg", dumpMsg);
    StartDebugLog("Brevasco");
    testing::internal::CaptureStderr();
    write();
    g_bDebugLog = false;
    return testing::internal::GetCapturedStderr();
}

TEST(Log, WritesOneUtf8LineOnlyWhenSwitchedOn) {
    int evaluated = 0;
    const auto write = [&] { DebugLogW(L"%S %ws %I64d", "narrow", L"wide\U0001F3B5", int64_t{++evaluated} << 40); };
    EXPECT_EQ(Logged(nullptr, write), "");
    EXPECT_EQ(Logged("0", write), "");
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(Logged("1", write), "[Brevasco] narrow wide\xF0\x9F\x8E\xB5 1099511627776\n");
}

TEST(Log, CutsALongMessage) {
    EXPECT_EQ(Logged("2", [] { DebugLogA("%s", std::string(2000, 'x')); }),
              "[Brevasco] " + std::string(1023, 'x') + "\n");
}

TEST(Log, FormatsByTheArgumentsOwnTypes) {
    EXPECT_EQ(FormatText("hr=0x%08X %d %u", int32_t{-2147467259}, uint32_t{0xFFFFFFFF}, -1),
              L"hr=0x80004005 -1 4294967295");
    EXPECT_EQ(FormatText("%.2f %f %.4d%%", 1.5f, 0.25, 7), L"1.50 0.250000 0007%");
    EXPECT_EQ(FormatText("%s %s %d %", static_cast<const wchar_t*>(nullptr), 5), L"(null) 5 %d %");
    EXPECT_EQ(GuidString(KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), L"{00000003-0000-0010-8000-00AA00389B71}");
}

}  // namespace
}  // namespace brevasco::test
