#pragma once

#include <brevasco/WaveTrack.h>

#include <deque>
#include <mutex>

namespace brevasco {

/// The peaks of one rendered block.
struct CDShowSampleInfo {
    int64_t llFirstSample = 0;
    int64_t llEndSample = 0;  // the frame after the block
    ChannelPeaks peaks;
};

/// Widens each channel's range in `peaks` by that in `other`.
void FoldPeaks(ChannelPeaks& peaks, const ChannelPeaks& other);

/// The blocks that were rendered ahead of what is heard, so that a meter can show the right one. Safe on any thread.
class MeterHistory {
public:
    void Append(const CDShowSampleInfo& block);
    void Clear();

    /// The peaks of all blocks up to the first that covers `position`; the earlier ones are then forgotten.
    /// All zeros, with nothing forgotten, if no block covers it or the mode is unknown.
    ChannelPeaks Summarise(int64_t position, int32_t mode);

private:
    std::mutex m_csSampleInfo;              // innermost: nothing is called while it is held
    std::deque<CDShowSampleInfo> m_blocks;  // guarded by m_csSampleInfo; oldest first
};

}  // namespace brevasco
