#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>
#include <brevasco/WaveFormRecords.h>

#include <array>
#include <mutex>
#include <vector>

namespace brevasco {

struct PixelPeak {
    float minimum = 0.0f;
    float maximum = 0.0f;
};

/// The effect peaks of one view: a pair per pixel and channel. Every method locks, so that the host can read finished
/// pixels while a pass is still storing.
class SubSamplePeakCache {
public:
    /// Starts a pass whose first pair belongs to pixel `firstPeak`. Without `clear`, earlier pairs stay readable until
    /// they are overwritten.
    void Init(int32_t firstPeak, bool clear);
    void Reset() { Init(0, true); }
    /// Overwrites `count` pairs from `index` on with what `peakAt(k)` makes, appending those that the channel does not
    /// have yet; pairs missing before `index` stay zero, so that later pixels keep their place.
    template <class PeakAt>
    void StoreEach(size_t channel, size_t index, size_t count, PeakAt peakAt) {
        if (channel >= m_peaks.size())
            return;
        std::lock_guard guard(m_lock);
        std::vector<PixelPeak>& stored = m_peaks[channel];
        if (stored.size() < index + count)
            stored.resize(index + count);
        for (size_t k = 0; k < count; ++k)
            stored[index + k] = peakAt(k);
    }
    /// E_UNEXPECTED when the channel has no pair for the pixel.
    HRESULT GetPeak(int32_t pixel, int32_t channel, PixelPeak& peak) const;
    void CopyFrom(const SubSamplePeakCache& source);

private:
    mutable std::mutex m_lock;
    int32_t m_firstPeak = 0;
    std::array<std::vector<PixelPeak>, kMaxChannels> m_peaks;
};

}  // namespace brevasco
