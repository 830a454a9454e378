/*
 * Builds a table of levels that turns one speaker layout into another, and applies it to planar
 * audio. ConversionMatrix finds the speaker of each input channel and its place in the output, or
 * folds it into the front pair; MixChannels then makes each output channel from one row. Both
 * directions of the lookup between channel and speaker rest on SpeakerAt, so the exception for
 * four channels lives there alone. No state is kept between calls.
 */
#include "components/dsp/signal/ChannelMatrix.h"

namespace brevasco::dsp {
namespace {

constexpr size_t kQuadChannels = 4;
constexpr double kFoldLevel = 0.7071;

// The center matches both conditions and goes to both sides. The low-frequency speaker matches
// neither, so its column stays zero.
void FoldIntoFront(ChannelMatrix& matrix, size_t input, Speaker speaker) {
    if (speaker == Speaker::Center || speaker == Speaker::RearLeft || speaker == Speaker::SideLeft)
        matrix[0][input] = kFoldLevel;
    if (speaker == Speaker::Center || speaker == Speaker::RearRight || speaker == Speaker::SideRight)
        matrix[1][input] = kFoldLevel;
}

void MixRow(const PerChannel<double>& row, Input in, float* out, size_t frames) {
    // The first audible input overwrites the buffer and later ones add to it, so `out` may hold
    // old samples on entry. A row without any level has to be filled with silence for the same
    // reason.
    bool written = false;
    for (size_t c = 0; c < in.size(); ++c) {
        const auto level = static_cast<float>(row[c]);
        if (level == 0)
            continue;
        const float* source = in[c];
        if (written)
            for (size_t i = 0; i < frames; ++i)
                out[i] += level * source[i];
        else
            for (size_t i = 0; i < frames; ++i)
                out[i] = level * source[i];
        written = true;
    }
    if (!written)
        std::fill_n(out, frames, 0.0f);
}

}  // namespace

Speaker SpeakerAt(size_t channel, size_t channels) {
    // With four channels, 2 and 3 become 4 and 5, the rear pair.
    return static_cast<Speaker>(channels == kQuadChannels && channel >= 2 ? channel + 2 : channel);
}

size_t ChannelOf(Speaker speaker, size_t channels) {
    size_t channel = 0;
    while (channel < channels && SpeakerAt(channel, channels) != speaker)
        ++channel;
    return channel;
}

ChannelMatrix ConversionMatrix(size_t inputs, size_t outputs) {
    ChannelMatrix matrix{};
    // Mono output is first worked out as a stereo pair, so rows 0 and 1 are both needed.
    const size_t layout = std::max<size_t>(outputs, 2);
    for (size_t input = 0; input < inputs; ++input) {
        const Speaker speaker = SpeakerAt(input, inputs);
        if (const size_t output = ChannelOf(speaker, layout); output < layout)
            matrix[output][input] = 1;
        else
            FoldIntoFront(matrix, input, speaker);
    }
    // A single input counts as the left speaker and has reached row 0 only. This has to precede
    // the averaging below: mono to mono is then (1 + 1) / 2 = 1 instead of a half.
    if (inputs == 1)
        matrix[1][0] = 1;
    if (outputs == 1)
        for (size_t input = 0; input < inputs; ++input)
            matrix[0][input] = (matrix[0][input] + matrix[1][input]) / 2;
    return matrix;
}

void MixChannels(const ChannelMatrix& matrix, Input in, Output out, size_t frames) {
    for (size_t c = 0; c < out.size(); ++c)
        MixRow(matrix[c], in, out[c], frames);
}

}  // namespace brevasco::dsp
