// Recording an effect chain as one step, and the replay of effect-chain and panner records.
#include <brevasco/IBrevasco.h>
#include <brevasco/commands/EffectCommands.h>

#include "editing/history/MixHistoryState.h"
#include "model/waveform/WaveForm.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Gives each test one clip on track 0. Its waveform and the master track are the two owners of
// effect chains that the tests fill through AddWidener, which is a template because both offer the
// same calls. Undo and Redo go through the engine's commands.
class EffectChainRecord : public MixFixture {
protected:
    EffectChainRecord() {
        OpenSource();
        AddTrack(0);
        clip = AddClip(0, 0);
    }

    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }

    /// Adds a track of the stereo widener with one unit, switched on or off.
    template <class Owner>
    static void AddWidener(Owner& owner, uint32_t enabled) {
        // The count before the call is the index of the track that is about to be appended, so it
        // has to be read first.
        const uint32_t track = owner.GetTrackCount();
        ASSERT_TRUE(owner.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
        ASSERT_TRUE(owner.AddDSPUnit(track, 0, 100, 200, 0, {}, {}, kAllChannels));
        ASSERT_TRUE(owner.SetTrackEnabled(track, enabled));
    }

    CWaveFormObj* clip = nullptr;
};

TEST_F(EffectChainRecord, AClipsChainComesBackAsItsSnapshotWithSwitchedOffTracksStillOff) {
    CWaveForm& wave = *clip->GetWaveForm();
    ASSERT_TRUE(clip->SyncEffectList());  // the chain as it was: empty
    AddWidener(wave, 0);
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));  // no units: not recorded
    EffectChainRecordParam param{clip, 0};
    ASSERT_TRUE(host.Send(BV_CMD_RECORD_EFFECT_CHAIN, param));
    ASSERT_TRUE(Undo());
    // The undo returns to the empty chain taken by SyncEffectList, so both tracks added since then
    // are gone.
    EXPECT_EQ(wave.GetTrackCount(), 0u);
    ASSERT_TRUE(Redo());
    // One track and not two: the redo puts back the recorded snapshot, which left out the track
    // without units.
    ASSERT_EQ(wave.GetTrackCount(), 1u);
    EXPECT_EQ(wave.GetUnitCount(0), 1u);
    // Starts at 1 so that the 0 expected below must come from the call.
    uint32_t enabled = 1;
    ASSERT_TRUE(wave.GetTrackEnabled(0, &enabled));
    EXPECT_EQ(enabled, 0u);
}

TEST_F(EffectChainRecord, TheMastersChainIsRecordedWithoutAClip) {
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    ASSERT_TRUE(master.SyncEffectList());
    AddWidener(master, 1);
    // With no clip, it is the track id that points the command at the master. The same null clip
    // with track 0 is refused further down.
    EffectChainRecordParam param{nullptr, BV_MASTER_TRACK_ID};
    ASSERT_TRUE(host.Send(BV_CMD_RECORD_EFFECT_CHAIN, param));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(master.GetTrackCount(), 0u);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(master.GetTrackCount(), 1u);

    EffectChainRecordParam noClip{nullptr, 0};
    const int32_t index = kernel.m_history->m_nMixEditIndex;
    EXPECT_FALSE(host.Send(BV_CMD_RECORD_EFFECT_CHAIN, noClip));
    // A refused command must leave no step behind.
    EXPECT_EQ(kernel.m_history->m_nMixEditIndex, index);
}

TEST_F(EffectChainRecord, APannerRecordSetsTheTracksPannerBothWays) {
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_SET_PANNER;
    node.llKey = 0;
    // PannerBefore keeps its default, so the undo must give a default panner and the redo one with
    // fX at 0.5.
    node.PannerAfter.fX = 0.5f;
    ASSERT_TRUE(kernel.AddMixEditNode(std::move(node)));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(kernel.FindTrack(0)->GetPanner(), TrackPanner{});
    ASSERT_TRUE(Redo());
    EXPECT_EQ(kernel.FindTrack(0)->GetPanner().fX, 0.5f);
}

}  // namespace
}  // namespace brevasco::test
