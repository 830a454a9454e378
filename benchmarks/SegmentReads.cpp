/*
 * Times random reads of 256 samples from a channel made of 10,000 segments against one made of 10,
 * both equally long and drawn from one cache file.
 */
#include <array>
#include <random>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int64_t kChannelSamples = 10'000'000;
constexpr int64_t kBlockSamples = 256;
constexpr uint64_t kReads = 500'000;

double SecondsForRandomReads(const CVirtualWavData& file, int64_t segments) {
    const int64_t length = kChannelSamples / segments;
    CVirtualWavList channel;
    // The step of 7,919 scatters the segments over the file: at a length of 1,000 the first three
    // start at 0, 7,919 and 15,838.
    for (int64_t i = 0; i < segments; ++i)
        channel.InsertSegment(channel.GetTotal(), {file, i * 7919 % (file.GetLength() - length), length});
    return Seconds([&] {
        std::minstd_rand random;
        std::array<float, kBlockSamples> block;
        uint64_t bytes = 0;
        for (uint64_t i = 0; i < kReads; ++i)
            channel.ReadSamples(random() % (kChannelSamples - kBlockSamples), kBlockSamples, block.data(), &bytes);
        Require(bytes == kReads * sizeof block, "every read is served");
    });
}

}  // namespace

BENCHMARK(SegmentReads) {
    CacheFileWriter out(FolderW(), 0);
    // The file must be longer than the longest segment, 1,000,000 samples, or the modulus above
    // would be zero.
    out.WriteSilence(kChannelSamples / 10 + 100'000);
    CVirtualWavData file;
    Require(SUCCEEDED(out.Finish(0, file)), "the cache file is written");
    Report("random reads of 10,000 segments / of 10", SecondsForRandomReads(file, 10'000),
           SecondsForRandomReads(file, 10), Target::AtMost(3));
}
