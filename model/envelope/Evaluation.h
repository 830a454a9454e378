#pragma once

#include <brevasco/KeyFrame.h>

#include <cstddef>
#include <span>
#include <type_traits>

namespace brevasco {

/// Unity gain, and the centre of the balance.
inline constexpr float kNeutralValue = 1.0f;

template <class Frame>
inline constexpr bool kIsVolume = std::is_same_v<std::remove_const_t<Frame>, CVolumeKeyFrame>;

template <class Frame>
inline constexpr float kMaxFrameValue = kIsVolume<Frame> ? KEY_FRAME_VOLUME_MAX : KEY_FRAME_BALANCE_MAX;

/// The volume or the balance of a frame.
template <class Frame>
constexpr auto& ValueOf(Frame& frame) {
    if constexpr (kIsVolume<Frame>)
        return frame.volume;
    else
        return frame.balance;
}

/// True when the value is at least FLT_EPSILON away from 1.
bool DiffersFromNeutral(float value);

/// Where the three owners of envelopes differ in evaluating them. The default is the waveform's rule.
struct EvalRule {
    /// When not 0, a frame's position is its time at this rate, and sampleKeyTime is ignored.
    uint32_t timeRate = 0;
    /// After the last frame the last segment is continued, within the value range, instead of giving 1.
    /// That needs two frames: with fewer the evaluation logs the clip's complaint and gives 1.
    bool extrapolate = false;

    static constexpr EvalRule ForClip() { return {0, true}; }
    static constexpr EvalRule ForMaster(uint32_t rate) { return {rate, false}; }
};

/// The value of an envelope at a position.
float EvaluateFrames(std::span<const CVolumeKeyFrame> frames, int64_t position, EvalRule rule = {});
float EvaluateFrames(std::span<const CBalanceFrame> frames, int64_t position, EvalRule rule = {});

/// Evaluates an envelope at consecutive positions with one search, giving exactly the values of EvaluateFrames.
/// The frames must not change while it lives.
template <class Frame>
class EnvelopeCursor {
public:
    /// `ascending` says whether the frames are in order; a list that is not gets a search per position.
    EnvelopeCursor(std::span<const Frame> frames, bool ascending, EvalRule rule, int64_t start);

    /// Whether the envelope has to be applied to the next `count` positions.
    bool IsActiveWithin(int64_t count) const;
    /// Writes the values of the next positions and moves past them.
    void Read(std::span<float> values);

private:
    size_t ReadRun(std::span<float> values);

    std::span<const Frame> m_frames;
    bool m_ascending;
    EvalRule m_rule;
    int64_t m_position;
    size_t m_next = 0;  // the first frame at or after m_position
};

extern template class EnvelopeCursor<CVolumeKeyFrame>;
extern template class EnvelopeCursor<CBalanceFrame>;

}  // namespace brevasco
