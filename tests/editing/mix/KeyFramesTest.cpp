// Key-frame commands, drags and adjustments of clips and of the master track, with their undo and redo.
#include <brevasco/IBrevasco.h>

#include "editing/history/MixHistoryState.h"
#include "editing/history/OperationHelper.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

// Edits volume and balance key frames in three ways, by single commands, by drags spread over
// several calls and by adjustments between a backup and a commit, and checks the frames and the
// history afterwards. The fixture places one ten-second clip on track 0; its helpers fill the
// requests and turn the engine's lists into plain Frame values that can be compared. A drag takes
// its backup in the call marked as first and makes its record in the call marked as last. Undo and
// redo then replay the mix history, while a drag in the wave editor is recorded with the waveform
// itself.
constexpr uint32_t kClipRate = 48'000;

struct Frame {
    int64_t time = 0;
    int64_t sample = 0;
    float value = 0;
    bool operator==(const Frame&) const = default;
};

inline void PrintTo(const Frame& f, std::ostream* out) {
    *out << "{" << f.time << ", " << f.sample << ", " << f.value << "}";
}

template <class List>
std::vector<Frame> FramesOf(const List& list) {
    std::vector<Frame> frames;
    for (const auto& frame : list)
        frames.push_back({frame.cnsKeyTime, frame.sampleKeyTime, ValueOf(frame)});
    return frames;
}

class KeyFrames : public MixFixture {
protected:
    KeyFrames() {
        // The source must be open before AddClip places a clip of it. Its ten seconds are 480,000
        // samples, so the clip's last frame lies at sample 479,999.
        kernel.m_waves->m_OpenWaveForms.push_back(
            MakeSource({Samples(static_cast<size_t>(10 * kClipRate), 0.25f)}, kClipRate));
        AddTrack(0);
        clip = AddClip(0, 0);
    }

    // With record false the engine changes the frames without adding a history step, as an
    // adjustment needs, whose commit makes the step.
    KeyFrameEditInfo Edit(int32_t index, int64_t time, float value, bool record = true) const {
        KeyFrameEditInfo info;
        info.pWaveFormObj = clip;
        info.nTrackID = 0;
        info.nIndex = index;
        info.cnsKeyTime = time;
        info.fValue = value;
        info.bAddEditNode = record;
        return info;
    }

    KeyFrameEditInfo MasterEdit(int32_t index, int64_t time, float value) const {
        KeyFrameEditInfo info = Edit(index, time, value);
        info.pWaveFormObj = nullptr;
        info.nTrackID = BV_MASTER_TRACK_ID;
        return info;
    }

    std::vector<Frame> ClipVolume() const { return FramesOf(*clip->GetObjKeyFrames()); }
    std::vector<Frame> ClipBalance() const { return FramesOf(*clip->GetObjBalanceFrames()); }
    std::vector<Frame> MasterVolume() const { return FramesOf(Master().GetKeyFrames().Frames()); }
    CMasterTrack& Master() const { return *kernel.m_tracks->m_pMasterTrack; }
    /// The steps that can be undone.
    size_t Records() const { return static_cast<size_t>(kernel.m_history->m_nMixEditIndex + 1); }
    /// Sends a copy, so that the engine cannot change the test's record.
    template <class Record>
    bool Send(int32_t command, Record record) {
        return host.Send(command, record);
    }
    bool Undo() { return host.Send(BV_CMD_MIX_UNDO); }
    bool Redo() { return host.Send(BV_CMD_MIX_REDO); }

    CWaveFormObj* clip = nullptr;
};

TEST_F(KeyFrames, AddedAndDeletedFramesComeBackWhereTheyWereOnUndoAndRedo) {
    const std::vector<Frame> original = ClipVolume();
    ASSERT_EQ(original, (std::vector<Frame>{{0, 0, 1.0f}, {kTen, 10 * kClipRate - 1, 1.0f}}));

    // Index 0 puts the new frame behind frame 0, not in front of it, so it lands between the two.
    KeyFrameEditInfo add = Edit(0, 50'000'000, 0.5f);
    add.sampleKeyTime = 7;  // the engine derives positions itself
    ASSERT_TRUE(Send(BV_CMD_ADD_VOLUME_KEY_FRAME, add));
    // Times count in units of 100 ns: 50,000,000 is 5 s, and 5 times 48,000 is sample 240,000,
    // whatever the request said.
    const Frame added{50'000'000, 240'000, 0.5f};
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{original[0], added, original[1]}));

    // The host passes a zeroed frame; the record keeps the one that left the list.
    KeyFrameEditInfo remove = Edit(0, 0, 0.0f);
    ASSERT_TRUE(Send(BV_CMD_DELETE_VOLUME_KEY_FRAME, remove));
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{added, original[1]}));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{original[0], added, original[1]}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume(), original);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{original[0], added, original[1]}));
    ASSERT_TRUE(Redo());
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{added, original[1]}));
}

TEST_F(KeyFrames, AFrameAddedToTheMastersEmptyEnvelopeIsUndoneToAnEmptyOne) {
    ASSERT_TRUE(MasterVolume().empty());
    ASSERT_TRUE(Send(BV_CMD_ADD_VOLUME_KEY_FRAME, MasterEdit(0, 20'000'000, 0.5f)));
    // The master's frame carries no sample position: at 2 s it is still 0.
    EXPECT_EQ(MasterVolume(), (std::vector<Frame>{{20'000'000, 0, 0.5f}}));
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(MasterVolume().empty());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(MasterVolume(), (std::vector<Frame>{{20'000'000, 0, 0.5f}}));
}

TEST_F(KeyFrames, InsertIndexesFollowTheListKinds) {
    // Two frames: the volume list of a clip appends at its count and refuses beyond, balance and master append.
    struct Case {
        int32_t command;
        bool master;
        int32_t index;
        bool accepted;
    };
    const Case cases[] = {
        {BV_CMD_ADD_VOLUME_KEY_FRAME, false, 2, true},   {BV_CMD_ADD_VOLUME_KEY_FRAME, false, 4, false},
        {BV_CMD_ADD_BALANCE_KEY_FRAME, false, 5, true},  {BV_CMD_ADD_VOLUME_KEY_FRAME, true, 9, true},
        {BV_CMD_ADD_VOLUME_KEY_FRAME, false, -1, false}, {BV_CMD_ADD_BALANCE_KEY_FRAME, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " master " << c.master << " index " << c.index);
        const size_t records = Records();
        KeyFrameEditInfo info = c.master ? MasterEdit(c.index, 1'000, 2.0f) : Edit(c.index, 1'000, 2.0f);
        const std::vector<Frame> before = c.command == BV_CMD_ADD_VOLUME_KEY_FRAME ? ClipVolume() : ClipBalance();
        EXPECT_EQ(host.Send(c.command, info), c.accepted);
        EXPECT_EQ(Records(), records + (c.accepted ? 1 : 0));
        if (c.accepted && !c.master) {
            const auto after = c.command == BV_CMD_ADD_VOLUME_KEY_FRAME ? ClipVolume() : ClipBalance();
            EXPECT_EQ(after.back().value, 2.0f);
            // An accepted change to the clip is undone at once, which keeps its lists at two
            // frames, the length that the indices 2, 4 and 5 are chosen for.
            ASSERT_TRUE(Undo());
        }
        if (!c.master) {
            EXPECT_EQ(c.command == BV_CMD_ADD_VOLUME_KEY_FRAME ? ClipVolume() : ClipBalance(), before);
        }
    }
}

TEST_F(KeyFrames, ChangeAndResetKeepValuesUnclampedAndUndoExactly) {
    const std::vector<Frame> original = ClipVolume();
    ASSERT_TRUE(Send(BV_CMD_MODIFY_VOLUME_KEY_FRAME, Edit(1, 40'000'000, 7.5f)));
    // 4 s is sample 192,000, and 7.5 is kept although a drag stops at 4.0.
    EXPECT_EQ(ClipVolume()[1], (Frame{40'000'000, 192'000, 7.5f}));
    KeyFrameEditInfo outside = Edit(2, 0, 1.0f);
    EXPECT_FALSE(Send(BV_CMD_MODIFY_VOLUME_KEY_FRAME, outside));

    ASSERT_TRUE(Send(BV_CMD_ADD_VOLUME_KEY_FRAME, Edit(0, 10'000'000, 3.0f)));
    // The reset keeps the first and the last frame at their present times, sets both to 1.0 and
    // drops the one between. The 0.0 in the request plays no part.
    ASSERT_TRUE(Send(BV_CMD_REPLACE_VOLUME_KEY_FRAMES, Edit(0, 0, 0.0f)));
    EXPECT_EQ(ClipVolume(), (std::vector<Frame>{{0, 0, 1.0f}, {40'000'000, 192'000, 1.0f}}));

    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume().size(), 3u);
    // Three accepted edits need three undos: reset, add, change. The refused one left no step.
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume(), original);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(ClipVolume()[1].value, 7.5f);
}

TEST_F(KeyFrames, ARemixClipRecordsOnlyInTheWorkModesThatAllowIt) {
    struct Case {
        uint32_t mode;
        bool applied;
        bool records;
    };
    // In these cases modes 0 and 3 do not record, mode 1 does, and mode 2 does while the DSP is
    // applied. The frame is added either way. The clip keeps its frames from case to case, so the
    // counts are taken relative to the start of each case.
    for (const Case& c : {Case{0, false, false}, Case{3, true, false}, Case{1, false, true}, Case{2, true, true},
                          Case{2, false, false}}) {
        SCOPED_TRACE(testing::Message() << "work mode " << c.mode << " applied " << c.applied);
        clip->CreateCurrentDSP(DSP_ID_REMIX);
        clip->SetWorkMode(c.mode);
        clip->SetApplyDSP(c.applied);
        const size_t records = Records();
        const size_t frames = ClipVolume().size();
        ASSERT_TRUE(Send(BV_CMD_ADD_VOLUME_KEY_FRAME, Edit(0, 1'000, 0.5f)));
        EXPECT_EQ(ClipVolume().size(), frames + 1);
        EXPECT_EQ(Records(), records + (c.records ? 1 : 0));
        // In work mode 2 the snapshot copy follows the recorded change.
        if (c.mode == 2 && c.applied) {
            EXPECT_EQ(FramesOf(*clip->GetObjTempKeyFrames(kSnapshotCopy)), ClipVolume());
        }
    }
}

TEST_F(KeyFrames, ADragIsOneStepWhoseUndoRestoresTheFramesBeforeIt) {
    // At 3.8 the frame has 0.2 left below the limit of 4.0, less than the 0.5 that the drag asks
    // for at its end.
    ASSERT_TRUE(Send(BV_CMD_MODIFY_VOLUME_KEY_FRAME, Edit(1, kTen, 3.8f)));
    const std::vector<Frame> before = ClipVolume();
    const size_t records = Records();
    KeyFrameDragInfo first{0, 0.2f, true, false};
    KeyFrameDragInfo last{0, 0.5f, false, true};
    const std::vector<int32_t> both{0, 1};
    ASSERT_TRUE(kernel.SetVolumeKeyFrames(&first, clip, both, true));
    // The first call takes the backup, but the record waits for the last call, so the whole drag
    // is undone in one step.
    EXPECT_EQ(Records(), records);
    ASSERT_TRUE(kernel.SetVolumeKeyFrames(&last, clip, both, true));
    // The delta shrinks so that the frames keep their distance: 1.2 and 4.0.
    EXPECT_FLOAT_EQ(ClipVolume()[0].value, 1.2f);
    EXPECT_FLOAT_EQ(ClipVolume()[1].value, 4.0f);
    EXPECT_EQ(Records(), records + 1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume(), before);
    ASSERT_TRUE(Redo());
    EXPECT_FLOAT_EQ(ClipVolume()[0].value, 1.2f);
}

TEST_F(KeyFrames, AMasterBalanceDragAndAWaveEditorDragEachMakeOneStepOfTheirOwnHistory) {
    Master().GetBalanceFrames().Assign({{0, 0, 1.0f}, {kTen, 0, 1.0f}});
    const size_t records = Records();
    // The deltas count from the drag's start, not from the previous call: the frame ends at 1.0 +
    // 0.3 = 1.3, not at 1.6.
    for (const KeyFrameDragInfo& step : {KeyFrameDragInfo{BV_MASTER_TRACK_ID, 0.1f, true, false},
                                         KeyFrameDragInfo{BV_MASTER_TRACK_ID, 0.2f, false, false},
                                         KeyFrameDragInfo{BV_MASTER_TRACK_ID, 0.3f, false, true}})
        ASSERT_TRUE(kernel.SetBalanceKeyFrames(&step, nullptr, {1}, true));
    ASSERT_EQ(Records(), records + 1);
    EXPECT_EQ(kernel.m_history->m_MixEditNodes.back()->nRedoType, static_cast<uint32_t>(BV_EDIT_BALANCE_KEYS_SET));
    EXPECT_FLOAT_EQ(Master().GetBalanceFrames().Frames()[1].balance, 1.3f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Master().GetBalanceFrames().Frames()[1].balance, 1.0f);

    CWaveForm* wave = kernel.OpenWaveForm(0);
    kernel.m_waves->m_pCurWaveForm = wave;
    const int32_t steps = wave->GetEditNodeCount();
    const size_t mixRecords = Records();
    KeyFrameDragInfo whole{0, -0.5f, true, true};
    // False in the last argument sends the drag to the current waveform, so the new step goes into
    // that waveform's list at the old count, and the mix history does not grow.
    ASSERT_TRUE(kernel.SetBalanceKeyFrames(&whole, nullptr, {0}, false));
    EXPECT_EQ(wave->GetEditNodeCount(), steps + 1);
    EXPECT_EQ(wave->GetEditNode(steps)->nRedoType, static_cast<uint32_t>(BV_EDIT_WAVE_BALANCE_KEYS_REPLACE));
    EXPECT_EQ(Records(), mixRecords);
    kernel.m_waves->m_pCurWaveForm = nullptr;
}

TEST_F(KeyFrames, ADragWithoutABackupRecordsThePresentFramesAsBefore) {
    // One call that begins and ends, and a last call with no frames: neither took a copy for this change.
    const std::vector<Frame> original = ClipVolume();
    // Both flags are set, so the same call starts and ends the drag: 1.0 goes to 0.5 and undo must
    // bring back 1.0.
    KeyFrameDragInfo whole{0, -0.5f, true, true};
    ASSERT_TRUE(kernel.SetVolumeKeyFrames(&whole, clip, {0}, true));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipVolume(), original);

    KeyFrameDragInfo last{0, 0.5f, false, true};
    ASSERT_TRUE(kernel.SetBalanceKeyFrames(&last, clip, {}, true));
    ASSERT_TRUE(Undo());
    // A missing backup taken for an empty list would make this undo clear the balance frames; both
    // must still be there.
    EXPECT_EQ(ClipBalance().size(), 2u);

    // A backup and a commit without a backup of the master: the record must not empty its envelope.
    ASSERT_TRUE(Send(BV_CMD_ADD_VOLUME_KEY_FRAME, MasterEdit(0, 0, 0.5f)));
    // The last value selects the phase: 1 takes the backup, 2 commits. Here the commit comes
    // without a backup, and undoing it must leave the frame added just before, not remove it.
    MasterKeyFrameMode commit{BV_MASTER_TRACK_ID, KEY_FRAME_MODE_RECORD_VOLUME, 1.0f, 1.0f, 2};
    ASSERT_TRUE(Send(BV_CMD_KEY_FRAME_SESSION, commit));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(MasterVolume(), (std::vector<Frame>{{0, 0, 0.5f}}));
}

TEST_F(KeyFrames, AnAdjustmentRecordsTheChangeAgainstItsBackup) {
    MasterKeyFrameMode track{0, KEY_FRAME_MODE_RECORD_BALANCE, 1.0f, 1.0f, 1};
    ASSERT_TRUE(Send(BV_CMD_KEY_FRAME_SESSION, track));
    const std::vector<Frame> before = ClipBalance();
    // This edit adds no step of its own. The commit makes the step, from the backup to the present
    // frames, so one undo takes the balance from 0.25 back to its old value.
    ASSERT_TRUE(Send(BV_CMD_MODIFY_BALANCE_KEY_FRAME, Edit(0, 0, 0.25f, false)));
    track.nReserved = 2;
    ASSERT_TRUE(Send(BV_CMD_KEY_FRAME_SESSION, track));
    const std::vector<Frame> after = ClipBalance();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(ClipBalance(), before);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(ClipBalance(), after);

    // Bad entries: an unknown track stops the call before any record, another kind records nothing.
    const size_t records = Records();
    MasterKeyFrameMode missing{7, KEY_FRAME_MODE_RECORD_VOLUME, 1.0f, 1.0f, 2};
    MasterKeyFrameMode kind5{0, 5, 1.0f, 1.0f, 2};
    // The valid track stands before the missing one, so recording while going through the list
    // would leave a step behind.
    std::vector<MasterKeyFrameMode*> withMissing{&track, &missing};
    std::vector<MasterKeyFrameMode*> ofKind5{&kind5};
    EXPECT_FALSE(Send(BV_CMD_KEY_FRAME_SESSION, missing));
    // A kind that records nothing still succeeds as a command, whereas AdjustKeyFrames answers
    // false for a list with nothing to record.
    EXPECT_TRUE(Send(BV_CMD_KEY_FRAME_SESSION, kind5));
    EXPECT_FALSE(kernel.AdjustKeyFrames(&withMissing));
    EXPECT_FALSE(kernel.AdjustKeyFrames(&ofKind5));
    EXPECT_FALSE(kernel.BackupKeyFrames(nullptr));
    EXPECT_EQ(Records(), records);
}

TEST_F(KeyFrames, TheVolumeOfATrackWithoutClipsIsUndoneToo) {
    AddTrack(1);
    // In SetTrackVolumes the value is the new volume, not a delta. Without clips there are no key
    // frames to restore, so the undo must bring back the track's own volume.
    KeyFrameDragInfo step{1, 0.5f, true, true};
    std::vector<KeyFrameDragInfo*> steps{&step};
    ASSERT_TRUE(kernel.SetTrackVolumes(&steps));
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 0.5f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 1.0f);
    EXPECT_EQ(ClipVolume().size(), 2u);  // the earlier steps stay
}

// Adds a second track with two adjoining clips; the clip on track 0 from the base fixture stays
// and is not the target of these drags.
class TrackVolumes : public KeyFrames {
protected:
    TrackVolumes() {
        AddTrack(1);
        first = AddClip(1, 0);
        second = AddClip(1, kTen);
    }

    CWaveFormObj* first = nullptr;
    CWaveFormObj* second = nullptr;
};

TEST_F(TrackVolumes, ADragMovesEveryFrameAndRecordsOneStatePerClip) {
    KeyFrameDragInfo step{1, 0.5f, true, true};
    std::vector<KeyFrameDragInfo*> steps{&step};
    ASSERT_TRUE(kernel.SetTrackVolumes(&steps));
    EXPECT_EQ(Volumes(first), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(Volumes(second), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 0.5f);
    const MixEditNode& record = *kernel.m_history->m_MixEditNodes.back();
    ASSERT_NE(record.pVolumeStates, nullptr);
    // The step holds one state for a clip, not one for a frame: two clips with two frames each
    // give 2, not 4.
    ASSERT_EQ(record.pVolumeStates->size(), 2u);
    EXPECT_EQ(record.pVolumeStates->front().before.fVolume, 1.0f);
    EXPECT_EQ(record.pVolumeStates->front().after.fVolume, 0.5f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Volumes(first), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 1.0f);
}

TEST_F(TrackVolumes, AnUnknownTrackIsRefusedBeforeAnyVolumeMoves) {
    KeyFrameDragInfo known{1, 0.5f, true, true};
    KeyFrameDragInfo unknown{9, 0.5f, true, true};
    // The known track comes first, so a check made during the change would already have moved it.
    std::vector<KeyFrameDragInfo*> steps{&known, &unknown};
    const size_t records = Records();
    EXPECT_FALSE(kernel.SetTrackVolumes(&steps));
    EXPECT_EQ(Volumes(first), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 1.0f);
    EXPECT_EQ(Records(), records);
}

TEST_F(TrackVolumes, ADragThatARemixClipKeepsFromRecordingStillEndsAtTheNewVolume) {
    // A remix clip in work mode 0 does not record. It is one of two clips on the track, yet it
    // keeps the whole drag out of the history.
    first->CreateCurrentDSP(DSP_ID_REMIX);
    first->SetWorkMode(0);
    const size_t records = Records();
    KeyFrameDragInfo begin{1, 0.5f, true, false};
    KeyFrameDragInfo end{1, 0.5f, false, true};
    std::vector<KeyFrameDragInfo*> b{&begin};
    std::vector<KeyFrameDragInfo*> e{&end};
    ASSERT_TRUE(kernel.SetTrackVolumes(&b));
    ASSERT_TRUE(kernel.SetTrackVolumes(&e));
    EXPECT_EQ(Records(), records);
    EXPECT_EQ(kernel.FindTrack(1)->GetVolume(), 0.5f);
    // The next drag counts from 0.5, so the frames do not move twice.
    KeyFrameDragInfo again{1, 0.5f, true, true};
    std::vector<KeyFrameDragInfo*> a{&again};
    ASSERT_TRUE(kernel.SetTrackVolumes(&a));
    // Had the stored volume stayed at 1.0, the second drag would have lowered the frames below
    // 0.5.
    EXPECT_EQ(Volumes(second), (std::vector<float>{0.5f, 0.5f}));
}

TEST_F(TrackVolumes, TheMastersVolumeDragIsUndoneWithItsVolume) {
    Master().SetLength(kTen);
    // The master starts with an empty envelope, so the test gives it a length and two frames for
    // the drag to move from 1.0 to 0.25.
    Master().GetKeyFrames().Assign({{0, 0, 1.0f}, {kTen, 0, 1.0f}});
    KeyFrameDragInfo step{BV_MASTER_TRACK_ID, 0.25f, true, true};
    std::vector<KeyFrameDragInfo*> steps{&step};
    ASSERT_TRUE(kernel.SetTrackVolumes(&steps));
    EXPECT_EQ(MasterVolume(), (std::vector<Frame>{{0, 0, 0.25f}, {kTen, 0, 0.25f}}));
    EXPECT_EQ(Master().GetTrackVolume(), 0.25f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(MasterVolume(), (std::vector<Frame>{{0, 0, 1.0f}, {kTen, 0, 1.0f}}));
    EXPECT_EQ(Master().GetTrackVolume(), 1.0f);
    // Redo must bring back the volume as well as the frames, or a later drag would count from 1.0.
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Master().GetTrackVolume(), 0.25f);
}

}  // namespace
}  // namespace brevasco::test
