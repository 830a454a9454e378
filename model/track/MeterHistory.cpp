/*
 * Queues the peaks of rendered blocks under one mutex and folds them together when a meter asks
 * for a position. Append adds at the back and Summarise searches from the front, so blocks must
 * arrive in the order in which they are heard.
 */
#include "model/track/MeterHistory.h"

#include <algorithm>

namespace brevasco {
namespace {

// Nobody reads the meters during an export. This is far more than any output runs ahead.
constexpr size_t kMaxBlocks = 1024;

// Both ends count, so with blocks 0 to 480 and 480 to 960 the position 480 belongs to the first.
// In rewind a block may also run backwards, with its end below its start.
bool Covers(const CDShowSampleInfo& block, int64_t position, int32_t mode) {
    return (block.llFirstSample <= position && position <= block.llEndSample) ||
           (mode == METER_MODE_REWIND && block.llEndSample <= position && position <= block.llFirstSample);
}

}  // namespace

void FoldPeaks(ChannelPeaks& peaks, const ChannelPeaks& other) {
    for (int c = 0; c < kMaxChannels; ++c) {
        peaks.channel[c].minimum = std::min(peaks.channel[c].minimum, other.channel[c].minimum);
        peaks.channel[c].maximum = std::max(peaks.channel[c].maximum, other.channel[c].maximum);
    }
}

void MeterHistory::Append(const CDShowSampleInfo& block) {
    const std::lock_guard guard(m_csSampleInfo);
    if (m_blocks.size() == kMaxBlocks)
        m_blocks.pop_front();
    m_blocks.push_back(block);
}

void MeterHistory::Clear() {
    const std::lock_guard guard(m_csSampleInfo);
    m_blocks.clear();
}

ChannelPeaks MeterHistory::Summarise(int64_t position, int32_t mode) {
    if (mode < METER_MODE_PLAY || mode > METER_MODE_REWIND)
        return {};
    const std::lock_guard guard(m_csSampleInfo);
    ChannelPeaks peaks;
    for (auto block = m_blocks.begin(); block != m_blocks.end(); ++block) {
        FoldPeaks(peaks, block->peaks);
        if (Covers(*block, position, mode)) {
            // The covering block itself stays, so that asking again for the same position still
            // finds it.
            m_blocks.erase(m_blocks.begin(), block);
            return peaks;
        }
    }
    return {};
}

}  // namespace brevasco
