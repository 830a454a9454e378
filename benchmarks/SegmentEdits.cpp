#include <functional>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int64_t kChannelSamples = 6'000'000;
constexpr int kEdits = 20'000;

/// Cuts a range out of a copy of the channel and pastes it back further to the front.
std::function<void()> CutAndPaste(const CVirtualWavList& channel, int64_t length) {
    return [&channel, length] {
        for (int i = 0; i < kEdits; ++i) {
            CVirtualWavList edited(channel);
            CVirtualWavList cut;
            Require(edited.RemoveRange(1'000 + i, length, &cut) && edited.InsertList(500, cut, false),
                    "every edit is made");
            Require(edited.GetTotal() == kChannelSamples, "the channel keeps its length");
        }
    };
}

}  // namespace

BENCHMARK(SegmentEdits) {
    CacheFileWriter out(FolderW(), 0);
    out.WriteSilence(kChannelSamples);
    CVirtualWavData file;
    Require(SUCCEEDED(out.Finish(0, file)), "the cache file is written");
    const CVirtualWavList channel(0, 1, file);
    // A few milliseconds each: timed in turns, so that a burst of other work falls on both.
    const auto [large, small] = SecondsInTurns(CutAndPaste(channel, 5'000'000), CutAndPaste(channel, 100));
    Report("cut and paste of 5,000,000 samples / of 100", large, small, Target::AtMost(1.5));
}
