// The end of a wave edit of a clip: committed into the mix, or reverted; and the chain's state at its start.
#include <brevasco/EditTypes.h>

#include "editing/history/MixHistoryState.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/ClipEditCommit.h"
#include "tests/editing/wave/ConversionSupport.h"

namespace brevasco::test {
namespace {

// Follows a wave edit on a clip from its saved state to its end. RebuildObjKeyFrame saves the
// state, the waveform is then edited, and a command either commits the edit as one step of the mix
// history or reverts it. The saved state has to come before the edit, because the shift of later
// clips is measured against it. The last test looks at the start of an effect chain edit instead.
// Times are in units of 100 ns, while audio lengths are in frames.
constexpr uint32_t kRate = 48'000;

class ClipEdit : public WaveEditing {
protected:
    /// Track 0 holds the edited clip at 1 s, one that starts with it and one at 20 s.
    ClipEdit() {
        // Has to come first, because AddClip puts its clips on this track.
        track = std::make_shared<CWaveTrack>(0);
        clip = AddClip(std::vector<Samples>{Ramp(10 * kRate)}, kSecond);
        // Starts at exactly the same time as the edited clip, the boundary case for which clips
        // count as later.
        alongside = AddClip({Constant(kRate, 0.5f)}, kSecond);
        later = AddClip({Constant(kRate, 0.5f)}, 20 * kSecond);
        // Held to the end of the constructor, so the map and the order list both get the track
        // under one lock.
        const MixLock lock = Kernel().LockMix();
        Kernel().m_tracks->m_TrackMap.emplace(0, track);
        Kernel().m_tracks->m_TrackOrder.push_back(track);
    }

    // Uses EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value. A
    // failed add is reported, but the pointer still comes back.
    CWaveFormObj* AddClip(const std::vector<Samples>& channels, int64_t start, uint32_t rate = kRate) {
        auto* made = new CWaveFormObj(MakeSource(channels, rate).Detach(), 0, false, true, false);
        EXPECT_TRUE(track->AddTrackObj(made, start));
        return made;
    }

    /// Cuts the first `frames` of the clip's waveform as a wave edit does, with a step in its history.
    void CutHead(int64_t frames) {
        CWaveForm& wave = *clip->GetWaveForm();
        // The last frame is inclusive: for 96,000 frames the range is 0 to 95,999, which leaves
        // 384,000 of the 480,000, or 8 s.
        ASSERT_TRUE(wave.CutWaveData(0, frames - 1, {}, kAllChannels));
        WaveEditNode step;
        step.nRedoType = step.nUndoType = BV_EDIT_CUT;
        wave.AddEditNode(std::move(step));
    }

    // The value ends up as the step's llKey, so 7 is only a number to recognise there.
    bool Commit(int32_t value = 7) {
        CommitWaveObjEditInfo info{clip, value};
        return host.Send(BV_CMD_COMMIT_WAVE_OBJ_EDIT, info);
    }
    bool Revert() {
        WaveObjRef record{clip};
        return host.Send(BV_CMD_WAVE_OBJ_DATA_OPERATION, record);
    }

    std::shared_ptr<CWaveTrack> track;
    CWaveFormObj* clip = nullptr;
    CWaveFormObj* alongside = nullptr;
    CWaveFormObj* later = nullptr;
};

TEST_F(ClipEdit, AShorterWaveformMovesTheLaterClipsInTheStep) {
    // Saves the 10 s state. With an edit but no saved state, a commit fails.
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    CutHead(2 * kRate);
    // New duration less the saved one: 8 s - 10 s = -2 s, so a negative shift moves clips earlier.
    EXPECT_EQ(CommitShift(*clip), -2 * kSecond);

    MixEditNode node = MakeCommitWaveObjEditNode(*clip, 7, CommitShift(*clip));
    EXPECT_EQ(node.nRedoType, static_cast<uint32_t>(BV_EDIT_COMMIT_WAVE_OBJ_EDIT));
    EXPECT_EQ(node.llKey, 7);
    EXPECT_EQ(node.pWaveFormObj, clip);
    EXPECT_EQ(node.llValue1, 10 * kRate);
    EXPECT_EQ(node.llValue2, 8 * kRate);
    EXPECT_EQ(node.llValue3, 1);
    ASSERT_NE(node.pTimeValues, nullptr);
    // The clip's range before (0 to 10 s), its range after (0 to 8 s), and last the shift.
    EXPECT_EQ(*node.pTimeValues, (std::vector<int64_t>{0, 10 * kSecond, 0, 8 * kSecond, -2 * kSecond}));
    // Channel count, rate, bits, channel mask and total frames come first, in that order; only the
    // total differs after the cut.
    EXPECT_EQ(node.vecFormatBefore, (std::vector<int64_t>{1, kRate, 32, 0x1, 10 * kRate, 0}));
    EXPECT_EQ(node.vecFormatAfter, (std::vector<int64_t>{1, kRate, 32, 0x1, 8 * kRate, 0}));
    ASSERT_NE(node.pChannelListsBefore[0], nullptr);
    EXPECT_EQ(SamplesOf(*node.pChannelListsBefore[0]), Ramp(10 * kRate));
    EXPECT_EQ(SamplesOf(*node.pChannelListsAfter[0]), Slice(Ramp(10 * kRate), 2 * kRate, 8 * kRate));
    // The clip is mono, so the second channel's slot stays null.
    EXPECT_EQ(node.pChannelListsBefore[1], nullptr);
    // This node was built only for inspection and never enters the history, so the test has to
    // free it itself.
    FreeCommitWaveObjEditNode(node);

    // The step goes into the mix history, and only the clip that starts later moves.
    EXPECT_TRUE(Commit());
    EXPECT_EQ(later->GetObjPosition(), 18 * kSecond);
    EXPECT_EQ(alongside->GetObjPosition(), kSecond);
    EXPECT_EQ(clip->GetObjPosition(), kSecond);
    const MixHistoryState& history = *Kernel().m_history;
    // Moving the later clip adds no step of its own; its shift travels in the commit's step.
    ASSERT_EQ(history.m_MixEditNodes.size(), 1U);
    const MixEditNode& step = *history.m_MixEditNodes.back();
    EXPECT_EQ(step.nRedoType, static_cast<uint32_t>(BV_EDIT_COMMIT_WAVE_OBJ_EDIT));
    EXPECT_EQ(step.llKey, 7);
    EXPECT_EQ(step.llValue2, 8 * kRate);
    ASSERT_NE(step.pTimeValues, nullptr);
    EXPECT_EQ(step.pTimeValues->back(), -2 * kSecond);
}

TEST_F(ClipEdit, AnEqualTotalAtAnotherRateStillMovesTheLaterClips) {
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    // The same 480,000 frames, now at 44,100 Hz: the waveform lasts longer though its total has not changed.
    CWaveForm& wave = *clip->GetWaveForm();
    ASSERT_TRUE(wave.ResetFormat(1, 44'100, 32, 0x1, 10 * kRate, false));
    WaveEditNode step;
    step.nRedoType = step.nUndoType = BV_EDIT_CONVERT;
    wave.AddEditNode(std::move(step));

    // 4,800,000,000,000 / 44,100 truncates to 108,843,537, so the shift is 8,843,537, about 0.88 s
    // later. The LL suffix keeps the product in 64 bits.
    constexpr int64_t kShift = 480'000LL * 10'000'000 / 44'100 - 10 * kSecond;
    ASSERT_TRUE(Commit());
    EXPECT_EQ(later->GetObjPosition(), 20 * kSecond + kShift);
    EXPECT_EQ(alongside->GetObjPosition(), kSecond);
    const MixEditNode& node = *Kernel().m_history->m_MixEditNodes.back();
    EXPECT_EQ(node.llValue3, 1);
    ASSERT_NE(node.pTimeValues, nullptr);
    EXPECT_EQ(node.pTimeValues->back(), kShift);
}

TEST_F(ClipEdit, WithoutEditsOrWithoutASavedStateNothingHappens) {
    // Nothing to commit counts as success, even without a saved state.
    EXPECT_TRUE(Commit()) << "no wave edit";
    CutHead(2 * kRate);
    // A copy of the cut audio, to show that the refused commit and revert leave the edit in place.
    const Samples edited = SamplesOf(clip->GetWaveForm()->GetChannelList(0));
    EXPECT_FALSE(Commit()) << "an edit, but no saved state";
    EXPECT_FALSE(Revert());
    EXPECT_EQ(later->GetObjPosition(), 20 * kSecond);
    EXPECT_EQ(SamplesOf(clip->GetWaveForm()->GetChannelList(0)), edited);

    WaveObjRef none{};
    EXPECT_FALSE(host.Send(BV_CMD_WAVE_OBJ_DATA_OPERATION, none));
    CommitWaveObjEditInfo noClip{};
    EXPECT_FALSE(host.Send(BV_CMD_COMMIT_WAVE_OBJ_EDIT, noClip));
}

TEST_F(ClipEdit, RevertingAfterAConversionBringsBackFormatAudioTrimsAndEnvelopes) {
    constexpr int64_t kFrames = 44'100;  // one second, which becomes 48,000 frames exactly
    // The second channel is the negated ramp, so swapped channels would show. Starting at 40 s,
    // this is the last clip on the track.
    CWaveFormObj* stereo = AddClip({Ramp(kFrames), Ramp(kFrames, -1.0f)}, 40 * kSecond, kFrames);
    CWaveForm& wave = *stereo->GetWaveForm();
    wave.GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {kSecond / 2, 22'050, 0.5f}, {kSecond, kFrames - 1, 1.0f}});
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(0, 0, 100, 200, 0, {}, {}, kAllChannels));
    // Copied now, because the live envelope is emptied further down.
    const VolumeKeyFrames envelope = wave.GetEnvelopes().volume.Copy();
    const int64_t trimOut = stereo->GetTrimOutTime();
    // Taken after the envelope and the effect unit are set up, so that both belong to the state to
    // restore.
    ASSERT_TRUE(stereo->RebuildObjKeyFrame());

    WaveObjRef record{stereo};
    // Convert works on the current waveform, so the clip's waveform has to become current first.
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, record));
    ASSERT_TRUE(Convert(1, kRate, 16));
    ASSERT_EQ(wave.GetChannelCount(), 1);
    // The saved total counts frames of the old rate; the duration has not changed.
    track->SyncTrackObjWaveForm(&wave);
    EXPECT_EQ(stereo->GetTrimOutTime(), trimOut);
    // Trims, envelope and effect track are now changed too, so the one revert has to restore each
    // of them besides the audio.
    ASSERT_TRUE(stereo->SetTrimRange(kSecond / 10, kSecond / 2));
    wave.GetEnvelopes().volume.Assign({});
    wave.RemoveTrack(0, false);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_OBJ_DATA_OPERATION, record));
    EXPECT_EQ(wave.GetChannelCount(), 2);
    EXPECT_EQ(wave.GetSampleRate(), 44'100u);
    EXPECT_EQ(wave.GetBPS(), 32u);
    EXPECT_EQ(wave.GetTotalSample(), kFrames);
    EXPECT_EQ(SamplesOf(wave.GetChannelList(0)), Ramp(kFrames));
    EXPECT_EQ(SamplesOf(wave.GetChannelList(1)), Ramp(kFrames, -1.0f));
    EXPECT_EQ(stereo->GetTrimInTime(), 0);
    EXPECT_EQ(stereo->GetTrimOutTime(), trimOut);
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy(), envelope);
    EXPECT_EQ(wave.GetTrackCount(), 1u);
    EXPECT_EQ(wave.GetTrackDSPID(0), static_cast<uint32_t>(DSP_ID_STEREO_WIDTH));

    // A conversion changes the rate: the later clips move by the change of duration, not of frames.
    EXPECT_EQ(CommitShift(*stereo), 0);
    // The frames grow from 44,100 to 48,000, yet both last 1 s, so the shift stays 0.
    ASSERT_TRUE(Convert(2, kRate, 32));
    EXPECT_EQ(CommitShift(*stereo), 0);
}

TEST_F(ClipEdit, TheChainEditStartsFromTheTracksWithUnits) {
    CWaveForm& wave = *clip->GetWaveForm();
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
    // Only this second track gets a unit. The empty first one must be left out, which is why the
    // result holds a single entry with the echo's ID.
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_ECHO, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(1, 0, 100, 200, 0, {}, {}, kAllChannels));
    EffectList& before = Kernel().m_waves->m_vecEffectChainBefore;

    Kernel().BeginEffectChainEdit();
    EXPECT_TRUE(before.empty()) << "no current waveform";
    WaveObjRef record{clip};
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, record));
    Kernel().BeginEffectChainEdit();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].nDSPID, static_cast<int32_t>(DSP_ID_ECHO));
    ASSERT_EQ(before[0].units.size(), 1u);
    EXPECT_EQ(before[0].units[0].llStart, 100);
}

}  // namespace
}  // namespace brevasco::test
