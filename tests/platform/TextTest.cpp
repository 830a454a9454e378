/*
 * Checks text conversion between wide, UTF-8 and UTF-16, copies into fixed buffers, and the
 * splitting and joining of paths. A file name must come through unchanged even where its bytes are
 * not valid UTF-8 or it holds a backslash.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Paths.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

TEST(Text, ConvertsEveryLengthOfCharacter) {
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, and the last takes a surrogate pair
    // in UTF-16.
    const std::wstring wide = L"a\u00E9\u20AC\U0001F3B5";
    const std::string utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5";
    const std::u16string utf16 = u"a\u00E9\u20AC\U0001F3B5";
    EXPECT_EQ(ToUtf8(wide), utf8);
    EXPECT_EQ(FromUtf8(utf8), wide);
    EXPECT_EQ(ToUtf16(wide), utf16);
    EXPECT_EQ(FromUtf16(utf16), wide);
}

TEST(Text, NamesThatAreNotUtf8SurviveARoundTrip) {
    for (const std::string name : {"caf\xE9", "cut \xE2\x82", "\xC0\xAF overlong slash", "\xED\xB2\x80 surrogate"}) {
        EXPECT_EQ(ToUtf8(FromUtf8(name)), name);
        // A lax decoder would read the overlong \xC0\xAF as a slash and so turn one name into a
        // folder and a file.
        EXPECT_EQ(FromUtf8(name).find(L'/'), std::wstring::npos);
    }
}

TEST(Text, FixedBuffersAreCutAndTerminated) {
    wchar_t buffer[4] = {L'w', L'x', L'y', L'z'};
    EXPECT_EQ(TextOf(buffer), L"wxyz");
    // Four places hold three characters and the terminator, so "abcd" is cut and reported while
    // "abc" fits.
    EXPECT_FALSE(CopyText(buffer, L"abcd"));
    EXPECT_STREQ(buffer, L"abc");
    EXPECT_TRUE(CopyText(buffer, L"abc"));
}

TEST(Paths, SplitAtSlashesOnly) {
    const struct {
        std::wstring path, folder, base, extension;
    } cases[] = {{L"/a/b.c.wav", L"/a/", L"b.c", L".wav"},
                 {L"C:\\x.y\\take", L"", L"C:\\x", L".y\\take"},
                 {L"a\\b/c\\d.wav", L"a\\b/", L"c\\d", L".wav"},
                 {L"plain.txt", L"", L"plain", L".txt"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(BaseNameOf(c.path), c.base);
        EXPECT_EQ(ExtensionOf(c.path), c.extension);
    }
    EXPECT_EQ(JoinPath(L"", L"a"), L"a");
    EXPECT_EQ(JoinPath(L"a\\", L"b"), L"a\\/b");
}

TEST(Paths, AStoredPathReadsBackslashesAsSeparatorsOnlyWhereItNamesNoFile) {
    const std::wstring folder = test::MakeTestFolder("stored");
    std::filesystem::create_directory(test::Narrow(folder + L"a"));
    test::WriteBytes(folder + L"a/b.wav", "slash");
    EXPECT_EQ(StoredPath(folder + L"a\\b.wav"), folder + L"a/b.wav");
    test::WriteBytes(folder + L"a\\b.wav", "backslash");
    // Now that a file has the backslash in its own name, the literal path wins over a/b.wav.
    EXPECT_EQ(StoredPath(folder + L"a\\b.wav"), folder + L"a\\b.wav");
    EXPECT_EQ(StoredPath(folder + L"a/b.wav"), folder + L"a/b.wav");
    EXPECT_EQ(WithForwardSlashes(L"C:\\x\\y"), L"C:/x/y");
}

}  // namespace
}  // namespace brevasco
