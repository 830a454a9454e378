/*
 * Maps channel files into memory and mixes them with a bare gain-and-add loop. PlainMix deals the
 * blocks out to its threads by index, so they share no queue or lock; each thread mixes into its
 * own two planes and leaves one sum for the caller to add up.
 */
#include "benchmarks/PlainMix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "benchmarks/Bench.h"
#include "platform/Text.h"

namespace brevasco::bench {

// The file must hold at least `frames` floats, since reading a mapped page beyond its end raises
// SIGBUS.
MappedChannel::MappedChannel(const std::wstring& path, size_t frames) : m_bytes(frames * sizeof(float)) {
    const int file = open(ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC);
    Require(file >= 0, "opening the material");
    m_data = mmap(nullptr, m_bytes, PROT_READ, MAP_SHARED, file, 0);
    // A mapping outlives its descriptor, so the file can be closed at once, before the result is
    // checked.
    close(file);
    Require(m_data != MAP_FAILED, "mapping the material");
}

MappedChannel::~MappedChannel() {
    munmap(m_data, m_bytes);
}

double PlainMix(const std::vector<std::unique_ptr<MappedChannel>>& channels, size_t frames, size_t blockFrames,
                size_t threads) {
    std::vector<double> sums(threads);
    const auto run = [&](size_t thread) {
        std::vector<float> left(blockFrames);
        std::vector<float> right(blockFrames);
        const size_t half = frames / 2;
        const auto middle = static_cast<double>(half);
        const auto last = static_cast<double>(frames - 1);
        double sum = 0;
        // With 4 threads, thread 1 takes blocks 1, 5, 9 and so on.
        for (size_t start = thread * blockFrames; start < frames; start += threads * blockFrames) {
            const size_t count = std::min(blockFrames, frames - start);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            // Within a block the ramp is one straight line, or two where the block holds the middle.
            for (size_t from = start; from < start + count;) {
                const bool rising = from < half;
                // With 10 frames in blocks of 4, the middle is frame 5, so the block from 4 to 8
                // splits: frame 4 has gain 4/5, then frame 5 starts the fall at 1 with a step of
                // -1/4, which reaches 0 at frame 9.
                const size_t to = rising ? std::min(start + count, half) : start + count;
                const double span = rising ? middle : last - middle;
                const auto gain =
                    static_cast<float>((rising ? static_cast<double>(from) : last - static_cast<double>(from)) / span);
                const auto step = static_cast<float>((rising ? 1.0 : -1.0) / span);
                for (size_t c = 0; c < channels.size(); ++c) {
                    const float* in = channels[c]->Samples() + from;
                    float* out = (c % 2 == 0 ? left.data() : right.data()) + (from - start);
                    // The gain is worked out from the index instead of summed up, so rounding
                    // errors don't build up along the block.
                    for (size_t i = 0; i < to - from; ++i)
                        out[i] += in[i] * (gain + step * static_cast<float>(i));
                }
                from = to;
            }
            sum += left[count / 2] + right[count / 3];
        }
        sums[thread] = sum;
    };
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(run, t);
    // The calling thread takes share 0, so `threads` must be at least 1 and one worker fewer is
    // started.
    run(0);
    for (std::thread& worker : workers)
        worker.join();
    double total = 0;
    for (const double sum : sums)
        total += sum;
    return total;
}

}  // namespace brevasco::bench
