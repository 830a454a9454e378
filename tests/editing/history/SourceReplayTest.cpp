// Undo and redo, through the mix history, of the steps that change the audio of a clip's source.
#include <brevasco/EditTypes.h>

#include "editing/history/MixHistoryState.h"
#include "editing/mix/TrackState.h"
#include "model/mix/MixEditNode.h"
#include "tests/editing/wave/ConversionSupport.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 48'000;

/// A list of its own over `count` frames of `source` from `start`.
WavListPtr CopyOf(const CVirtualWavList& source, int64_t start, int64_t count) {
    // The copy takes over the channel index and type, so that it can stand in for the source's own
    // list when a record is replayed.
    auto copy = std::make_shared<CVirtualWavList>(source.GetChannelIndex(), source.GetChannelType());
    source.CopyRangeTo(start, count, copy.get());
    return copy;
}

/// Applies a record built by hand in one direction; the record keeps what it holds.
bool Apply(CBrevasco& kernel, MixEditNode& node, bool undo) {
    // The call returns one value and fills in another, and both must be true. It bypasses the
    // history, so the index does not move and the test keeps the node for the other direction.
    bool result = false;
    return kernel.ApplyMixEditNode(node, undo, result) && result;
}

std::vector<int64_t> FrameSamples(const CWaveForm& wave) {
    std::vector<int64_t> samples;
    for (const CVolumeKeyFrame& frame : wave.GetEnvelopes().volume.Copy())
        samples.push_back(frame.sampleKeyTime);
    return samples;
}

// Undo and Redo step through the history, while Apply is used for records built by hand.
class SourceReplay : public WaveEditing {
protected:
    /// Track 0 holds a 10 s ramp at 1 s and a clip at 20 s.
    SourceReplay() {
        // The track has to exist before the first AddClip, which places clips on it. It joins the
        // mix afterwards, under the mix lock.
        track = std::make_shared<CWaveTrack>(0);
        clip = AddClip({Ramp(10 * kRate)}, kSecond);
        later = AddClip({Constant(kRate, 0.5f)}, 20 * kSecond);
        const MixLock lock = Kernel().LockMix();
        Kernel().m_tracks->m_TrackMap.emplace(0, track);
        Kernel().m_tracks->m_TrackOrder.push_back(track);
    }

    CWaveFormObj* AddClip(const std::vector<Samples>& channels, int64_t start, uint32_t rate = kRate) {
        auto* made = new CWaveFormObj(MakeSource(channels, rate).Detach(), 0, false, true, false);
        // An ASSERT macro returns without a value and cannot be used in a function that returns a
        // clip, hence EXPECT.
        EXPECT_TRUE(track->AddTrackObj(made, start));
        return made;
    }

    // Follows the member `clip`. A test that points `clip` at another clip also redirects Channel
    // and Commit to it.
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
    // Comes after the envelope is set and before the cut, since this is the state that the undo is
    // expected to bring back.
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    // The last frame is included: 0 to 2 * kRate - 1 is 96,000 frames, or two seconds.
    ASSERT_TRUE(Wave().CutWaveData(0, 2 * kRate - 1, {}, kAllChannels));
    // The key frames are moved by a call of their own over the same range. The assertion below
    // makes sure that the envelope really differs, or the checks in the loop would prove nothing.
    ASSERT_TRUE(Wave().OffsetKeyFrame(kFollowDelete, 0, 2 * kRate - 1, nullptr, -1));
    AddWaveStep(BV_EDIT_CUT);
    const VolumeKeyFrames after = Wave().GetEnvelopes().volume.Copy();
    ASSERT_NE(after, before);
    ASSERT_TRUE(Commit());
    // The commit moves the clip behind by the two seconds that were cut, from 20 s to 18 s.
    ASSERT_EQ(later->GetObjPosition(), 18 * kSecond);
    const int64_t cutOut = clip->GetTrimOutTime();

    // The second round shows that an undo and a redo leave the record fit to be replayed again.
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
    // One second of stereo at 44,100 Hz, placed at 40 s and so clear of the clip that ends at 21
    // s.
    CWaveFormObj* stereo = AddClip({Ramp(kFrames), Ramp(kFrames, -1.0f)}, 40 * kSecond, kFrames);
    clip = stereo;
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    WaveObjRef record{clip};
    // Convert is not told which clip to work on, so the waveform of this clip is made the current
    // one first.
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, record));
    ASSERT_TRUE(Convert(1, kRate, 16));
    const Samples converted = Channel(0);
    // One second stays one second: 44,100 frames at the old rate become 48,000 at the new one.
    ASSERT_EQ(Wave().GetTotalSample(), kRate);
    ASSERT_TRUE(Commit());

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo());
        // Channels, rate, sample format and length must come back together with the audio. The old
        // samples under the new rate would play at the wrong speed and length.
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

TEST_F(SourceReplay, ACommitAfterASpatialSourceBecameAPairGivesEachSideItsOwnSpatialFlag) {
    const Samples silence = Constant(kRate, 0.0f);
    clip = AddClip({Ramp(kRate), silence, silence, silence}, 40 * kSecond);
    // Four channels alone do not make the source spatial, so the flag is set by hand, before the
    // clip's state is rebuilt.
    Wave().GetMediaInfo()->bSpatialAudio = true;
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    WaveObjRef record{clip};
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, record));
    ASSERT_TRUE(Convert(2, kRate, 32));
    // The conversion to two channels has cleared the flag. From here on the two sides of the
    // record differ in it, which is what the rounds below rely on.
    ASSERT_FALSE(Wave().GetMediaSpatialAudioFlag());
    ASSERT_TRUE(Commit());

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Wave().GetChannelCount(), 4);
        EXPECT_TRUE(Wave().GetMediaSpatialAudioFlag());
        EXPECT_EQ(Channel(0), Ramp(kRate));

        // A pair that took the spatial flag along would be rendered as a sound field.
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Wave().GetChannelCount(), 2);
        EXPECT_FALSE(Wave().GetMediaSpatialAudioFlag());
    }
}

TEST_F(SourceReplay, DeletingAndKeepingARangeAreStepsOfTheMix) {
    const Samples ramp = Ramp(10 * kRate);
    struct Case {
        // True keeps the range and removes the rest; false removes the range. Both ends of the
        // range are included.
        bool keep;
        int64_t first, last;
        Samples left;
    };
    // The first case removes seconds 1 to 3 and leaves one second of head and seven of tail. The
    // others keep a range in the middle, at the start and at the end, so that the removed part
    // lies on both sides or on one.
    const Case cases[] = {
        {false, kRate, 3 * kRate - 1,
         [&] {
             Samples s = Slice(ramp, 0, kRate);
             const Samples tail = Slice(ramp, 3 * kRate, 7 * kRate);
             s.insert(s.end(), tail.begin(), tail.end());
             return s;
         }()},
        {true, 2 * kRate, 5 * kRate - 1, Slice(ramp, 2 * kRate, 3 * kRate)},   // both ends go
        {true, 0, 4 * kRate - 1, Slice(ramp, 0, 4 * kRate)},                   // the tail goes
        {true, 6 * kRate, 10 * kRate - 1, Slice(ramp, 6 * kRate, 4 * kRate)},  // the head goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keep << " " << c.first << ".." << c.last);
        // CutWaveFormObjRange keeps the range it is given, the opposite of CutWaveData, which
        // removes it.
        const bool done = c.keep ? Kernel().CutWaveFormObjRange(clip, c.first, c.last)
                                 : Kernel().DeleteWaveFormObjRange(clip, c.first, c.last);
        ASSERT_TRUE(done);
        EXPECT_EQ(Channel(0), c.left);
        // Read before the undo, as the value that the redo has to reach again.
        const int64_t trimOut = clip->GetTrimOutTime();
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Channel(0), ramp);
        EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
        ASSERT_TRUE(Redo());
        EXPECT_EQ(Channel(0), c.left);
        EXPECT_EQ(clip->GetTrimOutTime(), trimOut);
        // Brings back the full ramp, from which the next case starts.
        ASSERT_TRUE(Undo());
    }
    EXPECT_FALSE(Kernel().DeleteWaveFormObjRange(nullptr, 0, 10));
    // Keeping the whole clip changes nothing, so the call gives false and the audio stays as it
    // was.
    EXPECT_FALSE(Kernel().CutWaveFormObjRange(clip, 0, 10 * kRate - 1)) << "nothing to remove";
    EXPECT_EQ(Channel(0), ramp);
}

TEST_F(SourceReplay, ARenderWithAStretchRescalesKeyFramesAndUnitsBothWays) {
    Wave().GetEnvelopes().volume.Assign(
        {{0, 0, 1.0f}, {4 * kSecond, 4 * kRate, 0.5f}, {10 * kSecond, 10 * kRate, 1.0f}});
    ASSERT_TRUE(Wave().AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
    ASSERT_TRUE(Wave().AddDSPUnit(0, 0, 100, 200, 0, {}, {}, kAllChannels));
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE;
    node.llKey = 0;
    // Old length over new length: ten seconds become five. The redo divides times by the ratio and
    // the undo multiplies them.
    node.dRatio = 2.0;
    EditNodeItem item;
    item.pWaveFormObj = clip;
    // A render record holds the whole audio of both sides. Half of the same ramp serves as the
    // rendered side, since the lengths are what the test is about.
    item.vecOldLists = {CopyOf(Wave().GetChannelList(0), 0, 10 * kRate)};
    item.vecNewLists = {CopyOf(Wave().GetChannelList(0), 0, 5 * kRate)};
    // Trim and clip times are in time units and the last value is the length in frames, 480,000
    // here against 240,000 after the render.
    item.before = {0, 10 * kSecond, 0, 10 * kSecond, 10 * kRate};
    item.after = {0, 5 * kSecond, 0, 5 * kSecond, 5 * kRate};
    auto items = std::make_unique<std::vector<EditNodeItem>>(1, item);
    node.vecItems = items.get();

    // The frames and the units move to half their times, and come back; none collapses to 0.
    ASSERT_TRUE(Apply(Kernel(), node, false));
    EXPECT_EQ(Wave().GetTotalSample(), 5 * kRate);
    EXPECT_EQ(clip->GetTrimOutTime(), 5 * kSecond);
    EXPECT_EQ(FrameSamples(Wave()), (std::vector<int64_t>{0, 2 * kRate, 5 * kRate}));
    // The unit ran from 100 to 200, and half of that is 50 to 100.
    EXPECT_EQ(Wave().GetEffectChain().ReadTrack(0).units.at(0).llStart, 50);
    EXPECT_EQ(Wave().GetEffectChain().ReadTrack(0).units.at(0).llEnd, 100);
    ASSERT_TRUE(Apply(Kernel(), node, true));
    EXPECT_EQ(Channel(0), Ramp(10 * kRate));
    EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
    EXPECT_EQ(FrameSamples(Wave()), (std::vector<int64_t>{0, 4 * kRate, 10 * kRate}));
    EXPECT_EQ(Wave().GetEffectChain().ReadTrack(0).units.at(0).llStart, 100);
    EXPECT_EQ(Wave().GetEffectChain().ReadTrack(0).units.at(0).llEnd, 200);

    node.vecItems = nullptr;
    // No track has the id 9, and the replay must fail rather than pick another one.
    node.llKey = 9;
    EXPECT_FALSE(Apply(Kernel(), node, false)) << "no such track";
}

TEST_F(SourceReplay, ARepairStretchesTheKeyFramesAndItsUndoStretchesThemBack) {
    Wave().GetEnvelopes().volume.Assign(
        {{0, 0, 1.0f}, {5 * kSecond, 5 * kRate, 0.5f}, {10 * kSecond, 10 * kRate, 1.0f}});
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_DIALOG_REPAIR;
    node.llValue1 = 2 * kRate;  // one second there became two
    node.llValue2 = kRate;
    node.llValue3 = 2 * kRate;
    EditNodeItem item;
    item.nId = 0;
    item.pWaveFormObj = clip;
    // The replaced part is one second long and its replacement two, so the clip and all that
    // follows the repair shift by one second.
    item.llLength = kRate;
    item.llNewLength = 2 * kRate;
    // Just the repaired stretch is held here, one second from frame 2 * kRate on, and not the
    // whole channel as in a render record.
    item.vecOldLists = {CopyOf(Wave().GetChannelList(0), 2 * kRate, kRate)};
    item.vecNewLists = {CopyOf(later->GetWaveForm()->GetChannelList(0), 0, kRate)};
    // The source of the second clip is one second long, so a second copy is inserted at its end to
    // reach the two seconds that llNewLength states.
    item.vecNewLists[0]->InsertList(kRate, *CopyOf(later->GetWaveForm()->GetChannelList(0), 0, kRate));
    item.before = {0, 10 * kSecond, 0, 10 * kSecond, 10 * kRate};
    item.after = {0, 11 * kSecond, 0, 11 * kSecond, 11 * kRate};
    auto items = std::make_unique<std::vector<EditNodeItem>>(1, item);
    node.vecItems = items.get();
    // The new place comes first and the old one second: the redo puts the clip at 21 s and the
    // undo back at 20 s.
    PlaceInfo place{later, 0, 0, 21 * kSecond, 20 * kSecond};
    node.vecPlaceInfo = {&place};

    ASSERT_TRUE(Apply(Kernel(), node, false));
    EXPECT_EQ(Wave().GetTotalSample(), 11 * kRate);
    // The envelope's stretch rounds to a frame or two; what counts is a second later, and back.
    EXPECT_NEAR(static_cast<double>(FrameSamples(Wave())[1]), 6.0 * kRate, 4.0);
    EXPECT_EQ(later->GetObjPosition(), 21 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime(), 11 * kSecond);
    ASSERT_TRUE(Apply(Kernel(), node, true));
    EXPECT_EQ(Channel(0), Ramp(10 * kRate));
    EXPECT_NEAR(static_cast<double>(FrameSamples(Wave())[1]), 5.0 * kRate, 4.0);
    EXPECT_EQ(later->GetObjPosition(), 20 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
    // The place is a local that is destroyed before the node, so the node drops its pointer while
    // the place still exists.
    node.vecPlaceInfo.clear();
}

TEST_F(SourceReplay, ABakedClipGetsBackItsSourceAndTrims) {
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_MIX_BAKING;
    EditNodeItem item;
    item.pWaveFormObj = clip;
    item.vecOldLists = {CopyOf(Wave().GetChannelList(0), 0, 10 * kRate)};
    // The baked side is the constant of the other clip, so a ramp or a constant in the channel
    // tells at once which side is in place.
    item.vecNewLists = {CopyOf(later->GetWaveForm()->GetChannelList(0), 0, kRate)};
    item.before = {0, 10 * kSecond, 0, 10 * kSecond, 10 * kRate};
    item.after = {0, kSecond, 0, kSecond, kRate};
    auto items = std::make_unique<std::vector<EditNodeItem>>(1, item);
    node.vecItems = items.get();
    // The master's envelope as the baking refitted it to the shorter project, and as it was before.
    const VolumeKeyFrames longer{{0, 0, 1.0f}, {11 * kSecond, 0, 1.0f}};
    const VolumeKeyFrames shorter{{0, 0, 1.0f}, {2 * kSecond, 0, 1.0f}};
    auto masterBefore = std::make_unique<VolumeKeyFrames>(longer);
    auto masterAfter = std::make_unique<VolumeKeyFrames>(shorter);
    // Marks the node as carrying a master state, as SaveMasterStateToEditNode does when the
    // project length changes.
    node.bNodeFlag = true;
    node.fMasterVolume = 1.0f;
    node.pMasterVolumeBefore = masterBefore.get();
    node.pMasterVolumeAfter = masterAfter.get();
    const auto masterFrames = [&] { return Kernel().m_tracks->m_pMasterTrack->GetKeyFrames().Copy(); };

    ASSERT_TRUE(Apply(Kernel(), node, false));
    EXPECT_EQ(Channel(0), Constant(kRate, 0.5f));
    EXPECT_EQ(clip->GetTrimOutTime(), kSecond);
    EXPECT_EQ(masterFrames(), shorter);
    ASSERT_TRUE(Apply(Kernel(), node, true));
    EXPECT_EQ(Channel(0), Ramp(10 * kRate));
    EXPECT_EQ(clip->GetTrimOutTime(), 10 * kSecond);
    EXPECT_EQ(masterFrames(), longer);

    (*items)[0].pWaveFormObj = nullptr;
    EXPECT_FALSE(Apply(Kernel(), node, false)) << "an item without its clip";
    // The refused record must leave the audio of the last undo untouched.
    EXPECT_EQ(Channel(0), Ramp(10 * kRate));
}

// A step in the history holds the clips of its items, as it does all others it names: the clip may leave every track
// and every other holder while the step can still be undone.
TEST_F(SourceReplay, ABakingStepHoldsItsClipsUntilItLeavesTheHistory) {
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_MIX_BAKING;
    // Allocated with new and not held by the test, since this node moves into the history for
    // good.
    EditNodeItem& item = (node.vecItems = new std::vector<EditNodeItem>(1))->front();
    item.pWaveFormObj = clip;
    item.vecOldLists = {CopyOf(Wave().GetChannelList(0), 0, 10 * kRate)};
    item.before = {0, 10 * kSecond, 0, 10 * kSecond, 10 * kRate};
    // Both sides are the same, as the test is about references and not about audio.
    item.after = item.before;
    item.vecNewLists = item.vecOldLists;
    const int32_t held = clip->GetRefCount();
    ASSERT_TRUE(Kernel().AddMixEditNode(std::move(node)));
    EXPECT_EQ(clip->GetRefCount(), held + 1);

    // Taken after the count was noted, so the clip outlives its removal from the track and can
    // still be examined at the end.
    const WaveFormObjRef kept(clip);
    ASSERT_TRUE(track->DeleteTrackObj(clip, false, 0));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Channel(0), Ramp(10 * kRate));
    Kernel().ClearMixHistory();
    // The history added one reference and gave it back. The track gave up its own and `kept` added
    // one, which brings the count to where it began.
    EXPECT_EQ(clip->GetRefCount(), held);
}

}  // namespace
}  // namespace brevasco::test
