/*
 * Checks that two kinds of work don't slow down with the size of the project: applying envelopes
 * with many key frames, and editing a long waveform. Each helper prepares its data untimed and
 * returns the seconds of the repeated work, and each benchmark compares a large case with a small
 * one.
 */
#include <vector>

#include "benchmarks/Bench.h"
#include "core/storage/CacheFileWriter.h"
#include "model/envelope/EnvelopeBlock.h"
#include "model/waveform/ChannelLists.h"
#include "model/waveform/WaveForm.h"
#include "model/waveform/WaveFormRef.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

// Exactly 5,625 blocks of 1,024 frames, so the loop below has no partial block at its end.
constexpr int64_t kFrames = 48'000 * 120;
constexpr int64_t kBlock = 1024;

/// Applies a waveform's envelopes, block by block, to two minutes of stereo audio.
double SecondsToApply(int64_t keyFrames) {
    Envelopes envelopes;
    VolumeKeyFrames volume;
    BalanceFrames balance;
    for (int64_t i = 0; i < keyFrames; ++i) {
        // Spreads the key frames from the first frame to the last; with 10 of them, number 1 lands
        // on 5,759,999 / 9 = 639,999. There must be at least two, or this divides by zero.
        const int64_t position = i * (kFrames - 1) / (keyFrames - 1);
        volume.push_back({position, position, i % 2 == 0 ? 0.5f : 1.5f});
        balance.push_back({position, position, i % 2 == 0 ? 0.5f : 1.5f});
    }
    envelopes.volume.Assign(volume);
    envelopes.balance.Assign(balance);
    std::vector<float> left(kBlock, 0.25f), right(kBlock, 0.25f);
    float* planes[] = {left.data(), right.data()};
    const BalanceSide sides[] = {BalanceSide::Left, BalanceSide::Right};
    return Seconds([&] {
        for (int64_t start = 0; start < kFrames; start += kBlock) {
            // A new block object each time, so finding the place of `start` among the key frames
            // is part of the time.
            EnvelopeBlock block(envelopes, start);
            block.ActivateWithin(kBlock, 2);
            Require(block.IsActive(), "the envelopes apply");
            block.Apply(planes, sides, kBlock, {});
        }
    });
}

/// Cuts a little out of the middle of a waveform of 180 segments and puts it back, many times.
double SecondsToCutAndInsert(int64_t minutes) {
    constexpr int64_t kMinute = 48'000 * 60;
    // The same count for both lengths, so the ratio shows the effect of length alone. A segment
    // has 16,000 frames for one minute and 2,880,000 for 180.
    constexpr int64_t kSegments = 180;
    CacheFileWriter out(FolderW(), 0);
    out.WriteSilence(minutes * kMinute / kSegments);
    CVirtualWavData file;
    Require(SUCCEEDED(out.Finish(0, file)), "the cache file is written");
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    format.channels = 2;
    format.sampleRate = 48'000;
    Require(wave->Init(format), "the waveform takes the format");
    for (size_t c = 0; c < 2; ++c) {
        CVirtualWavList list(static_cast<uint32_t>(c), 1u << c);
        // Inserting at the current total appends. All segments of both channels refer to the one
        // silent file.
        for (int64_t m = 0; m < kSegments; ++m)
            list.InsertSegment(list.GetTotal(), file);
        wave->GetChannelList(c) = list;
    }
    wave->SetLength(minutes * kMinute);
    // Half the length is the edge after segment 90; the 1,234 extra frames put the whole cut
    // inside the next segment.
    const int64_t middle = minutes * kMinute / 2 + 1'234;
    return Seconds([&] {
        for (int i = 0; i < 2000; ++i) {
            WavListVector cut = MakeWavLists(2);
            // The end is inclusive: 1,000 frames go out and the same 1,000 come back, so each
            // round starts from the same length.
            Require(wave->CutWaveData(middle, middle + 999, cut, kAllChannels), "the cut is made");
            Require(wave->InsertData(middle, 1000, cut, kAllChannels, false), "the audio goes back");
        }
    });
}

}  // namespace

BENCHMARK(Envelopes) {
    Report("applying envelopes of 10,000 key frames / of 10", SecondsToApply(10'000), SecondsToApply(10),
           Target::AtMost(1.5));
}

BENCHMARK(WaveFormEdits) {
    Report("cut and insert on three hours / on one minute", SecondsToCutAndInsert(180), SecondsToCutAndInsert(1),
           Target::AtMost(1.5));
}
