// Encoding, turning and decoding are all linear, so one matrix does them together.
#include "components/dsp/signal/ChannelMatrix.h"
#include "components/dsp/signal/FrameQueue.h"
#include "components/spatial/ISpatialAudio.h"

namespace brevasco {
namespace {

using dsp::ChannelMatrix;

// Y points to the left, Z up and X to the front.
enum : size_t { W, Y, Z, X, kAmbisonicChannels };

constexpr uint32_t kBlockFrames = 256;
constexpr float kHighestGainDb = 120;

/// Turns axis `from` towards axis `to`, and `to` away from it.
void Rotate(ChannelMatrix& field, size_t from, size_t to, int32_t degrees) {
    // The remainder keeps its sign and changes no angle, only its size: 450 becomes 90, and -450
    // becomes -90.
    const double cosine = std::cos(dsp::Radians(degrees % 360));
    const double sine = std::sin(dsp::Radians(degrees % 360));
    for (size_t input = 0; input < kAmbisonicChannels; ++input) {
        // Both values are read before either row is written, since each result needs the two old
        // ones. Turning Y towards X by 90 degrees takes a source in front (X = 1, Y = 0) to Y = 1,
        // the left, as a listener who turned right hears it.
        const double a = field[from][input], b = field[to][input];
        field[from][input] = cosine * a + sine * b;
        field[to][input] = cosine * b - sine * a;
    }
}

// Setters only store values; Render builds the matrix from them. A new pose, position or gain thus
// applies to all frames still queued, including those fed before the change.
class AmbisonicRenderer final : public ISpatialAudio {
public:
    AmbisonicRenderer() { m_queue.Clear(m_inputs); }

    int32_t Init(uint32_t sampleRate) override { return sampleRate > 0; }
    uint32_t GetBlockSize() override { return kBlockFrames; }
    void Flush() override { m_queue.Clear(m_inputs); }

    bool SetInput(uint32_t source, uint32_t layout, uint32_t) override {
        // Layouts 0, 1 and 2 give 4, 1 and 2 input channels. A refused call leaves the queue and
        // the layout alone.
        if (source != 0 || layout > 2)
            return false;
        m_inputs = layout == kAmbisonicLayout ? size_t{kAmbisonicChannels} : layout;
        // Queued frames have the old number of planes, so they go, even when the layout is set to
        // the same value again.
        Flush();
        return true;
    }

    void SetSourcePosition(uint32_t source, const zorvane::SpatialAudioPosition& position) override {
        if (source != 0)
            return;
        m_right = position.x;
        m_up = position.y;
        m_front = position.z;
    }

    void SetParameter(uint32_t index, float value) override {
        if (index == 0 && !std::isnan(value))
            m_gain = dsp::DbToGain(std::min(value, kHighestGainDb));
    }

    void FeedInput(uint32_t source, dsp::Input planes, uint32_t frames) override {
        // Too few planes or a null one drops the whole call silently, before the queue has grown.
        // Surplus planes are ignored.
        if (source == 0 && Covers(planes, m_inputs))
            dsp::CopyPlanes(planes.first(m_inputs), m_queue.Append(frames), frames);
    }

    void SetOutputLayout(bool stereo) override { m_outputs = stereo ? 2 : size_t{kAmbisonicChannels}; }

    uint32_t Render(dsp::Output planes, uint8_t& firstResult, uint8_t& secondResult) override {
        firstResult = secondResult = 0;
        // A refused render leaves the frames queued for the next call.
        if (!Covers(planes, m_outputs))
            return 0;
        // Everything queued is written, so each output plane needs space for that many frames.
        const size_t frames = m_queue.Frames();
        dsp::MixChannels(Matrix(), m_queue.Front(), planes.first(m_outputs), frames);
        m_queue.Drop(frames);
        return static_cast<uint32_t>(frames);
    }

    uint32_t RenderAlternate(dsp::Output planes, uint8_t& firstResult, uint8_t& secondResult) override {
        return Render(planes, firstResult, secondResult);
    }

    void SetPose(int32_t yaw, int32_t pitch, int32_t roll) override {
        m_yaw = yaw;
        m_pitch = pitch;
        m_roll = roll;
    }

private:
    static bool Covers(dsp::Input planes, size_t channels) {
        return planes.size() >= channels && !dsp::HasNullPlane(planes.first(channels));
    }

    ChannelMatrix Encode() const {
        ChannelMatrix field{};
        // Serves only to normalise the direction; being farther away makes nothing quieter. Stereo
        // input at (3, 0, 4) has distance 5 and share 0.5, so each channel gets W 0.5, Y -0.3 and
        // X 0.4.
        const double distance = std::hypot(m_right, m_up, m_front);
        const double share = 1 / double(m_inputs);
        for (size_t input = 0; input < m_inputs; ++input) {
            // Input that is already ambisonic passes unchanged, and the source position has no
            // effect on it.
            if (m_inputs == kAmbisonicChannels) {
                field[input][input] = 1;
                continue;
            }
            field[W][input] = share;
            if (distance > 0) {
                field[Y][input] = -share * m_right / distance;
                field[Z][input] = share * m_up / distance;
                field[X][input] = share * m_front / distance;
            } else if (m_inputs == 2) {
                // Without a direction, stereo keeps its sides: input 0 gets W 0.5 and Y 0.5, which
                // decode to 1 on the left and 0 on the right.
                field[Y][input] = input == 0 ? share : -share;
            }
        }
        return field;
    }

    ChannelMatrix Matrix() const {
        ChannelMatrix matrix = Encode();
        // Rotations do not commute, so changing the order of these three changes what a combined
        // pose means.
        Rotate(matrix, Y, X, m_yaw);
        Rotate(matrix, X, Z, m_pitch);
        Rotate(matrix, Y, Z, m_roll);
        for (size_t input = 0; input < m_inputs; ++input) {
            if (m_outputs == 2) {
                // Rows 0 and 1 are W and Y themselves, so both are copied before the decoded left
                // and right overwrite them.
                const double w = matrix[W][input], y = matrix[Y][input];
                matrix[0][input] = w + y;
                matrix[1][input] = w - y;
            }
            for (size_t output = 0; output < m_outputs; ++output)
                matrix[output][input] *= m_gain;
        }
        return matrix;
    }

    size_t m_inputs = 2;
    size_t m_outputs = 2;
    double m_right = 0, m_up = 0, m_front = 0;
    int32_t m_yaw = 0, m_pitch = 0, m_roll = 0;
    double m_gain = 1;
    dsp::FrameQueue m_queue;
};

}  // namespace

template <>
std::unique_ptr<ISpatialAudio> MakeBuiltInComponent<ISpatialAudio>() {
    return std::make_unique<AmbisonicRenderer>();
}

}  // namespace brevasco
