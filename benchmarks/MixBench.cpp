/*
 * Measures the mixing of many tracks and of many clips by pulling 0.1 s blocks through
 * ParallelMix. Sine material is written to cache files, wrapped in waveforms with a volume ramp
 * and placed on tracks; Prepare must then set the tracks up before Pull asks for blocks. The first
 * benchmark compares the mix with sox and with the loop of PlainMix over the same files, then
 * counts buffer allocations. The second compares one track cut into 1,000 clips with the same
 * length cut into 5.
 */
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "benchmarks/Bench.h"
#include "benchmarks/NewCount.h"
#include "benchmarks/PlainMix.h"
#include "core/ThreadPool.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/ParallelMix.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/Text.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kRate = 44'100;
// 4,410 frames. The 120 s of material are 5,292,000 frames, exactly 1,200 blocks, so Pull can
// demand a full block every time.
constexpr size_t kBlockFrames = kRate / 10;
const MixOutputFormat kFormat{2, kRate, 32, kNoSurround, false};

struct Material {
    CVirtualWavData segment;
    std::wstring path;
};

/// One channel of `frames` frames: a sine whose frequency tells the track and the channel apart.
Material WriteChannel(size_t frames, double frequency) {
    CacheFileWriter out(FolderW(), 0);
    std::vector<float> chunk(1 << 16);
    // The last chunk may be shorter: 5,292,000 frames are 80 chunks of 65,536 and one of 49,120.
    for (size_t done = 0; done < frames; done += chunk.size()) {
        const size_t now = std::min(chunk.size(), frames - done);
        // The phase comes from the frame's place in the whole channel, so the sine runs on
        // unbroken across chunks. At an amplitude of 0.02, 32 tracks add up to 0.64 at most, below
        // full scale.
        for (size_t i = 0; i < now; ++i)
            chunk[i] = static_cast<float>(
                0.02 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(done + i) / kRate));
        Require(SUCCEEDED(out.Write(chunk.data(), static_cast<int64_t>(now))), "writing the material");
    }
    Material material;
    material.path = out.GetPath();
    Require(SUCCEEDED(out.Finish(0, material.segment)), "finishing the material");
    out.Commit();
    return material;
}

/// A stereo waveform over the two channels, with a volume ramp up to its middle and down to its end.
CWaveForm* MakeWaveForm(const Material& left, const Material& right, size_t frames) {
    auto* wave = new CWaveForm;
    WaveFormFormat format;
    format.channels = 2;
    format.sampleRate = kRate;
    format.bitsPerSample = 32;
    format.channelMask = 3;
    Require(wave->Init(format), "a waveform");
    wave->GetChannelList(0) = {0, 1, left.segment};
    wave->GetChannelList(1) = {1, 2, right.segment};
    wave->SetLength(static_cast<int64_t>(frames));
    wave->ResetView();
    wave->SetFilePath(left.path);
    const auto frame = [](int64_t position, float volume) {
        return CVolumeKeyFrame{position * kTimePerSecond / kRate, position, volume};
    };
    const auto length = static_cast<int64_t>(frames);
    // The ramp peaks at frame length / 2 and reaches zero on the last frame, length - 1. PlainMix
    // computes its gain from the same two points, so a change here must be made there too, or the
    // two loops no longer do the same work.
    wave->GetEnvelopes().volume.Assign({frame(0, 0.0f), frame(length / 2, 1.0f), frame(length - 1, 0.0f)});
    return wave;
}

/// Pulls `blocks` blocks of 0.1 s through the mix.
void Pull(ParallelMix& mix, const TrackMap& tracks, size_t blocks, size_t firstBlock = 0) {
    MixOutputStages stages;
    stages.format = kFormat;
    // Static, so that later calls allocate nothing here: a plane takes 17,640 bytes and would be
    // counted as a sample buffer in the steady-state measurement. Two threads must therefore not
    // run Pull at once.
    static std::vector<float> left(kBlockFrames);
    static std::vector<float> right(kBlockFrames);
    float* planes[] = {left.data(), right.data()};
    for (size_t block = firstBlock; block < firstBlock + blocks; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        uint32_t got = 0;
        // The position is in frames but the size in bytes: 8 bytes a frame for two float channels,
        // 35,280 a block. Block 20 starts at frame 88,200.
        const HRESULT hr = mix.MixAllTracks(tracks, stages, planes, static_cast<int64_t>(block * kBlockFrames),
                                            kBlockFrames * 8, got, 8, false);
        Require(hr == S_OK && got == kBlockFrames * 8, "every block is mixed");
    }
}

// The timed runs call this again before pulling from block 0, so its cost is part of their
// figures.
void Prepare(const TrackMap& tracks) {
    for (const auto& [id, track] : tracks)
        Require(SUCCEEDED(track->InitWaveTrackObj(kFormat, CWaveTrack::kRebuildRenderStages)), "preparing");
}

// Raw files have no header, so sox needs the sample format repeated before every input.
std::string SoxInputs(const std::vector<Material>& channels) {
    std::string inputs;
    for (const Material& channel : channels)
        inputs += " -t raw -e floating-point -b 32 -r 44100 -c 1 '" + ToUtf8(channel.path) + "'";
    return inputs;
}

/// A track of `count` clips of one source each, one after the other, over `seconds` seconds.
std::shared_ptr<CWaveTrack> TrackOfClips(uint32_t id, size_t count, size_t seconds) {
    // 1,000 clips in 120 s get 5,292 frames each, 5 clips get 1,058,400. Even the short clips are
    // longer than a block of 4,410 frames, so a block touches two of them at most.
    const size_t frames = seconds * kRate / count;
    const Material left = WriteChannel(frames, 300);
    const Material right = WriteChannel(frames, 500);
    auto track = std::make_shared<CWaveTrack>(id);
    for (size_t i = 0; i < count; ++i) {
        // The clips have a waveform each, but all of them read the same two channel files.
        auto* clip = new CWaveFormObj(MakeWaveForm(left, right, frames), id, false, true, false);
        track->AddTrackObj(clip, static_cast<int64_t>(i * frames) * kTimePerSecond / kRate);
    }
    return track;
}

}  // namespace

BENCHMARK(Mix) {
    constexpr size_t kTracks = 32;
    constexpr size_t kSeconds = 120;
    constexpr size_t kFrames = kSeconds * kRate;
    constexpr size_t kBlocks = kFrames / kBlockFrames;

    std::vector<Material> lefts;
    std::vector<Material> rights;
    TrackMap tracks;
    for (uint32_t t = 0; t < kTracks; ++t) {
        lefts.push_back(WriteChannel(kFrames, 200 + 10 * t));
        rights.push_back(WriteChannel(kFrames, 205 + 10 * t));
        auto track = std::make_shared<CWaveTrack>(t);
        auto* clip = new CWaveFormObj(MakeWaveForm(lefts.back(), rights.back(), kFrames), t, false, true, false);
        track->AddTrackObj(clip, 0);
        tracks[t] = track;
    }
    CThreadPool pool;
    ParallelMix mix(pool);
    Prepare(tracks);
    Pull(mix, tracks, kBlocks);  // warms the page cache

    const double ours = Seconds([&] {
        Prepare(tracks);
        Pull(mix, tracks, kBlocks);
    });
    const std::string output = " -t raw -e floating-point -b 32 /dev/null";
    // The material is one mono file per channel, so the left and the right plane take a sox run
    // each, and both together make up the stereo mix. Writing to /dev/null keeps the disk's write
    // speed out of the figure.
    const double sox = Seconds([&] {
        Run("sox -m" + SoxInputs(lefts) + output);
        Run("sox -m" + SoxInputs(rights) + output);
    });
    Report("mix of 32 stereo tracks of 120 s in 0.1 s blocks / sox -m", ours, sox, Target::AtMost(1.0 / 3));

    // Left and right must alternate, since PlainMix picks the plane by whether the index is even
    // or odd.
    std::vector<std::unique_ptr<MappedChannel>> channels;
    for (size_t t = 0; t < kTracks; ++t) {
        channels.push_back(std::make_unique<MappedChannel>(lefts[t].path, kFrames));
        channels.push_back(std::make_unique<MappedChannel>(rights[t].path, kFrames));
    }
    const size_t threads = pool.GetMaxThreads();
    // An untimed run first, so that the timed ones don't pay for touching the new mappings for the
    // first time.
    double sum = PlainMix(channels, kFrames, kBlockFrames, threads);
    const auto [mixed, plain] = SecondsInTurns(
        [&] {
            Prepare(tracks);
            Pull(mix, tracks, kBlocks);
        },
        [&] { sum += PlainMix(channels, kFrames, kBlockFrames, threads); }, 5);
    Require(std::isfinite(sum), "the plain loop adds up");
    Report("mix of 32 stereo tracks with envelopes / plain loop on " + std::to_string(threads) + " threads", mixed,
           plain, Target::AtMost(2));

    // The first 20 blocks go uncounted, so buffers made once at the start don't matter. The
    // counted 100 go on from block 20 without a jump. With a limit of 0, a single counted
    // allocation, 0.01 per block, already fails.
    Prepare(tracks);
    Pull(mix, tracks, 20);
    CountNewSampleBuffers(true);
    Pull(mix, tracks, 100, 20);
    CountNewSampleBuffers(false);
    Report("sample buffers allocated per block in the steady state / one",
           static_cast<double>(NewSampleBuffers()) / 100.0, 1.0, Target::AtMost(0.0), "");
}

BENCHMARK(MixOfManyClips) {
    constexpr size_t kSeconds = 120;
    constexpr size_t kBlocks = kSeconds * 10;
    // Both tracks last 120 s, so the same number of frames is mixed and the clip count is what
    // differs: 200 times the clips may cost at most 1.5 times the time.
    const TrackMap many{{0, TrackOfClips(0, 1'000, kSeconds)}};
    const TrackMap few{{0, TrackOfClips(0, 5, kSeconds)}};
    CThreadPool pool;
    ParallelMix mix(pool);
    // The returned function refers to the map it was given, which must outlive it.
    const auto run = [&](const TrackMap& tracks) {
        return [&] {
            Prepare(tracks);
            Pull(mix, tracks, kBlocks);
        };
    };
    const auto [manySeconds, fewSeconds] = SecondsInTurns(run(many), run(few), 5);
    Report("block of a track of 1,000 clips / of 5 clips", manySeconds, fewSeconds, Target::AtMost(1.5));
}
