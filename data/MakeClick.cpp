// Writes the metronome click: 50 ms of a decaying 1,760 Hz tone at 44,100 Hz, mono, as raw little-endian 32-bit
// floats without a header.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_click FILE\n");
        return 2;
    }
    constexpr int kRate = 44'100;
    constexpr int kSamples = 2'205;
    constexpr double kFrequency = 1'760.0;
    constexpr double kPeak = 0.5;
    constexpr double kDecayPerSecond = 80.0;
    std::vector<float> click(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // A short rise keeps the start from clicking twice.
        const double rise = std::fmin(1.0, static_cast<double>(i) / 22.0);
        const double fall = std::exp(-kDecayPerSecond * t);
        click[static_cast<size_t>(i)] =
            static_cast<float>(kPeak * rise * fall * std::sin(2.0 * std::numbers::pi * kFrequency * t));
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(click.data(), sizeof(float), click.size(), file) == click.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
