/*
 * Puts audio through one spatial-audio instance and, independently of that, works out speaker
 * levels for a source at (x, z). Create must succeed before Process renders anything: it sets both
 * channel counts to 0 first and fills them in at its very end, and Process refuses to run while
 * the input count is 0. The setters act on the instance directly and do nothing without one.
 * X3DAudioRenderer shares no state with the wrapper and keeps none between calls.
 */
#include "model/spatial/SpatialAudioWrapper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "components/spatial/ISpatialAudio.h"
#include "components/spatial/PanningMatrix.h"

namespace brevasco {
namespace {

constexpr int32_t kAmbisonicChannels = 4;
constexpr float kRoomHalfWidth = 6.0f;
constexpr float kNearFront = 0.1f;

}  // namespace

SpatialAudioWrapper::SpatialAudioWrapper() = default;
SpatialAudioWrapper::~SpatialAudioWrapper() = default;

bool SpatialAudioWrapper::Create(int32_t inputChannels, int32_t outputChannels, uint32_t sampleRate) {
    m_inputChannels = 0;
    m_outputChannels = 0;
    m_instance = CreateSpatialAudio();
    // A failure from here on can leave an instance behind, but with both counts at 0, so Process
    // still answers 0.
    if (!m_instance || m_instance->Init(sampleRate) == 0)
        return false;
    m_instance->SetOutputLayout(outputChannels != kAmbisonicChannels);
    uint32_t layout = 0;
    if (inputChannels == kAmbisonicChannels)
        layout = ISpatialAudio::kAmbisonicLayout;
    else if (inputChannels == 1 || inputChannels == 2)
        layout = static_cast<uint32_t>(inputChannels);
    else
        return false;
    if (!m_instance->SetInput(0, layout, 0))
        return false;
    m_inputChannels = inputChannels;
    m_outputChannels = outputChannels;
    return true;
}

void SpatialAudioWrapper::Destroy() {
    m_inputChannels = 0;
    m_outputChannels = 0;
    m_instance.reset();
}

void SpatialAudioWrapper::Flush() {
    if (m_instance)
        m_instance->Flush();
}

uint32_t SpatialAudioWrapper::GetBlockSize() const {
    return m_instance ? m_instance->GetBlockSize() : 0;
}

uint32_t SpatialAudioWrapper::Process(std::span<const float* const> input, std::span<float* const> output,
                                      uint32_t frames, bool alternate) {
    if (!m_instance || m_inputChannels == 0 || input.size() < static_cast<size_t>(m_inputChannels) ||
        output.size() < static_cast<size_t>(m_outputChannels))
        return 0;
    m_instance->FeedInput(0, input.first(static_cast<size_t>(m_inputChannels)), frames);
    // A copy of the first m_outputChannels pointers, because one may have to be appended. Further
    // planes of the caller are not passed on.
    std::vector<float*> planes(output.begin(), output.begin() + m_outputChannels);
    // The component writes at least two planes; a one-channel output gets a second one to spare.
    if (planes.size() < 2) {
        // One block more than `frames`, the same room that the caller's planes must have.
        m_scratch.resize(frames + GetBlockSize());
        planes.push_back(m_scratch.data());
    }
    return alternate ? m_instance->RenderAlternate(planes, m_results[0], m_results[1])
                     : m_instance->Render(planes, m_results[0], m_results[1]);
}

void SpatialAudioWrapper::SetParam(float value) {
    if (m_instance)
        m_instance->SetParameter(0, value);
}

void SpatialAudioWrapper::SetPosition(const zorvane::SpatialAudioPosition& position) {
    if (m_instance)
        m_instance->SetSourcePosition(0, position);
}

void SpatialAudioWrapper::SetPose(int32_t yaw, int32_t pitch, int32_t roll) {
    if (m_instance)
        m_instance->SetPose(yaw, pitch, roll);
}

bool X3DAudioRenderer::Calculate(uint32_t sourceChannels, uint32_t destinationChannels, float x, float z,
                                 std::vector<std::vector<float>>& rows) {
    if (sourceChannels == 0 || sourceChannels > static_cast<uint32_t>(kMaxChannels))
        return false;
    if (destinationChannels != 1 && destinationChannels != 2 && destinationChannels != 6 && destinationChannels != 8)
        return false;
    // NaN is handled first because std::clamp would let it through: its comparisons with NaN are
    // all false.
    x = std::isnan(x) ? 0.0f : std::clamp(x, -kRoomHalfWidth, kRoomHalfWidth);
    z = std::isnan(z) ? 0.0f : std::clamp(z, -kRoomHalfWidth, kRoomHalfWidth);
    // This follows the NaN step, so a NaN depth ends at 0.1 just as 0 does. A small but real depth
    // such as 0.01 is kept.
    if (std::fabs(z) < FLT_EPSILON)
        z = kNearFront;
    rows = CalculatePanningMatrix(sourceChannels, destinationChannels, x, z);
    return true;
}

X3DAudioRenderer& GetX3DAudioRenderer() {
    static X3DAudioRenderer renderer;
    return renderer;
}

}  // namespace brevasco
