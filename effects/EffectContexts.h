// What one effect track needs to run: its instance or plug-in, its output queue and its work buffers.
#pragma once

#include <brevasco/Dsp.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PlanarBuffer.h"
#include "core/PlanarRingBuffer.h"
#include "effects/vst/VstPlugInHost.h"

namespace brevasco::RuntimeEffectProcessor {

/// Bytes per channel of a plug-in's chunk, and of a pass-through chunk.
inline constexpr uint32_t kChunkBytesPerChannel = 1024;

/// A context without instance or plug-in only names its effect (the preview entry holds one).
struct TrackContext {
    virtual ~TrackContext() = default;

    std::unique_ptr<CPlanarRingBuffer> outputRing;
    WAVEFORMATEXTENSIBLE format{};  ///< The input format.
    PlanarBuffer outputBuffers;
    PlanarBuffer inputBuffers;
    PlanarBuffer passBuffers;
};

struct DSPTrackContext final : TrackContext {
    uint32_t dspId = DSP_ID_NONE;
    std::unique_ptr<IDSPInstance> instance;
    DSPBlockInfo blockInfo;  ///< Bytes over all channels.
    /// The parameters' types and meanings as the instance states them, read once when the instance is made.
    /// A parameter that the instance could not describe has the type 0 and the meaning -1.
    std::vector<uint32_t> paramTypes;
    std::vector<int64_t> paramAttrIds;
    HRESULT paramCountResult = S_OK;  ///< How GetParamNumber answered.
};

struct VSTTrackContext final : TrackContext {
    std::unique_ptr<CVstPlugInHost> host;
    std::wstring path;
    uint32_t inputChannels = 0;  ///< The plug-in's, as opened.
    uint32_t outputChannels = 0;
    /// Read once when the plug-in is opened.
    bool isSurroundPanner = false;
    bool isMakersPlugIn = false;
    std::string vendor;
};

}  // namespace brevasco::RuntimeEffectProcessor
