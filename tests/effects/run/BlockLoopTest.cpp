/*
 * Runs RunBlockLoop over numbered samples in memory and checks which chunks it reads, what reaches
 * the writer and which result it returns. Execute supplies the reader, the writer and the
 * last-block callback, which record into one LoopRun, while the test at hand supplies the
 * processor between them. Because a sample's value is its frame number, the recorded output shows
 * both which frames arrived and in what order. The cases cover cutting a range forward and
 * backward, draining a delayed effect, and ending a run by cancel, failure or a bad block size.
 */
#include <gmock/gmock.h>

#include <numeric>
#include <utility>
#include <vector>

#include "effects/run/BlockLoop.h"

namespace brevasco::test {
namespace {

using Chunks = std::vector<std::pair<int64_t, uint32_t>>;  // start, frames

// A mono source whose frame i holds i; what the writer got; and the chunks that were read.
struct LoopRun {
    std::vector<float> output;
    Chunks reads;
    int lastBlockAt = -1;  // the index of the chunk before which the last-block flag came
    HRESULT result = S_OK;
};

LoopRun Execute(BlockLoopSettings settings, const BlockProcessor& process) {
    LoopRun run;
    // Mono whatever the caller set, since the reader fills and the writer takes planes[0] alone.
    settings.channels = 1;
    // The flag is expected once the chunk has been read, hence the minus one: with three chunks,
    // reads holds 3 entries and the index is 2.
    settings.onLastBlock = [&] { run.lastBlockAt = static_cast<int>(run.reads.size()) - 1; };
    const BlockReader read = [&](int64_t start, std::span<float* const> planes, uint32_t frames) {
        run.reads.emplace_back(start, frames);
        std::iota(planes[0], planes[0] + frames, static_cast<float>(start));
        return S_OK;
    };
    const BlockWriter write = [&](std::span<const float* const> planes, uint32_t frames) {
        run.output.insert(run.output.end(), planes[0], planes[0] + frames);
        return S_OK;
    };
    run.result = RunBlockLoop(settings, read, process, write);
    return run;
}

HRESULT Copy(int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const> out, uint32_t& made) {
    std::copy_n(in[0], frames, out[0]);
    made = frames;
    return S_OK;
}

std::vector<float> Frames(int64_t first, int64_t count) {
    std::vector<float> frames(static_cast<size_t>(count));
    std::iota(frames.begin(), frames.end(), static_cast<float>(first));
    return frames;
}

TEST(BlockLoop, CutsTheRangeIntoChunks) {
    struct Case {
        const char* name;
        int64_t first, count;
        uint32_t block;
        bool longLast, backward;
        Chunks chunks;
    };
    // With longLast a remainder joins the last full block: 10 frames in blocks of 4 give 4 and 6,
    // not 4, 4 and 2. Backward starts at the end of the range, so the odd-sized chunk is the
    // earliest in time but still the last one read.
    const Case cases[] = {
        {"one and a half blocks in one chunk", 0, 6, 4, true, false, {{0, 6}}},
        {"two and a half blocks: one, then one and a half", 0, 10, 4, true, false, {{0, 4}, {4, 6}}},
        {"backward, last frames first", 0, 10, 4, true, true, {{6, 4}, {0, 6}}},
        {"a last frame of its own", 3, 9, 4, false, false, {{3, 4}, {7, 4}, {11, 1}}},
        {"backward short blocks from an offset", 5, 9, 4, false, true, {{10, 4}, {6, 4}, {5, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LoopRun run = Execute({.first = c.first,
                                     .count = c.count,
                                     .blockFrames = c.block,
                                     .outputFrames = 8,
                                     .backward = c.backward,
                                     .longLastBlock = c.longLast},
                                    Copy);
        EXPECT_EQ(run.result, S_OK);
        EXPECT_EQ(run.reads, c.chunks);
        EXPECT_EQ(run.lastBlockAt, static_cast<int>(c.chunks.size()) - 1);
        std::vector<float> expected;
        // Backward turns round the order of the chunks only. Inside a chunk the frames still run
        // forward, so the third case expects 6 to 9 and then 0 to 5.
        for (const auto& [start, frames] : c.chunks) {
            const auto part = Frames(start, frames);
            expected.insert(expected.end(), part.begin(), part.end());
        }
        EXPECT_EQ(run.output, expected);
    }
}

TEST(BlockLoop, DrainsAnEffectThatHoldsFramesBack) {
    // An effect that gives each frame three frames late, and never more than it was given.
    std::vector<float> held(3, 0.0f);
    const BlockProcessor delayed = [&](int64_t, std::span<const float* const> in, uint32_t frames,
                                       std::span<float* const> out, uint32_t& made) {
        held.insert(held.end(), in[0], in[0] + frames);
        std::copy_n(held.begin(), frames, out[0]);
        // As many frames leave as came in, so three always stay behind. After 10 input frames the
        // output is three zeros and 0 to 6, and 7 to 9 come out only if 3 more frames are fed in.
        held.erase(held.begin(), held.begin() + frames);
        made = frames;
        return S_OK;
    };
    const LoopRun run = Execute({.count = 10, .blockFrames = 4, .outputFrames = 8, .expectedOutput = 13}, delayed);
    EXPECT_EQ(run.result, S_OK);
    std::vector<float> expected(3, 0.0f);
    const auto body = Frames(0, 10);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(run.output, expected);  // drained with silence and cut at the expected length
}

TEST(BlockLoop, StopsAtCancelAndAtTheFirstFailure) {
    std::atomic<bool> cancel = false;
    int calls = 0;
    const BlockProcessor cancelling = [&](int64_t start, std::span<const float* const> in, uint32_t frames,
                                          std::span<float* const> out, uint32_t& made) {
        // The flag rises while the second block is being processed, so the loop has to look at it
        // again between processing and writing.
        if (++calls == 2)
            cancel = true;
        return Copy(start, in, frames, out, made);
    };
    LoopRun run = Execute({.count = 16, .blockFrames = 4, .outputFrames = 4, .cancel = &cancel}, cancelling);
    EXPECT_EQ(run.result, E_ABORT);
    EXPECT_EQ(run.output, Frames(0, 4));  // the second block is not written

    const BlockProcessor failing = [&](int64_t start, std::span<const float* const> in, uint32_t frames,
                                       std::span<float* const> out, uint32_t& made) {
        return start == 4 ? E_OUTOFMEMORY : Copy(start, in, frames, out, made);
    };
    run = Execute({.count = 16, .blockFrames = 4, .outputFrames = 4}, failing);
    EXPECT_EQ(run.result, E_OUTOFMEMORY);
    // Frame 4 starts the second chunk, so two reads show that nothing more is read after the
    // failure.
    EXPECT_EQ(run.reads.size(), 2u);

    EXPECT_EQ(Execute({.count = 16, .blockFrames = 0}, Copy).result, E_INVALIDARG);
}

}  // namespace
}  // namespace brevasco::test
