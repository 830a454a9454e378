// Dynamic time warping of two level curves.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

namespace brevasco::dialogue {

/// For every frame of `guide`, the frame of `take` that matches it, as a rising curve. The local speed
/// stays from 0.5 to 2 and the path within a band around the diagonal. Nothing when no such path
/// exists or `cancel` is set.
std::optional<std::vector<double>> Warp(const std::vector<float>& guide, const std::vector<float>& take,
                                        const std::atomic<bool>& cancel);

/// The even stretch of `takeFrames` over `guideFrames`.
std::vector<double> EvenWarp(size_t guideFrames, size_t takeFrames);

}  // namespace brevasco::dialogue
