/*
 * Pins down the clip's basic state: defaults, reference count, trims, stretch ratio, selection and
 * the tie to its waveform. A clip keeps one trim pair in track time and another, ending in 1X, in
 * source time; the source range divided by the track range is the stretch ratio, which the clip
 * passes on to the waveform. Trims are stored as given: GetTrimOutTime limits its answer to the
 * audio, GetObjTrimOutRaw does not.
 */
#include <gtest/gtest.h>

#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

TEST(ClipModel, NewClipCoversItsWaveFormAtNormalSpeed) {
    auto clip = MakeClip({Ramp(44'100), Ramp(44'100)}, 44'100);
    EXPECT_EQ(clip->GetTrimInTime(), 0);
    EXPECT_EQ(clip->GetTrimOutTime(), kSecond);
    EXPECT_EQ(clip->GetTrimInTime1X(), 0);
    EXPECT_EQ(clip->GetTrimOutTime1X(), kSecond);
    EXPECT_EQ(clip->GetStretchRatio(), 1.0);
    EXPECT_EQ(clip->GetObjTotalSample(), 44'100);
    EXPECT_EQ(clip->GetCurrentDSPID(), DSP_ID_NONE);
    EXPECT_EQ(clip->GetFrontOverlapID(), -1);
    EXPECT_EQ(clip->GetEndOverlapID(), -1);
    EXPECT_EQ(clip->GetEditNodeIndex(), -1);
}

// The clip belongs to a unique_ptr, so a deleting Release would free it twice. The count does not
// drop below zero either: releasing an unreferenced clip returns 0 again.
TEST(ClipModel, CountStartsAtZeroAndReleaseNeverDeletes) {
    auto clip = MakeClip({Ramp(100)}, 44'100);
    EXPECT_EQ(clip->Release(), 0);
    EXPECT_EQ(clip->AddRef(), 1);
    EXPECT_EQ(clip->AddRef(), 2);
    EXPECT_EQ(clip->Release(), 1);
    EXPECT_EQ(clip->Release(), 0);
    EXPECT_EQ(clip->Release(), 0);
}

TEST(ClipModel, WithoutWaveFormEveryQuestionHasItsDefault) {
    CWaveFormObj clip(nullptr, 3, false, true, true);
    EXPECT_EQ(clip.GetWaveForm(), nullptr);
    EXPECT_EQ(clip.GetChannelMask(), 3u);
    EXPECT_EQ(clip.GetTrackType(0), 4u);
    EXPECT_EQ(clip.GetAudioSubType(), UINT32_MAX);
    EXPECT_EQ(clip.GetAdjustLengthRatio(), 1.0);
    EXPECT_EQ(clip.GetChannelType(0), 1u);
    EXPECT_EQ(clip.GetTrackIndexByDSPID(1), -1);
    EXPECT_EQ(clip.GetDuration(), 0);
    EXPECT_FALSE(clip.SetTrimRange(0, kSecond));
    EXPECT_EQ(clip.GetTrackID(), 3u);
    EXPECT_EQ(clip.FillBufferKeyFrame({}, 0, 0, nullptr, kAllChannels), E_UNEXPECTED);
}

// The constructor's last argument of true asks for a copy of the waveform, and an empty file path
// makes that copy fail. The clip then holds null and cannot be cloned.
TEST(ClipModel, ACopyThatIsRefusedLeavesNoWaveForm) {
    WaveFormRef pathless = MakeSource({Ramp(100)}, 44'100);
    pathless->SetFilePath(L"");
    CWaveFormObj clip(pathless.get(), 0, false, true, true);
    EXPECT_EQ(clip.GetWaveForm(), nullptr);
    EXPECT_EQ(clip.Clone(), nullptr);
}

TEST(ClipModel, TrimsSetTheStretchRatioAndTellTheWaveForm) {
    auto clip = MakeClip({Constant(44'100 * 20, 0.1f)}, 44'100);
    clip->SetTrimInTime(0);
    clip->SetTrimOutTime(10 * kSecond);
    clip->SetTrimInTime1X(0);
    clip->SetTrimOutTime1X(20 * kSecond);
    EXPECT_EQ(clip->GetStretchRatio(), 2.0);
    EXPECT_EQ(clip->GetWaveForm()->GetAdjustLengthRatio(), 2.0);
    clip->SetObjPosition(5 * kSecond);

    // Moving the trim-in from 0 to 2 s shifts the clip by the same 2 s, from 5 to 7, so the audio
    // keeps its place on the track. The source trims follow at ratio 2: 2 and 8 become 4 and 16.
    ASSERT_TRUE(clip->SetTrimRange(2 * kSecond, 8 * kSecond));
    EXPECT_EQ(clip->GetObjPosition(), 7 * kSecond);
    EXPECT_EQ(clip->GetTrimInTime1X(), 4 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime1X(), 16 * kSecond);
    EXPECT_EQ(clip->GetStretchRatio(), 2.0);

    // The clip's own setter is not the way to tell the waveform.
    clip->SetAdjustLengthRatio(3.0);
    EXPECT_EQ(clip->GetWaveForm()->GetAdjustLengthRatio(), 2.0);
}

TEST(ClipModel, EqualTrimsGiveTheRatioOne) {
    auto clip = MakeClip({Ramp(1'000)}, 44'100);
    // An empty track range would mean a division by zero, and the empty source range below would
    // give 0; both fall back to 1.
    clip->SetTrimOutTime(0);
    EXPECT_EQ(clip->GetStretchRatio(), 1.0);
    clip->SetTrimOutTime(kSecond / 100);
    clip->SetTrimOutTime1X(0);
    EXPECT_EQ(clip->GetStretchRatio(), 1.0);
}

TEST(ClipModel, TrimsAreLimitedToTheAudio) {
    auto clip = MakeClip({Ramp(44'100)}, 44'100);  // one second
    const auto setTrims = [&](int64_t in, int64_t out) {
        clip->SetTrimInTime(in);
        clip->SetTrimInTime1X(in);
        clip->SetTrimOutTime(out);
        clip->SetTrimOutTime1X(out);
    };
    setTrims(3 * kSecond, 4 * kSecond);
    EXPECT_EQ(clip->GetTrimInTime(), kSecond);
    EXPECT_EQ(clip->GetObjDuration(true), 0);  // starts past the audio
    setTrims(0, 5 * kSecond);
    EXPECT_EQ(clip->GetTrimOutTime(), kSecond);
    EXPECT_EQ(clip->GetObjTrimOutRaw(), 5 * kSecond);
    EXPECT_EQ(clip->GetTrimOutPosition(), 44'100);
}

TEST(ClipModel, TheTrackPlaysUpToTheFrameBeforeTheTrimOutAndAtMostTheLastFrame) {
    auto clip = MakeClip({Ramp(44'100)}, 44'100);
    clip->SetTrimOutTime(2 * kSecond);
    clip->SetTrimOutTime1X(2 * kSecond);
    const CTrackObj obj(clip.get());
    EXPECT_EQ(obj.GetLastFramePosition(), 44'099);
    EXPECT_EQ(obj.GetTrimInPosition(), 0);
    clip->SetTrimOutTime(kSecond / 2);
    clip->SetTrimOutTime1X(kSecond / 2);
    // Half a second is frame 22'050, so the last one played is 22'049. The same obj sees the new
    // trim, so it asks the clip instead of keeping the end from its construction.
    EXPECT_EQ(obj.GetLastFramePosition(), 22'049);
}

TEST(ClipModel, ACopiedWaveFormIsNotTheSameWaveForm) {
    WaveFormRef wave = MakeSource({Ramp(100)}, 44'100);
    CWaveFormObj copy(wave.get(), 0, false, true, true);
    EXPECT_FALSE(copy.IsSameWaveForm(wave.get()));
    EXPECT_TRUE(copy.IsSameWaveForm(copy.GetWaveForm()));
    wchar_t name[MAX_PATH];
    copy.GetObjFileName(name);
    EXPECT_STREQ(name, L"source.wav");
}

TEST(ClipModel, TheSelectionRangeIsTheWaveFormsOnlyRegion) {
    auto clip = MakeClip({Ramp(1'000)}, 44'100);
    int64_t start = 0;
    int64_t end = 0;
    // Without a selection both ends are written as -1; the zeros above would reveal a call that
    // leaves them alone.
    clip->GetObjRange(&start, &end);
    EXPECT_EQ(start, -1);
    EXPECT_EQ(end, -1);
    clip->SetObjRange(10, 19);
    clip->GetObjRange(&start, &end);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(end, 19);
}

}  // namespace
}  // namespace brevasco::test
