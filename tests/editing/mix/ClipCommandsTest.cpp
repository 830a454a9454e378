// Placing, moving, cutting, copying and pasting clips.
#include "editing/mix/ArrangementState.h"
#include "model/waveform/WaveForm.h"
#include "tests/editing/mix/MixSupport.h"

namespace brevasco::test {
namespace {

using ClipCommands = MixFixture;

// Sends clip commands through the host and checks where clips end up, which transitions survive,
// what volumes the key frames take and what the clipboard holds. The first tests build their
// tracks themselves; the ClipEdits tests start from three adjoining ten-second clips joined by two
// transitions, with a second, quieter track as destination. A copy or cut fills the kernel's
// clipboard, which later pastes read, so it has to come first. Refused commands must leave the
// arrangement and the clipboard as they were.
TEST_F(ClipCommands, AddingInsideAClipPlacesAtItsEndAndPushesTheClipsItReaches) {
    OpenSource();
    AddTrack(0);
    CWaveFormObj* a = AddClip(0, 0);
    CWaveFormObj* b = AddClip(0, 5 * kSecond);  // inside A: goes to A's end
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetObjPosition(), kTen);
    // C takes 0 to 10 s, so A moves from 0 to 10 s and B from 10 to 20 s, and the track ends at 30
    // s.
    CWaveFormObj* c = AddClip(0, 0);  // reaches into A: A and B move by C's duration
    EXPECT_EQ(c->GetObjPosition(), 0);
    EXPECT_EQ(a->GetObjPosition(), kTen);
    EXPECT_EQ(b->GetObjPosition(), 2 * kTen);
    EXPECT_EQ(kernel.FindTrack(0)->GetDuration(), 3 * kTen);
    EXPECT_TRUE(c->IsOnTrack());
    EXPECT_EQ(c->GetTrackID(), 0u);
}

TEST_F(ClipCommands, AddingTakesTheTrackVolumeIntoTheKeyFramesClampedAtZero) {
    OpenSource();
    AddTrack(0, 0.5f);
    AddTrack(1, 0.0f);
    // The clip's two key frames start at 1.0 and take on the track's 0.5, or 0 on the silent
    // track.
    EXPECT_EQ(Volumes(AddClip(0, 0)), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(Volumes(AddClip(1, 0)), (std::vector<float>{0.0f, 0.0f}));
    // The clip plays a copy: the open waveform keeps its key frames.
    EXPECT_EQ((*kernel.OpenWaveForm(0)->GetKeyFrameList(0))[0].volume, 1.0f);
}

TEST_F(ClipCommands, AddingRefusesAMissingTrackOrWaveformAndGivesNoClip) {
    OpenSource(1);
    AddTrack(0);
    struct Case {
        int32_t track;
        int32_t wave;
    };
    // Each case spoils one argument: track 1 was not added, wave index 1 is not open, and both
    // indices are also tried at -1.
    for (const Case& bad : {Case{1, 0}, Case{-1, 0}, Case{0, 1}, Case{0, -1}}) {
        // A made-up non-null pointer shows that a refusal writes null to the output. It is
        // compared and not dereferenced.
        IWaveFormObj* clip = reinterpret_cast<IWaveFormObj*>(1);
        AddWaveObjInfo info;
        info.ppWaveFormObj = &clip;
        info.nTrackID = bad.track;
        info.nWaveIndex = bad.wave;
        EXPECT_FALSE(host.Send(BV_CMD_ADD_WAVE_OBJ, info));
        EXPECT_EQ(clip, nullptr);
    }
    EXPECT_EQ(kernel.FindTrack(0)->GetWaveFormObjCount(), 0u);
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

// The clips start at 0, 10 and 20 s. B shares a transition with each neighbour, so taking it away
// concerns both: frontId joins A and B, endId joins B and C. Track 1 is empty and has volume 0.8,
// so a clip that changes tracks shows it in its key frames.
class ClipEdits : public MixFixture {
protected:
    ClipEdits() {
        OpenSource();
        AddTrack(0);
        AddTrack(1, 0.8f);
        a = AddClip(0, 0);
        b = AddClip(0, kTen);
        c = AddClip(0, 2 * kTen);
        frontId = Link(0, a, b);
        endId = Link(0, b, c);
    }

    CWaveFormObj* a = nullptr;
    CWaveFormObj* b = nullptr;
    CWaveFormObj* c = nullptr;
    int32_t frontId = -1;
    int32_t endId = -1;
};

TEST_F(ClipEdits, DeletingAClipBetweenTwoTransitionsRemovesBothAndLeavesTheGap) {
    WaveObjOnTrack info{b, 0};
    ASSERT_TRUE(host.Send(BV_CMD_DELETE_WAVE_OBJ, info));
    // The clip is still read after it left the track, so the delete command must keep the object
    // alive.
    EXPECT_FALSE(b->IsOnTrack());
    EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, 2 * kTen}));
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(c->GetFrontOverlapID(), -1);
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    EXPECT_EQ(kernel.m_tracks->m_pClipClipboard.get(), nullptr);
}

TEST_F(ClipEdits, ACutCopiesToTheClipboardAndEachPasteIsAClonePlacedByInsert) {
    WaveObjOnTrack info{b, 0};
    ASSERT_TRUE(host.Send(BV_CMD_CUT_WAVE_OBJ, info));
    CWaveFormObj* clipboard = kernel.m_tracks->m_pClipClipboard.get();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_FALSE(clipboard->IsOnTrack());

    std::vector<CWaveFormObj*> pasted;
    for (const int64_t at : {int64_t{0}, 3 * kTen}) {
        IWaveFormObj* clip = nullptr;
        PasteWaveObjInfo paste{&clip, 1, at};
        ASSERT_TRUE(host.Send(BV_CMD_PASTE_WAVE_OBJ, paste));
        pasted.push_back(dynamic_cast<CWaveFormObj*>(clip));
        IWaveFormObj* last = nullptr;
        ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
        EXPECT_EQ(last, clip);
    }
    EXPECT_NE(pasted[0], pasted[1]);
    // Clones have their own waveform too, so the two pastes share neither the clip nor the
    // waveform object.
    EXPECT_NE(pasted[0]->GetWaveForm(), pasted[1]->GetWaveForm());
    EXPECT_EQ(Starts(1), (std::vector<int64_t>{0, 3 * kTen}));
    EXPECT_FALSE(clipboard->IsOnTrack());
    // From track 0 at 1.0 to track 1 at 0.8.
    EXPECT_THAT(Volumes(pasted[1]), testing::Each(testing::FloatEq(0.8f)));
}

TEST_F(ClipEdits, ACopyWithANegativeTrackOrAPasteWithNothingCopiedIsRefused) {
    WaveObjOnTrack bad{a, -1};
    EXPECT_FALSE(host.Send(BV_CMD_COPY_WAVE_OBJ, bad));
    PasteWaveObjInfo paste{nullptr, 0, 0};
    EXPECT_FALSE(host.Send(BV_CMD_PASTE_WAVE_OBJ, paste));
    WaveObjOnTrack good{a, 0};
    ASSERT_TRUE(host.Send(BV_CMD_COPY_WAVE_OBJ, good));
    CWaveFormObj* copied = kernel.m_tracks->m_pClipClipboard.get();
    // A refused copy must not clear or replace what an earlier copy left on the clipboard.
    EXPECT_FALSE(host.Send(BV_CMD_COPY_WAVE_OBJ, bad));
    EXPECT_EQ(kernel.m_tracks->m_pClipClipboard.get(), copied);
    EXPECT_EQ(Starts(0).size(), 3u);
}

TEST_F(ClipEdits, AMoveDropsTheTransitionsAndTheKeyFramesFollowTheTrackVolumes) {
    // The values are the clip, the track it leaves, the track it goes to and its new start.
    MoveWaveObjInfo move{b, 0, 1, 5 * kSecond};
    ASSERT_TRUE(host.Send(BV_CMD_MOVE_WAVE_OBJ, move));
    EXPECT_EQ(Starts(1), (std::vector<int64_t>{5 * kSecond}));
    EXPECT_EQ(b->GetTrackID(), 1u);
    EXPECT_THAT(Volumes(b), testing::Each(testing::FloatEq(0.8f)));
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
}

TEST_F(ClipEdits, ARefusedRemoveOrMoveKeepsTheClipAndItsTransitions) {
    struct Case {
        const char* name;
        int32_t command;
        std::function<bool(Host&)> send;
    };
    CWaveFormObj* other = b;
    const std::vector<Case> cases = {
        {"move to a missing track", BV_CMD_MOVE_WAVE_OBJ,
         [&](Host& h) {
             MoveWaveObjInfo move{other, 0, 9, 0};
             return h.Send(BV_CMD_MOVE_WAVE_OBJ, move);
         }},
        {"move from a track that lacks it", BV_CMD_MOVE_WAVE_OBJ,
         [&](Host& h) {
             MoveWaveObjInfo move{other, 1, 0, 0};
             return h.Send(BV_CMD_MOVE_WAVE_OBJ, move);
         }},
        {"delete from a track that lacks it", BV_CMD_DELETE_WAVE_OBJ,
         [&](Host& h) {
             WaveObjOnTrack info{other, 1};
             return h.Send(BV_CMD_DELETE_WAVE_OBJ, info);
         }},
        {"cut from a missing track", BV_CMD_CUT_WAVE_OBJ,
         [&](Host& h) {
             WaveObjOnTrack info{other, 7};
             return h.Send(BV_CMD_CUT_WAVE_OBJ, info);
         }},
    };
    // The cases run in turn on the same clip, which works because a refusal changes nothing. A
    // move that dropped the transitions or adjusted the volumes before it had checked both tracks
    // would fail these checks.
    for (const Case& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_FALSE(bad.send(host));
        EXPECT_EQ(Starts(0), (std::vector<int64_t>{0, kTen, 2 * kTen}));
        EXPECT_EQ(b->GetFrontOverlapID(), frontId);
        EXPECT_EQ(b->GetEndOverlapID(), endId);
        EXPECT_EQ(kernel.FindTrack(0)->Overlaps().size(), 2u);
        EXPECT_THAT(Volumes(b), testing::Each(testing::FloatEq(1.0f)));
    }
}

TEST_F(ClipEdits, DeletingWithoutHistoryDropsTheTransitionsThatNameTheClip) {
    IWaveFormObj* clip = nullptr;
    WaveObjOnTrack copy{b, 0};
    ASSERT_TRUE(host.Send(BV_CMD_COPY_WAVE_OBJ, copy));
    // 30 s is C's end, so the paste pushes nothing.
    PasteWaveObjInfo paste{&clip, 0, 3 * kTen};
    ASSERT_TRUE(host.Send(BV_CMD_PASTE_WAVE_OBJ, paste));

    WaveObjOnTrack middle{b, 0};
    ASSERT_TRUE(host.Send(BV_CMD_DELETE_WAVE_OBJ_FROM_TRACK, middle));
    EXPECT_TRUE(kernel.FindTrack(0)->Overlaps().empty());
    EXPECT_EQ(a->GetEndOverlapID(), -1);
    EXPECT_EQ(c->GetFrontOverlapID(), -1);

    // The pasted clip is deleted with it, so the query that named it names nothing.
    WaveObjOnTrack last{clip, 0};
    ASSERT_TRUE(host.Send(BV_CMD_DELETE_WAVE_OBJ_FROM_TRACK, last));
    // The variable starts out non-null so that the null must come from the query. The clip is gone
    // by now, and the test does not follow its pointer.
    IWaveFormObj* named = clip;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &named));
    EXPECT_EQ(named, nullptr);
}

TEST_F(ClipEdits, AVideoWaveformIsMadeOnlyWhenTheTwoPathsDiffer) {
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), nullptr);
    AddWaveObjInfo same;
    same.nTrackID = 1;
    wcscpy(same.video.szPathBefore, L"film.mp4");
    wcscpy(same.video.szPathAfter, L"film.mp4");
    ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, same));
    EXPECT_EQ(kernel.m_arrangement->m_pVideoTrack.get(), nullptr);

    IWaveFormObj* clip = nullptr;
    // The copy keeps track 1 and the path before, film.mp4, so changing the path after is what
    // makes the two differ.
    AddWaveObjInfo other = same;
    other.ppWaveFormObj = &clip;
    wcscpy(other.video.szPathAfter, L"other.mp4");
    ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, other));
    CWaveForm* video = kernel.m_arrangement->m_pVideoTrack.get();
    ASSERT_NE(video, nullptr);
    EXPECT_NE(video, dynamic_cast<CWaveFormObj*>(clip)->GetWaveForm());
    EXPECT_EQ(video->GetFilePath(), dynamic_cast<CWaveFormObj*>(clip)->GetFilePath());
}

TEST_F(ClipEdits, ANewStretchRatioRescalesTheKeyFrameTimesWithinTheSource) {
    CVolumeKeyFrame middle{3 * kSecond, 0, 0.5f};
    ASSERT_TRUE(a->InsertObjKeyFrame(0, middle, true));
    TimeStretchInfo info{a, 0.5};
    ASSERT_TRUE(host.Send(BV_CMD_SET_TIME_STRETCH_RATIO, info));
    std::vector<int64_t> times;
    for (const CVolumeKeyFrame& frame : *a->GetObjKeyFrames())
        times.push_back(frame.cnsKeyTime);
    // Halving puts 3 s at 1.5 s and the end, 10 s, at 5 s.
    EXPECT_EQ(times, (std::vector<int64_t>{0, 15 * kSecond / 10, 5 * kSecond}));

    // The ratio applies to the present times, not to those before the first stretch: 1.5 s times 4
    // is 6 s, and 5 s times 4 would be 20 s, past the source, so it is cut to 10 s.
    info.dRatio = 4.0;  // from 1.0: limited to the 10 s source
    ASSERT_TRUE(host.Send(BV_CMD_SET_TIME_STRETCH_RATIO, info));
    times.clear();
    for (const CVolumeKeyFrame& frame : *a->GetObjKeyFrames())
        times.push_back(frame.cnsKeyTime);
    EXPECT_EQ(times, (std::vector<int64_t>{0, 6 * kSecond, kTen}));
    EXPECT_EQ(a->GetObjKeyFrames()->back().sampleKeyTime, 10 * kRate);

    info.dRatio = -1.0;
    EXPECT_FALSE(host.Send(BV_CMD_SET_TIME_STRETCH_RATIO, info));
}

}  // namespace
}  // namespace brevasco::test
