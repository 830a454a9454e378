// Passes of the current effect over a range, whose output is thrown away.
#include <brevasco/commands/EffectCommands.h>

#include <filesystem>

#include "editing/effects/EffectRun.h"
#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using Calls = std::vector<std::string>;

// Every case compares the spy's full call list, so a missing, extra or reordered call fails. The
// id given to UseSpy decides which parameters the pass sets, although the same spy stands behind
// each id.
TEST(EffectPasses, EachMemberPreparesTheEffectAndFlagsItsLastChunk) {
    struct Case {
        const char* name;
        uint32_t id;
        std::function<bool(EffectRun&)> send;
        Calls calls;
    };
    // 10,000 frames go as 4,410, 4,410 and 1,180.
    const Case cases[] = {
        {"prepared, learning effect",
         DSP_ID_EFFECT_PROFILE,
         [](EffectRun& f) {
             // The learning effect gets more than the echo below: its flag, parameter 0, is
             // cleared first, parameter 7 is read for the working folder, and parameter 5 receives
             // the length, 9,999 - 0 + 1 = 10,000 frames. The flag goes up just before the last
             // chunk and down again after the reset.
             return f.Send(BV_CMD_DSP_PASS_PREPARED, {0, 9'999});
         },
         {"out", "in", "set 1=1", "set 0=0", "get 7", "set 5=10000", "process 4410", "process 4410", "set 0=1",
          "process 1180", "reset", "set 0=0"}},
        {"prepared, other effect",
         DSP_ID_ECHO,
         [](EffectRun& f) {
             return f.Send(BV_CMD_DSP_PASS_PREPARED, {0, 9'999});
         },
         {"out", "in", "set 1=1", "process 4410", "process 4410", "process 1180", "reset"}},
        {"settings handed over",
         DSP_ID_DENOISE,
         [](EffectRun& f) {
             // With the first field false, the 7 and 9 arrive as parameters 2 and 3 and parameter
             // 1 is set to 1.
             DSPPassSettingsParam param{false, 0, 9'999, 7, 9};
             return f.host.Send(BV_CMD_DSP_PASS_SETTINGS, param);
         },
         {"set 1=1", "set 2=7", "set 3=9", "set 9=0", "process 4410", "process 4410", "set 9=1", "process 1180",
          "set 9=0", "reset"}},
        {"settings kept",
         DSP_ID_DENOISE,
         [](EffectRun& f) {
             // With the first field true, parameter 1 is set to 0 and the same 7 and 9 never reach
             // the effect.
             DSPPassSettingsParam param{true, 0, 9'999, 7, 9};
             return f.host.Send(BV_CMD_DSP_PASS_SETTINGS, param);
         },
         {"set 1=0", "set 9=0", "process 4410", "process 4410", "set 9=1", "process 1180", "set 9=0", "reset"}},
        {"flagged",
         DSP_ID_PITCH_CORRECTION,
         [](EffectRun& f) {
             return f.Send(BV_CMD_DSP_PASS_FLAGGED, {0, 9'999});
         },
         {"set 3=0", "process 4410", "process 4410", "set 3=1", "process 1180", "set 3=0", "reset"}},
        {"plain",
         DSP_ID_ECHO,
         [](EffectRun& f) {
             return f.Send(BV_CMD_DSP_PASS, {0, 9'999});
         },
         {"process 4410", "process 4410", "process 1180", "reset"}},
        {"two chunks and a frame",
         DSP_ID_PITCH_CORRECTION,
         [](EffectRun& f) {
             // The range holds 8,821 frames: two full chunks of 4,410 and one frame over, which
             // still gets its own flagged call.
             return f.Send(BV_CMD_DSP_PASS_FLAGGED, {0, 8'820});
         },
         {"set 3=0", "process 4410", "process 4410", "set 3=1", "process 1", "set 3=0", "reset"}},
        {"a single frame",
         DSP_ID_ECHO,
         [](EffectRun& f) {
             // When first and last are equal, nothing is processed and the flag is never raised,
             // yet the command answers true and progress still ends at 100.
             return f.Send(BV_CMD_DSP_PASS_FLAGGED, {5, 5});
         },
         {"set 3=0", "set 3=0", "reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EffectRun f;
        const std::vector<Samples> original{Ramp(20'000), Ramp(20'000, -1.0f)};
        CWaveForm& wave = f.Open(MakeWaveForm(original, 44'100));
        // The kernel owns the spy, so this reference is good only while the spy stays the current
        // effect.
        SpyEffect& spy = UseSpy(f.kernel(), c.id);
        EXPECT_TRUE(c.send(f));
        EXPECT_EQ(spy.calls, c.calls);
        EXPECT_EQ(f.progress.back(), 100);
        EXPECT_EQ(f.Channels(), original);
        // A pass must leave no step in the edit history, besides leaving the samples alone.
        EXPECT_EQ(wave.GetEditNodeCount(), 0);
    }
}

TEST(EffectPasses, OnlyTheSelectedChannelIsHeardAndACancelStillAnswersTrue) {
    EffectRun f;
    f.Open(MakeWaveForm({Ramp(20'000), Ramp(20'000, -1.0f)}, 44'100));
    f.Select(SPEAKER_FRONT_RIGHT);
    SpyEffect& spy = UseSpy(f.kernel(), DSP_ID_EFFECT_PROFILE);
    // The effect names a working folder, which goes after the pass even when it is cancelled.
    const std::wstring folder = MakeTestFolder("work");
    WriteBytes(folder + L"noise.bin", "x");
    spy.folder = folder;
    // Waiting for a value above 0 lets one chunk through before the cancel. The range would
    // otherwise take five: four of 4,410 frames and one of 2,360.
    f.onProgress = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_PROGRESS && message.value > 0)
            f.Cancel();
    };
    EXPECT_TRUE(f.Send(BV_CMD_DSP_PASS_PREPARED, {0, 19'999}));
    EXPECT_EQ(std::count(spy.calls.begin(), spy.calls.end(), "process 4410"), 1);
    // The learning flag is cleared on the cancelled path too, so it is not left raised for the
    // next run.
    EXPECT_EQ(spy.calls.back(), "set 0=0");
    // The unselected left channel is still handed to the effect, but as zeros; the one processed
    // block counts once for it and not at all for the right.
    EXPECT_EQ(spy.silentChannels[0], 1);
    EXPECT_EQ(spy.silentChannels[1], 0);
    EXPECT_NE(f.progress.back(), 100);
    EXPECT_FALSE(std::filesystem::exists(Narrow(folder) + "noise.bin"));
}

TEST(EffectPasses, RefuseWithoutWaveformEffectOrAGoodRange) {
    EffectRun f;
    EXPECT_FALSE(f.Send(BV_CMD_DSP_PASS, {0, 10}));  // no current waveform
    f.Open(MakeWaveForm({Ramp(1'000)}, 44'100));
    EXPECT_FALSE(f.Send(BV_CMD_DSP_PASS_FLAGGED, {0, 10}));  // no effect
    EXPECT_TRUE(f.Send(BV_CMD_DSP_PASS, {0, 10}));           // reads without one
    SpyEffect& spy = UseSpy(f.kernel(), DSP_ID_EFFECT_PROFILE);
    spy.folder = L"relative/folder";
    // In turn: last before first, a negative first, and a last of 1,000 where 1,000 frames end at
    // index 999.
    for (const SampleRange range : {SampleRange{10, 5}, SampleRange{-1, 5}, SampleRange{0, 1'000}})
        EXPECT_FALSE(f.Send(BV_CMD_DSP_PASS_FLAGGED, range)) << range.first << " " << range.last;
    EXPECT_TRUE(f.Send(BV_CMD_DSP_PASS_PREPARED, {0, 999}));  // a relative folder is left alone
    EXPECT_FALSE(f.host.Send(BV_CMD_DSP_PASS_PREPARED));      // no record
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(EffectPasses, OnlyAFolderNamedInFullBelowTheRootIsGivenForDeletion) {
    struct Case {
        const wchar_t* named;
        const wchar_t* deletable;
    };
    // A path must start with a slash, and no component may be a dot or two dots. A backslash does
    // not separate components: /tmp/..\work ends in one plain name, ..\work, and is given back
    // whole, while /tmp/../etc is not.
    for (const Case c :
         {Case{L"", L""}, Case{L"relative/work", L""}, Case{L"/", L""}, Case{L"//", L""}, Case{L"/..", L""},
          Case{L"/tmp/../etc", L""}, Case{L"/tmp/./work", L""}, Case{L"/tmp/work", L"/tmp/work"},
          Case{L"\\tmp\\work", L""}, Case{L"/tmp/..\\work", L"/tmp/..\\work"}}) {
        SCOPED_TRACE(testing::Message() << "named " << Narrow(c.named));
        SpyEffect spy;
        spy.folder = c.named;
        // 7 is the parameter index under which the spy answers with its folder.
        EXPECT_EQ(effect_run::DeletableWorkFolder(spy, 7), c.deletable);
    }
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

// Uses the real effect instead of the spy, to show that the measured pitch can still be read after
// the pass has cleared its flag and reset the effect.
TEST(EffectPasses, AFlaggedPassLeavesThePitchCorrectionsMeanPitchAndTheAudio) {
    constexpr uint32_t kRate = 44'100;
    const Samples tone = Sine(kRate, 450, kRate, 0.5);
    std::vector<float> interleaved;
    for (float sample : tone)
        interleaved.insert(interleaved.end(), {sample, sample});
    const std::wstring path = TestPathW("tone.wav");
    WriteWav(path, 3, 2, kRate, 32, interleaved.data(), static_cast<uint32_t>(interleaved.size() * sizeof(float)));
    EffectRun f;
    ASSERT_NE(f.host.Import(path), nullptr);
    const std::vector<Samples> before = f.Channels();
    f.Choose(DSP_ID_PITCH_CORRECTION);
    // Starts at -1 so that the 0 expected below must have been written by the effect.
    float pitch = -1;
    ASSERT_EQ(f.Effect().GetParamValue(1, &pitch), S_OK);
    EXPECT_EQ(pitch, 0) << "before any flagged run";
    ASSERT_TRUE(f.Send(BV_CMD_DSP_PASS_FLAGGED, {0, kRate - 1}));
    ASSERT_EQ(f.Effect().GetParamValue(1, &pitch), S_OK);
    EXPECT_NEAR(pitch, 450, 2);
    EXPECT_EQ(f.Channels(), before);
}

}  // namespace
}  // namespace brevasco::test
