/*
 * Lays all channels out in one block of floats and keeps a list of pointers to the start of each
 * channel's plane. Resize builds that layout, and the shape constructor, the copy, Init and Ensure
 * go through it. The pointers lead into the block, so block and lists have to change hands
 * together, as the moves and swaps here do.
 */
#include "core/PlanarBuffer.h"

#include <algorithm>
#include <new>
#include <utility>

namespace brevasco {
namespace {

// Planes start at multiples of 4 floats. That aligns them to 16 bytes only if the block itself
// starts on such an address, which the assertion secures for plain `new`.
constexpr size_t kPlaneAlignment = 16;
constexpr size_t kAlignedFrames = kPlaneAlignment / sizeof(float);
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kPlaneAlignment);

}  // namespace

PlanarBuffer::PlanarBuffer(size_t channels, size_t frames) {
    Resize(channels, frames);
}

// The other buffer's pointers lead into its own block, so the copy lays out new planes and takes
// over only the samples.
PlanarBuffer::PlanarBuffer(const PlanarBuffer& other) : PlanarBuffer(other.Channels(), other.Frames()) {
    std::copy_n(other.m_samples.begin(), std::min(m_samples.size(), other.m_samples.size()), m_samples.begin());
}

PlanarBuffer::PlanarBuffer(PlanarBuffer&& other) noexcept
    : m_samples(std::move(other.m_samples)),
      m_planes(std::move(other.m_planes)),
      m_shiftedPlanes(std::move(other.m_shiftedPlanes)),
      m_frames(std::exchange(other.m_frames, 0)) {}

PlanarBuffer& PlanarBuffer::operator=(PlanarBuffer other) noexcept {
    m_samples.swap(other.m_samples);
    m_planes.swap(other.m_planes);
    m_shiftedPlanes.swap(other.m_shiftedPlanes);
    m_frames = other.m_frames;
    return *this;
}

HRESULT PlanarBuffer::Init(int64_t totalBytes, int32_t channels) {
    if (totalBytes < 0 || channels < 0)
        return E_FAIL;
    // 10 bytes for 2 channels are 5 per plane, which makes (5 + 3) / 4 = 2 samples.
    const size_t planeBytes = channels == 0 ? 0 : static_cast<size_t>(totalBytes / channels);
    try {
        Resize(static_cast<size_t>(channels), (planeBytes + sizeof(float) - 1) / sizeof(float));
    } catch (const std::bad_alloc&) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

void PlanarBuffer::Resize(size_t channels, size_t frames) {
    // Keeps the rounding and the product below from overflowing.
    if (frames >= m_samples.max_size() / std::max<size_t>(channels, 1) - kAlignedFrames)
        throw std::bad_alloc();
    // Never 0, so that the planes of an empty block are still distinct and not null.
    const size_t stride = (std::max<size_t>(frames, 1) + kAlignedFrames - 1) / kAlignedFrames * kAlignedFrames;
    // With the room reserved first, the resizes below cannot throw once the old block is gone and
    // leave stale pointers behind.
    m_planes.reserve(channels);
    m_shiftedPlanes.reserve(channels);
    m_samples.assign(channels * stride, 0.0f);
    m_planes.resize(channels);
    m_shiftedPlanes.resize(channels);
    for (size_t channel = 0; channel < channels; ++channel)
        m_planes[channel] = m_samples.data() + channel * stride;
    m_frames = frames;
}

// A buffer that is large enough keeps its frame count and its old samples.
void PlanarBuffer::Ensure(size_t channels, size_t frames) {
    if (channels != Channels() || frames > m_frames)
        Resize(channels, frames);
}

void PlanarBuffer::Release() {
    *this = PlanarBuffer();
}

void PlanarBuffer::Zero() {
    std::fill(m_samples.begin(), m_samples.end(), 0.0f);
}

void PlanarBuffer::Zero(size_t first, size_t frames) {
    if (first >= m_frames)
        return;
    // `m_frames - first` cannot wrap here, whereas `first + frames` could.
    for (float* plane : m_planes)
        std::fill_n(plane + first, std::min(frames, m_frames - first), 0.0f);
}

// A frame past the end gives the end of each plane.
std::span<float* const> PlanarBuffer::PlanesFrom(size_t frame) {
    for (size_t channel = 0; channel < m_planes.size(); ++channel)
        m_shiftedPlanes[channel] = m_planes[channel] + std::min(frame, m_frames);
    return m_shiftedPlanes;
}

}  // namespace brevasco
