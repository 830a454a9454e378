// The current effect over the whole sources of clips and over the tracks of a disc.
#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Queries.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <chrono>
#include <future>

#include "editing/history/MixHistoryState.h"
#include "model/clip/WaveFormObj.h"
#include "platform/File.h"
#include "tests/editing/effects/ImportedRamp.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

// The reverse effect turns round each block of 0.1 s; 44,100 frames are ten such blocks.
constexpr int64_t kBlock = 4'410;

std::vector<float> BlockReversed(int64_t frames, float sign) {
    std::vector<float> out;
    for (int64_t k = 0; k < frames; ++k) {
        const int64_t block = k / kBlock * kBlock;
        out.push_back(sign * RampAt(block + kBlock - 1 - (k - block)));
    }
    return out;
}

std::vector<float> Forward(int64_t frames, float sign) {
    std::vector<float> out;
    for (int64_t k = 0; k < frames; ++k)
        out.push_back(sign * RampAt(k));
    return out;
}

class WholeWaveForm : public ImportedRamp {
protected:
    WholeWaveForm() {
        PlaceAsClip();
        EXPECT_EQ(host.Engine().SelectDSP(DSP_ID_REVERSE), S_OK);
        host.ClearMessages();
    }
    CWaveForm& Source() const { return *clip->GetWaveForm(); }
    size_t Records() const { return kernel.m_history->m_MixEditNodes.size(); }
    bool ApplyToClip() {
        WaveObjOnTrack entry{clip, 0};
        const std::vector<WaveObjOnTrack*> entries{&entry};
        return SUCCEEDED(host.Engine().ApplyDSPToWaveFormObjs(&entries));
    }
};

TEST_F(WholeWaveForm, TheClipsSourceIsProcessedInTwoPassesAndRecordedForUndo) {
    const size_t before = Records();
    ASSERT_TRUE(ApplyToClip());
    EXPECT_EQ(Channel(Source(), 0), BlockReversed(kFrames, 1.0f));
    EXPECT_EQ(Channel(Source(), 1), BlockReversed(kFrames, -1.0f));
    EXPECT_EQ(Channel(*wave, 0), Forward(kFrames, 1.0f));  // the open waveform is another copy
    EXPECT_EQ(Records(), before + 1);
    uint32_t type = 0;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_MIX_UNDO_TYPE, 0, &type));
    EXPECT_EQ(type, BV_EDIT_APPLY_DSP_TO_WAVE_OBJS);

    // The analysis reports the first half, the write the second, never 100 and never going back.
    const std::vector<intptr_t> progress = host.Values(BV_NOTIFY_PROGRESS);
    ASSERT_EQ(progress.size(), 20u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress[9], 50);
    EXPECT_EQ(progress.back(), 99);

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(Channel(Source(), 1), BlockReversed(kFrames, -1.0f));

    // An entry on a track that the mix lacks ends the list; the clips before it are processed.
    WaveObjOnTrack entry{clip, 0};
    WaveObjOnTrack elsewhere{clip, 5};
    const std::vector<WaveObjOnTrack*> entries{&entry, &elsewhere};
    ASSERT_EQ(host.Engine().ApplyDSPToWaveFormObjs(&entries), S_OK);
    EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));  // turned round twice
}

TEST_F(WholeWaveForm, ARemixedClipsWholeSourceIsProcessedAndRestored) {
    // The remix plays two pieces of 100 frames; the effect and its undo still cover the whole source.
    ScriptedManager effects;
    effects.For(DSP_ID_REMIX) = RemixOfPieces({{{0, 100}, {300, 100}}});
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetTrainedTrims({0, kSecond});
    clip->UpdateRemixRegions(true, true);
    ASSERT_EQ(clip->GetTotalSample(), 200);
    ASSERT_TRUE(ApplyToClip());
    EXPECT_EQ(Channel(Source(), 0), BlockReversed(kFrames, 1.0f));
    EXPECT_EQ(host.Values(BV_NOTIFY_PROGRESS).back(), 99);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(Channel(Source(), 1), BlockReversed(kFrames, -1.0f));
}

TEST_F(WholeWaveForm, AnEffectWhoseFirstParameterIsARecordIsNotGivenThePassAsANumber) {
    // The pitch bender's first parameter is its bend record, which the pass number would have been read as.
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_PITCH_BENDER), S_OK);
    const bool done = ApplyToClip();
    EXPECT_EQ(Source().GetTotalSample(), kFrames);
    if (!done) {
        EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
    }
}

TEST_F(WholeWaveForm, RefusalsACancelAndFailedWritesChangeNothing) {
    const size_t before = Records();
    std::vector<std::string> files = FilesIn(host.TempFolder());
    const auto unchanged = [&] {
        EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
        EXPECT_EQ(Records(), before);
        EXPECT_EQ(FilesIn(host.TempFolder()), files);
    };
    EXPECT_EQ(host.Engine().ApplyDSPToWaveFormObjs(nullptr), E_UNEXPECTED);
    WaveObjOnTrack elsewhere{clip, 5};
    const std::vector<WaveObjOnTrack*> unknownTrack{&elsewhere};
    EXPECT_EQ(host.Engine().ApplyDSPToWaveFormObjs(&unknownTrack), E_FAIL);
    unchanged();

    const size_t messages = ProgressCount([&] { return ApplyToClip(); });  // runs once and is undone
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    files = FilesIn(host.TempFolder());  // with those of the step that could be redone
    // The last message follows the last block: a cancel from there finds nothing left to stop.
    for (const size_t n : {size_t{1}, messages / 2, messages / 2 + 1, messages - 1}) {
        SCOPED_TRACE(testing::Message() << "cancelled at progress " << n);
        EXPECT_FALSE(CancelledAt(n, [&] { return ApplyToClip(); }));
        EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
        EXPECT_EQ(FilesIn(host.TempFolder()), files);
    }
    for (int64_t failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        const ScopedWriteFault fault(failing);
        const bool done = ApplyToClip();
        if (!fault.Happened()) {
            EXPECT_TRUE(done);
            break;
        }
        ASSERT_FALSE(done);
        ASSERT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
        ASSERT_EQ(FilesIn(host.TempFolder()), files);
    }
    EXPECT_EQ(Channel(Source(), 0), BlockReversed(kFrames, 1.0f));
}

TEST_F(WholeWaveForm, AnotherThreadSelectsAnEffectWithoutWaitingForTheRunWhichThenStops) {
    // Playback takes the effect's lock for each block; a run holding it for a whole pass would stop the sound. The
    // analysis reports 10 times: from the first message the selection falls inside the analysis, from the tenth
    // between the two passes.
    const size_t before = Records();
    const std::vector<std::string> files = FilesIn(host.TempFolder());
    for (const size_t n : {size_t{1}, size_t{10}}) {
        SCOPED_TRACE(testing::Message() << "selected at progress " << n);
        ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_REVERSE), S_OK);
        size_t seen = 0;
        bool selectedMeanwhile = false;
        std::future<HRESULT> selected;
        host.onMessage = [&](const HostMessage& message) {
            if (message.id != BV_NOTIFY_PROGRESS || ++seen != n)
                return;
            selected = std::async(std::launch::async, [&] { return host.Engine().SelectDSP(DSP_ID_ECHO); });
            selectedMeanwhile = selected.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        };
        const bool done = ApplyToClip();
        host.onMessage = nullptr;
        ASSERT_TRUE(selected.valid());
        EXPECT_EQ(selected.get(), S_OK);
        EXPECT_TRUE(selectedMeanwhile);
        EXPECT_FALSE(done);
        EXPECT_EQ(Channel(Source(), 0), Forward(kFrames, 1.0f));
        EXPECT_EQ(Records(), before);
        EXPECT_EQ(FilesIn(host.TempFolder()), files);
    }
}

TEST_F(WholeWaveForm, TheDiscsTracksAreProcessedTogetherWithoutAStep) {
    WaveFormRef second = WaveFormRef::MakeCopy(wave, true);
    BurnEntry a{{}, wave};
    BurnEntry b{{}, second.get()};
    const std::vector<BurnEntry*> entries{&a, &b};
    const size_t before = Records();
    const int32_t waveSteps = wave->GetEditNodeCount();
    EXPECT_EQ(host.Engine().ApplyDSPToBurnList(nullptr), E_UNEXPECTED);
    ASSERT_EQ(host.Engine().ApplyDSPToBurnList(&entries), S_OK);
    EXPECT_EQ(Channel(*wave, 0), BlockReversed(kFrames, 1.0f));
    EXPECT_EQ(Channel(*second, 1), BlockReversed(kFrames, -1.0f));
    EXPECT_EQ(Records(), before);
    EXPECT_EQ(wave->GetEditNodeCount(), waveSteps);
    const std::vector<intptr_t> progress = host.Values(BV_NOTIFY_PROGRESS);
    EXPECT_EQ(progress.size(), 40u);
    EXPECT_EQ(progress[19], 50);  // both tracks analysed
}

}  // namespace
}  // namespace brevasco::test
