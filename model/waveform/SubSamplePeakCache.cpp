/*
 * Starts, reads and copies the peak pairs of a view under the cache's lock; a pixel finds its pair
 * by its distance from the first pixel.
 */
#include "model/waveform/SubSamplePeakCache.h"

namespace brevasco {

void SubSamplePeakCache::Init(int32_t firstPeak, bool clear) {
    std::lock_guard guard(m_lock);
    m_firstPeak = firstPeak;
    if (clear) {
        for (auto& peaks : m_peaks)
            peaks.clear();
    }
}

HRESULT SubSamplePeakCache::GetPeak(int32_t pixel, int32_t channel, PixelPeak& peak) const {
    if (channel < 0 || channel >= kMaxChannels)
        return E_UNEXPECTED;
    std::lock_guard guard(m_lock);
    const std::vector<PixelPeak>& stored = m_peaks[channel];
    // Widened so that the subtraction cannot overflow; pixel 12 with a first pixel of 10 gives 2.
    const int64_t index = int64_t{pixel} - m_firstPeak;
    if (index < 0 || index >= static_cast<int64_t>(stored.size()))
        return E_UNEXPECTED;
    peak = stored[static_cast<size_t>(index)];
    return S_OK;
}

void SubSamplePeakCache::CopyFrom(const SubSamplePeakCache& source) {
    if (&source == this)
        return;
    // Takes both locks without deadlock, even if two caches copy each other at once.
    std::scoped_lock guard(m_lock, source.m_lock);
    m_firstPeak = source.m_firstPeak;
    m_peaks = source.m_peaks;
}

}  // namespace brevasco
