// Every long effect command, cancelled or on a disk that fails at its start, middle and end, loses nothing.
#include <brevasco/commands/EffectCommands.h>

#include <optional>

#include "editing/effects/HeldState.h"
#include "kernel/HostState.h"
#include "platform/File.h"
#include "tests/editing/effects/EffectRunSupport.h"

namespace brevasco::test {
namespace {

struct LongCommand {
    const char* name;
    uint32_t dspId;
    std::function<bool(EffectRun&)> run;
    bool cancelAnswers;  // what a cancelled run answers
    bool writes;
};

ApplyDSPParam Range(int64_t first, int64_t last, int64_t end) {
    ApplyDSPParam param;
    param.llFirst = first;
    param.llLast = last;
    param.llEnd = end;
    return param;
}

const LongCommand kCommands[] = {
    {"apply", DSP_ID_REVERSE,
     [](EffectRun& f) {
         ApplyDSPParam param = Range(1'000, 40'000, 40'000);
         return f.host.Send(BV_CMD_APPLY_DSP, param);
     },
     false, true},
    {"render", DSP_ID_NORMALIZE,
     [](EffectRun& f) {
         return f.Send(BV_CMD_RENDER_EFFECT, {1'000, 40'000});
     },
     false, true},
    {"new wave", DSP_ID_REVERSE,
     [](EffectRun& f) {
         return f.Send(BV_CMD_APPLY_DSP_NEW_WAVE, {1'000, 40'000});
     },
     false, true},
    {"pitch bender", DSP_ID_PITCH_BENDER,
     [](EffectRun& f) {
         PitchBenderParam bend{.dStartSemitones = -7, .llFirst = 1'000, .llLength = 39'001, .dEndSemitones = 12};
         return f.host.Send(BV_CMD_PITCH_BENDER, bend);
     },
     false, true},
    {"pass", DSP_ID_ECHO,
     [](EffectRun& f) {
         return f.Send(BV_CMD_DSP_PASS, {1'000, 40'000});
     },
     true, false},
    {"prepared pass", DSP_ID_EFFECT_PROFILE,
     [](EffectRun& f) {
         return f.Send(BV_CMD_DSP_PASS_PREPARED, {1'000, 40'000});
     },
     true, false},
};

/// A stereo ramp as the current waveform with one step already in its history, and the chosen effect.
struct Scene {
    explicit Scene(uint32_t dspId) {
        f.Open(MakeWaveForm({Ramp(44'100), Ramp(44'100, -1.0f)}, 44'100));
        original = f.Channels();
        f.Choose(DSP_ID_REVERSE);
        ApplyDSPParam earlier = Range(100, 999, 999);
        EXPECT_TRUE(f.host.Send(BV_CMD_APPLY_DSP, earlier));
        before = f.Channels();
        files = f.Files();
        f.Choose(dspId);
        f.progress.clear();
        f.ends.clear();
    }

    /// Nothing of the failed run is left, also of output that went in and was taken back again, and the earlier step
    /// still undoes.
    void ExpectUnchanged() {
        EXPECT_EQ(f.Channels(), before);
        EXPECT_EQ(f.wave().GetEditNodeCount(), 1);
        EXPECT_EQ(f.wave().GetEditNodeIndex(), 0);
        EXPECT_EQ(f.Files(), files);
        EXPECT_FALSE(f.kernel().m_held->m_pHeldWaveForm);
        f.Cancel(false);
        EXPECT_FALSE(f.Redo());
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(f.Channels(), original);
    }

    EffectRun f;
    std::vector<Samples> original;
    std::vector<Samples> before;
    std::vector<std::string> files;
};

/// The writes that a command makes, found by failing the n-th one.
int64_t WritesOf(const LongCommand& command) {
    const auto happens = [&](int64_t n) {
        Scene scene(command.dspId);
        const ScopedWriteFault fault(n);
        command.run(scene.f);
        return fault.Happened();
    };
    int64_t none = 1;
    while (happens(none))
        none *= 2;
    int64_t some = none / 2;  // happens, or 0
    while (none - some > 1) {
        const int64_t middle = (some + none) / 2;
        (happens(middle) ? some : none) = middle;
    }
    return some;
}

TEST(EffectRunFailures, AFailingWriteAtTheStartMiddleOrEndFailsTheRunAndKeepsEverything) {
    // Without smoothing, every write belongs to the run's own files.
    const ScopedEnvironment noSmoothing("BREVASCO_EnableContiSample", "0");
    for (const LongCommand& command : kCommands) {
        if (!command.writes)
            continue;
        const int64_t writes = WritesOf(command);
        ASSERT_GT(writes, 2) << command.name;
        for (const int64_t n : {int64_t{1}, writes / 2, writes}) {
            SCOPED_TRACE(std::string(command.name) + " write " + std::to_string(n) + " of " + std::to_string(writes));
            Scene scene(command.dspId);
            {
                const ScopedWriteFault full(n);
                EXPECT_FALSE(command.run(scene.f));
                EXPECT_TRUE(full.Happened());
            }
            if (std::string(command.name) == "apply") {
                // A full disk stops the run as a cancel does: no 100, and the end carries the disk's failure. The
                // host never cancelled, so its flag is clear again for the next command.
                EXPECT_FALSE(scene.f.kernel().m_host->m_bCancel);
                EXPECT_EQ(std::count(scene.f.progress.begin(), scene.f.progress.end(), 100), 0);
                EXPECT_THAT(scene.f.ends, testing::ElementsAre(E_OUTOFMEMORY));
            }
            scene.ExpectUnchanged();
        }
    }
}

TEST(EffectRunFailures, ACancelAtTheStartMiddleOrEndKeepsEverything) {
    enum When { kStart, kMiddle, kEnd };
    for (const LongCommand& command : kCommands) {
        // The last progress that a run sends before it is done.
        int32_t last = 0;
        {
            Scene probe(command.dspId);
            ASSERT_TRUE(command.run(probe.f)) << command.name;
            ASSERT_GE(probe.f.progress.size(), 3u) << command.name;
            last = probe.f.progress[probe.f.progress.size() - 2];
            if (probe.f.progress.back() < 100 || std::string(command.name) == "new wave")
                last = probe.f.progress.back();
        }
        for (const When when : {kStart, kMiddle, kEnd}) {
            SCOPED_TRACE(std::string(command.name) + " cancelled at " + std::to_string(when));
            Scene scene(command.dspId);
            bool sent = false;
            scene.f.onProgress = [&](const HostMessage& message) {
                if (message.id != BV_NOTIFY_PROGRESS || sent)
                    return;
                const bool now = when == kMiddle ? message.value >= last / 2 : message.value == last;
                if (now) {
                    sent = true;
                    scene.f.Cancel();
                }
            };
            if (when == kStart)
                scene.f.Cancel();
            EXPECT_EQ(command.run(scene.f), command.cancelAnswers);
            scene.f.onProgress = nullptr;
            EXPECT_TRUE(when == kStart || sent);
            if (std::string(command.name) == "apply") {
                EXPECT_EQ(std::count(scene.f.progress.begin(), scene.f.progress.end(), 100), 0);
            }
            scene.ExpectUnchanged();
        }
    }
}

}  // namespace
}  // namespace brevasco::test
