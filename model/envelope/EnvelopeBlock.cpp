/*
 * Scales the samples of one block in place by a volume and a balance, each of which comes from key
 * frames, a constant or plain 1. The constructor takes the envelopes' lock and places both cursors
 * at the block's start; an Activate method then decides which sources count, and Apply works
 * through the block. Apply reads both sources once per chunk and uses those values for each plane,
 * so the cursors move forward with the samples. A second Apply would therefore go on from where
 * the first one ended.
 */
#include "model/envelope/EnvelopeBlock.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/Numeric.h"

namespace brevasco {

// The right-hand mask is tested first, so a value with bits from both masks, such as 0x3, gives
// Right. A bit in neither mask, such as 0x4, gives None, and the balance leaves that channel
// alone.
BalanceSide BalanceSideOfSpeaker(uint32_t speakerBit) {
    constexpr uint32_t kRight = 0x2 | 0x20 | 0x80 | 0x400 | 0x4000 | 0x20000;
    constexpr uint32_t kLeft = 0x1 | 0x10 | 0x40 | 0x200 | 0x1000 | 0x8000;
    if (speakerBit & kRight)
        return BalanceSide::Right;
    if (speakerBit & kLeft)
        return BalanceSide::Left;
    return BalanceSide::None;
}

namespace {

// The cursor gets a view of the envelope's frames, not a copy, so it may be used only while the
// envelopes' lock keeps them unchanged.
template <class Frame>
EnvelopeCursor<Frame> CursorOf(const Envelope<Frame>& envelope, EvalRule rule, int64_t start) {
    return {std::span<const Frame>(envelope.Frames()), envelope.IsAscending(rule), rule, start};
}

// Values are made for this many frames at a time, on the stack.
constexpr size_t kChunk = 256;

// Each sample times its volume, and LimitSample of that: max(-1, x) and then min(1, x) take x itself where it is not
// a number, as the comparisons of LimitSample do, so that these are the same floats whatever the width.
#if defined(__x86_64__)
__attribute__((target("avx"))) void ScaleAndLimitWide(float* samples, const float* volumes, size_t count) {
    const __m256 low = _mm256_set1_ps(-1.0f);
    const __m256 high = _mm256_set1_ps(1.0f);
    size_t i = 0;
    // Unaligned loads, as a plane may start at any float. With 20 samples this loop handles 16,
    // and the one below the last 4.
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_mul_ps(_mm256_loadu_ps(samples + i), _mm256_loadu_ps(volumes + i));
        _mm256_storeu_ps(samples + i, _mm256_min_ps(high, _mm256_max_ps(low, x)));
    }
    for (; i < count; ++i)
        samples[i] = LimitSample(samples[i] * volumes[i]);
}
#endif

void ScaleAndLimit(float* samples, const float* volumes, size_t count) {
#if defined(__x86_64__)
    // Asked once and kept. The wide version must not run without this test, since a processor
    // without AVX would stop on its instructions.
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide) {
        ScaleAndLimitWide(samples, volumes, count);
        return;
    }
    const __m128 low = _mm_set1_ps(-1.0f);
    const __m128 high = _mm_set1_ps(1.0f);
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(samples + i), _mm_loadu_ps(volumes + i));
        _mm_storeu_ps(samples + i, _mm_min_ps(high, _mm_max_ps(low, x)));
    }
    for (; i < count; ++i)
        samples[i] = LimitSample(samples[i] * volumes[i]);
#else
    for (size_t i = 0; i < count; ++i)
        samples[i] = LimitSample(samples[i] * volumes[i]);
#endif
}

}  // namespace

// m_guard is the first member, so the lock is held before the cursors search the frames and is
// released after they are gone. The mutex is recursive, so a caller may already hold it.
EnvelopeBlock::EnvelopeBlock(const Envelopes& envelopes, int64_t start, EvalRule rule)
    : m_guard(envelopes.lock),
      m_envelopes(envelopes),
      m_volume{CursorOf(envelopes.volume, rule, start)},
      m_balance{CursorOf(envelopes.balance, rule, start)} {}

void EnvelopeBlock::ActivateWithin(int64_t frames, int32_t channels) {
    m_volume.active = m_volume.cursor.IsActiveWithin(frames);
    m_balance.active = channels >= 2 && m_balance.cursor.IsActiveWithin(frames);
}

void EnvelopeBlock::ActivateForMode(const MasterKeyFrameMode& mode, int64_t frames, int32_t channels) {
    ActivateWithin(frames, channels);
    // A constant takes precedence over the key frames: a constant volume of 1 makes the volume
    // inactive even where the key frames differ from 1.
    if (mode.nMode == KEY_FRAME_MODE_CONSTANT_VOLUME || mode.nMode == KEY_FRAME_MODE_RECORD_VOLUME) {
        m_volume.constant = mode.fVolume;
        m_volume.active = DiffersFromNeutral(mode.fVolume);
    }
    if (mode.nMode == KEY_FRAME_MODE_CONSTANT_BALANCE || mode.nMode == KEY_FRAME_MODE_RECORD_BALANCE) {
        m_balance.constant = mode.fBalance;
        m_balance.active = DiffersFromNeutral(mode.fBalance);
    }
}

// Only the decisions are copied; the cursors stay at this block's own start. A part that decided
// for itself could find the balance inactive where the whole did not, and its samples would then
// be limited by another rule.
void EnvelopeBlock::ActivateLike(const EnvelopeBlock& whole) {
    m_volume.active = whole.m_volume.active;
    m_volume.constant = whole.m_volume.constant;
    m_balance.active = whole.m_balance.active;
    m_balance.constant = whole.m_balance.constant;
}

void EnvelopeBlock::ActivateByWholeList() {
    m_volume.active = m_envelopes.volume.HasAnyValueOtherThanOne();
    m_balance.active = m_envelopes.balance.HasAnyValueOtherThanOne();
}

template <class Frame>
void EnvelopeBlock::Source<Frame>::Prepare(std::span<float> values) const {
    std::fill(values.begin(), values.end(), constant.value_or(kNeutralValue));
}

// Only the key frame path moves the cursor. That is enough because `active` and `constant` do not
// change during Apply.
template <class Frame>
void EnvelopeBlock::Source<Frame>::Read(std::span<float> values) {
    if (!active)
        std::fill(values.begin(), values.end(), kNeutralValue);
    else if (constant)
        Prepare(values);
    else
        cursor.Read(values);
}

void EnvelopeBlock::Apply(std::span<float* const> planes, std::span<const BalanceSide> sides, int64_t frames,
                          LimitRule rule) {
    std::array<float, kChunk> volumes;
    std::array<float, kChunk> balances;
    const bool volumeActive = m_volume.active;
    const bool balanceActive = m_balance.active;
    const auto limit = [never = rule.never](float x) { return never ? x : LimitSample(x); };
    for (int64_t done = 0; done < frames;) {
        // 600 frames are done as 256, 256 and 88.
        const size_t count = static_cast<size_t>(std::min<int64_t>(frames - done, kChunk));
        // Read before the loop over the planes: a read per plane would move the cursors on and
        // give each channel different values.
        m_volume.Read(std::span(volumes.data(), count));
        m_balance.Read(std::span(balances.data(), count));
        for (size_t c = 0; c < planes.size(); ++c) {
            if (planes[c] == nullptr)
                continue;
            float* samples = planes[c] + done;
            const BalanceSide side = c < sides.size() ? sides[c] : BalanceSide::None;
            if (!balanceActive) {
                if (rule.never) {
                    for (size_t i = 0; i < count; ++i)
                        samples[i] *= volumes[i];
                } else {
                    ScaleAndLimit(samples, volumes.data(), count);
                }
                continue;
            }
            for (size_t i = 0; i < count; ++i) {
                float x = samples[i] * volumes[i];
                // The order matters: a product of 1.5 on the right at a balance of 1.5 ends as 0.5
                // when it is limited here, and as 0.75 when it is not.
                if (rule.afterVolume && volumeActive)
                    x = limit(x);
                const float b = balances[i];
                bool scaled = false;
                // The balance only attenuates, and only one side at a time. At 1.5 the right is
                // halved and the left kept; at 0.25 the left is quartered and the right kept.
                if (side == BalanceSide::Right && b > 1.0f) {
                    x = (2.0f - b) * x;
                    scaled = true;
                } else if (side == BalanceSide::Left && (b < 1.0f || (rule.leftAtCentre && b <= 1.0f))) {
                    x = x * b;
                    scaled = true;
                }
                samples[i] = scaled || rule.unscaled ? limit(x) : x;
            }
        }
        done += static_cast<int64_t>(count);
    }
}

// Planes from index 2 on have no entry in kSides, so they get the volume but no balance.
void EnvelopeBlock::ApplyByChannelIndex(std::span<float* const> planes, int64_t frames, bool limit) {
    static constexpr BalanceSide kSides[] = {BalanceSide::Left, BalanceSide::Right};
    Apply(planes, kSides, frames, {.leftAtCentre = true, .never = !limit});
}

}  // namespace brevasco
