/*
 * Edits and evaluates a time-ordered list of key frames under a mutex shared with the threads that
 * evaluate it. Methods that change the live list finish by calling Summarise, which refreshes the
 * flags that block operations read instead of walking the list. Two side copies support backup and
 * dragging: a drag step computes its values from the copy made at its first step, not from the
 * live frames. Follow, Retime and FitToLength keep the frames in line with the audio when it is
 * cut, lengthened or resampled. The mutex is recursive, so a thread that already holds it can call
 * in.
 */
#include "model/envelope/Envelope.h"

#include <algorithm>
#include <utility>

#include "core/Numeric.h"
#include "core/SampleTime.h"

namespace brevasco {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

template <class Frame>
typename Envelope<Frame>::List Envelope<Frame>::Copy() const {
    // The returned copy is complete before the guard unlocks, so no edit can slip in halfway.
    Guard guard(m_lock);
    return m_frames;
}

template <class Frame>
void Envelope<Frame>::AppendTo(List& list) const {
    Guard guard(m_lock);
    list.insert(list.end(), m_frames.begin(), m_frames.end());
}

template <class Frame>
void Envelope<Frame>::Assign(List frames) {
    Guard guard(m_lock);
    m_frames = std::move(frames);
    Summarise();
}

template <class Frame>
int32_t Envelope<Frame>::InsertAfter(int32_t index, const Frame& frame) {
    Guard guard(m_lock);
    // The index is clamped, not rejected: with 3 frames, index 7 becomes 2 and the new frame lands
    // at 3. On an empty list Count() - 1 is -1, which also means the head.
    const int32_t follows = index < 0 ? -1 : std::min(index, Count() - 1);
    m_frames.insert(m_frames.begin() + (follows + 1), frame);
    Summarise();
    return follows;
}

template <class Frame>
std::optional<Frame> Envelope<Frame>::Replace(int32_t index, const Frame& frame) {
    Guard guard(m_lock);
    if (!HasIndex(index))
        return std::nullopt;
    Frame previous = std::exchange(m_frames[index], frame);
    Summarise();
    return previous;
}

template <class Frame>
std::optional<Frame> Envelope<Frame>::Remove(int32_t index) {
    Guard guard(m_lock);
    if (!HasIndex(index))
        return std::nullopt;
    Frame removed = m_frames[index];
    m_frames.erase(m_frames.begin() + index);
    Summarise();
    return removed;
}

template <class Frame>
bool Envelope<Frame>::Flatten() {
    Guard guard(m_lock);
    if (m_frames.size() < 2)
        return false;
    // Copies are needed because the list they come from is overwritten below. They keep their
    // times and positions; only the values change.
    Frame first = m_frames.front();
    Frame last = m_frames.back();
    ValueOf(first) = kNeutralValue;
    ValueOf(last) = kNeutralValue;
    m_frames = {first, last};
    Summarise();
    return true;
}

template <class Frame>
void Envelope<Frame>::Store(bool which) {
    Guard guard(m_lock);
    m_stored[which] = m_frames;
    // The flag tells a backup of an empty list from no backup at all, which the size of the copy
    // cannot show.
    m_taken[which] = true;
}

template <class Frame>
void Envelope<Frame>::Restore(bool which) {
    Guard guard(m_lock);
    // This copies instead of moving, so the same backup can be restored again until ClearStored.
    // The flag is not consulted: a slot that holds nothing leaves the envelope empty.
    m_frames = m_stored[which];
    Summarise();
}

template <class Frame>
void Envelope<Frame>::ClearStored(bool which) {
    Guard guard(m_lock);
    m_stored[which].clear();
    m_taken[which] = false;
}

template <class Frame>
void Envelope<Frame>::DragFrames(float delta, bool begin, bool end, std::span<const int32_t> indices) {
    if (indices.empty())
        return;
    constexpr float kMax = kMaxFrameValue<Frame>;
    Guard guard(m_lock);
    // This is the same slot that Store(kDragCopy) fills, so beginning a drag replaces a backup
    // held there and ending one clears it.
    List& base = m_stored[kDragCopy];
    if (begin) {
        base = m_frames;
        m_taken[kDragCopy] = true;
    }
    const auto selected = [&](size_t i) {
        return std::find(indices.begin(), indices.end(), static_cast<int32_t>(i)) != indices.end();
    };
    // One pass shrinks the delta so that the selected frames keep their distances.
    for (size_t i = 0; i < base.size(); ++i) {
        // Base values 0.3 and 0.8 with a delta of -0.5: the first would reach -0.2, so the delta
        // becomes -0.3, and the frames end at 0 and 0.5, still 0.5 apart.
        if (!selected(i))
            continue;
        const float value = ValueOf(base[i]) + delta;
        if (value > kMax)
            delta = delta - (value - kMax);
        else if (value < 0.0f)
            delta = delta + (0.0f - value);
    }
    // A list that lost frames since the drag began is walked as far as both reach.
    const size_t count = std::min(base.size(), m_frames.size());
    // Counting from the base makes delta the total since the drag began: steps of 0.1 and then 0.2
    // on a base of 0.5 end at 0.7, not 0.8.
    for (size_t i = 0; i < count; ++i) {
        if (selected(i))
            ValueOf(m_frames[i]) = std::clamp(ValueOf(base[i]) + delta, 0.0f, kMax);
    }
    if (end) {
        base.clear();
        m_taken[kDragCopy] = false;
    }
    Summarise();
}

template <class Frame>
bool Envelope<Frame>::DragValue(float delta, bool begin, bool end, int32_t index) {
    constexpr float kMax = kMaxFrameValue<Frame>;
    Guard guard(m_lock);
    const bool all = index < 0;
    if (all && m_frames.empty())
        return true;
    List& base = m_stored[kDragCopy];
    if (begin) {
        base.clear();
        m_taken[kDragCopy] = true;
        // A drag of all frames copies the whole list, but a drag of one stores just that frame, at
        // position 0. The index must therefore stay the same from begin to end.
        if (all)
            base = m_frames;
        else if (HasIndex(index))
            base.push_back(m_frames[index]);
    }
    // A step without a usable base, or after the list changed size during a drag of all, cancels
    // the drag and leaves the live frames as they are.
    if (base.empty() || (all && base.size() != m_frames.size()) || (!all && !HasIndex(index))) {
        base.clear();
        m_taken[kDragCopy] = false;
        return false;
    }
    // Each frame stops at the limit by itself, so distances can shrink: 0.3 and 0.8 with a delta
    // of -0.5 become 0 and 0.3. Dragging back restores them, because the base is unchanged.
    const auto limited = [&](float value) { return value > kMax ? kMax : value < 0.0f ? 0.0f : value; };
    if (all) {
        for (size_t i = 0; i < m_frames.size(); ++i)
            ValueOf(m_frames[i]) = limited(ValueOf(base[i]) + delta);
    } else {
        ValueOf(m_frames[index]) = limited(ValueOf(base[0]) + delta);
    }
    if (end) {
        base.clear();
        m_taken[kDragCopy] = false;
    }
    Summarise();
    return true;
}

template <class Frame>
bool Envelope<Frame>::Follow(int32_t mode, int64_t a, int64_t b, List* saved, int64_t c, uint32_t rate) {
    if (rate == 0)
        return false;
    // Unknown modes are turned away before anything is touched, so false means the list is
    // unchanged.
    if (mode != kFollowDelete && mode != kFollowInsert && mode != kFollowStretch && mode != kFollowShift)
        return false;
    Guard guard(m_lock);
    const int64_t count = Count();
    switch (mode) {
        case kFollowDelete: {
            // Both ends are included: a = 100 and b = 199 give 100 samples, so a frame at 150 is
            // removed and one at 250 moves to 150.
            const int64_t length = b - a + 1;
            const int64_t timeShift = SampleToTime(-length, rate);
            // Walking backwards keeps the indices still to be visited valid after an erase, and
            // inserting at the head of `saved` leaves the removed frames in their original order.
            for (int64_t i = count - 2; i >= 1; --i) {
                Frame& frame = m_frames[i];
                if (frame.sampleKeyTime < a)
                    continue;
                if (frame.sampleKeyTime <= b) {
                    if (saved != nullptr)
                        saved->insert(saved->begin(), frame);
                    m_frames.erase(m_frames.begin() + i);
                } else {
                    frame.sampleKeyTime -= length;
                    frame.cnsKeyTime += timeShift;
                }
            }
            break;
        }
        case kFollowInsert: {
            const int64_t timeShift = SampleToTime(b, rate);
            // Remembers the first frame at or after the insertion point, since the saved frames
            // must go directly before it to keep the order.
            int64_t firstMoved = -1;
            for (int64_t i = 1; i < count; ++i) {
                Frame& frame = m_frames[i];
                if (frame.sampleKeyTime < a)
                    continue;
                if (firstMoved < 0)
                    firstMoved = i;
                frame.sampleKeyTime += b;
                frame.cnsKeyTime += timeShift;
            }
            if (saved != nullptr && !saved->empty()) {
                // Without a moved frame the saved ones still belong before the end.
                const int64_t at = firstMoved >= 0 ? firstMoved : count >= 2 ? count - 1 : count;
                m_frames.insert(m_frames.begin() + at, saved->begin(), saved->end());
            }
            break;
        }
        case kFollowStretch: {
            // Dividing as doubles keeps the fraction; integer division would turn 3 / 2 into 1.
            const double ratio = static_cast<double>(c) / static_cast<double>(b);
            for (int64_t i = 1; i < count - 1; ++i) {
                Frame& frame = m_frames[i];
                const int64_t p = frame.sampleKeyTime;
                if (p < a)
                    continue;
                frame.sampleKeyTime =
                    p < a + b - 1 ? a + SaturatingCast<int64_t>(static_cast<double>(p - a + 1) * ratio) : p + c - b + 2;
                frame.cnsKeyTime = SampleToTime(frame.sampleKeyTime, rate);
            }
            break;
        }
        case kFollowShift:
            for (int64_t i = 1; i < count - 1; ++i) {
                Frame& frame = m_frames[i];
                if (frame.sampleKeyTime < a)
                    continue;
                frame.sampleKeyTime += c;
                frame.cnsKeyTime = SampleToTime(frame.sampleKeyTime, rate);
            }
            break;
    }
    Summarise();
    return true;
}

template <class Frame>
void Envelope<Frame>::MoveLastFrame(int64_t time, int64_t position) {
    Guard guard(m_lock);
    if (m_frames.empty())
        return;
    // The other frames are neither moved nor dropped, even if they now lie beyond the last one;
    // Summarise records whether the order still holds.
    m_frames.back().cnsKeyTime = time;
    m_frames.back().sampleKeyTime = position;
    Summarise();
}

template <class Frame>
void Envelope<Frame>::Retime(uint32_t rate, int64_t oldDuration, int64_t newDuration) {
    Guard guard(m_lock);
    List kept;
    kept.reserve(m_frames.size());
    for (size_t i = 0; i < m_frames.size(); ++i) {
        Frame frame = m_frames[i];
        const bool atEnd = frame.cnsKeyTime == oldDuration;
        if (atEnd)
            frame.cnsKeyTime = newDuration;
        // The time is the reference and the position is derived from it, so the end must be moved
        // to its new time first.
        frame.sampleKeyTime = TimeToSample(frame.cnsKeyTime, rate);
        // The test for i == 0 also protects kept.back(), which needs a non-empty list.
        if (i == 0 || frame.sampleKeyTime != kept.back().sampleKeyTime) {
            kept.push_back(frame);
        } else if (atEnd) {
            // The frame at the end wins over the one that falls together with it, but the first frame stays.
            if (kept.size() > 1)
                kept.back() = frame;
            else
                kept.push_back(frame);
        }
    }
    m_frames = std::move(kept);
    Summarise();
}

template <class Frame>
void Envelope<Frame>::FitToLength(int64_t length, float valueWhenEmpty) {
    Guard guard(m_lock);
    if (m_frames.empty())
        return;
    if (length == 0) {
        Frame frame{};
        ValueOf(frame) = valueWhenEmpty;
        m_frames = {frame, frame};
    } else {
        m_frames.back().cnsKeyTime = length;
        // Frames that now lie at or after the end go, but never the first.
        for (size_t i = m_frames.size() - 1; i-- > 1;) {
            if (m_frames[i].cnsKeyTime < length)
                break;
            m_frames.erase(m_frames.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    Summarise();
}

template <class Frame>
float Envelope<Frame>::Evaluate(int64_t position, EvalRule rule) const {
    Guard guard(m_lock);
    return EvaluateFrames(std::span<const Frame>(m_frames), position, rule);
}

template <class Frame>
bool Envelope<Frame>::IsChanged() const {
    Guard guard(m_lock);
    // More than two frames count as a change whatever their values; none or one does not. Values
    // are looked at only for exactly two.
    if (m_frames.size() != 2)
        return m_frames.size() > 2;
    return DiffersFromNeutral(ValueOf(m_frames.front())) || DiffersFromNeutral(ValueOf(m_frames.back()));
}

template <class Frame>
void Envelope<Frame>::AppendRanges(std::vector<SampleRange>& ranges) const {
    Guard guard(m_lock);
    if (m_frames.size() < 2)
        return;
    int64_t start = m_frames[0].sampleKeyTime;
    int64_t end = 0;
    bool open = false;
    for (size_t k = 1; k < m_frames.size(); ++k) {
        // A segment is neutral only if both its ends are, so a single changed frame marks the
        // segments on either side. Frames at 0, 100, 200, 300 and 400 with only the one at 200
        // changed give one range, 100 to 300.
        const bool neutral = !DiffersFromNeutral(ValueOf(m_frames[k - 1])) && !DiffersFromNeutral(ValueOf(m_frames[k]));
        if (neutral) {
            if (open)
                ranges.push_back({start, end});
            open = false;
            start = m_frames[k].sampleKeyTime;
        } else {
            end = m_frames[k].sampleKeyTime;
            open = true;
            // No neutral segment follows the last one to close the range, so it is written here.
            if (k == m_frames.size() - 1)
                ranges.push_back({start, end});
        }
    }
}

template <class Frame>
void Envelope<Frame>::Summarise() {
    // The caller must hold the lock. Equal neighbours still count as ascending, and an empty list
    // or a single frame does too.
    m_positionsAscend = true;
    m_timesAscend = true;
    m_anyValueOtherThanOne = false;
    for (size_t i = 0; i < m_frames.size(); ++i) {
        const float value = ValueOf(m_frames[i]);
        if (!(value == kNeutralValue))
            m_anyValueOtherThanOne = true;
        if (i > 0) {
            m_positionsAscend = m_positionsAscend && m_frames[i - 1].sampleKeyTime <= m_frames[i].sampleKeyTime;
            m_timesAscend = m_timesAscend && m_frames[i - 1].cnsKeyTime <= m_frames[i].cnsKeyTime;
        }
    }
}

// The member bodies are visible only here, so another frame type needs its own instantiation
// beside these, and a matching extern declaration in the header.
template class Envelope<CVolumeKeyFrame>;
template class Envelope<CBalanceFrame>;

}  // namespace brevasco
