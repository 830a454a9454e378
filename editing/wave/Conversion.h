/// What the format conversion and the resampling of copied audio hand on.
#pragma once

#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>

#include "core/storage/CacheFileWriter.h"

namespace brevasco {

/// The new audio of a conversion worker: one cache file with its peak file per output channel, in channel order.
/// The files are removed with the writer unless the caller commits them.
struct ConvertedChannels {
    int64_t llNewLength = 0;  // frames written per channel
    ChannelCacheWriter files;
};

class CBrevasco;
struct ConverterStage;

/// The frames that `frames` at `fromRate` become at `toRate`, rounded to the nearest.
int64_t ConvertedLength(int64_t frames, uint32_t fromRate, uint32_t toRate);

/// The converter from the float `input` to `channels` at `rate`, or the up-mixer, in a stage of the caller's own.
/// Playback's stages and format stay as they were. Engine thread.
bool MakeConverterStage(CBrevasco& kernel, ConverterStage& stage, uint32_t channels, uint32_t rate,
                        const WAVEFORMATEXTENSIBLE& input);
bool MakeSurroundStage(CBrevasco& kernel, ConverterStage& stage, uint32_t channels, uint32_t rate, int32_t mode,
                       const WAVEFORMATEXTENSIBLE& input);

}  // namespace brevasco
