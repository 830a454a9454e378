#pragma once

#include <brevasco/KeyFrame.h>

#include <mutex>
#include <span>

#include "model/envelope/Envelope.h"

namespace brevasco {

/// Which half of the balance scales a channel.
enum class BalanceSide : uint8_t { None, Left, Right };

BalanceSide BalanceSideOfSpeaker(uint32_t speakerBit);

/// What is limited to -1..1 while the balance is active. A sample that the balance scales always is; and without a
/// balance every sample is.
struct LimitRule {
    bool afterVolume = false;   // the product with an active volume, before the balance scales it
    bool unscaled = false;      // samples that the balance does not scale
    bool leftAtCentre = false;  // left-hand samples at a balance of exactly 1
    bool never = false;         // nothing is, whatever the above say
};

/// Applies volume and balance to one block in place. It holds the envelopes' lock while it lives, searches each
/// envelope once and allocates nothing. Call one Activate method, then, if IsActive, one Apply method:
///
///     EnvelopeBlock block(waveform.GetEnvelopes(), start, EvalRule::ForClip());
///     block.ActivateForMode(mode, frames, channels);
///     if (block.IsActive())
///         block.ApplyByChannelIndex(planes, frames);
class EnvelopeBlock {
public:
    EnvelopeBlock(const Envelopes& envelopes, int64_t start, EvalRule rule = {});

    /// An envelope is active when its key frames around the block differ from 1; the balance needs two channels.
    void ActivateWithin(int64_t frames, int32_t channels);
    /// The same, except where the mode puts a constant in an envelope's place. The idle mode is left to the caller.
    void ActivateForMode(const MasterKeyFrameMode& mode, int64_t frames, int32_t channels);
    /// An envelope is active when any of its key frames, wherever it lies, is not exactly 1.
    void ActivateByWholeList();
    /// What another block of the same envelopes found active, for a part of that block.
    void ActivateLike(const EnvelopeBlock& whole);
    /// The volume alone, whatever its key frames are.
    void ActivateVolume() { m_volume.active = true; }
    void DeactivateVolume() { m_volume.active = false; }

    bool IsActive() const { return m_volume.active || m_balance.active; }

    /// `sides` has one entry per plane.
    void Apply(std::span<float* const> planes, std::span<const BalanceSide> sides, int64_t frames, LimitRule rule);
    /// The rule of the mix, for clips and the master track: plane 0 is left, plane 1 is right. The master track
    /// passes `limit` false, as it works on the sum of the tracks, which is limited only where it becomes integers.
    void ApplyByChannelIndex(std::span<float* const> planes, int64_t frames, bool limit = true);

private:
    template <class Frame>
    struct Source {
        EnvelopeCursor<Frame> cursor;
        bool active = false;
        std::optional<float> constant = std::nullopt;

        void Prepare(std::span<float> values) const;
        void Read(std::span<float> values);
    };

    std::lock_guard<std::recursive_mutex> m_guard;
    const Envelopes& m_envelopes;
    Source<CVolumeKeyFrame> m_volume;
    Source<CBalanceFrame> m_balance;
};

}  // namespace brevasco
