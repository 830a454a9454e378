#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>

namespace brevasco {

/// The stream that playback and export pull from the engine. Times are in 100 ns units.
/// A run is one `putStart`, then `ReadAudioData` until it answers S_FALSE. Calls may come from any thread.
class BREVASCO_INTERFACE IAudioKernel {
public:
    /// The most frames that one read may ask for.
    virtual int32_t GetStreamConstant() = 0;

    /// Fills `buffer` with the next block, interleaved, in the format of `GetMediaFormat`.
    /// `*byteCount` goes in as frames x channels x 4, whatever the stream's sample width, and comes back as the bytes
    /// delivered. These may be fewer (even none, without ending the stream), or more when the rate is converted.
    /// S_FALSE marks the last block, whose bytes still count.
    virtual HRESULT ReadAudioData(uint8_t* buffer, int32_t* byteCount, int64_t* mediaStart, int64_t* mediaEnd,
                                  int64_t* presentationStart, int64_t* presentationEnd) = 0;

    /// Always the largest value: a stream ends by S_FALSE, not by its length.
    virtual int64_t GetDuration() = 0;

    /// Integer PCM of 8 (unsigned), 16, 24 or 32 bits, or 32-bit float under the IEEE-float tag.
    virtual HRESULT GetMediaFormat(WAVEFORMATEXTENSIBLE* format) = 0;

    /// Prepares a run from `*startTime` and puts the requested playback modes into force.
    virtual HRESULT putStart(const int64_t* startTime) = 0;

    virtual HRESULT putStop() = 0;

protected:
    ~IAudioKernel() = default;
};

}  // namespace brevasco
