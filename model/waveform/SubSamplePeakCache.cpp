#include "model/waveform/SubSamplePeakCache.h"

#include <algorithm>

namespace brevasco {

void SubSamplePeakCache::Init(int32_t firstPeak, bool clear) {
    std::lock_guard guard(m_lock);
    m_firstPeak = firstPeak;
    if (clear) {
        for (auto& peaks : m_peaks)
            peaks.clear();
    }
}

void SubSamplePeakCache::Store(size_t channel, size_t index, std::span<const PixelPeak> peaks) {
    if (channel >= m_peaks.size())
        return;
    std::lock_guard guard(m_lock);
    std::vector<PixelPeak>& stored = m_peaks[channel];
    // Pairs that are missing before `index` are left at zero, so that later pixels keep their place.
    if (stored.size() < index + peaks.size())
        stored.resize(index + peaks.size());
    std::copy(peaks.begin(), peaks.end(), stored.begin() + static_cast<std::ptrdiff_t>(index));
}

HRESULT SubSamplePeakCache::GetPeak(int32_t pixel, int32_t channel, PixelPeak& peak) const {
    if (channel < 0 || channel >= kMaxChannels)
        return E_UNEXPECTED;
    std::lock_guard guard(m_lock);
    const std::vector<PixelPeak>& stored = m_peaks[channel];
    const int64_t index = int64_t{pixel} - m_firstPeak;
    if (index < 0 || index >= static_cast<int64_t>(stored.size()))
        return E_UNEXPECTED;
    peak = stored[static_cast<size_t>(index)];
    return S_OK;
}

void SubSamplePeakCache::CopyFrom(const SubSamplePeakCache& source) {
    if (&source == this)
        return;
    std::scoped_lock guard(m_lock, source.m_lock);
    m_firstPeak = source.m_firstPeak;
    m_peaks = source.m_peaks;
}

}  // namespace brevasco
