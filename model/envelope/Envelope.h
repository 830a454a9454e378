#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/Types.h>

#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "model/envelope/Evaluation.h"

namespace brevasco {

/// The two stored copies of an envelope, as the `which` arguments choose them.
inline constexpr bool kSnapshotCopy = true;  // taken and put back around remix and rendering work
inline constexpr bool kDragCopy = false;     // what a drag counts from; also the engine's backup

/// How key frames and effect units follow an edit of the audio. The values are those of the matching edit types.
enum FollowMode : int32_t {
    kFollowDelete = 0,
    kFollowInsert = 1,
    kFollowStretch = 5,
    kFollowShift = 6,
};

/// A volume or a balance envelope (Frame is CVolumeKeyFrame or CBalanceFrame) with its two stored copies.
///
/// One thread edits while the mix threads evaluate. Every edit and every evaluation takes the lock given at
/// construction; the references returned by Frames and Stored are for the editing thread, or for use under that lock.
template <class Frame>
class Envelope {
public:
    using List = std::vector<Frame>;

    explicit Envelope(std::recursive_mutex& lock) : m_lock(lock) {}
    Envelope(const Envelope&) = delete;
    Envelope& operator=(const Envelope&) = delete;

    const List& Frames() const { return m_frames; }
    int32_t Count() const { return static_cast<int32_t>(m_frames.size()); }
    bool HasIndex(int32_t index) const { return index >= 0 && index < Count(); }
    /// A copy taken under the lock, for any thread.
    List Copy() const;
    void AppendTo(List& list) const;

    /// The way to make any change that has no method of its own: `change` gets the list under the lock.
    template <class Change>
    void Edit(Change&& change) {
        std::lock_guard guard(m_lock);
        change(m_frames);
        Summarise();
    }

    void Assign(List frames);
    void Clear() { Assign({}); }
    /// Inserts after the frame at `index`: at the head for a negative index, at the end for one past the list.
    /// Returns the index of the frame that the new one follows, -1 at the head.
    int32_t InsertAfter(int32_t index, const Frame& frame);
    /// Both return the frame that was there, or nothing (and change nothing) for an index outside the list.
    std::optional<Frame> Replace(int32_t index, const Frame& frame);
    std::optional<Frame> Remove(int32_t index);
    /// Keeps only the first and the last frame, both neutral. False with fewer than two frames.
    bool Flatten();

    const List& Stored(bool which) const { return m_stored[which]; }
    /// Whether the copy holds a backup, which may be of an empty list, rather than nothing.
    bool IsStored(bool which) const { return m_taken[which]; }
    void Store(bool which);
    void Restore(bool which);
    void ClearStored(bool which);

    /// One step of a drag of several frames. The delta is shrunk so that they keep their distances.
    void DragFrames(float delta, bool begin, bool end, std::span<const int32_t> indices);
    /// One step of a drag of one frame, or of all (negative index). Each frame is limited on its own.
    bool DragValue(float delta, bool begin, bool end, int32_t index);

    /// Moves the frames after an edit of the audio; false for an unknown mode or a rate of 0.
    ///   kFollowDelete   a..b were deleted; the frames inside go to the head of `saved`, if given
    ///   kFollowInsert   b frames were inserted at a; the frames of `saved`, if given, come back
    ///   kFollowStretch  the b frames from a became c frames
    ///   kFollowShift    everything from a moved by c
    /// The first frame never moves, and the last only with kFollowInsert.
    bool Follow(int32_t mode, int64_t a, int64_t b, List* saved, int64_t c, uint32_t rate);
    /// Gives the last frame, if any, this time and position.
    void MoveLastFrame(int64_t time, int64_t position);
    /// Recomputes the positions for a new rate, dropping frames that fall together. A frame at `oldDuration` moves to
    /// `newDuration`.
    void Retime(uint32_t rate, int64_t oldDuration, int64_t newDuration);
    /// Ends the envelope at `length` (100 ns units). For a length of 0 it becomes two frames of `valueWhenEmpty`.
    void FitToLength(int64_t length, float valueWhenEmpty);

    float Evaluate(int64_t position, EvalRule rule = {}) const;
    bool IsChanged() const;
    void AppendRanges(std::vector<SampleRange>& ranges) const;

    // For block operations, which hold the lock.
    bool IsAscending(EvalRule rule) const { return rule.timeRate ? m_timesAscend : m_positionsAscend; }
    bool HasAnyValueOtherThanOne() const { return m_anyValueOtherThanOne; }

private:
    void Summarise();

    std::recursive_mutex& m_lock;
    List m_frames;
    List m_stored[2];
    bool m_taken[2] = {false, false};
    // Kept up to date by every edit, so that no block has to walk the list.
    bool m_positionsAscend = true;
    bool m_timesAscend = true;
    bool m_anyValueOtherThanOne = false;
};

extern template class Envelope<CVolumeKeyFrame>;
extern template class Envelope<CBalanceFrame>;

using VolumeEnvelope = Envelope<CVolumeKeyFrame>;
using BalanceEnvelope = Envelope<CBalanceFrame>;

/// The two envelopes of a waveform or of the master track, under one lock.
struct Envelopes {
    mutable std::recursive_mutex lock;
    VolumeEnvelope volume{lock};
    BalanceEnvelope balance{lock};

    /// For code that is written once for both kinds.
    template <class Frame>
    Envelope<Frame>& Of() {
        if constexpr (kIsVolume<Frame>)
            return volume;
        else
            return balance;
    }
};

}  // namespace brevasco
