/*
 * Checks the buffer that holds one plane of floats per channel and the ring buffer that is filled
 * from such planes. Byte counts given to the ring cover all channels together, while its
 * constructor takes the capacity of one channel.
 */
#include <gmock/gmock.h>

#include "core/PlanarRingBuffer.h"

namespace brevasco::test {
namespace {

TEST(PlanarBuffer, PlanesAreSizedZeroedAndCopiedByValue) {
    PlanarBuffer buffer;
    EXPECT_EQ(buffer.Init(-1, 2), E_FAIL);
    EXPECT_EQ(buffer.Init(INT64_MAX, 1), E_UNEXPECTED);
    EXPECT_EQ(buffer.Init(100, 0), S_OK);
    EXPECT_TRUE(buffer.Empty());
    // The 30 bytes are shared by three planes, and the 10 bytes for each round up to three floats.
    ASSERT_EQ(buffer.Init(30, 3), S_OK);
    ASSERT_EQ(buffer.Frames(), 3u);

    buffer[2][1] = buffer[2][2] = 1;
    PlanarBuffer copy = buffer;
    // Resizing to the same size still zeroes the planes; the copy keeps its ones because it owns
    // its samples.
    buffer.Resize(3, 3);
    EXPECT_EQ(buffer[2][1], 0);
    // Starts at frame 2, and the count of 100 is clipped to the plane's end, so frame 1 keeps its
    // value.
    copy.Zero(2, 100);
    EXPECT_EQ(copy.PlanesFrom(1)[2][0], 1);
    EXPECT_EQ(copy[2][2], 0);
}

TEST(PlanarRingBuffer, KeepsEachChannelInOrderAcrossTheWrap) {
    constexpr uint64_t kFrameBytes = 2 * sizeof(float);
    // Seven frames against blocks of up to five in and three out make the wrap fall at changing
    // places. The second channel carries the negated value, so swapped or shifted channels show
    // up.
    CPlanarRingBuffer ring(7 * sizeof(float), 2);
    PlanarBuffer block(2, 5);
    float written = 0, read = 0;
    for (size_t round = 0; round < 50; ++round) {
        const size_t in = std::min<size_t>(round % 5 + 1, ring.GetWritableSize() / kFrameBytes);
        for (size_t i = 0; i < in; ++i)
            block[1][i] = -(block[0][i] = written++);
        ASSERT_TRUE(ring.Write(block.Planes(), in * kFrameBytes));
        const size_t out = std::min<size_t>(round % 3 + 1, ring.GetReadableSize() / kFrameBytes);
        // Even rounds use Peek and Skip, which together must advance the ring just as Read does.
        ASSERT_TRUE(round % 2 ? ring.Read(block.Planes(), out * kFrameBytes)
                              : ring.Peek(block.Planes(), out * kFrameBytes) && ring.Skip(out * kFrameBytes));
        for (size_t i = 0; i < out; ++i, ++read)
            ASSERT_EQ(std::pair(block[0][i], block[1][i]), std::pair(read, -read));
    }
}

TEST(PlanarRingBuffer, MovesAllOrNothing) {
    CPlanarRingBuffer ring(8, 2);
    PlanarBuffer block(2, 4);
    // Nothing to move, a count that two channels cannot share evenly, and one above the total
    // capacity of 16.
    for (const uint64_t bytes : {0, 15, 18})
        EXPECT_FALSE(ring.Write(block.Planes(), bytes));
    EXPECT_FALSE(ring.Write(block.Planes().first(1), 16));
    ASSERT_TRUE(ring.Write(block.Planes(), 16));
    EXPECT_EQ(ring.GetWritableSize(), 0u);
    EXPECT_FALSE(ring.Write(block.Planes(), 2));
    EXPECT_FALSE(ring.Read(block.Planes(), 18));
    EXPECT_FALSE(ring.Skip(18));
    EXPECT_EQ(ring.GetReadableSize(), 16u);
    ring.Reset();
    EXPECT_EQ(ring.GetWritableSize(), 16u);
    EXPECT_FALSE(CPlanarRingBuffer(8, 0).Skip(4));
}

}  // namespace
}  // namespace brevasco::test
