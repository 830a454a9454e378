#pragma once

#include <brevasco/Types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brevasco {

class ISpatialAudio;

/// Drives one instance of the spatial-audio component. Without the component every method does nothing and answers
/// 0 or false. It has no lock: its owner drives it from one thread at a time.
class SpatialAudioWrapper {
public:
    SpatialAudioWrapper();
    virtual ~SpatialAudioWrapper();

    /// Makes a new instance for 1, 2 or 4 input channels (4 is ambisonic) and 2 or 4 output channels.
    bool Create(int32_t inputChannels, int32_t outputChannels, uint32_t sampleRate);
    /// Drops the instance; Create makes one again.
    void Destroy();
    void Flush();
    /// Frames, and bytes of one channel, of the renderer's block; 0 without an instance.
    uint32_t GetBlockSize() const;
    uint32_t GetBlockBytes() const { return 4 * GetBlockSize(); }
    /// Feeds `frames` and renders them. `output` has room for them plus one block. Answers the frames written.
    uint32_t Process(std::span<const float* const> input, std::span<float* const> output, uint32_t frames,
                     bool alternate);
    /// The gain in dB.
    void SetParam(float value);
    void SetPosition(const zorvane::SpatialAudioPosition& position);
    void SetPose(int32_t yaw, int32_t pitch, int32_t roll);

    int32_t InputChannels() const { return m_inputChannels; }
    int32_t OutputChannels() const { return m_outputChannels; }

private:
    std::unique_ptr<ISpatialAudio> m_instance;
    int32_t m_inputChannels = 0;
    int32_t m_outputChannels = 0;
    uint8_t m_results[2] = {};
    std::vector<float> m_scratch;
};

/// The levels by which a source at (x, z) reaches each speaker. One instance serves the process; safe on any thread.
class X3DAudioRenderer {
public:
    /// Rows per destination channel, one level per source channel. False, with `rows` untouched, for 0 or more than
    /// 8 source channels, or a destination count other than 1, 2, 6 and 8.
    bool Calculate(uint32_t sourceChannels, uint32_t destinationChannels, float x, float z,
                   std::vector<std::vector<float>>& rows);
};

X3DAudioRenderer& GetX3DAudioRenderer();

}  // namespace brevasco
