// Baking the current waveform's envelopes and effect chain, and the current effect over the host's ranges.
#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/commands/EffectCommands.h>

#include <cmath>
#include <random>

#include "kernel/HostState.h"
#include "platform/File.h"
#include "tests/editing/effects/ImportedRamp.h"

namespace brevasco::test {
namespace {

TEST(EffectRanges, MergeSortsAndJoinsRangesThatShareAFrame) {
    struct Case {
        std::vector<SampleRange> in;
        std::vector<SampleRange> out;
    };
    const Case cases[] = {
        {{{10, 20}, {0, 5}, {5, 8}}, {{0, 8}, {10, 20}}},
        {{{0, 5}, {6, 9}}, {{0, 5}, {6, 9}}},  // one apart: separate
        {{{0, 10}, {2, 3}, {4, 12}}, {{0, 12}}},
        {{}, {{7, 7}}},  // the output keeps what it held
    };
    for (const Case& c : cases) {
        std::vector<SampleRange> out;
        if (c.in.empty())
            out.push_back({7, 7});
        EXPECT_EQ(CBrevasco::MergeRanges(c.in, out), 0);
        EXPECT_EQ(out, c.out);
    }
}

class Baking : public ImportedRamp {
protected:
    Baking() {
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_WAVE_CHANGED)
                changes.push_back(*reinterpret_cast<const WaveChangeInfo*>(message.value));
        };
    }
    void SetVolumes(float value) {
        const VolumeKeyFrames frames = wave->GetEnvelopes().volume.Copy();
        for (int32_t i = 0; i < std::ssize(frames); ++i) {
            CVolumeKeyFrame frame = frames[static_cast<size_t>(i)];
            frame.volume = value;
            ASSERT_TRUE(wave->SetKeyFrame(i, frame, false));
        }
    }
    std::vector<float> Volumes() const {
        std::vector<float> values;
        for (const CVolumeKeyFrame& frame : wave->GetEnvelopes().volume.Copy())
            values.push_back(frame.volume);
        return values;
    }
    bool BakeList() {
        BakeEffectListParam param;
        return host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST, param);
    }
    bool BakeRanges(std::vector<SampleRange> ranges) {
        return host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_MUL_RANGE, ranges);
    }
    static std::vector<float> Scaled(float scale) {
        std::vector<float> out;
        for (int64_t i = 0; i < kFrames; ++i)
            out.push_back(scale * RampAt(i));
        return out;
    }
    /// The progress channel's messages as {id, value}.
    std::vector<std::pair<uint32_t, intptr_t>> ProgressChannel() const {
        std::vector<std::pair<uint32_t, intptr_t>> seen;
        for (const HostMessage& message : host.Messages())
            if (message.progress)
                seen.emplace_back(message.id, message.value);
        return seen;
    }
    /// Runs `bake` cancelled at the first, a middle and the last but one progress message, then with every write
    /// failing in turn, and checks that each failure leaves samples, steps and files as they were.
    void ExpectFailuresChangeNothing(const std::function<bool()>& bake) {
        const std::vector<float> left = Channel(*wave, 0);
        const std::vector<float> right = Channel(*wave, 1);
        const size_t messages = ProgressCount(bake);
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
        const int32_t index = wave->GetEditNodeIndex();
        const std::vector<std::string> files = FilesIn(host.TempFolder());
        const auto unchanged = [&] {
            EXPECT_EQ(Channel(*wave, 0), left);
            EXPECT_EQ(Channel(*wave, 1), right);
            EXPECT_EQ(wave->GetEditNodeIndex(), index);
            EXPECT_EQ(FilesIn(host.TempFolder()), files);
        };
        ASSERT_GT(messages, 3u);
        for (const size_t n : {size_t{1}, messages / 2, messages - 2}) {
            SCOPED_TRACE(testing::Message() << "cancelled at progress " << n);
            EXPECT_FALSE(CancelledAt(n, bake));
            unchanged();
        }
        for (int64_t failing = 1;; ++failing) {
            SCOPED_TRACE(testing::Message() << "write " << failing << " fails");
            const ScopedWriteFault fault(failing);
            // Once every write of the render went through, the only ones left are those of the smoothing at the
            // ranges' edges, which does without them.
            if (bake()) {
                EXPECT_GT(failing, 10);
                break;
            }
            unchanged();
            if (HasFailure())
                return;
        }
    }

    std::vector<WaveChangeInfo> changes;
};

TEST_F(Baking, EnvelopesAreBakedIntoTheSamplesAndFlattenedInOneStep) {
    SetVolumes(0.5f);
    const int32_t steps = wave->GetEditNodeCount();
    ASSERT_TRUE(BakeList());
    std::vector<std::pair<uint32_t, intptr_t>> expected;
    for (int percent = 10; percent <= 100; percent += 10)
        expected.emplace_back(BV_NOTIFY_PROGRESS, percent);
    expected.emplace_back(BV_NOTIFY_PROCESS_END, S_OK);
    expected.emplace_back(BV_NOTIFY_PROGRESS, 100);
    EXPECT_EQ(ProgressChannel(), expected);
    EXPECT_EQ(Channel(*wave, 0), Scaled(0.5f));  // i / 131072
    EXPECT_EQ(Channel(*wave, 1), Scaled(-0.5f));
    EXPECT_EQ(Volumes(), (std::vector{1.0f, 1.0f}));
    EXPECT_EQ(wave->GetEditNodeCount(), steps + 1);

    // Nothing acts any more: nothing is sent or recorded.
    host.ClearMessages();
    EXPECT_TRUE(BakeList());
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_EQ(wave->GetEditNodeCount(), steps + 1);

    changes.clear();
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(Channel(*wave, 0), Scaled(1.0f));
    EXPECT_EQ(Volumes(), (std::vector{0.5f, 0.5f}));
    ASSERT_EQ(changes.size(), 1u);
    const WaveChangeInfo& info = changes[0];
    EXPECT_EQ(std::tuple(info.llFirst, info.llLast, info.nUndoType, info.nRedoType, info.bValid),
              std::tuple(-1, -1, BV_EDIT_BAKE_EFFECT_LIST, -1, 0));
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    EXPECT_EQ(Channel(*wave, 1), Scaled(-0.5f));
    EXPECT_EQ(Volumes(), (std::vector{1.0f, 1.0f}));
}

TEST_F(Baking, ValidUnitsAreBakedAndRemovedWhileOthersStay) {
    // A silence unit over [10,000, 19,999]; an invalid one and a track in effect mode are left alone.
    ASSERT_TRUE(wave->AddDSPTrack(DSP_ID_SILENCE, false, -1));
    ASSERT_TRUE(wave->AddDSPUnit(0, 0, 10'000, 20'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave->AddDSPUnit(0, 1, 30'000, 31'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave->SetUnitValid(0, 1, 0));
    ASSERT_TRUE(wave->AddDSPTrack(DSP_ID_SILENCE, true, -1));
    ASSERT_TRUE(wave->AddDSPUnit(1, 0, 0, 5'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave->AddDSPTrack(DSP_ID_SILENCE, false, -1));
    ASSERT_TRUE(wave->AddDSPUnit(2, 0, 40'000, 50'000, 0, {}, {}, kAllChannels));  // reaches past the end
    ASSERT_TRUE(BakeList());

    const std::vector<float> left = Channel(*wave, 0);
    // The baked range is silent up to its edges, and the audio beside it is as it was.
    for (int64_t i : {int64_t{0}, int64_t{9'999}, int64_t{20'000}, int64_t{29'999}, int64_t{39'999}})
        EXPECT_EQ(left[static_cast<size_t>(i)], RampAt(i)) << i;
    for (int64_t i : {int64_t{10'000}, int64_t{15'000}, int64_t{19'999}})
        EXPECT_EQ(left[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(wave->GetTotalSample(), kFrames);  // the unit that reaches past the end baked only what there is
    EXPECT_EQ(left[2'000], RampAt(2'000));       // the effect-mode track did not run
    ASSERT_EQ(wave->GetTrackCount(), 2u);
    EXPECT_EQ(wave->GetUnitCount(0), 1u);  // the invalid unit
    EXPECT_EQ(wave->GetUnitCount(1), 1u);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(Channel(*wave, 0), Scaled(1.0f));
    ASSERT_EQ(wave->GetTrackCount(), 3u);
    EXPECT_EQ(wave->GetUnitCount(0), 2u);
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    EXPECT_EQ(Channel(*wave, 0), left);
    EXPECT_EQ(wave->GetTrackCount(), 2u);
}

// The de-noisers and the limiter look ahead when they run over a range. In a chain every frame comes out in its
// place, once, and processed: a block passed unchanged, a repeated stretch or a lag would show.
TEST_F(Baking, EffectsThatLookAheadKeepEveryFrameInPlaceInTheChain) {
    // Loud white noise, which an untrained de-noiser keeps and the limiter turns down, then faint noise, which an
    // untrained de-noiser takes for noise.
    constexpr int64_t kLoud = kFrames / 2;
    const auto make = [&](float loud, float faint) {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
        std::vector<float> samples;
        for (int64_t i = 0; i < 2 * kFrames; ++i)
            samples.push_back(uniform(random) * (i < 2 * kLoud ? loud : faint));
        const std::wstring path = TestPathW("noise.wav");
        WriteFloatWav(path, 2, kRate, samples);
        wave = dynamic_cast<CWaveForm*>(host.Import(path));
        EXPECT_NE(wave, nullptr);
    };
    for (const uint32_t id : {DSP_ID_DENOISE, DSP_ID_AUTO_DENOISE, DSP_ID_EFFECT_PROFILE, DSP_ID_LIMITER}) {
        SCOPED_TRACE(id);
        const bool limiter = id == DSP_ID_LIMITER;
        make(limiter ? 1.5f : 0.5f, limiter ? 0.1f : 1e-4f);
        ASSERT_NE(wave, nullptr);
        const std::vector<float> before[] = {Channel(*wave, 0), Channel(*wave, 1)};
        ASSERT_TRUE(wave->AddDSPTrack(id, false, -1));
        ASSERT_TRUE(wave->AddDSPUnit(0, 0, 0, kFrames, 0, {}, {}, kAllChannels));
        // As playback renders the chain, in blocks of another size; the last, short one is not compared.
        constexpr uint32_t kBlock = 8'192;
        std::vector<float> played[2];
        ASSERT_TRUE(SUCCEEDED(wave->BeginProcess()));
        for (int64_t start = 0; start + kBlock <= kFrames; start += kBlock) {
            std::vector<float> planes[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
            float* const pointers[] = {planes[0].data(), planes[1].data()};
            uint32_t got = 0;
            ASSERT_EQ(wave->FillBuffer(pointers, start, kBlock * 8, &got, kAllChannels, kFillPlanes), S_OK);
            uint32_t made = 2 * kBlock * 8;
            ASSERT_EQ(wave->ProcessData(start, pointers, kBlock * 8, pointers, &made, false, -1.0f), S_OK);
            ASSERT_EQ(made, kBlock * 8);
            for (size_t c = 0; c < 2; ++c)
                played[c].insert(played[c].end(), planes[c].begin(), planes[c].end());
        }
        BakeEffectListParam param;
        param.pWaveForm = wave;
        ASSERT_TRUE(host.Send(BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST, param));
        for (int32_t c = 0; c < 2; ++c) {
            const std::vector<float>& in = before[c];
            const std::vector<float> out = Channel(*wave, c);
            ASSERT_EQ(out.size(), in.size());
            for (size_t i = 100; i < played[c].size(); ++i)
                ASSERT_NEAR(played[c][i], out[i], 1e-6) << i;
            if (limiter) {
                // Each frame is its own input, turned down by a gain of at most 1, and under the ceiling (-1 dB).
                const auto ceiling = static_cast<float>(std::pow(10.0, -1 / 20.0));
                for (size_t i = 100; i < out.size() - 100; ++i) {
                    ASSERT_LE(std::abs(out[i]), ceiling) << i;
                    ASSERT_LE(std::abs(out[i]), std::abs(in[i])) << i;
                    ASSERT_GE(out[i] * in[i], 0.0f) << i;
                }
                // After the release the faint part comes out as it went in.
                for (size_t i = out.size() - 5'000; i < out.size() - 100; ++i)
                    ASSERT_NEAR(out[i], in[i], 1e-3) << i;
                continue;
            }
            for (size_t i = 2'000; i < kLoud - 2'000; ++i)
                ASSERT_NEAR(out[i], in[i], 1e-3) << i;
            const auto rms = [](const std::vector<float>& x, size_t from, size_t to) {
                double sum = 0;
                for (size_t i = from; i < to; ++i)
                    sum += double(x[i]) * x[i];
                return std::sqrt(sum / double(to - from));
            };
            EXPECT_LT(rms(out, kLoud + 4'000, out.size() - 100), rms(in, kLoud + 4'000, out.size() - 100) / 4);
        }
    }
}

TEST_F(Baking, TheCurrentEffectOverRangesChangesOnlyTheSelectedChannel) {
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_REVERSE), S_OK);
    kernel.m_waves->m_nChannelSelection = 0x2;  // the right channel
    // Two blocks of 0.1 s, each turned round.
    ASSERT_TRUE(BakeRanges({{1'000, 9'819}}));
    const std::vector<float> right = Channel(*wave, 1);
    for (int64_t k = 100; k < 8'720; ++k) {
        const int64_t block = k / 4'410 * 4'410;
        ASSERT_EQ(right[static_cast<size_t>(1'000 + k)], -RampAt(1'000 + block + 4'409 - (k - block))) << k;
    }
    EXPECT_EQ(right[999], -RampAt(999));
    EXPECT_EQ(right[9'820], -RampAt(9'820));
    EXPECT_EQ(Channel(*wave, 0), Scaled(1.0f));
    EXPECT_EQ(kernel.m_host->m_nProgress, 100);
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(Channel(*wave, 1), Scaled(-1.0f));
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    EXPECT_EQ(Channel(*wave, 1), right);

    // Silence writes no files and turns every range silent; a range that is inverted or outside is refused.
    kernel.m_waves->m_nChannelSelection = kAllChannels;
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_SILENCE), S_OK);
    const int32_t steps = wave->GetEditNodeCount();
    EXPECT_FALSE(BakeRanges({{3'000, 2'000}}));
    EXPECT_FALSE(BakeRanges({{40'000, kFrames}}));
    EXPECT_EQ(wave->GetEditNodeCount(), steps);
    ASSERT_TRUE(BakeRanges({{20'000, 22'999}, {30'000, 32'999}}));
    const std::vector<float> left = Channel(*wave, 0);
    for (int64_t i : {int64_t{20'100}, int64_t{22'899}, int64_t{30'100}, int64_t{32'899}})
        EXPECT_EQ(left[static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(left[25'000], RampAt(25'000));
}

TEST_F(Baking, ACancelOrAFailedWriteAnywhereChangesNothing) {
    {
        SCOPED_TRACE("the envelopes and the chain");
        SetVolumes(0.5f);
        ExpectFailuresChangeNothing([&] { return BakeList(); });
        // The host hears of a cancel as a failure, and the bake still ends at 100.
        ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
        host.ClearMessages();
        EXPECT_FALSE(CancelledAt(2, [&] { return BakeList(); }));
        const std::vector<std::pair<uint32_t, intptr_t>> seen = ProgressChannel();
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 2], (std::pair<uint32_t, intptr_t>{BV_NOTIFY_PROCESS_END, E_FAIL}));
        EXPECT_EQ(seen.back(), (std::pair<uint32_t, intptr_t>{BV_NOTIFY_PROGRESS, 100}));
    }
    {
        SCOPED_TRACE("the current effect over ranges");
        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_REVERSE), S_OK);
        ExpectFailuresChangeNothing([&] { return BakeRanges({{0, 9'999}, {20'000, 39'999}}); });
    }
}

}  // namespace
}  // namespace brevasco::test
