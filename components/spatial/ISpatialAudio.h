#pragma once

#include "platform/ComponentTable.h"

#include <brevasco/Types.h>

#include <cstdint>
#include <span>

namespace brevasco {

/// Places one source around the listener. Four channels are first-order ambisonics (W, Y, Z, X; SN3D).
/// There is only source 0. The caller serialises all calls. The order of declaration is the order
/// of the slots, from the destructor's 0 to SetPose's 16; the reserved slots do nothing.
class ISpatialAudio {
public:
    /// The input layout of four ambisonic channels; 1 and 2 mean that many plain channels.
    static constexpr uint32_t kAmbisonicLayout = 0;

    virtual ~ISpatialAudio() = default;

    /// Answers 0 for failure.
    virtual int32_t Init(uint32_t sampleRate) = 0;
    /// In frames.
    virtual uint32_t GetBlockSize() = 0;
    /// Drops what was fed and not yet rendered.
    virtual void Flush() = 0;
    virtual bool SetInput(uint32_t source, uint32_t layout, uint32_t reserved) = 0;
    /// +x is right, +y up and +z in front. At (0, 0, 0) the source keeps its own image.
    virtual void SetSourcePosition(uint32_t source, const zorvane::SpatialAudioPosition& position) = 0;
    virtual void Reserved6() {}
    /// Parameter 0 is the gain in dB.
    virtual void SetParameter(uint32_t index, float value) = 0;
    virtual void Reserved8() {}
    virtual void Reserved9() {}
    virtual void Reserved10() {}
    /// Queues any number of frames, one plane per input channel.
    virtual void FeedInput(uint32_t source, std::span<const float* const> planes, uint32_t frames) = 0;
    virtual void Reserved12() {}
    /// Two output planes for true, four for false.
    virtual void SetOutputLayout(bool stereo) = 0;
    /// Writes all queued frames, without latency, and answers their number. Both results become 0.
    virtual uint32_t Render(std::span<float* const> planes, uint8_t& firstResult, uint8_t& secondResult) = 0;
    /// The form for renderers with a second quality; ours renders both alike.
    virtual uint32_t RenderAlternate(std::span<float* const> planes, uint8_t& firstResult, uint8_t& secondResult) = 0;
    /// The listener's orientation in degrees: turned to the right, looking up, leaning to the right.
    virtual void SetPose(int32_t yaw, int32_t pitch, int32_t roll) = 0;
};

template <>
std::unique_ptr<ISpatialAudio> MakeBuiltInComponent<ISpatialAudio>();

/// With stereo input and output, and all values 0; null when the component is missing.
inline std::unique_ptr<ISpatialAudio> CreateSpatialAudio() {
    return CreateComponent<ISpatialAudio>();
}

}  // namespace brevasco
