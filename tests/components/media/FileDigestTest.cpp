// Digests of whole files, against the md5sum program.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "components/media/FileDigest.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Sends the output of md5sum to a file and waits for the program to end before reading it.
// Extraction stops at white space, so only the digest is taken and the file name after it is left.
std::string Md5sum(const std::string& path) {
    const std::string output = TestPath("md5sum.txt");
    ChildProcess md5sum({"md5sum", path}, output);
    EXPECT_EQ(md5sum.Wait(), 0);
    std::ifstream file(output);
    std::string digest;
    file >> digest;
    return digest;
}

TEST(FileDigest, MatchesMd5sumAcrossPieceBoundaries) {
    // The fixed seed gives the same bytes on every run, so a failure at one size can be repeated.
    std::mt19937 random(7);
    // Empty, one short piece, and sizes around the reading piece of 1 MiB.
    for (const size_t size : {size_t{0}, size_t{1'024}, size_t{1} << 20, (size_t{1} << 20) + 1, size_t{3'000'001}}) {
        SCOPED_TRACE(size);
        const std::string path = TestPath("data.bin");
        {
            // Truncation drops the bytes of the previous size. The inner block closes the stream,
            // so everything is written out before either digest reads the file.
            std::ofstream file(path, std::ios::binary | std::ios::trunc);
            for (size_t i = 0; i < size; ++i)
                file.put(static_cast<char>(random()));
        }
        std::string digest = "untouched";
        ASSERT_EQ(FileMD5(TestPathW("data.bin"), digest), S_OK);
        EXPECT_EQ(digest, Md5sum(path));
    }
    std::string digest = "untouched";
    // A file that cannot be read must fail and leave the caller's string as it was.
    EXPECT_TRUE(FAILED(FileMD5(TestPathW("absent.bin"), digest)));
    EXPECT_EQ(digest, "untouched");
}

}  // namespace
}  // namespace brevasco::test
