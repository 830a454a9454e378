// One block of a waveform read for playback or an effect: reversed, past the end, with or without the effect.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Reads blocks of a 1,000-frame mono ramp through ProcessDSPBlock and compares them with the
// ramp's known values. The fixture owns the host and a plain pointer to the imported waveform, and
// Read supplies fresh planes for its block. Tests that run an effect first select it, size its
// buffers with GetDSPBufferSize and set m_bApplyEffect; the process flag and parameter then set
// the wet share of the mix. Where a scripted effect is used, its manager is declared before the
// fixture.
struct BlockFixture {
    BlockFixture() { wave = dynamic_cast<CWaveForm*>(host.Import(RampWav("ramp.wav", 1, 8'000, 1'000))); }

    /// Reads `frames` frames from `start`; the planes start as -1.
    std::vector<float> Read(int64_t start, size_t frames, bool reverse, int32_t& produced) {
        std::vector<float> in(frames, -1.0f);
        std::vector<float> out(frames, -1.0f);
        float* inPlanes[] = {in.data()};
        float* outPlanes[] = {out.data()};
        // Sizes are in bytes, 4 for a mono float frame, so `produced` is 20 for 5 frames.
        EXPECT_EQ(kernel().ProcessDSPBlock(start, inPlanes, static_cast<int32_t>(frames * 4), outPlanes, produced, wave,
                                           reverse, kAllChannels),
                  S_OK);
        return out;
    }

    CBrevasco& kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    Host host;
    CWaveForm* wave = nullptr;
};

TEST(DspBlock, APlainReadGivesTheFramesInEitherDirection) {
    BlockFixture f;
    ASSERT_NE(f.wave, nullptr);
    int32_t produced = 0;
    const std::vector<float> forward = f.Read(10, 5, false, produced);
    EXPECT_EQ(produced, 20);
    // The start stays the lowest frame of the block when reversed: frames 10 to 14 come as 14, 13,
    // 12, 11, 10, not as the frames before 10.
    const std::vector<float> backward = f.Read(10, 5, true, produced);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(forward[i], RampValue(10 + static_cast<int64_t>(i), 0) / 32768.0f);
        EXPECT_EQ(backward[i], forward[4 - i]);
    }
}

TEST(DspBlock, FramesPastTheEndAreSilenceAndCount) {
    BlockFixture f;
    ASSERT_NE(f.wave, nullptr);
    int32_t produced = 0;
    // Only 997, 998 and 999 exist, so index 2 is the last real frame and 3 to 5 are filled with
    // zeros; all six count, as 24 bytes.
    const std::vector<float> out = f.Read(997, 6, false, produced);
    EXPECT_EQ(produced, 24);
    EXPECT_EQ(out[2], RampValue(999, 0) / 32768.0f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[5], 0.0f);
    EXPECT_EQ(f.Read(5'000, 3, false, produced), std::vector<float>(3, 0.0f));
    EXPECT_EQ(produced, 12);
}

TEST(DspBlock, AFullyDryMixSkipsTheEffect) {
    BlockFixture f;
    ASSERT_NE(f.wave, nullptr);
    ASSERT_EQ(f.host.Engine().SelectDSP(DSP_ID_REVERB), S_OK);
    f.kernel().m_dsp->m_bApplyEffect = true;
    f.host.Engine().SetProcessFlag(true);
    // A wet share of 0 leaves the dry signal at full weight. The comparison below is exact, so any
    // trace of the reverb would fail it.
    f.host.Engine().SetProcessParam(0.0f);
    int32_t produced = 0;
    const std::vector<float> out = f.Read(100, 4, false, produced);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], RampValue(100 + static_cast<int64_t>(i), 0) / 32768.0f);
}

// The de-esser delays nothing here, so its dry signal through the ring is the block itself.
TEST(DspBlock, AMixedBlockIsTheDrySignalPlusTheWetShareOfTheEffect) {
    BlockFixture f;
    ASSERT_NE(f.wave, nullptr);
    IBrevasco& engine = f.host.Engine();
    f.kernel().m_dsp->m_bApplyEffect = true;
    ASSERT_EQ(engine.SelectDSP(DSP_ID_DEESSER), S_OK);
    ASSERT_EQ(engine.SetInputType(nullptr, &f.wave->GetWaveFormat()->Format), S_OK);
    ASSERT_EQ(f.kernel().GetDSPBufferSize(f.kernel().m_render->m_MixSetup.wave, 0, true), S_OK);
    int32_t produced = 0;
    // The process flag is not set yet, so this records the effect's output alone, to serve as the
    // wet part of the expected mix.
    const std::vector<float> wet = f.Read(100, 400, false, produced);
    ASSERT_EQ(produced, 1'600);

    // Both runs must start from the same state, or the wet part of the second would differ from
    // what the first recorded. The new instance is given its input format again.
    ASSERT_EQ(engine.SelectDSP(DSP_ID_DEESSER), S_OK);  // a fresh instance and ring
    ASSERT_EQ(engine.SetInputType(nullptr, &f.wave->GetWaveFormat()->Format), S_OK);
    engine.SetProcessFlag(true);
    engine.SetProcessParam(0.25f);
    const std::vector<float> mixed = f.Read(100, 400, false, produced);
    ASSERT_EQ(produced, 1'600);
    for (size_t i = 0; i < 400; ++i) {
        const float dry = RampValue(100 + static_cast<int64_t>(i), 0) / 32768.0f;
        ASSERT_NEAR(mixed[i], 0.75f * dry + 0.25f * wet[i], 1e-6f) << i;
    }
}

// An effect may give more frames than it was handed; past the frames read there is no dry signal to mix in.
TEST(DspBlock, AMixedBlockTakesNoDrySignalBeyondTheFramesRead) {
    ScriptedManager manager;
    manager.For(DSP_ID_REVERB) = [] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->process = [](std::span<const float* const>, uint32_t inBytes, std::span<float* const> out,
                          uint32_t& outBytes) {
            // On entry outBytes holds the room in the output, on return the bytes written: 160
            // bytes in need room for 320.
            if (outBytes < 2 * inBytes)
                return E_INVALIDARG;
            outBytes = 2 * inBytes;
            std::fill_n(out[0], outBytes / 4, 1.0f);
            return S_OK;
        };
        return dsp;
    };
    BlockFixture f;
    ASSERT_NE(f.wave, nullptr);
    IBrevasco& engine = f.host.Engine();
    ASSERT_EQ(engine.SelectDSP(DSP_ID_REVERB), S_OK);
    ASSERT_EQ(f.kernel().GetDSPBufferSize(f.kernel().m_render->m_MixSetup.wave, 0, true), S_OK);
    f.kernel().m_dsp->m_bApplyEffect = true;
    engine.SetProcessFlag(true);
    engine.SetProcessParam(0.25f);
    // The last block of the waveform: 40 frames read, 80 given.
    constexpr size_t kFrames = 40;
    // The input planes are as long as the output, with -1 wherever nothing is read. A -1 taken as
    // dry signal would give 0.75 * -1 + 0.25 = -0.5 where 0.25 is expected.
    std::vector<float> in(2 * kFrames, -1.0f);
    std::vector<float> out(2 * kFrames, -1.0f);
    float* inPlanes[] = {in.data()};
    float* outPlanes[] = {out.data()};
    int32_t produced = 0;
    ASSERT_EQ(f.kernel().ProcessDSPBlock(960, inPlanes, kFrames * 4, outPlanes, produced, f.wave, false, kAllChannels),
              S_OK);
    ASSERT_EQ(produced, static_cast<int32_t>(2 * kFrames * 4));
    for (size_t i = 0; i < 2 * kFrames; ++i) {
        const float dry = i < kFrames ? RampValue(960 + static_cast<int64_t>(i), 0) / 32768.0f : 0.0f;
        ASSERT_FLOAT_EQ(out[i], 0.75f * dry + 0.25f) << i;
    }
}

TEST(DspBlock, TheCurrentEffectOutlivesABlockThatIsInsideIt) {
    struct Watched final : ScriptedDSP {
        std::atomic<bool>* gone = nullptr;
        ~Watched() override { *gone = true; }
    };
    ScriptedManager manager;
    std::atomic<bool> deleted = false;
    // Starts as true so that only a look from inside the effect can turn it false.
    bool deletedInside = true;
    std::thread release;
    // The manager has to exist before the host, so its factory is written before there is a
    // fixture; the pointer is filled in before SelectDSP runs the factory.
    BlockFixture* fixture = nullptr;
    manager.For(DSP_ID_REVERB) = [&] {
        auto dsp = std::make_unique<Watched>();
        dsp->gone = &deleted;
        dsp->process = [&](std::span<const float* const>, uint32_t inBytes, std::span<float* const>,
                           uint32_t& outBytes) {
            // The host lets the effect go while the block is in it.
            release = std::thread([&] { fixture->kernel().ReleaseCurrentDSP(); });
            // Gives the other thread time to reach the release. If the release did not wait for
            // the block, the destructor would most likely run within this pause and set `deleted`.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            deletedInside = deleted;
            outBytes = inBytes;
            return S_OK;
        };
        return dsp;
    };
    BlockFixture f;
    fixture = &f;
    ASSERT_NE(f.wave, nullptr);
    ASSERT_EQ(f.host.Engine().SelectDSP(DSP_ID_REVERB), S_OK);
    ASSERT_EQ(f.kernel().GetDSPBufferSize(f.kernel().m_render->m_MixSetup.wave, 0, true), S_OK);
    f.kernel().m_dsp->m_bApplyEffect = true;
    int32_t produced = 0;
    f.Read(0, 100, false, produced);
    // A joinable thread proves that the block went through the effect. It must also be joined
    // before the test ends, as destroying a joinable std::thread terminates the program.
    ASSERT_TRUE(release.joinable());
    // The release can finish only after the block has left the effect, so `deleted` is read after
    // the join.
    release.join();
    EXPECT_FALSE(deletedInside);
    EXPECT_TRUE(deleted);  // once the block was out
}

}  // namespace
}  // namespace brevasco::test
