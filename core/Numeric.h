#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>

namespace brevasco {

/// Truncates toward zero, stopping at the limits of the type. NaN gives 0.
template <std::integral Integer>
constexpr Integer SaturatingCast(double value) {
    using Limits = std::numeric_limits<Integer>;
    if (value != value)
        return 0;
    if (value <= static_cast<double>(Limits::min()))
        return Limits::min();
    if (value >= static_cast<double>(Limits::max()))
        return Limits::max();
    return static_cast<Integer>(value);
}

/// `a` × `b` ÷ `divisor`, truncated and saturating, without overflow on the way. A divisor of 0 gives 0.
constexpr int64_t MulDiv64(int64_t a, int64_t b, int64_t divisor) {
    __extension__ using Wide = __int128;
    using Limits = std::numeric_limits<int64_t>;
    if (divisor == 0)
        return 0;
    return static_cast<int64_t>(std::clamp<Wide>(Wide{a} * b / divisor, Limits::min(), Limits::max()));
}

/// `a` + `b`, stopping at the limits of the type.
template <std::integral Integer>
constexpr Integer SaturatingAdd(Integer a, Integer b) {
    using Limits = std::numeric_limits<Integer>;
    Integer sum{};
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? Limits::max() : Limits::min();
    return sum;
}

/// `a` × `b`, stopping at the limits of the type.
template <std::integral Integer>
constexpr Integer SaturatingMultiply(Integer a, Integer b) {
    using Limits = std::numeric_limits<Integer>;
    Integer product{};
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? Limits::min() : Limits::max();
    return product;
}

/// Limits a sample to full scale. Written as a maximum and a minimum, which the compiler takes several lanes at a
/// time; a NaN stays a NaN, and -0 stays -0.
constexpr float LimitSample(float sample) {
    return std::min(std::max(sample, -1.0f), 1.0f);
}

}  // namespace brevasco
