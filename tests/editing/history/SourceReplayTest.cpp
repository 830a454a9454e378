// Undo and redo, through the mix history, of the steps that change the audio of a clip's source.
#include <brevasco/EditTypes.h>

#include "editing/history/MixHistoryState.h"
#include "editing/mix/TrackState.h"
#include "model/mix/MixEditNode.h"
#include "tests/editing/wave/ConversionSupport.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 48'000;

class SourceReplay : public WaveEditing {
protected:
    /// Track 0 holds a 10 s ramp at 1 s and a clip at 20 s.
    SourceReplay() {
        track = std::make_shared<CWaveTrack>(0);
        clip = AddClip({Ramp(10 * kRate)}, kSecond);
        later = AddClip({Constant(kRate, 0.5f)}, 20 * kSecond);
        const MixLock lock = Kernel().LockMix();
        Kernel().m_tracks->m_TrackMap.emplace(0, track);
        Kernel().m_tracks->m_TrackOrder.push_back(track);
    }

    CWaveFormObj* AddClip(const std::vector<Samples>& channels, int64_t start, uint32_t rate = kRate) {
        auto* made = new CWaveFormObj(MakeSource(channels, rate).Detach(), 0, false, true, false);
        EXPECT_TRUE(track->AddTrackObj(made, start));
        return made;
    }

    CWaveForm& Wave() { return *clip->GetWaveForm(); }
    Samples Channel(size_t c) { return SamplesOf(Wave().GetChannelList(c)); }
    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }

    bool Commit() {
        CommitWaveObjEditInfo info{clip, 0};
        return host.Send(BV_CMD_COMMIT_WAVE_OBJ_EDIT, info);
    }

    /// Marks the waveform as edited, as a step of its own history does.
    void AddWaveStep(uint32_t type) {
        WaveEditNode step;
        step.nRedoType = step.nUndoType = type;
        Wave().AddEditNode(std::move(step));
    }

    std::shared_ptr<CWaveTrack> track;
    CWaveFormObj* clip = nullptr;
    CWaveFormObj* later = nullptr;
};

TEST_F(SourceReplay, ACommittedCutIsUndoneAndRedoneWithTrimsClipsAndExactEnvelopes) {
    // A frame in the middle: rescaling the saved list to the other length would move it.
    const VolumeKeyFrames before{{0, 0, 1.0f}, {5 * kSecond, 5 * kRate, 0.5f}, {10 * kSecond, 10 * kRate - 1, 1.0f}};
    Wave().GetEnvelopes().volume.Assign(before);
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    ASSERT_TRUE(Wave().CutWaveData(0, 2 * kRate - 1, {}, kAllChannels));
    ASSERT_TRUE(Wave().OffsetKeyFrame(kFollowDelete, 0, 2 * kRate - 1, nullptr, -1));
    AddWaveStep(BV_EDIT_CUT);
    const VolumeKeyFrames after = Wave().GetEnvelopes().volume.Copy();
    ASSERT_NE(after, before);
    ASSERT_TRUE(Commit());
    ASSERT_EQ(later->GetObjPosition(), 18 * kSecond);
    const int64_t cutOut = clip->GetTrimOutTime();

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Wave().GetTotalSample(), 10 * kRate);
        EXPECT_EQ(Channel(0), Ramp(10 * kRate));
        EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
        EXPECT_EQ(later->GetObjPosition(), 20 * kSecond);
        EXPECT_EQ(clip->GetObjPosition(), kSecond);
        EXPECT_EQ(Wave().GetEnvelopes().volume.Copy(), before);

        ASSERT_TRUE(Redo());
        EXPECT_EQ(Channel(0), Slice(Ramp(10 * kRate), 2 * kRate, 8 * kRate));
        EXPECT_EQ(clip->GetTrimOutTime(), cutOut);
        EXPECT_EQ(later->GetObjPosition(), 18 * kSecond);
        EXPECT_EQ(Wave().GetEnvelopes().volume.Copy(), after);
    }
}

TEST_F(SourceReplay, ACommitAfterAConversionIsUndoneUnderTheOldFormat) {
    constexpr int64_t kFrames = 44'100;
    CWaveFormObj* stereo = AddClip({Ramp(kFrames), Ramp(kFrames, -1.0f)}, 40 * kSecond, kFrames);
    clip = stereo;
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    WaveObjRef record{clip};
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, record));
    ASSERT_TRUE(Convert(1, kRate, 16));
    const Samples converted = Channel(0);
    ASSERT_EQ(Wave().GetTotalSample(), kRate);
    ASSERT_TRUE(Commit());

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Wave().GetChannelCount(), 2);
        EXPECT_EQ(Wave().GetSampleRate(), 44'100u);
        EXPECT_EQ(Wave().GetBPS(), 32u);
        EXPECT_EQ(Wave().GetTotalSample(), kFrames);
        EXPECT_EQ(Channel(0), Ramp(kFrames));
        EXPECT_EQ(Channel(1), Ramp(kFrames, -1.0f));

        ASSERT_TRUE(Redo());
        EXPECT_EQ(Wave().GetChannelCount(), 1);
        EXPECT_EQ(Wave().GetSampleRate(), kRate);
        EXPECT_EQ(Wave().GetTotalSample(), kRate);
        EXPECT_EQ(Channel(0), converted);
    }
}

TEST_F(SourceReplay, DeletingAndKeepingARangeAreStepsOfTheMix) {
    const Samples ramp = Ramp(10 * kRate);
    struct Case {
        bool keep;
        int64_t first, last;
        Samples left;
    };
    const Case cases[] = {
        {false, kRate, 3 * kRate - 1, [&] {
             Samples s = Slice(ramp, 0, kRate);
             const Samples tail = Slice(ramp, 3 * kRate, 7 * kRate);
             s.insert(s.end(), tail.begin(), tail.end());
             return s;
         }()},
        {true, 2 * kRate, 5 * kRate - 1, Slice(ramp, 2 * kRate, 3 * kRate)},  // both ends go
        {true, 0, 4 * kRate - 1, Slice(ramp, 0, 4 * kRate)},                  // the tail goes
        {true, 6 * kRate, 10 * kRate - 1, Slice(ramp, 6 * kRate, 4 * kRate)}, // the head goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << " " << c.first << ".." << c.last);
        const bool done = c.keep ? Kernel().CutWaveFormObjRange(clip, c.first, c.last)
                                 : Kernel().DeleteWaveFormObjRange(clip, c.first, c.last);
        ASSERT_TRUE(done);
        EXPECT_EQ(Channel(0), c.left);
        const int64_t trimOut = clip->GetTrimOutTime();
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Channel(0), ramp);
        EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Channel(0), c.left);
        EXPECT_EQ(clip->GetTrimOutTime(), trimOut);
        ASSERT_TRUE(Undo());
    }
    EXPECT_FALSE(Kernel().DeleteWaveFormObjRange(nullptr, 0, 10));
    EXPECT_FALSE(Kernel().CutWaveFormObjRange(clip, 0, 10 * kRate - 1)) << "nothing to remove";
    EXPECT_EQ(Channel(0), ramp);
}

}  // namespace
}  // namespace brevasco::test
