/*
 * Serves byte ranges of a file from a single mapping that is replaced when an offset falls outside
 * it. Measure fixes the size that MapView then respects, so it has to come first.
 */
#include "core/storage/FileWindow.h"

#include <algorithm>
#include <utility>

namespace brevasco {

FileWindow::FileWindow(std::wstring path, File growing) : m_path(std::move(path)), m_growing(std::move(growing)) {}

HRESULT FileWindow::Measure() {
    // The old window goes with the old size, and spans handed out from it are no longer valid.
    m_mapping.Unmap();
    File opened;
    m_size = 0;
    if (const HRESULT hr = HoldsDescriptor() ? S_OK : opened.Open(m_path, File::Mode::Read); FAILED(hr))
        return hr;
    const int64_t size = (HoldsDescriptor() ? m_growing : opened).Size();
    if (size < 0)
        return kSizeUnknown;
    m_size = static_cast<uint64_t>(size);
    return S_OK;
}

std::span<const std::byte> FileWindow::MapView(uint64_t offset, uint64_t windowStart) {
    if (offset >= m_size)
        return {};
    if (!Holds(offset)) {
        File opened;
        if (!HoldsDescriptor() && FAILED(opened.Open(m_path, File::Mode::Read)))
            return {};
        const bool whole = m_size <= kWholeFileBytes;
        m_start = whole ? 0 : windowStart;
        // The last window is cut at the measured size: in a 50 MiB file, a window from 48 MiB is 2
        // MiB long.
        m_mapping.Map(HoldsDescriptor() ? m_growing : opened, static_cast<int64_t>(m_start),
                      whole ? m_size : std::min(kWindowBytes, m_size - m_start));
        if (!Holds(offset))
            return {};
    }
    return m_mapping.Bytes().subspan(offset - m_start);
}

}  // namespace brevasco
