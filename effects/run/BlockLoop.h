/// The block loop of a long effect run: read, process, write, with progress, cancel, the last block and the drain.
#pragma once

#include <brevasco/Result.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

namespace brevasco {

/// Reads `frames` frames from `start` into the planes. The loop zeroes the planes first, so frames that the material
/// does not have may simply be left alone.
using BlockReader = std::function<HRESULT(int64_t start, std::span<float* const> planes, uint32_t frames)>;
/// Turns `frames` input frames into output; `outFrames` enters as the room in `out` and returns the frames made.
/// While the loop drains, the input is silence and `start` is −1.
using BlockProcessor = std::function<HRESULT(int64_t start, std::span<const float* const> in, uint32_t frames,
                                             std::span<float* const> out, uint32_t& outFrames)>;
/// Takes the processed frames.
using BlockWriter = std::function<HRESULT(std::span<const float* const> planes, uint32_t frames)>;

struct BlockLoopSettings {
    uint32_t channels = 0;
    /// The planes of the output, when they are not as many as those of the input.
    uint32_t outputChannels = 0;
    int64_t first = 0;  ///< The first frame of the range.
    int64_t count = 0;  ///< The frames of the range.
    uint32_t blockFrames = 0;
    /// The room for one call's output. An effect that makes more keeps the rest for the next call.
    uint32_t outputFrames = 0;
    /// Blocks go from the end of the range to its start; the frames of each keep their order.
    bool backward = false;
    /// The last block takes the remainder when less than two blocks are left, instead of a short block of its own.
    bool longLastBlock = false;
    /// With longLastBlock, a remainder of exactly two blocks also goes as one.
    bool longLastBlockUpToTwo = false;
    /// With a value of 0 or more, silence is fed after the range until that many frames came out, and the output is
    /// cut there. For effects that hold frames back and have no last-block flag.
    int64_t expectedOutput = -1;
    /// Called once, before the last block of the range is processed.
    std::function<void()> onLastBlock;
    /// Polled before each block and each write; a set flag ends the run with E_ABORT.
    const std::atomic<bool>* cancel = nullptr;
    /// The share of the range read so far, after each block.
    std::function<void(double)> onProgress;
};

/// Runs the range through the three steps. The planes are allocated once. Returns the first failure, E_ABORT when
/// cancelled, E_INVALIDARG for settings that cannot run (no channels, no block, a negative range) and E_OUTOFMEMORY
/// when the planes cannot be had. `written`, if given, receives the frames handed to the writer.
HRESULT RunBlockLoop(const BlockLoopSettings& settings, const BlockReader& read, const BlockProcessor& process,
                     const BlockWriter& write, int64_t* written = nullptr);

}  // namespace brevasco
