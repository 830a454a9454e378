/*
 * Tests the edits that remove part of a clip's audio, together with cloning and rescaling. A range
 * edit changes the waveform, the trims and the key frames, and records in a MixEditNode what was
 * removed and the placement before and after. Ranges are source frames with an inclusive end,
 * whereas trims are times, so a stretched clip loses a different amount of track time than of
 * source time. A refused edit returns false and records nothing.
 */
#include <gtest/gtest.h>

#include <brevasco/EditTypes.h>

#include "model/mix/MixEditNode.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

/// Frees what a range edit put into the node, as the history does.
struct OwnedNode {
    // The destructor deletes the pointers without a check, so those an edit does not fill in must
    // be null from the start.
    MixEditNode node;
    ~OwnedNode() {
        for (auto* list : node.pChannelListsBefore)
            delete list;
        for (auto* list : node.pChannelListsAfter)
            delete list;
        delete node.vecItems;
        delete node.pEffectTracksBefore;
        delete node.pEffectTracksAfter;
        delete node.pVolumeKeysBefore;
        delete node.pBalanceKeysBefore;
        delete node.pVolumeKeysAfter;
        delete node.pBalanceKeysAfter;
    }
};

TEST(ClipRangeEdits, ARangeOutsideTheWaveFormLeavesTheNodeAlone) {
    auto clip = MakeClip({Ramp(1'000)}, 44'100);
    // One range is reversed, one is wider than the clip on both sides, and one starts right after
    // the last frame, 999. UINT32_MAX is the redo type of a node that no edit has touched.
    for (const auto& [first, last] : {std::pair<int64_t, int64_t>{10, 5}, {-5, 2'000}, {1'000, 1'500}}) {
        OwnedNode owned;
        EXPECT_FALSE(clip->DeleteObjRange(first, last, &owned.node)) << first;
        EXPECT_EQ(owned.node.nRedoType, UINT32_MAX);
        EXPECT_EQ(owned.node.vecItems, nullptr);
    }
    EXPECT_EQ(clip->GetTotalSample(), 1'000);
}

TEST(ClipRangeEdits, DeletingASecondShortensTheClipAndRecordsWhatWasCut) {
    const Samples ramp = Ramp(441'000);
    auto clip = MakeClip({ramp}, 44'100);
    OwnedNode owned;
    // The end is inclusive, hence the -1: frames 176'400 to 220'499 are 44'100 frames, one second.
    // The node stores start and count, not start and end.
    ASSERT_TRUE(clip->DeleteObjRange(4 * 44'100, 5 * 44'100 - 1, &owned.node));
    const MixEditNode& node = owned.node;
    EXPECT_EQ(node.nRedoType, BV_EDIT_DELETE_WAVE_OBJ_RANGE);
    EXPECT_EQ(node.llValue1, 4 * 44'100);
    EXPECT_EQ(node.llValue2, 44'100);
    EXPECT_EQ(SamplesOf(*node.pChannelListsBefore[0]), Slice(ramp, 4 * 44'100, 44'100));
    EXPECT_EQ(clip->GetTotalSample(), 9 * 44'100);
    EXPECT_EQ(clip->GetTrimInTime(), 0);
    EXPECT_EQ(clip->GetTrimOutTime(), 9 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime1X(), 9 * kSecond);
    const auto& item = node.vecItems->front();
    EXPECT_EQ(item.before.llTrimOut, 10 * kSecond);
    EXPECT_EQ(item.after.llTrimOut, 9 * kSecond);
    EXPECT_EQ(clip->GetObjKeyFrames()->back().cnsKeyTime, 9 * kSecond);
    EXPECT_EQ(clip->GetObjBalanceFrames()->back().cnsKeyTime, 9 * kSecond);
}

TEST(ClipRangeEdits, DeletingFromAStretchedClipRemovesItsShareOfTrackTime) {
    auto clip = MakeClip({Constant(441'000, 0.1f)}, 44'100);
    clip->SetTrimOutTime(5 * kSecond);  // ratio 2
    OwnedNode owned;
    ASSERT_TRUE(clip->DeleteObjRange(0, 44'100 - 1, &owned.node));
    // The cut takes one second of ten from the source, but at ratio 2 only half a second of five
    // from the track: 9 s over 4.5 s is still 2.
    EXPECT_EQ(clip->GetObjTrimOutRaw(), 4 * kSecond + kSecond / 2);
    EXPECT_EQ(clip->GetStretchRatio(), 2.0);
    EXPECT_EQ(owned.node.vecItems->front().after.llTrimOut1X, 9 * kSecond);
}

TEST(ClipRangeEdits, CropsRecordTheEndsTheyRemove) {
    constexpr int64_t kTotal = 1'000;
    const struct {
        int64_t first, last;
        uint32_t type;
        // Pairs of first removed frame and count, the front before the end: keeping 300 to 599 of
        // 1'000 frames removes {0, 300} and {600, 400}. A crop at one end leaves the second pair
        // at 0.
        int64_t values[4];
    } cases[] = {
        {0, 599, BV_EDIT_CROP_WAVE_OBJ_ONE_END, {600, 400, 0, 0}},
        {300, kTotal - 1, BV_EDIT_CROP_WAVE_OBJ_ONE_END, {0, 300, 0, 0}},
        {300, 599, BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS, {0, 300, 600, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        const Samples ramp = Ramp(kTotal);
        auto clip = MakeClip({ramp}, 44'100);
        // 1'000 frames last about 22.7 ms, so a trim-out at 10 ms gives a ratio of about 2.27
        // before the crop; the crop has to bring both ratios back to 1.
        clip->SetTrimOutTime(kSecond / 100);
        OwnedNode owned;
        ASSERT_TRUE(clip->CutObjRange(c.first, c.last, &owned.node));
        const MixEditNode& node = owned.node;
        EXPECT_EQ(node.nRedoType, c.type);
        EXPECT_EQ((std::array{node.llValue1, node.llValue2, node.llValue3, node.llValue4}),
                  (std::array{c.values[0], c.values[1], c.values[2], c.values[3]}));
        EXPECT_EQ(SourceChannel(*clip->GetWaveForm(), 0), Slice(ramp, c.first, c.last - c.first + 1));
        EXPECT_EQ(clip->GetStretchRatio(), 1.0);
        EXPECT_EQ(clip->GetWaveForm()->GetAdjustLengthRatio(), 1.0);
        EXPECT_EQ(clip->GetTrimInTime(), 0);
    }
    auto clip = MakeClip({Ramp(kTotal)}, 44'100);
    OwnedNode owned;
    // Keeping the whole clip, or more than it holds, removes nothing and counts as a refusal.
    EXPECT_FALSE(clip->CutObjRange(0, kTotal - 1, &owned.node));
    EXPECT_FALSE(clip->CutObjRange(-10, kTotal + 5, &owned.node));
    EXPECT_EQ(owned.node.vecItems, nullptr);
}

TEST(ClipRangeEdits, ACloneHasItsOwnWaveFormAndThePlacementOnly) {
    auto clip = MakeClip({Ramp(44'100)}, 44'100);
    clip->SetTrimRange(kSecond / 10, kSecond / 2);
    clip->SetObjPosition(3 * kSecond);
    clip->SetFrontOverlapID(4);
    clip->SetIdleMode(true);
    // Release never deletes a clip, so the caller has to own the clone, whose count starts at 0.
    std::unique_ptr<CWaveFormObj> clone(clip->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone->GetWaveForm(), clip->GetWaveForm());
    EXPECT_TRUE(clone->IsSamePlacement(clip.get()));
    EXPECT_EQ(clone->GetTrimOutTime1X(), clip->GetTrimOutTime1X());
    EXPECT_TRUE(clone->IsIdleMode());
    EXPECT_EQ(clone->GetFrontOverlapID(), -1);
    EXPECT_EQ(clone->GetCurrentDSPID(), DSP_ID_NONE);
    EXPECT_EQ(clone->GetWorkMode(), REMIX_WORK_MODE_NONE);
    EXPECT_EQ(clone->GetRefCount(), 0);
}

TEST(ClipRangeEdits, RescalingMovesKeyFramesAndEffectUnits) {
    auto clip = MakeClip({Constant(300, 0.1f)}, 100);  // three seconds
    CWaveForm& wave = *clip->GetWaveForm();
    wave.GetEnvelopes().volume.Assign({{-kSecond, 0, 1.0f}, {kSecond, 100, 0.5f}, {2 * kSecond, 200, 1.0f}});
    // Doubling turns -1 s into -2 s, which is raised to 0, and 2 s into 4 s, which the duration
    // cuts to 3 s. Sample positions are derived again at 100 Hz, so 2 s is 200.
    ASSERT_TRUE(clip->UpdateTrackObjRange(2.0, 1.0));
    const VolumeKeyFrames frames = wave.GetEnvelopes().volume.Copy();
    EXPECT_EQ(frames[0].cnsKeyTime, 0);
    EXPECT_EQ(frames[1].cnsKeyTime, 2 * kSecond);
    EXPECT_EQ(frames[2].cnsKeyTime, 3 * kSecond);  // at most the duration
    EXPECT_EQ(frames[1].sampleKeyTime, 200);
    EXPECT_FALSE(clip->UpdateTrackObjRange(2.0, 0.0));

    ASSERT_TRUE(wave.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
    ASSERT_TRUE(wave.AddDSPUnit(0, 0, 100, 200, 0, {}, {}, kAllChannels));
    clip->UpdateTrackObjRangeEx(2.0, 1.0);
    int64_t start = 0;
    int64_t end = 0;
    ASSERT_TRUE(wave.GetDSPUnit(0, 0, &start, &end, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(start, 200);
    // The doubled end of 400 is limited to the last frame, 299, one less than the length.
    EXPECT_EQ(end, 299);
}

}  // namespace
}  // namespace brevasco::test
