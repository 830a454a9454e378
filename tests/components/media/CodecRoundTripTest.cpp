// MP3 encoded and decoded again, in step with the input.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "components/media/encoding/CodecRoundTrip.h"

namespace brevasco::test {
namespace {

TEST(CodecRoundTrip, GivesBackAsManyFramesInStepWithTheInput) {
    constexpr size_t kFrames = 44'100;
    std::vector<float> input(2 * kFrames);
    for (size_t i = 0; i < kFrames; ++i) {
        const double t = i / 44'100.0;
        input[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (200.0 + 1'000.0 * t) * t));
        input[2 * i + 1] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 500.0 * t));
    }
    CodecRoundTrip trip;
    ASSERT_EQ(trip.Init(2, 44'100, 192'000), S_OK);
    std::vector<float> output;
    // In uneven pieces, as the pull delivers them.
    for (size_t at = 0; at < kFrames;) {
        const size_t piece = std::min<size_t>(kFrames - at, 1'000 + at % 777);
        trip.Process(input.data() + 2 * at, piece, output);
        at += piece;
    }
    trip.Flush(output);
    ASSERT_EQ(output.size(), input.size());
    for (size_t channel = 0; channel < 2; ++channel) {
        double error = 0;
        double signal = 0;
        for (size_t i = 2'000; i < kFrames - 2'000; ++i) {
            const double wanted = input[2 * i + channel];
            error += (output[2 * i + channel] - wanted) * (output[2 * i + channel] - wanted);
            signal += wanted * wanted;
        }
        // The left channel sweeps, so that no shift of it matches but none at all; one frame out of step leaves
        // an error of at least -17 dB at its 1 kHz.
        EXPECT_LT(10 * std::log10(error / signal), -25.0) << channel;
    }
    EXPECT_EQ(trip.Init(3, 44'100, 0), E_FAIL);
}

}  // namespace
}  // namespace brevasco::test
