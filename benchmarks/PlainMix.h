/// The reference of the mix's speed: a plain loop over the mix's material, as fast as the machine does it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace brevasco::bench {

/// One channel's file of 32-bit float samples, mapped for reading.
class MappedChannel {
public:
    MappedChannel(const std::wstring& path, size_t frames);
    MappedChannel(const MappedChannel&) = delete;
    MappedChannel& operator=(const MappedChannel&) = delete;
    ~MappedChannel();

    const float* Samples() const { return static_cast<const float*>(m_data); }

private:
    size_t m_bytes;
    void* m_data;
};

/// Stereo tracks of `frames` frames (the channels left, right, left, ...), each channel scaled by a ramp up to the
/// middle and down to the end and added into two planes, in blocks of `blockFrames` on `threads` threads, each
/// thread taking every n-th block. Answers a sum of some of the results, so that no work is left out.
double PlainMix(const std::vector<std::unique_ptr<MappedChannel>>& channels, size_t frames, size_t blockFrames,
                size_t threads);

}  // namespace brevasco::bench
