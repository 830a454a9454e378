/// What a read makes beyond the stream's request waits in the carry-over planes for the next read, so that every frame
/// made is delivered once and in order. Frame counts held there are kept in bytes, of `frameBytes` a frame.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace brevasco {

/// Copies `frames` frames of the first `channels` planes; the two ranges may overlap.
inline void CopyPlanes(std::span<float* const> from, size_t fromFrame, std::span<float* const> to, size_t toFrame,
                       size_t channels, size_t frames) {
    for (size_t c = 0; c < channels; ++c)
        std::memmove(to[c] + toFrame, from[c] + fromFrame, frames * sizeof(float));
}

/// Moves up to `room` held frames into `out` from frame `at`, and keeps the rest at the start of `carry`.
/// Answers the frames moved.
inline size_t TakeCarryOver(std::span<float* const> carry, int32_t& heldBytes, std::span<float* const> out, size_t at,
                            size_t room, size_t channels, size_t frameBytes) {
    const size_t held = static_cast<size_t>(heldBytes) / frameBytes;
    const size_t frames = std::min(held, room);
    CopyPlanes(carry, 0, out, at, channels, frames);
    CopyPlanes(carry, frames, carry, 0, channels, held - frames);
    heldBytes = static_cast<int32_t>((held - frames) * frameBytes);
    return frames;
}

/// Delivers `made` frames of `stage`: up to `room` into `out` from frame `at`, and up to `capacity` of the rest into
/// `carry`, which held nothing. Answers the frames delivered into `out`.
inline size_t DeliverWithCarryOver(std::span<float* const> stage, size_t made, std::span<float* const> out, size_t at,
                                   size_t room, std::span<float* const> carry, size_t capacity, int32_t& heldBytes,
                                   size_t channels, size_t frameBytes) {
    const size_t now = std::min(made, room);
    CopyPlanes(stage, 0, out, at, channels, now);
    const size_t surplus = std::min(made - now, capacity);
    CopyPlanes(stage, now, carry, 0, channels, surplus);
    heldBytes = static_cast<int32_t>(surplus * frameBytes);
    return now;
}

}  // namespace brevasco
