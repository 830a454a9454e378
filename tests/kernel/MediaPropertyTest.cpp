// Reading a property of a media file by its canonical name.
#include <gtest/gtest.h>

#include <array>

#include "kernel/Brevasco.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Encodes one FLAC file with a title tag and one without, then reads properties through the kernel
// into a caller's buffer: a missing tag, an unknown or empty name and a missing file still succeed
// with empty text, and a null buffer makes the call fail.
TEST(MediaProperty, GivesTheTagOrEmptyTextAndFailsOnlyWithoutRoom) {
    Host host(false);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const std::wstring plain = MakeEvalWav("plain.flac", "0.1*sin(2*PI*440*t)", "mono", 8'000, 0.2, "flac");
    const std::wstring tagged = Encode(plain, "tagged.flac", "-metadata title='Überschrift' -c:a copy");
    std::array<wchar_t, 520> text{};
    // The filler proves that the terminator read later was written by the call and is not left
    // from the array's zero initialisation.
    text.fill(L'x');
    ASSERT_TRUE(kernel.GetMediaProperty(tagged.c_str(), L"System.Title", text.data()));
    EXPECT_EQ(std::wstring(text.data()), L"Überschrift");
    const struct {
        const char* what;
        std::wstring path;
        const wchar_t* name;
    } empty[] = {
        {"no such tag", plain, L"System.Title"},
        {"an unknown name", tagged, L"System.Nothing"},
        {"an empty name", tagged, L""},
        {"a missing file", TestPathW("missing.flac"), L"System.Title"},
    };
    for (const auto& each : empty) {
        SCOPED_TRACE(each.what);
        // Wipes the previous round's terminator.
        text.fill(L'x');
        EXPECT_TRUE(kernel.GetMediaProperty(each.path.c_str(), each.name, text.data()));
        EXPECT_EQ(text[0], L'\0');
    }
    EXPECT_FALSE(kernel.GetMediaProperty(tagged.c_str(), L"System.Title", nullptr));
}

}  // namespace
}  // namespace brevasco::test
