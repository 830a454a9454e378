#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "components/transition/IZVAuTran.h"
#include "tests/editing/placement/PlacementSupport.h"

namespace brevasco::test {
namespace {

class TransitionPreviewTest : public PlacementFixture {
protected:
    /// Command 114 as a preview step, or as the commit, of a new clip of the open waveform.
    bool Step(int32_t track, int64_t start, uint32_t frontType, bool preview) {
        TransitionMoveInfo info;
        info.nMode = BV_CLIP_FROM_OPEN_WAVE;
        info.nWaveIndex = 0;
        info.nDstTrackID = track;
        info.llStart = start;
        info.front.Type = frontType;
        info.bPreview = preview;
        return host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
    }

    size_t Records() const { return kernel.m_history->m_MixEditNodes.size(); }
};

// A preview step covers a clip and takes its transition along; putting it back restores both once, however often
// the host asks, and nothing reaches the history.
TEST_F(TransitionPreviewTest, RestorePutsBackCoveredClipsAndTheirOverlapsOnce) {
    CWaveFormObj* a = AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* x = ClipAt(0, 1);
    const size_t records = Records();

    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    auto* clip = dynamic_cast<CWaveFormObj*>(kernel.GetTransitionPreviewClip());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, clip}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{1, a, clip, 4}}));
    EXPECT_EQ(Records(), records);

    for (int call = 0; call < 3; ++call) {
        EXPECT_FALSE(kernel.RestoreTransitionPreview(false));
        EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, x}));
        EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, x, 4}}));
        EXPECT_EQ(a->GetEndOverlapID(), 0);
        EXPECT_EQ(x->GetFrontOverlapID(), 0);
    }
    // A second step after a restore starts from the tracks as they were.
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, x}));
    EXPECT_EQ(kernel.GetTransitionPreviewClip(), nullptr);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(Records(), records);

    // A new preview replaces one whose step is still in force, and that step does not stay behind.
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), (std::vector<CWaveFormObj*>{a, x}));
    EXPECT_EQ(Links(0), (std::vector<OverlapView>{{0, a, x, 4}}));
}

// A step that made the project longer refitted the master track; putting it back refits it again, and the host is
// told, as for every change of the master.
TEST_F(TransitionPreviewTest, RestoringAStepThatRefittedTheMasterTellsTheHost) {
    AddClip(0, 0);
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    ASSERT_EQ(master.GetLength(), kTen);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    ASSERT_TRUE(Step(0, 2 * kTen, 0, true));
    ASSERT_EQ(master.GetLength(), 3 * kTen);
    const size_t told = host.Count(BV_NOTIFY_MASTER_TRACK_CHANGED);
    EXPECT_FALSE(kernel.RestoreTransitionPreview(false));
    EXPECT_EQ(master.GetLength(), kTen);
    EXPECT_EQ(host.Count(BV_NOTIFY_MASTER_TRACK_CHANGED), told + 1);
    // With nothing in force nothing changes, and nothing is told.
    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(host.Count(BV_NOTIFY_MASTER_TRACK_CHANGED), told + 1);
}

// Each step of a new clip adds the track's volume to its key frames; the restore takes it out again, so the commit
// adds it once.
TEST_F(TransitionPreviewTest, NewClipOnAQuietTrackKeepsItsVolumeThroughPreviewAndCommit) {
    AddTrack(2, 0.5f);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 2, nullptr, false));
    auto* clip = dynamic_cast<CWaveFormObj*>(kernel.GetTransitionPreviewClip());
    ASSERT_TRUE(clip);
    const std::vector<float> before = Volumes(clip);
    ASSERT_FALSE(before.empty());
    for (const int64_t start : {int64_t{0}, kSecond, 2 * kSecond}) {
        ASSERT_TRUE(Step(2, start, 4, true));
        EXPECT_FALSE(kernel.RestoreTransitionPreview(false));
        EXPECT_EQ(Volumes(clip), before);
    }
    ASSERT_TRUE(Step(2, kSecond, 4, true));  // left in force: the commit puts it back first
    const size_t records = Records();
    ASSERT_TRUE(Step(2, kSecond, 4, false));
    EXPECT_EQ(Records(), records + 1);
    ASSERT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{clip});
    EXPECT_EQ(clip->GetObjPosition(), kSecond);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_FLOAT_EQ(Volumes(clip)[i], before[i] - 0.5f);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));  // the commit ended the preview

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(kernel.FindTrack(2)->Clips().empty());
    ASSERT_TRUE(Redo());
    EXPECT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{clip});
}

// A moved clip goes back to its own track, start, overlaps and key frames.
TEST_F(TransitionPreviewTest, MovedClipReturnsToItsTrack) {
    AddTrack(2, 0.5f);
    CWaveFormObj* a = AddClip(1, 0);
    ASSERT_TRUE(PlaceNew(1, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(1, 1);
    const std::vector<float> before = Volumes(b);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 1, 2, b, false));
    TransitionMoveInfo info;
    info.nMode = BV_CLIP_FROM_TRACK;
    info.pWaveFormObj = b;
    info.nSrcTrackID = 1;
    info.nDstTrackID = 2;
    info.llStart = kSecond;
    info.front.Type = 4;
    info.bPreview = true;
    ASSERT_TRUE(host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info));
    EXPECT_EQ(kernel.FindTrack(1)->Clips(), std::vector<CWaveFormObj*>{a});
    EXPECT_EQ(kernel.FindTrack(2)->Clips(), std::vector<CWaveFormObj*>{b});
    EXPECT_NE(Volumes(b), before);

    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    EXPECT_EQ(kernel.FindTrack(1)->Clips(), (std::vector<CWaveFormObj*>{a, b}));
    EXPECT_EQ(b->GetObjPosition(), 80'000'000);
    EXPECT_EQ(Links(1), (std::vector<OverlapView>{{0, a, b, 4}}));
    EXPECT_TRUE(kernel.FindTrack(2)->Clips().empty());
    EXPECT_EQ(Volumes(b), before);
}

// A step needs a state for a placement of the same kind; otherwise nothing changes.
TEST_F(TransitionPreviewTest, StepWithoutAMatchingStateIsRefused) {
    CWaveFormObj* a = AddClip(0, 0);
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 0, 0, a, true));  // overlaps only
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_CLIPBOARD, -1, -1, 0, nullptr, false));  // no clipboard
    EXPECT_FALSE(Step(0, kSecond, 4, true));
    EXPECT_EQ(kernel.FindTrack(0)->Clips(), std::vector<CWaveFormObj*>{a});
}

// Overlap settings previewed in place come back on a restore.
TEST_F(TransitionPreviewTest, OverlapSettingsComeBack) {
    AddClip(0, 0);
    ASSERT_TRUE(PlaceNew(0, 80'000'000, 4));
    CWaveFormObj* b = ClipAt(0, 1);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_TRACK, -1, 0, 0, b, true));
    OverlapEditInfo edit;
    edit.nTrackID = 0;
    edit.pWaveFormObj = b;
    edit.settings.Type = 4;
    edit.settings.RepeatCount = 7;
    edit.bPreview = true;
    const size_t records = Records();
    ASSERT_TRUE(host.Send(BV_CMD_EDIT_OVERLAP, edit));
    AuTranConfig settings;
    ASSERT_TRUE(kernel.GetOverlapSettings(0, 0, &settings));
    EXPECT_EQ(settings.RepeatCount, 7u);
    EXPECT_FALSE(kernel.RestoreTransitionPreview(true));
    ASSERT_TRUE(kernel.GetOverlapSettings(0, 0, &settings));
    EXPECT_EQ(settings.RepeatCount, AuTranConfig{}.RepeatCount);
    EXPECT_EQ(Records(), records);
}

// Closing all tracks ends the preview without a restore: nothing is put onto the new, empty mix.
TEST_F(TransitionPreviewTest, ClosingTheTracksEndsThePreview) {
    AddClip(0, 80'000'000);
    ASSERT_TRUE(kernel.BeginTransitionPreview(BV_CLIP_FROM_OPEN_WAVE, 0, -1, 0, nullptr, false));
    ASSERT_TRUE(Step(0, 80'000'000, 4, true));
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_ALL_TRACKS));
    EXPECT_EQ(kernel.GetTransitionPreviewClip(), nullptr);
    EXPECT_TRUE(kernel.RestoreTransitionPreview(true));
    AddTrack(0);
    EXPECT_TRUE(kernel.FindTrack(0)->Clips().empty());
}

/// The built-in transition, but its tempo answers a component's error code.
class TempoFails final : public IZVAuTran {
public:
    TempoFails() : m_inner(MakeBuiltInComponent<IZVAuTran>()) {}
    int32_t SetWaveFormat(const WAVEFORMATEXTENSIBLE& format) override { return m_inner->SetWaveFormat(format); }
    int32_t GetOverlapRange(ZVAuTranRange& range) override { return m_inner->GetOverlapRange(range); }
    int32_t SetConfig(const ZVAuTranConfig& config) override { return m_inner->SetConfig(config); }
    int32_t GetAnalysisRange(uint32_t side, uint32_t& offset, uint32_t& frames) override {
        return m_inner->GetAnalysisRange(side, offset, frames);
    }
    int32_t BeginAnalysis(uint32_t side) override { return m_inner->BeginAnalysis(side); }
    int32_t Analyze(std::span<const float* const> planes, uint32_t bytes) override {
        return m_inner->Analyze(planes, bytes);
    }
    int32_t GetTempo(uint32_t, float& bpm) override {
        bpm = 120;
        return 1;
    }
    int32_t Start(uint32_t offset, uint32_t& progress, float first, float second) override {
        return m_inner->Start(offset, progress, first, second);
    }
    int32_t QueryBufferSize(uint32_t& in, uint32_t& out) override { return m_inner->QueryBufferSize(in, out); }
    int32_t GetSegmentLength(uint32_t& frames) override { return m_inner->GetSegmentLength(frames); }
    int32_t Process(std::span<const float* const> earlier, std::span<const float* const> later, uint32_t in,
                    std::span<float* const> out, uint32_t& outBytes) override {
        return m_inner->Process(earlier, later, in, out, outBytes);
    }

private:
    std::unique_ptr<IZVAuTran> m_inner;
};

// Two clips of a beat at 120 per minute that would overlap by 2 s: both sides are analysed and answer 120.
TEST_F(TransitionPreviewTest, AnalysisGivesTheTempoOfBothSides) {
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    Samples beat(static_cast<size_t>(10 * kCdRate));
    for (size_t i = 0; i < beat.size(); ++i)
        beat[i] = sample(noise) * static_cast<float>(std::exp(-30 * std::fmod(static_cast<double>(i) / kCdRate, 0.5)));
    kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({beat}, kCdRate));
    CWaveFormObj* a = AddClip(0, 0, 1);
    ASSERT_TRUE(a);
    TransitionAnalysisParam param;
    param.nMode = BV_CLIP_FROM_OPEN_WAVE;
    param.nWaveIndex = 1;
    param.pNeighbor = a;
    param.nDstTrackID = 0;
    param.llStart = 80'000'000;
    uint32_t front = 0;
    uint32_t back = 0;
    ASSERT_TRUE(kernel.AnalyzeTransitionClip(&param, &front, &back));
    EXPECT_EQ(front, 120u);
    EXPECT_EQ(back, 120u);
    EXPECT_EQ(Starts(0), std::vector<int64_t>{0});

    param.nDstTrackID = 9;
    EXPECT_FALSE(kernel.AnalyzeTransitionClip(&param, &front, &back));
    param.nDstTrackID = 0;
    const ComponentOverride<IZVAuTran> failing([] { return std::make_unique<TempoFails>(); });
    EXPECT_FALSE(kernel.AnalyzeTransitionClip(&param, &front, &back));
}

}  // namespace
}  // namespace brevasco::test
