/*
 * Feeds a range of audio through an effect in blocks, forwards or backwards, and hands the output
 * to a writer. Each round reads into one planar buffer, processes into another and passes the
 * result to emit, which applies the length limit and counts what was written. When an output
 * length is expected, silence is then fed until that length is reached or the effect stays empty.
 * The first failing callback ends the run with its code.
 */
#include "effects/run/BlockLoop.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/PlanarBuffer.h"

namespace brevasco {
namespace {

// A drain that gets nothing back from this many calls in a row ends: the effect holds no more.
constexpr int kEmptyDrainCalls = 64;

bool Cancelled(const BlockLoopSettings& settings) {
    return settings.cancel && settings.cancel->load(std::memory_order_relaxed);
}

}  // namespace

HRESULT RunBlockLoop(const BlockLoopSettings& settings, const BlockReader& read, const BlockProcessor& process,
                     const BlockWriter& write, int64_t* written) {
    if (written)
        *written = 0;
    if (settings.channels == 0 || settings.blockFrames == 0 || settings.count < 0 || settings.first < 0 || !read ||
        !process || !write)
        return E_INVALIDARG;
    const int64_t block = settings.blockFrames;
    // The longest block that can occur, so the buffers never have to grow during the run.
    const int64_t largest = std::min(settings.count, settings.longLastBlock ? 2 * block : block);
    const int64_t room = std::max<int64_t>({settings.outputFrames, largest, 1});
    PlanarBuffer input;
    PlanarBuffer output;
    try {
        // At least a full block even when the range is shorter, because the drain feeds whole
        // blocks.
        input.Resize(settings.channels, static_cast<size_t>(std::max(largest, block)));
        output.Resize(settings.outputChannels > 0 ? settings.outputChannels : settings.channels,
                      static_cast<size_t>(room));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    int64_t produced = 0;
    const auto emit = [&](uint32_t frames) -> HRESULT {
        int64_t keep = frames;
        // Cuts the surplus: with 10 frames expected and 8 written, a call that made 4 keeps 2.
        // Once the length is reached nothing is written, but the rest of the range is still
        // processed.
        if (settings.expectedOutput >= 0)
            keep = std::clamp<int64_t>(settings.expectedOutput - produced, 0, keep);
        if (keep == 0)
            return S_OK;
        if (Cancelled(settings))
            return E_ABORT;
        if (const HRESULT hr = write(std::as_const(output).Planes(), static_cast<uint32_t>(keep)); FAILED(hr))
            return hr;
        produced += keep;
        if (written)
            *written = produced;
        return S_OK;
    };

    int64_t remaining = settings.count;
    int64_t next = settings.first;
    while (remaining > 0) {
        if (Cancelled(settings))
            return E_ABORT;
        int64_t chunk = std::min(block, remaining);
        // With blocks of 4, 10 frames go as 4 and 6, not 4, 4 and 2. A remainder of exactly 8 goes
        // as 4 and 4 unless longLastBlockUpToTwo is set.
        if (settings.longLastBlock &&
            (remaining < 2 * block || (settings.longLastBlockUpToTwo && remaining == 2 * block)))
            chunk = remaining;
        // Backwards, the block ends where the unread part ends: first 100, count 10 and blocks of
        // 4 start at 106.
        const int64_t start = settings.backward ? settings.first + remaining - chunk : next;
        const auto frames = static_cast<uint32_t>(chunk);
        input.Zero(0, frames);
        if (const HRESULT hr = read(start, input.Planes(), frames); FAILED(hr))
            return hr;
        if (chunk == remaining && settings.onLastBlock)
            settings.onLastBlock();
        uint32_t made = static_cast<uint32_t>(room);
        if (const HRESULT hr = process(start, std::as_const(input).Planes(), frames, output.Planes(), made); FAILED(hr))
            return hr;
        // A processor that reports more than the room is held to what the buffer contains.
        if (const HRESULT hr = emit(std::min<uint32_t>(made, static_cast<uint32_t>(room))); FAILED(hr))
            return hr;
        next += chunk;
        remaining -= chunk;
        if (settings.onProgress)
            settings.onProgress(static_cast<double>(settings.count - remaining) / static_cast<double>(settings.count));
    }

    // Counts empty calls in a row, and any output resets it. An effect that runs dry early still
    // ends the run with S_OK, with fewer frames than expected.
    int emptyCalls = 0;
    while (settings.expectedOutput >= 0 && produced < settings.expectedOutput && emptyCalls < kEmptyDrainCalls) {
        if (Cancelled(settings))
            return E_ABORT;
        // The buffer still holds the last block read, which would otherwise be processed again.
        input.Zero();
        uint32_t made = static_cast<uint32_t>(room);
        if (const HRESULT hr =
                process(-1, std::as_const(input).Planes(), static_cast<uint32_t>(block), output.Planes(), made);
            FAILED(hr))
            return hr;
        emptyCalls = made == 0 ? emptyCalls + 1 : 0;
        if (const HRESULT hr = emit(std::min<uint32_t>(made, static_cast<uint32_t>(room))); FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace brevasco
