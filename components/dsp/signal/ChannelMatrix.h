// Mixing one set of channels into another.
#pragma once

#include "components/dsp/signal/Signal.h"

namespace brevasco::dsp {

/// `[output][input]` is the level from one channel to another.
using ChannelMatrix = PerChannel<PerChannel<double>>;

/// Channels come in this order, except that four are the front and the rear pair.
enum class Speaker { Left, Right, Center, LowFrequency, RearLeft, RearRight, SideLeft, SideRight };

Speaker SpeakerAt(size_t channel, size_t channels);
/// The channel of `speaker`, or `channels` when the layout has none.
size_t ChannelOf(Speaker speaker, size_t channels);

/// Shared speakers stay and added ones are silent. Mono goes to both front channels. Dropped ones
/// join the front pair at -3 dB, the low-frequency one not at all. Mono output is that pair's mean.
ChannelMatrix ConversionMatrix(size_t inputs, size_t outputs);

/// `in` and `out` are different buffers. A row that only holds a 1 copies its channel exactly.
void MixChannels(const ChannelMatrix& matrix, Input in, Output out, size_t frames);

}  // namespace brevasco::dsp
