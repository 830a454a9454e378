// The spectral engine as the host reaches it: made on the engine's own thread, a point selection on the current
// waveform, and a spectral edit heard during playback.
#include <gtest/gtest.h>

#include <brevasco/Queries.h>
#include <brevasco/Spectral.h>
#include <brevasco/WaveForm.h>

#include <array>
#include <cmath>
#include <numbers>
#include <thread>

#include "components/spectral/IZVAudSpectral.h"
#include "platform/ComponentTable.h"
#include "tests/editing/wave/CurrentWaveSupport.h"
#include "tests/support/Host.h"
#include "tests/support/Spectra.h"
#include "tests/support/SteppedOutput.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// One second of audio: 44,100 frames at this rate, so the last frame is 44,099.
constexpr uint32_t kRate = 44'100;
constexpr int64_t kTotal = 44'100;

/// Left 0.4 at 440 Hz and 0.3 at 3 kHz; right 0.3 at 700 Hz and 0.2 at 3 kHz, a quarter period later, so that the
/// channels are never silent at once after one of the two is taken away.
std::wstring TwoToneWav(int64_t burstFirst = 0, int64_t burstLast = kTotal - 1) {
    // The samples are interleaved, left before right in each frame. The low tones run through the
    // whole second, and only the 3 kHz tone is limited to the burst.
    std::vector<float> samples;
    for (int64_t i = 0; i < kTotal; ++i) {
        const double t = double(i) / kRate;
        // Both ends of the burst are inclusive, so the defaults 0 and 44,099 keep the 3 kHz tone
        // on every frame.
        const double high = i >= burstFirst && i <= burstLast ? 1.0 : 0.0;
        samples.push_back(float(0.4 * std::sin(2 * std::numbers::pi * 440 * t) +
                                high * 0.3 * std::sin(2 * std::numbers::pi * 3000 * t)));
        samples.push_back(float(0.3 * std::sin(2 * std::numbers::pi * 700 * t) +
                                high * 0.2 * std::cos(2 * std::numbers::pi * 3000 * t)));
    }
    const std::wstring path = TestPathW("tones.wav");
    // Format tag 3 is IEEE float, here with 2 channels of 32 bits. The data is 44,100 x 2 x 4 =
    // 352,800 bytes.
    WriteWav(path, 3, 2, kRate, 32, samples.data(), uint32_t(samples.size() * sizeof(float)));
    return path;
}

bool HasEngineOn(IBrevasco& engine, IZVAudSpectral** instance) {
    // The query runs only once the first call has answered true, so a thread that gets no engine
    // leaves `instance` untouched.
    return engine.HasSpectralEngine() && engine.QueryInfo(BV_QUERY_SPECTRAL_INSTANCE, 0, instance);
}

TEST(SpectralEditing, TheEngineIsMadeOnTheThreadThatMadeTheKernelAndThenServesEveryThread) {
    Host host;
    IBrevasco& engine = host.Engine();
    IZVAudSpectral* elsewhere = nullptr;
    bool early = true;
    // `early` starts as true, so the false expected below can only come from the call. Joining at
    // once means that the main thread reads both variables after the other thread has written
    // them.
    std::thread([&] { early = HasEngineOn(engine, &elsewhere); }).join();
    EXPECT_FALSE(early);
    EXPECT_EQ(elsewhere, nullptr);

    IZVAudSpectral* here = nullptr;
    // This call comes from the thread that made the host. After it the same question from another
    // thread succeeds, so the order of the three calls is the point of the test.
    ASSERT_TRUE(HasEngineOn(engine, &here));
    EXPECT_NE(here, nullptr);
    bool late = false;
    std::thread([&] { late = HasEngineOn(engine, &elsewhere); }).join();
    EXPECT_TRUE(late);
    EXPECT_EQ(elsewhere, here);
    EXPECT_FALSE(engine.QueryInfo(BV_QUERY_SPECTRAL_INSTANCE, 0, nullptr));
    EXPECT_FALSE(engine.ProcessSpectralSelection(nullptr)) << "a null record, with the engine there";

    // Without the engine's component the bridge is of no use, and is not reported.
    const ComponentOverride<IZVAudSpectral> missing(nullptr);
    // The override has to stand before this second host is made. The first host was made without
    // it and has its engine already.
    Host without;
    EXPECT_FALSE(without.Engine().HasSpectralEngine());
    EXPECT_FALSE(without.Engine().QueryInfo(BV_QUERY_SPECTRAL_INSTANCE, 0, &here));
}

TEST(SpectralEditing, APointSelectionFindsTheToneInTheCurrentWaveform) {
    Host host;
    constexpr int32_t kWidth = 200, kHeight = 1025;  // a row per bin
    // The 7 marks a cell that nobody has written. A refused selection must leave all of them, and
    // a successful one must leave none.
    std::vector<uint8_t> view(size_t(kWidth) * kHeight, 7);
    SpectralMaskRecord record;
    record.pMask = view.data();
    record.nWidth = kWidth;
    record.nHeight = kHeight;
    // The click falls in the middle of the burst from 10,000 to 30,000 that is imported below, and
    // its row lies beside row 884.7, where the tone is.
    record.llClickPosition = 20'000;
    record.nClickRow = kHeight - 140;  // bin 140, at 3,015 Hz
    EXPECT_FALSE(host.Engine().ProcessSpectralSelection(&record)) << "no current waveform";
    EXPECT_EQ(std::count(view.begin(), view.end(), 7), kWidth * kHeight);

    ASSERT_NE(host.Import(TwoToneWav(10'000, 30'000)), nullptr);
    ASSERT_TRUE(host.Engine().ProcessSpectralSelection(&record));
    // Each end of the burst may be missed by up to 2,048 frames, about 46 ms at this rate.
    EXPECT_NEAR(double(record.llFoundStart), 10'000, 2'048);
    EXPECT_NEAR(double(record.llFoundEnd), 30'000, 2'048);
    // 3 kHz lies at row 1,024 - 3,000 / 22,050 x 1,024 = 884.7.
    EXPECT_GE(record.nTop, 880);
    EXPECT_LE(record.nBottom, 890);
    // The mask is written as a whole, the cells outside the selection included.
    EXPECT_EQ(std::count(view.begin(), view.end(), 7), 0);
}

class SpectralPreview : public testing::Test {
protected:
    SpectralPreview() : host(false) {
        // The import can fail, and a constructor cannot end the test, so `wave` then stays null
        // and each test asserts it first.
        wave = host.Import(TwoToneWav());
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        // Messages from the setup are dropped, so that the wait for one end of playback in Play
        // counts only what the playback sends.
        host.ClearMessages();
    }
    IBrevasco& engine() { return host.Engine(); }

    /// Plays the whole waveform once and answers the two channels heard.
    std::array<Samples, 2> Play() {
        // May be called again and again in one test: the output keeps everything it has captured,
        // and `m_seen` marks where the next playback begins.
        PreviewInfo once;
        once.llRangeStart = 0;
        once.llRangeEnd = kTotal - 1;
        EXPECT_TRUE(host.Send(BV_CMD_PREVIEW, once));
        EXPECT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
        const std::vector<float> heard = output.Heard(m_seen);
        m_seen = output.CapturedSize();
        // Without this the end message of this playback would still be there when the next call
        // waits for its first one.
        host.ClearMessages();
        std::array<Samples, 2> channels;
        // The captured stream is interleaved, so even samples belong to the left channel and odd
        // ones to the right.
        for (size_t i = 0; i < heard.size(); ++i)
            channels[i % 2].push_back(heard[i]);
        return channels;
    }

    // Declared before `host`, so it is made first and destroyed last. The host never outlives the
    // output that it plays through.
    SteppedOutput output;
    size_t m_seen = 0;
    Host host;
    IWaveForm* wave = nullptr;
    // The marked band, 2,800 to 3,200 Hz, takes in the 3 kHz tone that both channels share and
    // leaves out their low tones at 440 and 700 Hz.
    BandMask band{400, 200, 2'800, 3'200};
};

TEST_F(SpectralPreview, PlaysTheSelectionAloneOrTheEditOfIt) {
    ASSERT_NE(wave, nullptr);
    SpectralMaskRecord record;
    // The record holds a bare pointer to the cells. They belong to the fixture, so they last
    // through every playback of the test.
    record.pMask = band.cells.data();
    record.nWidth = band.width;
    record.nHeight = band.height;
    record.llViewStart = 0;
    record.llViewEnd = kTotal - 1;
    // On the host's thread this also makes the engine that the playback thread needs.
    ASSERT_TRUE(engine().SetSpectralParams(&record));

    // Mode A plays the waveform with the edit of `kind` applied to the selection, and mode B plays
    // the selection alone. With both at 0 the kind has no effect.
    struct Case {
        const char* name;
        int32_t modeA, modeB, kind;
        double lowGain, highGain;  // what is left of the low tone and of 3 kHz
    };
    const Case cases[] = {
        {"no spectral mode", 0, 0, 3, 1.0, 1.0},
        {"the selection alone", 0, 1, 3, 0.0, 1.0},
        {"the selection silenced", 1, 0, 3, 1.0, 0.0},
        {"the selection at half its level", 1, 0, 4, 1.0, 0.5},
    };
    const double low[] = {440, 700}, lowLevel[] = {0.4, 0.3}, highLevel[] = {0.3, 0.2};
    // Gone means 30 dB down; kept, within 1 dB.
    const auto expectLevel = [](double heard, double level, double gain) {
        // A gain of 0 needs its own branch, as the ratio below would divide by zero. The factor
        // 0.0316 is 10^(-30/20), so a tone of 0.3 must fall below about 0.0095.
        if (gain == 0.0) {
            EXPECT_LT(heard, level * 0.0316);
        } else {
            // One dB is a factor of about 1.12. The 3 kHz tone of 0.3 at half its level is
            // expected at 0.15 and may lie between 0.132 and 0.168.
            EXPECT_NEAR(heard / (level * gain), 1.0, 0.12);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine().SetSpectralModeA(c.modeA);
        engine().SetSpectralModeB(c.modeB);
        engine().SetSpectralKind(c.kind);
        // The amount is set for every case but matters only to kind 4. The cases of kind 3 expect
        // the same gains as if it were not there.
        engine().SetSpectralAmount(0.5f);
        const std::array<Samples, 2> heard = Play();
        for (size_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            // Both low tones start at sin 0, so once the 3 kHz tone is gone frame 0 is silent in
            // both channels. The length may therefore fall short by up to two frames.
            ASSERT_GE(std::ssize(heard[channel]), kTotal - 2) << "only frames silent in both channels are missing";
            // Away from the ends.
            expectLevel(AmplitudeAt(heard[channel], 10'000, 8'192, low[channel]), lowLevel[channel], c.lowGain);
            expectLevel(AmplitudeAt(heard[channel], 10'000, 8'192, 3'000), highLevel[channel], c.highGain);
        }
    }
}

TEST_F(SpectralPreview, BlocksJoinWithoutASeam) {
    ASSERT_NE(wave, nullptr);
    // A selection without cells: silencing it must give the waveform back, block after block.
    BandMask empty{400, 200, -1, -1};
    SpectralMaskRecord record;
    record.pMask = empty.cells.data();
    record.nWidth = empty.width;
    record.nHeight = empty.height;
    record.llViewStart = 0;
    record.llViewEnd = kTotal - 1;
    ASSERT_TRUE(engine().SetSpectralParams(&record));
    engine().SetSpectralModeA(1);
    engine().SetSpectralKind(3);
    const std::array<Samples, 2> heard = Play();
    // Here no shortfall is allowed: with the 3 kHz tone kept, the right channel already starts at
    // 0.2 x cos 0 = 0.2.
    ASSERT_EQ(std::ssize(heard[0]), kTotal);
    ASSERT_EQ(std::ssize(heard[1]), kTotal);
    for (int64_t i = 0; i < kTotal; ++i) {
        // `w` leaves out the frequency, so 440 * w is the phase of the 440 Hz tone at frame i, as
        // TwoToneWav writes it.
        const double w = 2 * std::numbers::pi * double(i) / kRate;
        // The stream carries 16-bit samples.
        ASSERT_NEAR(heard[0][size_t(i)], 0.4 * std::sin(440 * w) + 0.3 * std::sin(3000 * w), 2.0 / 32768) << i;
        ASSERT_NEAR(heard[1][size_t(i)], 0.3 * std::sin(700 * w) + 0.2 * std::cos(3000 * w), 2.0 / 32768) << i;
    }
}

TEST_F(SpectralPreview, RendersAndTakesNewParametersWhileItPlays) {
    ASSERT_NE(wave, nullptr);
    SpectralMaskRecord record;
    record.pMask = band.cells.data();
    record.nWidth = band.width;
    record.nHeight = band.height;
    record.llViewStart = 0;
    record.llViewEnd = kTotal - 1;
    ASSERT_TRUE(engine().SetSpectralParams(&record));
    engine().SetSpectralModeA(1);
    engine().SetSpectralKind(3);
    // The same render, alone in another engine.
    const auto rendered = [](IBrevasco& kernel, SpectralMaskRecord selection) {
        // The record comes in by value, so neither these bounds nor what the command writes back
        // reaches the caller's copy, which is used again later.
        selection.llFoundStart = 5'000;
        selection.llFoundEnd = 30'000;
        EXPECT_TRUE(kernel.ProcessCommand(BV_CMD_RENDER_MIX_INTO_WAVE, &selection));
        std::array<Samples, 2> channels;
        IWaveForm* edited = nullptr;
        EXPECT_TRUE(kernel.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &edited));
        // A failed query leaves `edited` null. The loop is then skipped and the comparison at the
        // end fails, instead of the test crashing here.
        for (int32_t c = 0; c < 2 && edited; ++c) {
            channels[size_t(c)].assign(size_t(kTotal), 0.0f);
            int64_t bytes = 0;
            edited->GetSamples(0, kTotal, channels[size_t(c)].data(), &bytes, c, false);
        }
        return channels;
    };
    Host alone;
    ASSERT_NE(alone.Import(TwoToneWav()), nullptr);
    // This engine gets the kind only, without a mode, preview parameters or an amount. The
    // equality at the end thus also shows that none of these reaches a render of kind 3.
    alone.Engine().SetSpectralKind(3);
    const std::array<Samples, 2> expected = rendered(alone.Engine(), record);

    PreviewInfo once;
    once.llRangeStart = 0;
    once.llRangeEnd = kTotal - 1;
    ASSERT_TRUE(host.Send(BV_CMD_PREVIEW, once));
    bool ended = false;
    // From here to the join the checks are EXPECT and not ASSERT: an early return would destroy a
    // running std::thread, which ends the process.
    std::thread clock([&] { ended = output.StepUntil(host, BV_NOTIFY_PLAY_END, 1); });
    // The host changes the edit that is heard, and renders one into the waveform being played.
    BandMask other{300, 100, 500, 800};
    for (int i = 0; i < 20; ++i) {
        SpectralMaskRecord next = record;
        // Odd passes change the size of the mask together with its cells, while the amount goes
        // through 0, 0.5 and 1. Every combination of the two comes up within six passes.
        if (i % 2 == 1) {
            next.pMask = other.cells.data();
            next.nWidth = other.width;
            next.nHeight = other.height;
        }
        EXPECT_TRUE(engine().SetSpectralParams(&next));
        engine().SetSpectralAmount(float(i % 3) * 0.5f);
    }
    // The last pass, i = 19, leaves `other` as the selection that is heard, yet this render must
    // follow the band in its own record.
    const std::array<Samples, 2> edited = rendered(engine(), record);
    // `ended` is written by the clock thread and may be read only after this join.
    clock.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(edited, expected);
}

TEST(SpectralPreviewBlock, PlaysOnlyTheSelectedChannelAndSilencePastTheEnd) {
    CurrentWave current;
    const Samples left = Sine(10'000, 440, kRate), right = Sine(10'000, 700, kRate);
    current.Open(MakeWaveForm({left, right}, kRate));
    CBrevasco& kernel = current.kernel();
    BandMask empty{400, 200, -1, -1};
    SpectralMaskRecord record;
    record.pMask = empty.cells.data();
    record.nWidth = empty.width;
    record.nHeight = empty.height;
    record.llViewEnd = 9'999;
    ASSERT_TRUE(kernel.SetSpectralParams(&record));
    kernel.SetSpectralModeA(1);
    kernel.SetSpectralKind(3);

    struct Case {
        const char* name;
        // One bit per channel, the lowest for the left, so 0x2 selects the right channel alone.
        uint32_t selection;
        int64_t position;
        int64_t inside;  // frames before the waveform's end
    };
    const Case cases[] = {
        {"a block that runs past the end", kAllChannels, 9'000, 1'000},
        {"a block wholly past the end", kAllChannels, 10'000, 0},
        {"the right channel alone", 0x2, 4'000, 2'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current.Select(c.selection);
        // The 9.0 shows any frame that the call leaves unwritten, as neither the tones nor the
        // silence contain it.
        std::vector<Samples> planes(2, Samples(2'000, 9.0f));
        float* pointers[] = {planes[0].data(), planes[1].data()};
        int32_t produced = -1;
        ASSERT_EQ(kernel.RenderSpectralPreview(c.position, 2'000, pointers, produced, &current.wave()), S_OK);
        // The count is in bytes over both planes, 2,000 x 2 x 4 = 16,000, even where the block is
        // silence or a channel is not selected.
        EXPECT_EQ(produced, 2'000 * 2 * 4) << "every plane carries the block";
        for (size_t ch = 0; ch < 2; ++ch) {
            const Samples& source = ch == 0 ? left : right;
            const bool heard = c.selection == kAllChannels || c.selection == 1u << ch;
            for (int64_t i = 0; i < 2'000; ++i) {
                // For the block at 9,000, frames 0 to 999 come from 9,000 to 9,999 of the source
                // and the other 1,000 are zero. With 0x2 the left plane is zero throughout.
                const float expected = heard && i < c.inside ? source[size_t(c.position + i)] : 0.0f;
                ASSERT_NEAR(planes[ch][size_t(i)], expected, 1e-5) << ch << " at " << i;
            }
        }
    }
}

TEST(SpectralPreviewBlock, LeavesTheBlocksOfARenderThatRunsBesideItAlone) {
    // 3 kHz over the first half, where the render repairs it from its surroundings; none where the preview plays.
    constexpr size_t kLength = 65'536;
    // The render covers frames 8,192 to 20,479, inside the half with the tone. The preview covers
    // 45,056 to 57,343, where the tone has ended.
    constexpr int64_t kFirst = 8192, kBlocks = 6, kBlock = 2048, kHeard = 45'056;
    Samples tone = Sine(kLength, 3000, kRate, 0.3);
    std::fill(tone.begin() + kLength / 2, tone.end(), 0.0f);
    CurrentWave current;
    current.Open(MakeWaveForm({Sum(Sine(kLength, 500, kRate, 0.3), tone)}, kRate));
    CBrevasco& kernel = current.kernel();
    BandMask band{300, 256, 2'700, 3'300};
    SpectralMaskRecord record;
    record.pMask = band.cells.data();
    record.nWidth = band.width;
    record.nHeight = band.height;
    record.llViewEnd = int64_t(kLength) - 1;
    record.llFoundStart = kFirst;
    ASSERT_TRUE(kernel.SetSpectralParams(&record));
    kernel.SetSpectralModeA(1);
    kernel.SetSpectralKind(0);
    kernel.SetSpectralSwitch(1);
    kernel.SetSpectralLevel(3);
    const SpectralEditParams repair{1, 3, 0, 1.0f};

    // Render and preview take turns block by block on one thread, so anything that a preview
    // changed in state shared with the render would show in the next rendered block.
    const auto render = [&](bool withPreview) {
        Samples rendered;
        for (int64_t b = 0; b < kBlocks; ++b) {
            Samples block(kBlock);
            float* planes[] = {block.data()};
            // Both ends are inclusive: block 1 runs from 10,240 to 12,287, and block 2 starts at
            // 12,288.
            record.llEditStart = kFirst + b * kBlock;
            record.llEditEnd = record.llEditStart + kBlock - 1;
            int64_t produced = 0;
            EXPECT_EQ(kernel.ApplySpectralEngine(record, repair, planes, kBlock, produced, current.wave()), S_OK);
            rendered.insert(rendered.end(), block.begin(), block.end());
            Samples heard(kBlock);
            float* out[] = {heard.data()};
            int32_t made = 0;
            if (withPreview) {
                EXPECT_EQ(kernel.RenderSpectralPreview(kHeard + b * kBlock, kBlock, out, made, &current.wave()), S_OK);
            }
        }
        return rendered;
    };
    const Samples alone = render(false);
    // Makes sure that the comparison below is of real audio. The window is frames 12,288 to 16,383
    // of the waveform, where the tone had an amplitude of 0.3.
    ASSERT_GT(AmplitudeAt(alone, 4096, 4096, 3000), 0.2) << "the tone of the surroundings is kept";
    const Samples beside = render(true);
    ASSERT_EQ(beside.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(beside[i], alone[i]) << i;
}

}  // namespace
}  // namespace brevasco::test
