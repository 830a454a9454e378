// How the steps of a waveform's history are undone and redone.
#include <brevasco/Dsp.h>

#include "editing/wave/RangeEditSupport.h"
#include "tests/editing/wave/CurrentWaveSupport.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using Pair = std::pair<int64_t, int64_t>;

/// Copies of [start, start + length) of every channel, or of one, at the channels' indices.
WavListArray ListsOf(const CWaveForm& wave, int64_t start, int64_t length, std::optional<int32_t> only = {}) {
    // The index is the channel number even when one channel is asked for: with `only` = 1 the copy
    // is at [1], and the entry of channel 0 is not set.
    WavListArray lists;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
        if (!only || *only == c)
            lists[c] = range_edit::CopyChannelRange(wave, c, start, length);
    }
    return lists;
}

WavListVector SilenceFor(const CWaveForm& wave, int64_t length, int32_t channel) {
    // One entry for each channel, null except for the one asked for. The channel must be below the
    // waveform's channel count, as it is used as an index unchecked.
    WavListVector lists(static_cast<size_t>(wave.GetChannelCount()));
    lists[channel] = range_edit::SilentList(wave, channel, length);
    return lists;
}

CurrentWave& StereoRampIn(CurrentWave& f, size_t frames = 48'000) {
    // The channels get different ramps, so that audio put back into the wrong channel shows up in
    // a comparison.
    CWaveForm& wave = f.Open(MakeWaveForm({Ramp(frames), Ramp(frames, -1.0f)}, 48'000));
    // This leaves the volume envelope with its two end frames, at 0 and at the last sample, 47,999
    // for the default length. The position lists below count on both.
    wave.ResetKeyFrames();
    return f;
}

TEST(WaveHistory, AStepWithoutACaseChangesNothingAndReportsItsType) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    // With an empty history both calls return false and send no notification.
    EXPECT_FALSE(f.Undo());
    EXPECT_FALSE(f.Redo());
    EXPECT_TRUE(f.changes.empty());

    WaveEditNode step;
    step.nRedoType = BV_EDIT_RESTORE_RANGES;  // has no redo
    step.nUndoType = BV_EDIT_CROP_ONE_END;    // has no undo
    wave.AddEditNode(std::move(step));
    const std::vector<Samples> before = f.Channels();
    // The step counts as undone although its type has no undo: the call succeeds and the index
    // moves to -1. Otherwise such a step would block the way to the older ones.
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetEditNodeIndex(), -1);
    WaveChangeInfo info = f.LastChange();
    EXPECT_EQ(RangeOf(info), Pair(-1, -1));
    EXPECT_EQ(info.nUndoType, static_cast<int32_t>(BV_EDIT_CROP_ONE_END));
    EXPECT_EQ(info.nRedoType, -1);
    EXPECT_EQ(info.bValid, 0);
    ASSERT_TRUE(f.Redo());
    info = f.LastChange();
    EXPECT_EQ(info.nUndoType, -1);
    EXPECT_EQ(info.nRedoType, static_cast<int32_t>(BV_EDIT_RESTORE_RANGES));
    EXPECT_EQ(info.bValid, 0);
    EXPECT_EQ(f.Channels(), before);
    // One notification for the undo and one for the redo; the two calls on the empty history added
    // none.
    EXPECT_EQ(f.changes.size(), 2u);
}

TEST(WaveHistory, AStepWithoutSnapshotsLeavesTheChainAndAnEmptyOneEmptiesIt) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    // Adding the track and the unit directly records no step, so the step made below is node 0.
    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_ECHO, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(0, 0, 1'000, 2'000, 0, {}, EffectCustomSetting{}, kAllChannels));
    // A range rendered in place, as a spectral render records it: no snapshot of the chain.
    WaveEditNode step;
    step.nRedoType = step.nUndoType = BV_EDIT_APPLY_DSP_RANGE;
    step.llStart = step.llStart2 = 100;
    step.llLength = step.llLength2 = 100;
    step.dwChannelMask = kAllChannels;
    // Old and new lists are the same copies, so the audio is equal on either side and only the
    // handling of the chain is under test.
    step.pOldLists = step.pNewLists = ListsOf(wave, 100, 100);
    wave.AddEditNode(std::move(step));
    ASSERT_TRUE(f.Undo());
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(wave.GetTrackCount(), 1u);
    // The end is inclusive: 100 + 100 - 1 is 199.
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(100, 199));

    // A null snapshot means that the step did not touch the chain. A snapshot without tracks means
    // that the chain was empty before the step, so undo has to remove the echo track.
    wave.GetEditNode(0)->pEffectsBefore = std::make_unique<EffectList>();
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetTrackCount(), 0u);
}

TEST(WaveHistory, OneChannelBakedRangesKeepTheOtherChannelAndUndoInReverse) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    const std::vector<Samples> original = f.Channels();
    // Two overlapping ranges of the right channel become silence, one after the other.
    WaveEditNode step;
    step.nRedoType = step.nUndoType = BV_EDIT_BAKE_EFFECT_MUL_RANGE;
    step.dwChannelMask = SPEAKER_FRONT_RIGHT;
    EditNodeItem first{.llStart = 100, .llLength = 100};
    // The left entry is null but must be there, since the lists are read by channel index. The
    // mask names the right channel only.
    first.vecOldLists = {nullptr, ListsOf(wave, 100, 100, 1)[1]};
    first.vecNewLists = SilenceFor(wave, 100, 1);
    ASSERT_TRUE(wave.RemoveData(100, 100, 100, first.vecNewLists, SPEAKER_FRONT_RIGHT, false, false));
    EditNodeItem second{.llStart = 150, .llLength = 100};
    // This copy is taken after the first range was silenced, so its frames 150 to 199 are already
    // silent. Undo must put back the second range first and then the first, which brings those 50
    // frames back. In the order of recording, the second copy would write the silence over them
    // again.
    second.vecOldLists = {nullptr, ListsOf(wave, 150, 100, 1)[1]};
    second.vecNewLists = SilenceFor(wave, 100, 1);
    ASSERT_TRUE(wave.RemoveData(150, 100, 100, second.vecNewLists, SPEAKER_FRONT_RIGHT, false, false));
    step.pItems = {first, second};
    wave.AddEditNode(std::move(step));
    std::vector<Samples> baked = original;
    // The ranges 100 to 199 and 150 to 249 together cover 150 frames.
    std::fill_n(baked[1].begin() + 100, 150, 0.0f);
    ASSERT_EQ(f.Channels(), baked);

    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(f.Channels(), original);
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(f.Channels(), baked);
}

TEST(WaveHistory, ARangeRenderedAtItsOwnLengthLeavesTheKeyFramesWhereTheyAre) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    // The time is 5,000 × 10,000,000 / 48,000, cut to a whole number. The frame lies behind the
    // rendered range of 1,000 to 1,099, where a change of length would move it.
    CVolumeKeyFrame frame{1'041'666, 5'000, 0.5f};
    ASSERT_TRUE(wave.InsertKeyFrame(0, frame, true));
    WaveEditNode step;
    step.nRedoType = step.nUndoType = BV_EDIT_APPLY_DSP_RANGE;
    step.llStart = step.llStart2 = 1'000;
    step.llLength = step.llLength2 = 100;
    step.dwChannelMask = kAllChannels;
    step.pOldLists = step.pNewLists = ListsOf(wave, 1'000, 100);
    wave.AddEditNode(std::move(step));
    // Several rounds, because a small shift in each undo or redo would add up and show.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(f.Undo());
        ASSERT_TRUE(f.Redo());
    }
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 5'000, 47'999));
}

TEST(WaveHistory, WrittenRangesBringBackTheEnvelopesThatTheStepSaved) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    const auto before = wave.GetEnvelopes().volume.Copy();
    // One range of 100 frames became 150, and the envelope was changed with it.
    WaveEditNode step;
    step.nRedoType = BV_EDIT_WRITE_RANGES;
    step.nUndoType = BV_EDIT_RESTORE_RANGES;
    step.llStart = step.llStart2 = 1'000;
    // The two lengths belong to the two states: 100 frames before the edit and 150 after it. Undo
    // and redo each replace the length of the state they leave.
    step.llLength = 100;
    step.llLength2 = 150;
    step.dwChannelMask = kAllChannels;
    EditNodeItem item{.llStart = 1'000, .llLength = 100, .llNewLength = 150};
    const WavListArray old = ListsOf(wave, 1'000, 100);
    // The longer audio is borrowed from frames 2,000 to 2,149 of the same waveform, before
    // anything has changed.
    const WavListArray longer = ListsOf(wave, 2'000, 150);
    item.vecOldLists = {old[0], old[1]};
    item.vecNewLists = {longer[0], longer[1]};
    step.pItems = {item};
    range_edit::SaveEnvelopes(wave, step, kBeforeEdit);
    // The state after the edit is written by hand, with a frame at 1,200 that the waveform never
    // had. It can only appear if redo takes the saved envelope instead of moving the present
    // frames.
    step.pVolumeKeys[kAfterEdit] = std::make_unique<VolumeKeyFrames>(
        VolumeKeyFrames{{0, 0, 1.0f}, {250'000, 1'200, 0.25f}, {10'010'416, 48'049, 1.0f}});
    // The balance did not change, but it is saved for both sides like the volume.
    step.pBalanceKeys[kAfterEdit] = std::make_unique<BalanceFrames>(*step.pBalanceKeys[kBeforeEdit]);
    wave.AddEditNode(std::move(step));
    ASSERT_TRUE(wave.SetEditNodeIndex(-1));  // recorded as undone, so that redo makes the edit
    ASSERT_TRUE(f.Redo());
    // 48,000 - 100 + 150 frames, and the changed range ends at 1,000 + 150 - 1.
    ASSERT_EQ(wave.GetTotalSample(), 48'050);
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 1'200, 48'049));
    EXPECT_EQ(RangeOf(f.LastChange()), Pair(1'000, 1'149));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetTotalSample(), 48'000);
    // Whole key frames are compared, with their times and values, not just their positions.
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy(), before);
}

TEST(WaveHistory, KeyFrameStepsPutFramesBackWhereTheyWere) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    for (const int64_t position : {10'000, 20'000, 30'000}) {
        CVolumeKeyFrame frame{position * 10'000'000 / 48'000, position, 0.5f};
        // The index is that of the frame after which the new one goes. With two frames it is 0,
        // with three it is 1, so each new frame lands just before the one at 47,999. The false
        // lets the insertion record its own step, as the count below shows.
        ASSERT_TRUE(wave.InsertKeyFrame(wave.GetEnvelopes().volume.Count() - 2, frame, false));
    }
    ASSERT_EQ(wave.GetEditNodeCount(), 3);
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 10'000, 20'000, 30'000, 47'999));
    // Redoing an insertion records nothing.
    ASSERT_TRUE(f.Undo());
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 10'000, 20'000, 47'999));
    ASSERT_TRUE(f.Redo());
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 10'000, 20'000, 30'000, 47'999));
    // A redo that went through the recording path would add a step of its own to the history.
    EXPECT_EQ(wave.GetEditNodeCount(), 3);

    // The last frame deleted comes back at the end.
    ASSERT_TRUE(wave.DeleteKeyFrame(4, {}));
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 10'000, 20'000, 30'000));
    ASSERT_TRUE(f.Undo());
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 10'000, 20'000, 30'000, 47'999));

    // A cleared envelope comes back whole and in order.
    const auto before = wave.GetEnvelopes().volume.Copy();
    // Clearing keeps the two end frames. Undo must therefore replace the envelope and not add the
    // saved frames to it, which would give seven frames instead of five.
    ASSERT_TRUE(wave.ClearKeyFrame(true));
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 47'999));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetEnvelopes().volume.Copy(), before);
    ASSERT_TRUE(f.Redo());
    EXPECT_THAT(f.VolumePositions(), ElementsAre(0, 47'999));
}

TEST(WaveHistory, BookmarkStepsAddRemoveAndMoveBookmarksBack) {
    CurrentWave f;
    CWaveForm& wave = StereoRampIn(f).wave();
    // Reads the list anew at each call, in the order in which the waveform keeps it.
    const auto times = [&] {
        std::vector<int64_t> result;
        for (const WaveBookmark& bookmark : *wave.GetBookmarkList())
            result.push_back(bookmark.cnsTime);
        return result;
    };
    for (const int64_t time : {1'000, 2'000, 3'000}) {
        WaveBookmark bookmark{.cnsTime = time};
        ASSERT_TRUE(wave.AddBookmark(&bookmark));
    }
    WaveBookmark later{.cnsTime = 4'000};
    // The list is kept in order of time, so the changed bookmark moves from index 0 to index 2.
    // Undo has to find it at its new place, not at the index that was passed in.
    ASSERT_TRUE(wave.ModifyBookmark(0, &later));  // the first becomes the last
    EXPECT_THAT(times(), ElementsAre(2'000, 3'000, 4'000));
    ASSERT_TRUE(f.Undo());
    EXPECT_THAT(times(), ElementsAre(1'000, 2'000, 3'000));
    ASSERT_TRUE(f.Redo());
    EXPECT_THAT(times(), ElementsAre(2'000, 3'000, 4'000));
    ASSERT_TRUE(wave.DeleteBookmark(1));
    EXPECT_THAT(times(), ElementsAre(2'000, 4'000));
    ASSERT_TRUE(f.Undo());
    EXPECT_THAT(times(), ElementsAre(2'000, 3'000, 4'000));
    // The first round undoes the change of time once more, and the second removes the bookmark at
    // 3,000 that was added last.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(f.Undo());
    EXPECT_THAT(times(), ElementsAre(1'000, 2'000));
    // A bookmark step changes no audio, so it reports no valid range.
    EXPECT_FALSE(f.LastChange().bValid);
}

TEST(WaveHistory, AnEffectChainStepReportsItsRangeOnlyWhenItHasOne) {
    // The range {0, 0} stands for a step that has no range to report.
    for (const auto& [range, valid] : {std::pair{SampleRange{0, 0}, false}, {SampleRange{100, 200}, true}}) {
        CurrentWave f;
        CWaveForm& wave = StereoRampIn(f).wave();
        // Has to come before the first change, since the chain as it is at this point is what undo
        // brings back: here, one without tracks.
        f.kernel().BeginEffectChainEdit();
        ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_ECHO, false, -1));
        ASSERT_TRUE(wave.AddDSPUnit(0, 0, 1'000, 2'000, 0, {}, EffectCustomSetting{}, kAllChannels));
        f.kernel().RecordEffectChainEdit(&range);
        // The track and its unit make one step together, so a single undo removes both.
        ASSERT_EQ(wave.GetEditNodeCount(), 1);
        ASSERT_TRUE(f.Undo());
        EXPECT_EQ(wave.GetTrackCount(), 0u);
        EXPECT_EQ(f.LastChange().bValid, valid ? 1 : 0);
        if (valid) {
            // The end is passed on as it was given, 200, without taking one off.
            EXPECT_EQ(RangeOf(f.LastChange()), Pair(100, 200));
        }
        ASSERT_TRUE(f.Redo());
        EXPECT_EQ(wave.GetTrackCount(), 1u);
    }
}

TEST(WaveHistory, AConversionStepSwapsFormatAndListsAndNeedsAllItsValues) {
    CurrentWave f;
    const Samples mono = Ramp(2'000);
    CWaveForm& wave = f.Open(MakeWaveForm({mono}, 48'000));
    wave.ResetKeyFrames();
    // As if converted to stereo: both channels hold the old audio.
    WaveEditNode step;
    step.nRedoType = step.nUndoType = BV_EDIT_CONVERT;
    // The fifth value is the frame count. The conversion is applied only when all five are there.
    step.pUndoValues = {1, 48'000, 16, 0x1, 2'000};
    step.pRedoValues = {2, 48'000, 32, 0x3};  // one value short
    step.pOldLists = ListsOf(wave, 0, 2'000);
    step.pNewLists[0] = range_edit::CopyChannelRange(wave, 0, 0, 2'000);
    // The right channel needs a list object of its own: with a shared one, setting the channel
    // type below would change the left channel too.
    step.pNewLists[1] = std::make_shared<CVirtualWavList>(*step.pNewLists[0]);
    step.pNewLists[1]->SetChannelType(SPEAKER_FRONT_RIGHT);
    wave.AddEditNode(std::move(step));
    // The waveform is still mono here, so this undo sets the format that it already has. The redo
    // after it returns true and moves the index, but the short value list keeps it from touching
    // the format or the audio.
    ASSERT_TRUE(f.Undo());
    ASSERT_TRUE(f.Redo());
    EXPECT_EQ(wave.GetChannelCount(), 1);
    EXPECT_EQ(f.LastChange().bValid, 0);

    // With the fifth value in place the same step can be applied, without being recorded again.
    wave.GetEditNode(0)->pRedoValues.push_back(2'000);
    ASSERT_TRUE(f.Undo());
    ASSERT_TRUE(f.Redo());
    ASSERT_EQ(wave.GetChannelCount(), 2);
    EXPECT_EQ(wave.GetChannelType(1), SPEAKER_FRONT_RIGHT);
    EXPECT_EQ(f.Channels(), (std::vector<Samples>{mono, mono}));
    ASSERT_TRUE(f.Undo());
    EXPECT_EQ(wave.GetChannelCount(), 1);
    // The format comes back from the saved values: redo had set 32 bits and undo sets the 16 of
    // its own list.
    EXPECT_EQ(wave.GetBPS(), 16u);
    EXPECT_EQ(f.Channels(), std::vector<Samples>{mono});
}

}  // namespace
}  // namespace brevasco::test
