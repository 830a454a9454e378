/*
 * Turns a source position in the listener's plane into a gain matrix. The bearing selects the two
 * neighbouring speakers of the layout's ring and a sine law splits the power between them;
 * closeness then spreads it over the whole ring, while distance and a bearing to the rear lower
 * the overall gain. Nothing is kept between calls.
 */
#include "components/spatial/PanningMatrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace brevasco {
namespace {

constexpr double kFullCircle = 360;
constexpr double kSpreadRadius = 4;
constexpr double kSilentDistance = 14;
constexpr double kInnerConeDegrees = 75;
constexpr double kOuterConeDegrees = 165;
constexpr double kOuterConeLevel = 0.75;

struct RingSpeaker {
    size_t channel;
    double degrees;  // clockwise from the front
};

// Entries must run clockwise, because the panner takes the next entry as the neighbour. Channel 3
// is in no ring, so its level stays 0.
std::span<const RingSpeaker> RingFor(uint32_t channels) {
    static constexpr RingSpeaker kStereo[] = {{0, -90}, {1, 90}};
    static constexpr RingSpeaker kSix[] = {{4, -110}, {0, -30}, {2, 0}, {1, 30}, {5, 110}};
    static constexpr RingSpeaker kEight[] = {{4, -150}, {6, -90}, {0, -30}, {2, 0}, {1, 30}, {7, 90}, {5, 150}};
    if (channels == 6)
        return kSix;
    if (channels == 8)
        return kEight;
    return kStereo;
}

/// From 0 up to a full circle.
double ClockwiseFrom(double from, double to) {
    return to - from - kFullCircle * std::floor((to - from) / kFullCircle);
}

}  // namespace

SpeakerLevels PanOverSpeakers(uint32_t channels, double degrees, double spread) {
    if (channels == 1)
        return {1};

    const auto ring = RingFor(channels);
    // The speaker at or just anticlockwise of the source. For six channels and 10 degrees it is
    // the one at 0, the next is at 30, way is 1/3 and afterPower is 0.25.
    const auto before = std::ranges::min_element(
        ring, {}, [degrees](const RingSpeaker& speaker) { return ClockwiseFrom(speaker.degrees, degrees); });
    const auto after = before + 1 == ring.end() ? ring.begin() : before + 1;
    const double way = ClockwiseFrom(before->degrees, degrees) / ClockwiseFrom(before->degrees, after->degrees);
    const double afterPower = std::pow(std::sin(way * std::numbers::pi / 2), 2);

    SpeakerLevels levels{};
    for (auto speaker = ring.begin(); speaker != ring.end(); ++speaker) {
        const double direct = speaker == before ? 1 - afterPower : speaker == after ? afterPower : 0;
        // Blending powers before the root keeps their sum at 1 for any spread from 0 to 1.
        levels[speaker->channel] = static_cast<float>(std::sqrt(std::lerp(direct, 1 / double(ring.size()), spread)));
    }
    return levels;
}

std::vector<std::vector<float>> CalculatePanningMatrix(uint32_t sourceChannels, uint32_t destinationChannels, float x,
                                                       float z) {
    const double right = std::isnan(x) ? 0 : x;
    const double front = std::isnan(z) ? 0 : z;
    const double distance = std::hypot(right, front);
    const double degrees = std::atan2(right, front) * kFullCircle / (2 * std::numbers::pi);
    // At 120 degrees this is 0.5, which gives a cone of 0.875.
    const double behind = (std::abs(degrees) - kInnerConeDegrees) / (kOuterConeDegrees - kInnerConeDegrees);
    const double cone = std::lerp(1.0, kOuterConeLevel, std::clamp(behind, 0.0, 1.0));
    const auto gain = static_cast<float>(cone * std::max(1 - distance / kSilentDistance, 0.0));

    const SpeakerLevels levels =
        PanOverSpeakers(destinationChannels, degrees, std::max(1 - distance / kSpreadRadius, 0.0));
    std::vector<std::vector<float>> rows;
    for (size_t channel = 0; channel < destinationChannels; ++channel)
        rows.emplace_back(sourceChannels, channel < levels.size() ? gain * levels[channel] : 0.0f);
    return rows;
}

}  // namespace brevasco
