// Baking effects into clips of the mix through the engine's slots, with the mix history's undo and redo.
#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Queries.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <atomic>
#include <thread>
#include <vector>

#include "editing/history/MixHistoryState.h"
#include "model/clip/WaveFormObj.h"
#include "platform/File.h"
#include "tests/editing/effects/ImportedRamp.h"

namespace brevasco::test {
namespace {

class MixBaking : public ImportedRamp {
protected:
    MixBaking() { PlaceAsClip(); }

    CWaveForm& Source() const { return *clip->GetWaveForm(); }

    static std::vector<float> Reversed(float sign) {
        std::vector<float> out;
        for (int64_t k = 0; k < kFrames; ++k)
            out.push_back(sign * RampAt(kFrames - 1 - k));
        return out;
    }
    static std::vector<float> Forward(float sign) {
        std::vector<float> out;
        for (int64_t k = 0; k < kFrames; ++k)
            out.push_back(sign * RampAt(k));
        return out;
    }
    size_t Records() const { return kernel.m_history->m_MixEditNodes.size(); }
};

TEST_F(MixBaking, ABakedReversalStaysWhenTheNextTaskIsRefusedAndIsUndoneAndRedone) {
    IBrevasco& engine = host.Engine();
    const size_t before = Records();
    ASSERT_TRUE(engine.AddMixBakingTask(clip, DSP_ID_REVERSE, {}, 0));
    ASSERT_TRUE(engine.AddMixBakingTask(clip, DSP_ID_SILENCE, {}, 0));
    EXPECT_FALSE(engine.AddMixBakingTask(nullptr, DSP_ID_REVERSE, {}, 0));
    EXPECT_EQ(engine.GetMixBakingProgress(), 0.0f);

    EXPECT_FALSE(engine.ProcessMixBakingTasks());
    EXPECT_EQ(Channel(Source(), 0), Reversed(1.0f));
    EXPECT_EQ(Channel(Source(), 1), Reversed(-1.0f));
    EXPECT_EQ(engine.GetMixBakingProgress(), 0.5f);  // one task of two done
    uint32_t type = 0;
    ASSERT_TRUE(engine.QueryInfo(BV_QUERY_MIX_UNDO_TYPE, 0, &type));
    EXPECT_EQ(type, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE);
    EXPECT_EQ(Records(), before + 1);

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Channel(Source(), 0), Forward(1.0f));
    EXPECT_EQ(Channel(Source(), 1), Forward(-1.0f));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(Channel(Source(), 0), Reversed(1.0f));

    // The refused task is still pending; clearing answers false and leaves nothing to run.
    EXPECT_FALSE(engine.ClearMixBakingTasks());
    EXPECT_EQ(engine.GetMixBakingProgress(), 1.0f);
    EXPECT_TRUE(engine.ProcessMixBakingTasks());
    EXPECT_EQ(Channel(Source(), 0), Reversed(1.0f));
}

TEST_F(MixBaking, ACancelOrAFailedWriteAnywhereLeavesTheClipAndTheHistory) {
    IBrevasco& engine = host.Engine();
    const size_t before = Records();
    const std::vector<std::string> files = FilesIn(host.TempFolder());
    ASSERT_TRUE(engine.AddMixBakingTask(clip, DSP_ID_REVERSE, {}, 0));

    uint8_t cancel = 1;
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_BAKING_FLAG, cancel));
    EXPECT_FALSE(engine.ProcessMixBakingTasks());
    EXPECT_EQ(Channel(Source(), 0), Forward(1.0f));
    EXPECT_EQ(Records(), before);

    // Every write of the run fails in turn, the first to the last, until a run writes everything.
    int64_t failing = 1;
    for (;; ++failing) {
        SCOPED_TRACE(failing);
        const ScopedWriteFault fault(failing);
        const bool done = engine.ProcessMixBakingTasks();
        if (!fault.Happened()) {
            EXPECT_TRUE(done);
            break;
        }
        ASSERT_FALSE(done);
        ASSERT_EQ(Channel(Source(), 0), Forward(1.0f));
        ASSERT_EQ(Records(), before);
        ASSERT_EQ(FilesIn(host.TempFolder()), files);
    }
    EXPECT_GT(failing, 20);  // two channels and their peaks over ten chunks
    EXPECT_EQ(Channel(Source(), 0), Reversed(1.0f));
    EXPECT_EQ(Records(), before + 1);
}

TEST_F(MixBaking, AQueuedTaskKeepsItsClipWhenTheClipIsDeletedAndForgotten) {
    // The add is undone and a new step drops it from the history: nothing but the task still holds the clip.
    IBrevasco& engine = host.Engine();
    ASSERT_TRUE(engine.AddMixBakingTask(clip, DSP_ID_REVERSE, {}, 0));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    AddWaveObjInfo other;
    other.llStart = 10 * kTimePerSecond;
    ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, other));
    EXPECT_TRUE(engine.ProcessMixBakingTasks());
    EXPECT_EQ(Channel(Source(), 0), Reversed(1.0f));
    EXPECT_FALSE(engine.ClearMixBakingTasks());
}

TEST_F(MixBaking, TasksQueuedAndClearedFromSeveralThreadsHoldTheirClipsExactlyOnce) {
    // The tasks may be queued from any thread; each holds its clip until the tasks are cleared.
    IBrevasco& engine = host.Engine();
    const auto references = [&] {
        const int32_t count = clip->AddRef() - 1;
        clip->Release();
        return count;
    };
    const int32_t before = references();
    std::atomic<int> failures = 0;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 3; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    if (t == 0 && i % 10 == 0)
                        engine.ClearMixBakingTasks();
                    else if (!engine.AddMixBakingTask(clip, DSP_ID_REVERSE, {}, 0))
                        ++failures;
                }
            });
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(references(), before);
    EXPECT_FALSE(engine.ClearMixBakingTasks());
    EXPECT_EQ(references(), before);
    EXPECT_EQ(engine.GetMixBakingProgress(), 1.0f);  // nothing left queued
}

}  // namespace
}  // namespace brevasco::test
