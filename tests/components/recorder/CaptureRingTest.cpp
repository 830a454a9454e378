/*
 * Checks a ring of float frames with one plane per channel, first on one thread with positions
 * counted by hand, then with a writer and a reader running at once. Write and Read take a whole
 * block or nothing, so a refused caller keeps its place and tries again. GetReadableFrames tells
 * the reader how much it can ask for.
 */
#include <gtest/gtest.h>

#include "components/recorder/CaptureRing.h"

#include <thread>
#include <vector>

namespace brevasco {
namespace {

TEST(CaptureRing, RefusesWhatDoesNotFitAndWrapsAround) {
    CaptureRing ring(5, 2);
    const std::vector<float> a{1, 2, 3, 4};
    const std::vector<float> b{-1, -2, -3, -4};
    const float* in[] = {a.data(), b.data()};
    std::vector<float> left(4);
    std::vector<float> right(4);
    float* out[] = {left.data(), right.data()};
    ASSERT_TRUE(ring.Write(in, 3));
    EXPECT_FALSE(ring.Write(in, 3));  // 3 + 3 > 5: nothing is written
    EXPECT_EQ(ring.GetReadableFrames(), 3u);
    // Only three frames are held. The refusal consumes nothing, as the next read still begins with
    // the first frame.
    EXPECT_FALSE(ring.Read(out, 4));
    ASSERT_TRUE(ring.Read(out, 2));
    EXPECT_EQ(left[1], 2);
    // One frame is left and four are added, which fills all five places: none is kept free to tell
    // full from empty.
    ASSERT_TRUE(ring.Write(in, 4));  // frames 3 to 6 wrap round the end
    ASSERT_TRUE(ring.Read(out, 4));
    // The 3 left from the first block comes before the second block, whose 4 remains as the one
    // readable frame.
    EXPECT_EQ(left, (std::vector<float>{3, 1, 2, 3}));
    EXPECT_EQ(right, (std::vector<float>{-3, -1, -2, -3}));
    EXPECT_EQ(ring.GetReadableFrames(), 1u);
    // There is room for this frame, so the refusal is due to the missing second plane.
    const float* tooFew[] = {a.data()};
    EXPECT_FALSE(ring.Write(tooFew, 1));
}

// One thread writes a count in uneven blocks while another reads it in blocks of its own: every frame arrives once,
// in order, in both channels.
TEST(CaptureRing, PassesEveryFrameOnceBetweenTwoThreads) {
    constexpr uint64_t kFrames = 2'000'000;
    CaptureRing ring(1'024, 2);
    std::thread writer([&] {
        std::vector<float> left(97);
        std::vector<float> right(97);
        uint64_t next = 0;
        while (next < kFrames) {
            // Blocks of 1 to 97 frames, cut short at the end; the sizes shift against the ring's
            // 1,024, so the wrap falls at varying places within a block.
            const uint64_t count = std::min<uint64_t>(1 + next % 97, kFrames - next);
            for (uint64_t i = 0; i < count; ++i) {
                // Values below 65,536 are exact in a float, so the reader can compare for
                // equality. The negated right channel would reveal swapped planes.
                left[i] = static_cast<float>((next + i) % 65'536);
                right[i] = -left[i];
            }
            const float* planes[] = {left.data(), right.data()};
            if (ring.Write(planes, count))
                next += count;
            else
                std::this_thread::yield();
        }
    });
    std::vector<float> left(300);
    std::vector<float> right(300);
    float* planes[] = {left.data(), right.data()};
    uint64_t expected = 0;
    bool ordered = true;
    while (expected < kFrames) {
        const uint64_t count = std::min<uint64_t>(ring.GetReadableFrames(), 300);
        if (count == 0 || !ring.Read(planes, count)) {
            std::this_thread::yield();
            continue;
        }
        for (uint64_t i = 0; i < count; ++i, ++expected) {
            const auto value = static_cast<float>(expected % 65'536);
            ordered = ordered && left[i] == value && right[i] == -value;
        }
    }
    // The thread must be joined before the test returns, since destroying a joinable std::thread
    // ends the program.
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(expected, kFrames);
    EXPECT_EQ(ring.GetReadableFrames(), 0u);
}

}  // namespace
}  // namespace brevasco
