/*
 * Checks the naming helpers and folder deletion against real files in the test's own folder. The
 * naming calls only propose a free name, so the tests create each file or folder themselves to
 * make the next call move on.
 */
#include "core/FileUtil.h"

#include <gmock/gmock.h>

#include <clocale>
#include <filesystem>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(FileUtil, CacheNamesCountUpBeforeTheChannelCodeInAnyFolder) {
    std::setlocale(LC_ALL, "C");
    const std::wstring folder = MakeTestFolder("\xF0\x9F\x8E\xB5");
    std::wstring name;
    ASSERT_TRUE(MakeUniqueTempTextFileName(folder, name, false, 4));
    EXPECT_EQ(name, TestPathW() + L"\U0001F3B5/~RQ_00004.txt");
    EXPECT_TRUE(FilesIn(folder).empty());

    WriteBytes(name, "");
    // The last digit is the channel code 4 and the digits before it are the count: 00004 now
    // exists, so the next name is 00014.
    ASSERT_TRUE(MakeUniqueTempTextFileName(folder, name, false, 4));
    EXPECT_EQ(name, folder + L"~RQ_00014.txt");
    ASSERT_TRUE(MakeUniqueTempTextFileName(folder, name, true, 1));
    EXPECT_EQ(name, folder + L"~RQ_EFFECT_00001.txt");
    EXPECT_FALSE(MakeUniqueTempTextFileName(TestPathW("missing/"), name, false, 1));
}

TEST(FileUtil, CopyAndFolderNamesAvoidWhatExists) {
    std::wstring name;
    for (const char* expected : {"out/a_0.wav", "out/a_1.wav"}) {
        ASSERT_TRUE(MakeUniqueFileNameInFolder(L"/media/a.wav", TestPathW("out/"), name));
        EXPECT_EQ(name, TestPathW(expected));
        WriteBytes(name, "");
    }
    EXPECT_FALSE(MakeUniqueFileNameInFolder(L"/media/", TestPathW("out/"), name));
    EXPECT_FALSE(MakeUniqueFileNameInFolder(L"a.wav", L"", name));
    EXPECT_EQ(name, L"");
    // While the 14 digits stay the same, the names end in nothing, _00 and _01. The suffix is
    // optional in the pattern because the digits may change between calls.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(MakeDatedTempFolderName(TestPathW(), name));
        EXPECT_THAT(Narrow(name), testing::MatchesRegex(".*/Temp_[0-9]{14}(_0[01])?/"));
        EXPECT_TRUE(std::filesystem::create_directory(Narrow(name)));
    }
}

TEST(FileUtil, ANameThatDoesNotFitIsRefused) {
    // Leaves too little room for a name such as ~RQ_00001.txt. TestFolder() must be shorter than
    // 250 characters, as the subtraction is unsigned.
    const std::wstring folder = MakeTestFolder(std::string(250 - TestFolder().size(), 'x'));
    std::wstring a = L"old", b = a, c = a;
    EXPECT_FALSE(MakeUniqueTempTextFileName(folder, a, false, 1));
    EXPECT_FALSE(MakeUniqueFileNameInFolder(L"recording.wav", folder, b));
    EXPECT_FALSE(MakeDatedTempFolderName(folder, c));
    EXPECT_EQ(a + b + c, L"");
}

TEST(FileUtil, DeletingAFolderTouchesNothingOutsideIt) {
    WriteBytes(MakeTestFolder("work") + L"file", "x");
    // Shares the prefix "work", so a deletion that matched paths without a separator would take it
    // too.
    WriteBytes(TestPathW("workfile"), "x");
    const auto previous = std::filesystem::current_path();
    // If an empty path meant the current folder, the files here would be lost.
    std::filesystem::current_path(TestFolder());
    EXPECT_FALSE(DeleteFolderWithFiles(L""));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(DeleteFolderWithFiles(TestPathW("work")));
    EXPECT_THAT(FilesIn(TestPathW()), testing::ElementsAre("workfile"));
}

}  // namespace
}  // namespace brevasco::test
