#include <brevasco/IBrevasco.h>

#include <cstring>
#include <memory>

#include "benchmarks/Bench.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kEngines = 20;
// What the engine's mix buffers would weigh if each were written once: 8 channels of 2,857,200 floats.
constexpr size_t kMixBufferBytes = size_t{8} * 2'857'200 * sizeof(float);

}  // namespace

// Making and releasing an engine must not pay for its 91 MB of mix buffers, which only playback touches.
BENCHMARK(EngineLife) {
    const double engines = Seconds([] {
        for (int i = 0; i < kEngines; ++i) {
            IBrevasco* engine = AllocateBrevascoClient();
            Require(engine != nullptr, "the engine is made");
            ReleaseBrevascoClient(engine);
        }
    });
    const double zeroing = Seconds([] {
        for (int i = 0; i < kEngines; ++i) {
            const std::unique_ptr<char[]> block(new char[kMixBufferBytes]);
            std::memset(block.get(), 0, kMixBufferBytes);
            Require(block[kMixBufferBytes - 1] == 0, "the block is written");
        }
    });
    Report("make and release an engine / write its mix buffers once", engines, zeroing, Target::AtMost(0.5));
}
