// Constant-power panning over a ring of speakers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace brevasco {

/// One level per output channel: left, right, centre, low frequency, rear pair, side pair.
using SpeakerLevels = std::array<float, 8>;

/// The levels, of total power 1, for a source `degrees` to the right of the front. `spread` moves
/// the power from the two nearest speakers (0) to all of them (1). The low-frequency level is 0.
/// Other counts than 1, 2, 6 and 8 use the front pair.
SpeakerLevels PanOverSpeakers(uint32_t channels, double degrees, double spread);

/// The levels for a source at (x right, z front), with distance and the listener's cone applied:
/// one row per destination channel, with one equal element per source channel.
std::vector<std::vector<float>> CalculatePanningMatrix(uint32_t sourceChannels, uint32_t destinationChannels, float x,
                                                       float z);

}  // namespace brevasco
