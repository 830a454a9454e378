// Spectral edits through the bridge on a stereo waveform over cache files, block by block as a render asks for them.
#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "model/waveform/WaveForm.h"
#include "model/waveform/WaveFormRef.h"

#include <cmath>
#include <random>
#include <vector>

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kRate = 44'100;
constexpr int32_t kChannels = 2;
constexpr double kSeconds = 20;
constexpr int64_t kFrames = static_cast<int64_t>(kSeconds * kRate);
constexpr int64_t kBlock = 2048;

// Builds the waveform that all three measurements share: a 3 kHz sine at 0.3 with a little noise,
// each channel in a cache file of its own. The noise generator runs on from the first channel into
// the second, so their noise differs.
WaveFormRef StereoWaveForm() {
    std::minstd_rand random;
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    format.channels = kChannels;
    format.sampleRate = kRate;
    format.bitsPerSample = 16;
    format.channelMask = 3;
    Require(wave->Init(format), "the waveform takes the format");
    for (int32_t c = 0; c < kChannels; ++c) {
        std::vector<float> samples(static_cast<size_t>(kFrames));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = noise(random) + 0.3f * float(std::sin(2 * 3.14159265 * 3000 * double(i) / kRate));
        CacheFileWriter out(FolderW(), c);
        Require(SUCCEEDED(out.Write(samples.data(), kFrames)), "the samples are written");
        CVirtualWavData file;
        Require(SUCCEEDED(out.Finish(0, file)), "the cache file is written");
        out.Commit();
        // Channel c carries bit c of the mask, so the two together make up the format's
        // channelMask of 3.
        wave->GetChannelList(size_t(c)) = CVirtualWavList(uint32_t(c), 1u << c, file);
    }
    wave->SetLength(kFrames);
    return wave;
}

// Times one edit over the whole waveform. With mask set, the selection is a picture of one byte
// per pixel; without it the mask pointer is null and only the rows from nTop to nBottom describe
// the band.
double BridgeSeconds(CWaveForm& wave, const SpectralEditParams& params, bool mask) {
    constexpr int32_t kWidth = 1600, kHeight = 800;
    std::vector<uint8_t> view(size_t(kWidth) * kHeight);
    // Rows 600 to 619 are marked over the full width, so the band spans the whole time shown.
    for (int32_t y = 600; y < 620; ++y)  // around 3 kHz
        std::fill_n(view.begin() + ptrdiff_t(y) * kWidth, kWidth, uint8_t{255});
    SpectralEngineWrapper bridge;
    SpectralMaskRecord record;
    record.pMask = mask ? view.data() : nullptr;
    record.nWidth = kWidth;
    record.nHeight = kHeight;
    record.nTop = 600;
    record.nBottom = 620;
    // The ends are inclusive, so the last frame is 881,999.
    record.llViewEnd = record.llFoundEnd = kFrames - 1;
    record.llFoundStart = 0;
    std::vector<float> out(kBlock);
    return Seconds([&] {
        for (int64_t pos = 0; pos < kFrames; pos += kBlock) {
            record.llEditStart = pos;
            // The last block is short: it starts at 880,640 and covers 1,360 frames.
            record.llEditEnd = std::min(pos + kBlock, kFrames) - 1;
            // The channels alternate within each block and share one bridge, so whatever it keeps
            // between calls has to serve both.
            for (int32_t c = 0; c < kChannels; ++c) {
                uint64_t bytes = 0;
                Require(SUCCEEDED(bridge.ApplySpectralEdit(&record, &params, &wave, c, c, out.data(), &bytes)),
                        "every block is edited");
            }
        }
    });
}

}  // namespace

BENCHMARK(SpectralBridge) {
    WaveFormRef wave = StereoWaveForm();
    const auto report = [](const std::string& what, double seconds) {
        Report("spectral bridge, " + what + ", 20 s of stereo / its duration", seconds, kSeconds, Target::AtMost(0.1));
    };
    report("silence of a marked band", BridgeSeconds(*wave, {0, 2, 3, 1.0f}, true));
    report("silence of a band of rows", BridgeSeconds(*wave, {0, 2, 3, 1.0f}, false));
    report("repair from beside the selection", BridgeSeconds(*wave, {1, 3, 0, 1.0f}, true));
}
