#pragma once

#include <brevasco/Result.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brevasco {

/// Owns one zero-filled plane of float samples per channel, each aligned to 16 bytes.
/// A move keeps the planes where they are; a copy has planes of its own.
class PlanarBuffer {
public:
    PlanarBuffer() = default;
    /// Throws std::bad_alloc.
    PlanarBuffer(size_t channels, size_t frames);
    PlanarBuffer(const PlanarBuffer& other);
    PlanarBuffer(PlanarBuffer&& other) noexcept;
    PlanarBuffer& operator=(PlanarBuffer other) noexcept;

    /// Makes zeroed planes of `totalBytes / channels` bytes each, rounded up to whole samples.
    /// E_FAIL for a negative argument, E_UNEXPECTED when memory runs out. No channels is fine.
    HRESULT Init(int64_t totalBytes, int32_t channels);
    /// Makes zeroed planes of this shape. Allocates (and may throw) only when it has to grow.
    void Resize(size_t channels, size_t frames);
    /// Resizes unless there are already exactly `channels` planes of at least `frames`.
    void Ensure(size_t channels, size_t frames);
    /// Frees the planes.
    void Release();

    void Zero();
    /// Zeroes the part of [first, first + frames) that lies inside each plane.
    void Zero(size_t first, size_t frames);

    bool Empty() const { return m_planes.empty(); }
    size_t Channels() const { return m_planes.size(); }
    size_t Frames() const { return m_frames; }
    size_t TotalBytes() const { return Channels() * m_frames * sizeof(float); }

    float* operator[](size_t channel) { return m_planes[channel]; }
    const float* operator[](size_t channel) const { return m_planes[channel]; }
    std::span<float* const> Planes() { return m_planes; }
    std::span<const float* const> Planes() const { return m_planes; }
    /// The plane list for interfaces that take a bare array.
    float** Data() { return m_planes.data(); }
    /// The planes from `frame` on. The list is valid until the next call; nothing is allocated.
    std::span<float* const> PlanesFrom(size_t frame);

private:
    std::vector<float> m_samples;
    std::vector<float*> m_planes;
    std::vector<float*> m_shiftedPlanes;
    size_t m_frames = 0;
};

}  // namespace brevasco
