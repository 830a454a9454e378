/*
 * Finds which frame of one level curve matches each frame of another, by dynamic programming in a
 * band around the straight line between their corners. Warp fills a table of lowest path costs row
 * by row, notes the step that led into each cell, then walks back from the end and turns the path
 * into a smoothed, rising curve. It gives nothing when the lengths are too unequal, the end is not
 * reached or the caller cancels. EvenWarp needs no levels and serves callers as the plain stretch
 * for such cases.
 */
#include "components/dialogue/TimeWarp.h"

#include "core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brevasco::dialogue {
namespace {

// At 100 level values per second this lets the take run up to a second ahead of or behind an even
// stretch.
constexpr size_t kBand = 100;     // frames on each side of the diagonal
constexpr size_t kSmoothing = 4;  // frames on each side
// Stays infinite when distances are added, so a path through an unreached cell can never win a
// comparison.
constexpr float kUnreached = std::numeric_limits<float>::infinity();

// The step into a cell: one frame of each curve, two of the take for one of the guide, or the
// reverse. These three alone hold the local speed between 0.5 and 2.
enum Step : uint8_t { kNone, kDiagonal, kTakeFaster, kGuideFaster };

}  // namespace

// Maps first frame to first and last to last: 5 guide frames over 9 take frames give 0, 2, 4, 6,
// 8. A single guide frame gets 0, which avoids dividing by zero.
std::vector<double> EvenWarp(size_t guideFrames, size_t takeFrames) {
    std::vector<double> warp(guideFrames);
    for (size_t i = 0; i < guideFrames; ++i)
        warp[i] = guideFrames > 1 ? double(i) * double(takeFrames - 1) / double(guideFrames - 1) : 0;
    return warp;
}

std::optional<std::vector<double>> Warp(const std::vector<float>& guide, const std::vector<float>& take,
                                        const std::atomic<bool>& cancel) {
    const size_t m = guide.size(), n = take.size();
    // A step advances one curve by at most two frames while the other moves one, so beyond this
    // ratio no path can join the corners. For 100 guide frames the take may have 51 to 199.
    if (m < 2 || n < 2 || 2 * m < n + 1 || 2 * n < m + 1)
        return std::nullopt;

    // Cell (i, j) of the band is stored at i * width + (j - low(i)).
    const size_t width = 2 * kBand + 1;
    const auto centre = [&](size_t i) { return double(i) * double(n - 1) / double(m - 1); };
    const auto low = [&](size_t i) { return SaturatingCast<int64_t>(std::round(centre(i))) - int64_t(kBand); };
    std::vector<float> cost(m * width, kUnreached);
    std::vector<uint8_t> step(m * width, kNone);
    const auto at = [&](size_t i, int64_t j) -> int64_t {
        const int64_t offset = j - low(i);
        return j < 0 || j >= int64_t(n) || offset < 0 || offset >= int64_t(width) ? -1 : int64_t(i * width) + offset;
    };
    const auto distance = [&](size_t i, int64_t j) { return std::abs(guide[i] - take[size_t(j)]); };
    const auto costOf = [&](size_t i, int64_t j) {
        const int64_t cell = at(i, j);
        return cell < 0 ? kUnreached : cost[size_t(cell)];
    };

    if (at(0, 0) < 0 || at(m - 1, int64_t(n) - 1) < 0)
        return std::nullopt;
    cost[size_t(at(0, 0))] = distance(0, 0);
    for (size_t i = 1; i < m; ++i) {
        // Checked once per row, so a cancel waits for at most 201 cells.
        if (cancel.load(std::memory_order_relaxed))
            return std::nullopt;
        // Column 0 is skipped because every step advances the take, so past the first row no path
        // can stand there.
        for (int64_t j = std::max<int64_t>(low(i), 1); j < low(i) + int64_t(width) && j < int64_t(n); ++j) {
            const float d = distance(i, j);
            float best = costOf(i - 1, j - 1);
            uint8_t chosen = kDiagonal;
            if (j >= 2) {
                // The take frame passed over is charged as well, otherwise skipping badly matching
                // frames would cost nothing. The strict comparison leaves ties to the diagonal, so
                // stretches of equal level play at unchanged speed.
                if (const float faster = costOf(i - 1, j - 2) + distance(i, j - 1); faster < best) {
                    best = faster;
                    chosen = kTakeFaster;
                }
            }
            if (i >= 2) {
                if (const float slower = costOf(i - 2, j - 1) + distance(i - 1, j); slower < best) {
                    best = slower;
                    chosen = kGuideFaster;
                }
            }
            if (best < kUnreached) {
                cost[size_t(at(i, j))] = best + d;
                step[size_t(at(i, j))] = chosen;
            }
        }
    }
    if (costOf(m - 1, int64_t(n) - 1) == kUnreached)
        return std::nullopt;

    // Back along the path: every guide frame gets the mean of the take frames matched to it.
    std::vector<double> sum(m, 0), count(m, 0);
    size_t i = m - 1;
    int64_t j = int64_t(n) - 1;
    while (true) {
        sum[i] += double(j);
        count[i] += 1;
        if (i == 0 && j == 0)
            break;
        switch (step[size_t(at(i, j))]) {
            case kDiagonal:
                --i, --j;
                break;
            case kTakeFaster:
                // The frame passed over also belongs to this guide frame: with j = 20 it gets the
                // mean of 20 and 19, which is 19.5. Counting passed frames here and in the next
                // case gives every guide frame a count of at least 1 for the division below.
                sum[i] += double(j - 1);
                count[i] += 1;
                --i, j -= 2;
                break;
            case kGuideFaster:
                sum[i - 1] += double(j);
                count[i - 1] += 1;
                i -= 2, --j;
                break;
            default:
                return std::nullopt;
        }
    }
    std::vector<double> warp(m);
    for (size_t k = 0; k < m; ++k)
        warp[k] = sum[k] / count[k];

    // A little smoothing keeps the playback speed from jittering between neighbouring frames.
    std::vector<double> smooth(m);
    for (size_t k = 0; k < m; ++k) {
        // The window shrinks at the ends, and the mean divides by the values really in it.
        const size_t from = k >= kSmoothing ? k - kSmoothing : 0, to = std::min(m - 1, k + kSmoothing);
        double total = 0;
        for (size_t q = from; q <= to; ++q)
            total += warp[q];
        smooth[k] = total / double(to - from + 1);
    }
    // Averaging pulls the ends inwards, for instance to 2 at the start of an even path, so they
    // are pinned to the take's first and last frame.
    smooth.front() = 0;
    smooth.back() = double(n - 1);
    // The curve must never fall, since the player discards input behind the place it has reached.
    for (size_t k = 1; k < m; ++k)
        smooth[k] = std::max(smooth[k], smooth[k - 1]);
    return smooth;
}

}  // namespace brevasco::dialogue
