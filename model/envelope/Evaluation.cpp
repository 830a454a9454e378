#include "model/envelope/Evaluation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/Log.h"
#include "core/SampleTime.h"

namespace brevasco {

bool DiffersFromNeutral(float value) {
    return std::fabs(kNeutralValue - value) >= FLT_EPSILON;
}

namespace {

// The straight line from `x` by `rise` over `span` frames, at the frames `first` on: the same floats at any width.
void RampNarrow(float* values, size_t run, int32_t first, float span, float rise, float x) {
    for (size_t i = 0; i < run; ++i)
        values[i] = static_cast<float>(first + static_cast<int32_t>(i)) / span * rise + x;
}

#if defined(__x86_64__)
__attribute__((target("avx"))) void RampWide(float* values, size_t run, int32_t first, float span, float rise,
                                             float x) {
    for (size_t i = 0; i < run; ++i)
        values[i] = static_cast<float>(first + static_cast<int32_t>(i)) / span * rise + x;
}
#endif

void Ramp(float* values, size_t run, int32_t first, float span, float rise, float x) {
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        RampWide(values, run, first, span, rise, x);
        return;
    }
#endif
    RampNarrow(values, run, first, span, rise, x);
}

template <class Frame>
int64_t PositionOf(const Frame& frame, EvalRule rule) {
    return rule.timeRate != 0 ? TimeToSample(frame.cnsKeyTime, rule.timeRate) : frame.sampleKeyTime;
}

template <class Frame>
float Interpolate(const Frame& a, int64_t aPosition, const Frame& b, int64_t bPosition, int64_t position) {
    const float x = ValueOf(a);
    const float y = ValueOf(b);
    return static_cast<float>(position - aPosition) / static_cast<float>(bPosition - aPosition) * (y - x) + x;
}

/// Continues the segment a-b to a position beyond it, within the value range.
template <class Frame>
float Extrapolate(const Frame& a, int64_t aPosition, const Frame& b, int64_t bPosition, int64_t position) {
    if (bPosition == aPosition)
        return ValueOf(b);
    const float value = Interpolate(a, aPosition, b, bPosition, position);
    if (!(value < kMaxFrameValue<Frame>))
        return kMaxFrameValue<Frame>;
    return value < 0.0f ? 0.0f : value;
}

/// Where the search of the evaluation lands: which frames give the value at a position.
struct Hit {
    enum Kind { Neutral, Exact, Between, Beyond } kind = Neutral;
    size_t a = 0;
    size_t b = 0;
};

/// The search of the envelope's evaluation, as every owner defines it. Its answer at a position that two frames share
/// depends on the path it takes, which is why the block cursor falls back on it there.
template <class Frame>
Hit Find(std::span<const Frame> frames, int64_t position, EvalRule rule) {
    const size_t count = frames.size();
    if (count == 0)
        return {};
    if (rule.extrapolate && count < 2) {
        if constexpr (kIsVolume<Frame>)
            DebugLogA("[CWaveFormObj][EvalKeyFrameObjEx] Fail, given VolumeKeyFrame size not correct");
        else
            DebugLogA("[CWaveFormObj][EvalBalanceFrameObjEx] Fail, given VolumeKeyFrame size not correct");
        return {};
    }
    const int64_t lastPosition = PositionOf(frames[count - 1], rule);
    size_t lo = 0;
    size_t hi = count - 1;
    size_t mid = (count - 1) / 2;
    // Each probe narrows [lo, hi]; the bound only guards against a list that no order describes.
    for (size_t probes = 0; probes <= 2 * count + 64; ++probes) {
        const int64_t t = PositionOf(frames[mid], rule);
        if (t == position)
            return {Hit::Exact, mid, mid};
        if (t < position) {
            if (mid == count - 1)
                return {};
            const int64_t u = PositionOf(frames[mid + 1], rule);
            if (position <= u)
                return {Hit::Between, mid, mid + 1};
            const bool nextIsLast = rule.extrapolate ? u == lastPosition : mid + 1 == count - 1;
            if (nextIsLast)
                return rule.extrapolate ? Hit{Hit::Beyond, mid, mid + 1} : Hit{};
            lo = mid;
            mid = (mid + hi) / 2;
        } else {
            if (mid == 0)
                return {};
            const int64_t s = PositionOf(frames[mid - 1], rule);
            if (s <= position)
                return {Hit::Between, mid - 1, mid};
            hi = mid;
            mid = (mid + lo) / 2;
        }
    }
    return {};
}

template <class Frame>
float ValueAt(std::span<const Frame> frames, const Hit& hit, int64_t position, EvalRule rule) {
    switch (hit.kind) {
        case Hit::Neutral:
            return kNeutralValue;
        case Hit::Exact:
            return ValueOf(frames[hit.a]);
        case Hit::Between:
            return Interpolate(frames[hit.a], PositionOf(frames[hit.a], rule), frames[hit.b],
                               PositionOf(frames[hit.b], rule), position);
        case Hit::Beyond:
            return Extrapolate(frames[hit.a], PositionOf(frames[hit.a], rule), frames[hit.b],
                               PositionOf(frames[hit.b], rule), position);
    }
    return kNeutralValue;
}

template <class Frame>
float Search(std::span<const Frame> frames, int64_t position, EvalRule rule) {
    return ValueAt(frames, Find(frames, position, rule), position, rule);
}

}  // namespace

float EvaluateFrames(std::span<const CVolumeKeyFrame> frames, int64_t position, EvalRule rule) {
    return Search(frames, position, rule);
}

float EvaluateFrames(std::span<const CBalanceFrame> frames, int64_t position, EvalRule rule) {
    return Search(frames, position, rule);
}

template <class Frame>
EnvelopeCursor<Frame>::EnvelopeCursor(std::span<const Frame> frames, bool ascending, EvalRule rule, int64_t start)
    : m_frames(frames), m_ascending(ascending), m_rule(rule), m_position(start) {
    if (m_ascending) {
        // One search for the block: the first frame at or after the start.
        size_t lo = 0;
        size_t hi = m_frames.size();
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (PositionOf(m_frames[mid], m_rule) < start)
                lo = mid + 1;
            else
                hi = mid;
        }
        m_next = lo;
    }
}

template <class Frame>
bool EnvelopeCursor<Frame>::IsActiveWithin(int64_t count) const {
    const size_t n = m_frames.size();
    if (n == 0 || count < 1)
        return false;
    if (n == 1)
        return DiffersFromNeutral(ValueOf(m_frames[0]));
    const int64_t first = m_position;
    const int64_t last = m_position + count - 1;
    bool on = false;
    // In an ascending list the segments that end at or before the block's start can neither switch the walk on nor
    // end it, so it starts at the block.
    size_t from = 1;
    if (m_ascending) {
        size_t k = m_next;
        while (k < n && PositionOf(m_frames[k], m_rule) <= first)
            ++k;
        from = std::max<size_t>(k, 1);
    }
    int64_t left = PositionOf(m_frames[from - 1], m_rule);
    for (size_t k = from; k < n; ++k) {
        const int64_t right = PositionOf(m_frames[k], m_rule);
        if (!on && left <= first && first < right)
            on = true;
        if (on && DiffersFromNeutral(ValueOf(m_frames[k - 1])))
            return true;
        if (left > last && right > last)
            return false;
        left = right;
    }
    return DiffersFromNeutral(ValueOf(m_frames[n - 1]));
}

template <class Frame>
size_t EnvelopeCursor<Frame>::ReadRun(std::span<float> values) {
    const size_t n = m_frames.size();
    while (m_next < n && PositionOf(m_frames[m_next], m_rule) < m_position)
        ++m_next;
    if (m_next < n && PositionOf(m_frames[m_next], m_rule) == m_position) {
        // Frames may share this position; the search decides which of them counts.
        values[0] = Search(m_frames, m_position, m_rule);
        return 1;
    }
    // The run ends just before the next frame.
    size_t run = values.size();
    if (m_next < n) {
        const int64_t room = PositionOf(m_frames[m_next], m_rule) - m_position;
        run = std::min<size_t>(run, static_cast<size_t>(room));
    }
    if (m_next == 0 || (m_next == n && !m_rule.extrapolate) || n == 0) {
        std::fill_n(values.begin(), run, kNeutralValue);
        return run;
    }
    if (m_next == n) {
        // Beyond the last frame every position takes the same path through the search.
        const Hit hit = Find(m_frames, m_position, m_rule);
        for (size_t i = 0; i < run; ++i)
            values[i] = ValueAt(m_frames, hit, m_position + static_cast<int64_t>(i), m_rule);
        return run;
    }
    const Frame& a = m_frames[m_next - 1];
    const Frame& b = m_frames[m_next];
    const int64_t aPosition = PositionOf(a, m_rule);
    const int64_t bPosition = PositionOf(b, m_rule);
    const int64_t from = m_position - aPosition;
    if (from >= 0 && from + static_cast<int64_t>(run) <= INT32_MAX) {
        // Interpolate's arithmetic on 32-bit distances, which convert to the same floats and in several lanes at once.
        const float span = static_cast<float>(bPosition - aPosition);
        const float x = ValueOf(a);
        const float rise = ValueOf(b) - x;
        Ramp(values.data(), run, static_cast<int32_t>(from), span, rise, x);
        return run;
    }
    for (size_t i = 0; i < run; ++i)
        values[i] = Interpolate(a, aPosition, b, bPosition, m_position + static_cast<int64_t>(i));
    return run;
}

template <class Frame>
void EnvelopeCursor<Frame>::Read(std::span<float> values) {
    size_t done = 0;
    if (!m_ascending) {
        for (float& value : values)
            value = Search(m_frames, m_position++, m_rule);
        return;
    }
    while (done < values.size()) {
        const size_t run = ReadRun(values.subspan(done));
        done += run;
        m_position += static_cast<int64_t>(run);
    }
}

template class EnvelopeCursor<CVolumeKeyFrame>;
template class EnvelopeCursor<CBalanceFrame>;

}  // namespace brevasco
