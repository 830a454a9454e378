/*
 * Mixes real tracks through ParallelMix and compares the samples with sums worked out by hand.
 * MixFixture holds the pool, the mixer, the tracks and the output stages; a test places clips,
 * sets their effects, calls Prepare to build what the tracks need for rendering, and then runs
 * blocks at frame positions. Scripted effects make chosen tracks slow or faulty, so that thread
 * order and failures can be staged. The sum goes on through the master track, the metronome and a
 * channel converter where the stages name them. Place takes times in 100 ns units, the mixer takes
 * frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <latch>
#include <numbers>
#include <stdexcept>
#include <thread>

#include "core/ThreadPool.h"
#include "model/master/MasterTrack.h"
#include "model/mix/ParallelMix.h"
#include "model/track/WaveTrack.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Allocations.h"

namespace brevasco::test {
namespace {

const MixOutputFormat kStereo44{2, 44'100, 32, kNoSurround, false};

// The mixer is built on the pool, so the pool is declared first: members are destroyed in reverse
// order, and the mixer goes before it.
struct MixFixture {
    CThreadPool pool;
    ParallelMix mix{pool};
    TrackMap tracks;
    MixOutputStages stages;

    MixFixture() {
        pool.SetMaxThreads(0);
        stages.format = kStereo44;
    }

    CWaveTrack& Track(uint32_t id) {
        auto& track = tracks[id];
        if (!track)
            track = std::make_shared<CWaveTrack>(id);
        return *track;
    }

    /// Puts a new clip of these channels on the track at `start` (100 ns units).
    CWaveFormObj* Place(uint32_t id, const std::vector<Samples>& channels, uint32_t rate, int64_t start) {
        WaveFormRef wave = MakeSource(channels, rate);
        // The clip takes over the reference that Detach gives up, and is not deleted here once the
        // track has it. The pointer returned is for setting effects before Prepare.
        auto* clip = new CWaveFormObj(wave.Detach(), id, false, true, false);
        EXPECT_TRUE(Track(id).AddTrackObj(clip, start));
        return clip;
    }

    // Belongs after the clips and effects are in place and before Run. Another call starts the
    // rendering afresh, which the resampling test relies on for two equal runs.
    void Prepare(int32_t mode = CWaveTrack::kRebuildRenderStages) {
        for (auto& [id, track] : tracks)
            track->InitWaveTrackObj(stages.format, mode);
    }

    /// `frames` of the mix from `start`, in blocks of `block`.
    std::vector<Samples> Run(int64_t start, size_t frames, size_t block = 4'410, HRESULT* failure = nullptr) {
        const size_t channels = stages.format.nChannels;
        std::vector<Samples> out(channels, Samples(frames, 0.0f));
        for (size_t done = 0; done < frames; done += block) {
            const size_t now = std::min(block, frames - done);
            std::vector<float*> planes;
            for (auto& plane : out)
                planes.push_back(plane.data() + done);
            uint32_t got = 0;
            // Byte counts cover all channels together: 4,410 stereo frames are 4,410 x 2 x 4 =
            // 35,280 bytes, with 8 for one frame.
            const HRESULT hr = mix.MixAllTracks(tracks, stages, planes, start + static_cast<int64_t>(done),
                                                static_cast<uint32_t>(now * channels * 4), got,
                                                static_cast<uint32_t>(channels * 4), false);
            // A failed block does not stop the run, and `failure` keeps the last error. It is not
            // touched when all blocks succeed, so callers set it to S_OK first.
            if (FAILED(hr) && failure)
                *failure = hr;
            EXPECT_TRUE(FAILED(hr) || got == now * channels * 4);
        }
        return out;
    }
};

TEST(ParallelMix, AddsTracksThroughTheirPannerGainsWithoutLimitingTheSum) {
    MixFixture f;
    f.Place(0, {Constant(44'100, 0.8f), Constant(44'100, 0.8f)}, 44'100, 0);
    f.Place(1, {Constant(44'100, 0.5f), Constant(44'100, 0.5f)}, 44'100, kSecond / 2);
    TrackPanner panner;
    panner.fGain[0] = 0.5f;
    panner.fGain[1] = 0.25f;
    f.Track(1).SetPanner(&panner);
    f.Prepare();
    const auto out = f.Run(0, 70'000);
    // Track 1 starts at 0.5 s, frame 22,050, and ends at 66,149. Its 0.5 becomes 0.25 on the left
    // and 0.125 on the right, so the overlap adds up to 1.05 and 0.925, and the left passes full
    // scale.
    const struct {
        size_t first, last;
        float left, right;
    } spans[] = {{0, 22'049, 0.8f, 0.8f},
                 {22'050, 44'099, 1.05f, 0.925f},
                 {44'100, 66'149, 0.25f, 0.125f},
                 {66'150, 69'999, 0.0f, 0.0f}};
    for (const auto& span : spans) {
        for (size_t k = span.first; k <= span.last; ++k) {
            ASSERT_NEAR(out[0][k], span.left, 1e-5) << k;
            ASSERT_NEAR(out[1][k], span.right, 1e-5) << k;
        }
    }
}

/// An effect that copies its input, after counting down `arrive` and waiting for `wait`, where it has them.
std::unique_ptr<IDSPInstance> PassThrough(std::latch* wait, std::latch* arrive) {
    auto dsp = std::make_unique<ScriptedDSP>();
    dsp->process = [wait, arrive](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                                  uint32_t& outBytes) {
        if (arrive)
            arrive->count_down();
        if (wait)
            wait->wait();
        for (size_t c = 0; c < in.size(); ++c)
            std::memcpy(out[c], in[c], bytes / in.size());
        outBytes = bytes;
        return S_OK;
    };
    return dsp;
}

TEST(ParallelMix, SumsInAscendingTrackIdWhateverOrderTheTracksFinishIn) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        ScriptedManager manager;
        // The effects keep plain pointers to this latch, so it is declared before the fixture that
        // holds their clips. Counting a latch below zero is undefined, so the two effects that
        // count may each run once: clip and mix are a single block.
        std::latch othersDone(2);
        const float values[] = {0.8f, 0.8f, -0.5f};
        manager.For(DSP_ID_DENOISE) = [&, made = 0]() mutable {
            // The first track's effect waits until the other two have rendered.
            const int which = made++;
            // Track 0 blocks its thread here, so tracks 1 and 2 have to be rendered on another
            // one.
            return which == 0 ? PassThrough(&othersDone, nullptr) : PassThrough(nullptr, &othersDone);
        };
        MixFixture f;
        for (uint32_t id = 0; id < 3; ++id) {
            CWaveFormObj* clip = f.Place(id, {Constant(4'410, values[id]), Constant(4'410, values[id])}, 44'100, 0);
            clip->CreateCurrentDSP(DSP_ID_DENOISE);
            clip->SetApplyDSP(true);
        }
        f.Prepare();
        const auto out = f.Run(0, 4'410, 4'410);
        // The sum reaches 1.6 before it falls to 1.1; a limit at 1.0 on the way would leave 0.5.
        for (size_t k = 0; k < 4'410; k += 441)
            ASSERT_EQ(out[0][k], (0.8f + 0.8f) + -0.5f) << k;
    }
}

/// An effect that copies its input, and throws on the calls whose numbers `throws` lists.
std::unique_ptr<IDSPInstance> ThrowingOn(std::vector<int> throws) {
    auto dsp = std::make_unique<ScriptedDSP>();
    dsp->process = [throws, call = 0](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                                      uint32_t& outBytes) mutable {
        // The count starts at 0 and goes up before the throw, so {3, 7} are the fourth and the
        // eighth call, and the effect works again in between.
        if (std::find(throws.begin(), throws.end(), call++) != throws.end())
            throw std::runtime_error("a faulty effect");
        for (size_t c = 0; c < in.size(); ++c)
            std::memcpy(out[c], in[c], bytes / in.size());
        outBytes = bytes;
        return S_OK;
    };
    return dsp;
}

TEST(ParallelMix, BlocksInARowFailOnlyWhereATrackThrowsAndAddUpTheSameOnAnyThreadCount) {
    constexpr size_t kTracks = 19;
    constexpr size_t kBlock = 4'410;
    constexpr size_t kBlocks = 12;
    for (const uint32_t threads : {1u, 3u, 8u, 0u}) {
        SCOPED_TRACE(threads);
        ScriptedManager manager;
        int made = 0;
        manager.For(DSP_ID_DENOISE) = [&]() -> std::unique_ptr<IDSPInstance> {
            const int which = made++;
            // The first effect made throws in blocks 3 and 7, the second in 7 and 9. Each must run
            // in every block, failed ones too: if the throw in block 3 kept the other effect from
            // running, its count would lag and its errors would come in blocks 8 and 10.
            return which == 0 ? ThrowingOn({3, 7}) : ThrowingOn({7, 9});
        };
        MixFixture f;
        f.pool.SetMaxThreads(threads);
        float expected = 0.0f;
        for (uint32_t id = 0; id < kTracks; ++id) {
            // Values whose sum rounds differently in another order.
            const float value = id % 2 == 0 ? 1.0f / static_cast<float>(id + 3) : 1e4f + static_cast<float>(id);
            CWaveFormObj* clip =
                f.Place(id, {Constant(kBlock * kBlocks, value), Constant(kBlock * kBlocks, -value)}, 44'100, 0);
            if (id == 5 || id == 11) {
                clip->CreateCurrentDSP(DSP_ID_DENOISE);
                clip->SetApplyDSP(true);
            }
            // Added in ascending id, as the mix must do, because float addition rounds by order.
            // The right channel holds the negated values, and rounding to nearest is symmetric, so
            // its sum is exactly the negative.
            expected += value;
        }
        f.Prepare();
        std::vector<HRESULT> results;
        for (size_t block = 0; block < kBlocks; ++block) {
            HRESULT failure = S_OK;
            // One block per Run gives every block a result of its own, and the blocks after a
            // failed one must add up again without another Prepare.
            const auto out = f.Run(static_cast<int64_t>(block * kBlock), kBlock, kBlock, &failure);
            results.push_back(failure);
            if (SUCCEEDED(failure)) {
                for (size_t k = 0; k < kBlock; k += 97) {
                    ASSERT_EQ(out[0][k], expected) << block << " " << k;
                    ASSERT_EQ(out[1][k], -expected) << block << " " << k;
                }
            }
        }
        for (size_t block = 0; block < kBlocks; ++block)
            EXPECT_EQ(FAILED(results[block]), block == 3 || block == 7 || block == 9) << block;
    }
}

TEST(ParallelMix, ABlockWhoseTrackBuffersCannotBeMadeFailsOnEveryThreadAndTheNextMixes) {
    if (!AllocationsAreWatched())
        GTEST_SKIP() << "the sanitizers keep their own allocator";
    constexpr size_t kBlock = 4'410;
    MixFixture f;
    f.pool.SetMaxThreads(4);
    for (uint32_t id = 0; id < 6; ++id)
        f.Place(id, {Constant(3 * kBlock, 0.125f), Constant(3 * kBlock, -0.25f)}, 44'100, 0);
    f.Prepare();
    // A track's buffer for a block takes 2 x 4,410 floats: none can be made, on any of the threads.
    HRESULT failure = S_OK;
    // The limit is in bytes: a track's buffer takes 2 x 4,410 x 4 = 35,280 and fails, while each
    // plane that Run makes for the output takes 17,640 and still gets its memory.
    FailAllocationsFrom(30'000);
    const auto failed = f.Run(0, kBlock, kBlock, &failure);
    FailAllocationsFrom(SIZE_MAX);
    EXPECT_EQ(failure, E_OUTOFMEMORY);
    failure = S_OK;
    const auto out = f.Run(kBlock, 2 * kBlock, kBlock, &failure);
    EXPECT_EQ(failure, S_OK);
    for (size_t k = 0; k < 2 * kBlock; k += 101) {
        ASSERT_EQ(out[0][k], 0.75f) << k;
        ASSERT_EQ(out[1][k], -1.5f) << k;
    }
}

TEST(ParallelMix, ABlockAfterALongPauseAndAMixThatEndsWhileItsThreadsWaitForMore) {
    for (const int pauseMs : {0, 1, 20}) {
        SCOPED_TRACE(pauseMs);
        MixFixture f;
        for (uint32_t id = 0; id < 6; ++id)
            f.Place(id, {Constant(20'000, 0.125f), Constant(20'000, 0.25f)}, 44'100, 0);
        f.Prepare();
        EXPECT_EQ(f.Run(0, 4'410)[1][100], 1.5f);
        // The next Run goes on where the last block ended, with no new Prepare, whatever time and
        // thread limit lie between.
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        f.pool.SetMaxThreads(2);  // fewer threads for the next block
        EXPECT_EQ(f.Run(4'410, 4'410)[0][100], 0.75f);
        f.pool.SetMaxThreads(0);
        EXPECT_EQ(f.Run(8'820, 4'410)[0][4'000], 0.75f);
        // The fixture ends here, at once after a block.
    }
}

TEST(ParallelMix, OnlyAudibleTracksAreRendered) {
    MixFixture f;
    f.Place(0, {Constant(1'000, 0.1f), Constant(1'000, 0.1f)}, 44'100, 0);
    f.Place(1, {Constant(1'000, 0.2f), Constant(1'000, 0.2f)}, 44'100, 0);
    f.Place(2, {Constant(1'000, 0.4f), Constant(1'000, 0.4f)}, 44'100, 0);
    f.Track(3);  // no clips
    f.Prepare();
    // Every run starts at frame 0 again without another Prepare: just the flags change the sum,
    // 0.1 + 0.2 + 0.4 at first, then what is left of it.
    EXPECT_NEAR(f.Run(0, 100)[0][50], 0.7f, 1e-6);
    f.Track(1).SetSolo(true);
    EXPECT_NEAR(f.Run(0, 100)[0][50], 0.2f, 1e-6);
    f.Track(1).SetSolo(false);
    f.Track(2).SetHide(true);
    f.Track(0).SetMute(true);
    EXPECT_NEAR(f.Run(0, 100)[0][50], 0.2f, 1e-6);
    f.Track(0).SetMute(false);
    f.Track(2).SetHide(false);
    // A marked track that is soloed counts for nothing.
    f.Track(2).SetTrackID(2 | BV_TRACK_ID_MARK);
    f.Track(2).SetSolo(true);
    EXPECT_NEAR(f.Run(0, 100)[0][50], 0.3f, 1e-6);
}

TEST(ParallelMix, RecordsEachTracksPeaksPerBlock) {
    MixFixture f;
    f.Place(0, {Constant(50'000, 0.5f), Constant(50'000, -0.25f)}, 44'100, 0);
    TrackPanner panner;
    panner.fGain[1] = 0.0f;
    f.Track(0).SetPanner(&panner);
    f.Prepare();
    f.Run(44'100, 1'000, 1'000);
    // Peaks are filed under the frame where the block ends, 44,100 + 1,000; one frame later finds
    // nothing. The range takes in 0, so a steady 0.5 has a minimum of 0.
    const ChannelPeaks peaks = f.Track(0).GetSampleInfoSummary(45'100, METER_MODE_PLAY);
    EXPECT_EQ(peaks.channel[0].maximum, 0.5f);
    EXPECT_EQ(peaks.channel[0].minimum, 0.0f);
    EXPECT_EQ(peaks.channel[1].minimum, 0.0f);  // its panner gain is 0
    EXPECT_EQ(f.Track(0).GetSampleInfoSummary(45'101, METER_MODE_PLAY), ChannelPeaks{});
}

TEST(ParallelMix, APeakCountsWhereverItLiesInTheBlock) {
    // A block of 1,003 frames: the peaks at its start, in its middle and among its last frames.
    for (const size_t at : {size_t{0}, size_t{5}, size_t{502}, size_t{1'001}}) {
        SCOPED_TRACE(at);
        Samples left = Constant(2'000, 0.1f);
        Samples right = Constant(2'000, -0.1f);
        // The block is odd in length: groups of eight leave frames 1,000 to 1,002 over, and with
        // `at` = 1,001 the peaks fall in that rest. The right channel has its lowest and highest
        // values side by side, at `at` and the frame after.
        left[at] = 0.75f;
        right[at] = -0.5f;
        right[at + 1] = 0.25f;
        MixFixture f;
        f.Place(0, {left, right}, 44'100, 0);
        f.Prepare();
        f.Run(0, 1'003, 1'003);
        const ChannelPeaks peaks = f.Track(0).GetSampleInfoSummary(1'003, METER_MODE_PLAY);
        EXPECT_EQ(peaks.channel[0].minimum, 0.0f);
        EXPECT_EQ(peaks.channel[0].maximum, 0.75f);
        EXPECT_EQ(peaks.channel[1].minimum, -0.5f);
        EXPECT_EQ(peaks.channel[1].maximum, 0.25f);
    }
}

TEST(ParallelMix, AChannelCountOfItsOwnIsConvertedAtTheEnd) {
    MixFixture f;
    ScriptedDSP converter;
    uint32_t convertedBytes = 0;
    converter.process = [&](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                            uint32_t& outBytes) {
        convertedBytes = bytes;
        EXPECT_EQ(in.size(), 6u);
        EXPECT_EQ(out.size(), 2u);
        outBytes = 8'000;
        return S_OK;
    };
    f.Place(0, {Constant(2'000, 0.5f), Constant(2'000, 0.5f)}, 44'100, 0);
    f.stages.nOutputChannels = 6;
    MixOutputFormat six = kStereo44;
    six.nChannels = 6;
    f.Track(0).InitWaveTrackObj(six, 0);  // prepares the clip for six planes although the mode does not ask
    std::vector<Samples> out(2, Samples(1'000));
    std::vector<float*> planes{out[0].data(), out[1].data()};
    uint32_t got = 0;
    // Six mix channels for two output planes are refused without a converter. With one, the 8,000
    // bytes asked for are 1,000 stereo frames, which reach the converter as 1,000 x 6 x 4 = 24,000
    // bytes.
    EXPECT_EQ(f.mix.MixAllTracks(f.tracks, f.stages, planes, 0, 8'000, got, 8, false), E_UNEXPECTED);
    f.stages.waveConverter = {&converter, 8'000};
    EXPECT_EQ(f.mix.MixAllTracks(f.tracks, f.stages, planes, 0, 8'000, got, 8, false), S_OK);
    EXPECT_EQ(convertedBytes, 24'000u);
    EXPECT_EQ(got, 8'000u);
    f.stages.nOutputChannels = 9;
    EXPECT_EQ(f.mix.MixAllTracks(f.tracks, f.stages, planes, 0, 8'000, got, 8, false), E_UNEXPECTED);
}

TEST(ParallelMix, ASourceAtAnotherRateIsResampledRepeatably) {
    MixFixture f;
    const Samples sine = Sine(96'000, 1'000, 48'000);
    f.Place(0, {sine, sine}, 48'000, 0);
    const auto expected = [](size_t k) {
        return 0.5 * std::sin(2 * std::numbers::pi * 1'000 * static_cast<double>(k) / 44'100);
    };
    f.Prepare();
    const auto first = f.Run(0, 88'200);
    // The first and last 500 frames are not compared, as the resampler lacks input on one side
    // near the edges.
    for (size_t k = 500; k <= 87'700; ++k)
        ASSERT_NEAR(first[0][k], expected(k), 0.002) << k;
    f.Prepare();
    EXPECT_EQ(f.Run(0, 88'200), first);
    f.Prepare();
    const auto later = f.Run(44'100, 44'100);
    for (size_t k = 500; k < 43'600; ++k)
        ASSERT_NEAR(later[1][k], expected(44'100 + k), 0.002) << k;
}

TEST(ParallelMix, BackwardsPlayOfAClipIsHeardReversed) {
    MixFixture f;
    Samples ramp(44'100);
    for (size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = static_cast<float>(n) / 65'536.0f;
    CWaveFormObj* clip = f.Place(0, {ramp, ramp}, 44'100, 0);
    clip->CreateCurrentDSP(DSP_ID_REVERSE);
    clip->SetApplyDSP(true);
    f.Prepare();
    // Frame k holds source frame 44,099 - start - k, so a start at 22,050 begins with source frame
    // 22,049. Steps of 1/65,536 are exact in float, so equality holds.
    for (const int64_t start : {int64_t{0}, int64_t{22'050}}) {
        const auto out = f.Run(start, 44'100 - static_cast<size_t>(start));
        for (size_t k = 0; k < out[0].size(); ++k)
            ASSERT_EQ(out[0][k], static_cast<float>(44'099 - start - static_cast<int64_t>(k)) / 65'536.0f) << k;
    }
}

TEST(ParallelMix, TheMasterTrackAndTheMetronomeComeAfterTheSum) {
    MixFixture f;
    f.Place(0, {Constant(10'000, 0.4f), Constant(10'000, 0.4f)}, 44'100, 0);
    f.Place(1, {Constant(10'000, 0.4f), Constant(10'000, 0.4f)}, 44'100, 0);
    CMasterTrack master;
    ASSERT_TRUE(master.Init(kStereo44));
    master.GetKeyFrames().Assign({{0, 0, 0.5f}, {100 * kSecond, 0, 0.5f}});
    master.SetLength(100 * kSecond);
    ASSERT_TRUE(master.BeginProcess(kStereo44));
    f.stages.pMaster = &master;
    int64_t clickedAt = -1;
    f.stages.metronome = [&](int64_t position, int64_t frames, uint32_t rate, std::span<float* const> planes) {
        EXPECT_EQ(rate, 44'100u);
        EXPECT_EQ(frames, 1'000);
        clickedAt = position;
        // The click goes into planes of the metronome's own, past the master volume: 0.8 x 0.5 +
        // 0.9 = 1.3. Written into the sum itself it would replace the 0.4.
        planes[0][10] = 0.9f;
        return true;
    };
    f.Prepare();
    const auto out = f.Run(2'000, 1'000, 1'000);
    EXPECT_EQ(clickedAt, 2'000);
    EXPECT_NEAR(out[0][0], 0.4f, 1e-6);  // 0.8 at half volume
    EXPECT_NEAR(out[1][10], 0.4f, 1e-6);
    EXPECT_FLOAT_EQ(out[0][10], 1.3f);  // the click, added without a limit
}

}  // namespace
}  // namespace brevasco::test
