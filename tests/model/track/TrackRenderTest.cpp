/*
 * Renders a single CWaveTrack and compares the samples with the clips it was built from. Clips
 * with numbered samples tell which source frame was heard at each place. TrackFixture places clips
 * by frame and rebuilds the render stages before each Render; tests that go on from block to block
 * call FillBufferWithKeyFrame themselves. The cases cover gaps, overlaps with and without a
 * transition, selections, recording, moved and cut clips, and an effect that fails.
 */
#include <gtest/gtest.h>

#include "components/transition/IZVAuTran.h"
#include "core/SampleTime.h"
#include "model/track/WaveTrack.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
const MixOutputFormat kMono{1, kRate, 32, kNoSurround, false};

int64_t TimeOf(int64_t frames) {
    // Rounds to the nearest 100 ns unit: frame 50 lies at 11,337.87 and gives 11,338. Cut down to
    // 11,337 the time would fall before the frame it stands for.
    return (frames * kTimePerSecond + kRate / 2) / kRate;
}

/// Source frame n of a clip made with `base` is base + n / 65,536.
Samples Numbered(size_t frames, float base) {
    Samples samples(frames);
    for (size_t n = 0; n < frames; ++n)
        samples[n] = base + static_cast<float>(n) / 65'536.0f;
    return samples;
}

struct TrackFixture {
    CWaveTrack track{0};

    CWaveFormObj* Place(const Samples& samples, int64_t startFrame) {
        // The track takes the clip over from here; the pointer stays usable for later changes
        // while the track holds it.
        auto* clip = MakeClip({samples}, kRate).release();
        EXPECT_TRUE(track.AddTrackObj(clip, TimeOf(startFrame)));
        return clip;
    }

    Samples Render(int64_t position, size_t frames, HRESULT* result = nullptr, float fill = 0.0f) {
        // Rebuilding on every call lets a test render positions in whatever order it likes.
        track.InitWaveTrackObj(kMono, CWaveTrack::kRebuildRenderStages);
        Samples out(frames, fill);
        float* planes[] = {out.data()};
        uint32_t got = 0;
        const HRESULT hr =
            track.FillBufferWithKeyFrame(planes, position, static_cast<uint32_t>(frames * 4), got, false);
        if (result)
            *result = hr;
        // A marked track leaves the buffer alone, so a short byte count is let through for it.
        EXPECT_TRUE(hr != S_OK || got == frames * 4 || track.IsIDMarked());
        return out;
    }
};

TEST(TrackRender, GapsAreSilence) {
    TrackFixture f;
    const Samples clip = Numbered(100, 0.5f);
    f.Place(clip, 50);
    const Samples out = f.Render(0, 200);
    EXPECT_EQ(Slice(out, 0, 50), Samples(50, 0.0f));
    EXPECT_EQ(Slice(out, 50, 100), clip);
    EXPECT_EQ(Slice(out, 150, 50), Samples(50, 0.0f));
    // A fill of 7 shows that silence is written past the last clip and not just left over from the
    // buffer.
    EXPECT_EQ(f.Render(300, 100, nullptr, 7.0f), Samples(100, 0.0f));
}

TEST(TrackRender, WithoutATransitionTheLaterClipStartsWhereTheEarlierEnds) {
    TrackFixture f;
    const Samples first = Numbered(100, 0.1f);
    const Samples second = Numbered(100, 0.6f);
    f.Place(first, 0);
    f.Place(second, 50);
    const Samples out = f.Render(0, 150);
    EXPECT_EQ(Slice(out, 0, 100), first);
    // The overlap, frames 50 to 99, goes to the earlier clip. The later one is not delayed: at
    // frame 100 it is 50 frames in.
    EXPECT_EQ(Slice(out, 100, 50), Slice(second, 50, 50));
}

TEST(TrackRender, ATransitionJoinsTheOverlap) {
    TrackFixture f;
    const Samples first = Constant(100, 0.2f);
    const Samples second = Constant(100, 0.6f);
    CWaveFormObj* a = f.Place(first, 0);
    CWaveFormObj* b = f.Place(second, 50);
    f.track.AddOverlapTrackInfo(0, a, b, AuTranConfig{}, TransitionPtr(CreateZVAuTranInstance().release()));
    const Samples out = f.Render(0, 150);
    EXPECT_EQ(Slice(out, 0, 50), Samples(50, 0.2f));
    EXPECT_EQ(Slice(out, 100, 50), Samples(50, 0.6f));
    // Within the overlap the samples may lie between 0.198 and 0.852; the two checks after the
    // loop make sure that neither clip is just passed through.
    for (size_t k = 50; k < 100; ++k) {
        EXPECT_GE(out[k], 0.2f * 0.99f) << k;
        EXPECT_LE(out[k], 0.6f * 1.42f) << k;
    }
    EXPECT_NE(out[60], 0.2f);
    EXPECT_NE(out[90], 0.6f);
}

TEST(TrackRender, TheSelectionRangeIsSkipped) {
    TrackFixture f;
    const Samples clip = Numbered(200, 0.0f);
    // Both ends of the range are left out, so 10 to 19 takes away 10 frames and output frame 10 is
    // source frame 20.
    f.Place(clip, 0)->SetObjRange(10, 19);
    const Samples out = f.Render(0, 100);
    EXPECT_EQ(Slice(out, 0, 10), Slice(clip, 0, 10));
    EXPECT_EQ(Slice(out, 10, 90), Slice(clip, 20, 90));
}

TEST(TrackRender, TheSelectionNeverPlaysPastTheTrimOut) {
    TrackFixture f;
    const Samples clip = Numbered(100, 0.0f);
    f.Place(clip, 0)->SetObjRange(10, 59);
    const Samples out = f.Render(0, 100);
    // The clip has 100 frames and loses 50: sources 60 to 99 follow frame 9, and the rest is
    // silence rather than anything beyond the clip's end.
    EXPECT_EQ(Slice(out, 10, 40), Slice(clip, 60, 40));
    EXPECT_EQ(Slice(out, 50, 50), Samples(50, 0.0f));
}

TEST(TrackRender, ARecordingClipSilencesTheBlockAndAMarkedTrackTouchesNothing) {
    TrackFixture f;
    f.Place(Constant(100, 0.5f), 0);
    f.Place(Constant(100, 0.5f), 100)->SetRecord(true);
    // The block covers frames 50 to 149. The first half belongs to an ordinary clip and is
    // silenced all the same.
    EXPECT_EQ(f.Render(50, 100, nullptr, 7.0f), Samples(100, 0.0f));
    f.track.SetTrackID(BV_TRACK_ID_MARK);
    EXPECT_EQ(f.Render(0, 10, nullptr, 7.0f), Samples(10, 7.0f));
}

TEST(TrackRender, AClipThatNeedsNoStageHoldsNoBuffersAndSoundsTheSameWhenPlayedAgain) {
    TrackFixture f;
    const Samples first = Numbered(100, 0.1f);
    const Samples second = Numbered(100, 0.6f);
    CWaveFormObj* a = f.Place(first, 0);
    CWaveFormObj* b = f.Place(second, 100);
    // Prepared once here, unlike in Render, so the checks below see what playing alone does to the
    // buffers, and the jump back to frame 0 has to work without a rebuild.
    ASSERT_EQ(f.track.InitWaveTrackObj(kMono, CWaveTrack::kRebuildRenderStages), S_OK);
    EXPECT_FALSE(a->HoldsRenderBuffers());
    const auto pull = [&](int64_t position) {
        Samples out(50, 7.0f);
        float* planes[] = {out.data()};
        uint32_t got = 0;
        EXPECT_EQ(f.track.FillBufferWithKeyFrame(planes, position, 200, got, false), S_OK);
        return out;
    };
    // Parts of blocks as well as whole ones are read straight into the output.
    EXPECT_EQ(pull(50), Slice(first, 50, 50));
    EXPECT_FALSE(a->HoldsRenderBuffers());
    EXPECT_EQ(pull(100), Slice(second, 0, 50));
    EXPECT_EQ(pull(150), Slice(second, 50, 50));
    EXPECT_FALSE(a->HoldsRenderBuffers());
    EXPECT_FALSE(b->HoldsRenderBuffers());
    EXPECT_EQ(pull(0), Slice(first, 0, 50));
    EXPECT_EQ(pull(50), Slice(first, 50, 50));
}

TEST(TrackRender, AClipThatHadPlayedIsHeardWhereverItIsMovedLater) {
    TrackFixture f;
    const Samples first = Numbered(100, 0.1f);
    CWaveFormObj* a = f.Place(first, 0);
    f.Place(Numbered(100, 0.6f), 400);
    EXPECT_EQ(f.Render(200, 50), Samples(50, 0.0f));  // the first clip has played
    // The clip has been passed already, and moving it to frame 200 must bring it back from its
    // first frame. After the second move it starts 20 frames into the block.
    a->SetObjPosition(TimeOf(200));
    EXPECT_EQ(f.Render(200, 50), Slice(first, 0, 50));
    EXPECT_EQ(f.Render(300, 50), Samples(50, 0.0f));  // played again
    a->SetObjPosition(TimeOf(320));
    const Samples out = f.Render(300, 50);
    EXPECT_EQ(Slice(out, 0, 20), Samples(20, 0.0f));
    EXPECT_EQ(Slice(out, 20, 30), Slice(first, 0, 30));
}

TEST(TrackRender, AClipThatRendersNothingIsSilentAndItsBlockGoesOn) {
    ScriptedManager manager;
    manager.For(DSP_ID_DENOISE) = [] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->process = [](auto, uint32_t, auto, uint32_t& out) {
            out = 0;
            return E_FAIL;
        };
        return dsp;
    };
    TrackFixture f;
    CWaveFormObj* clip = f.Place(Constant(1'000, 0.5f), 0);
    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    clip->SetApplyDSP(true);
    f.Place(Constant(500, 0.25f), 1'000);
    HRESULT hr = E_FAIL;
    // 1,000 silent frames for the failing clip, then 500 of the next one; the block as a whole is
    // S_OK.
    Samples expected(1'000, 0.0f);
    expected.resize(1'500, 0.25f);
    EXPECT_EQ(f.Render(0, 1'500, &hr, 7.0f), expected);
    EXPECT_EQ(hr, S_OK);
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

/// A transition that ends at once and gives nothing.
class EndingTransition final : public IZVAuTran {
public:
    int32_t SetWaveFormat(const WAVEFORMATEXTENSIBLE&) override { return kOk; }
    int32_t GetOverlapRange(ZVAuTranRange&) override { return kOk; }
    int32_t SetConfig(const ZVAuTranConfig& config) override {
        lastConfig = config;
        return kOk;
    }
    int32_t GetAnalysisRange(uint32_t, uint32_t&, uint32_t&) override { return kOk; }
    int32_t BeginAnalysis(uint32_t) override { return kOk; }
    int32_t Analyze(std::span<const float* const>, uint32_t) override { return kOk; }
    int32_t GetTempo(uint32_t, float&) override { return kOk; }
    int32_t Start(uint32_t offset, uint32_t& progress, float, float) override {
        progress = offset;
        return kOk;
    }
    int32_t QueryBufferSize(uint32_t& in, uint32_t& out) override {
        in = out = 400;
        return kOk;
    }
    int32_t GetSegmentLength(uint32_t& frames) override {
        frames = 1;
        return kOk;
    }
    int32_t Process(std::span<const float* const>, std::span<const float* const>, uint32_t, std::span<float* const>,
                    uint32_t& out) override {
        // No frames and an end on the first call: everything in the overlap is left undelivered.
        out = 0;
        return kEnded;
    }

    ZVAuTranConfig lastConfig;
};

TEST(TrackRender, WhatATransitionDoesNotDeliverComesFromTheLaterClip) {
    TrackFixture f;
    const Samples first = Numbered(100, 0.1f);
    const Samples second = Numbered(100, 0.6f);
    CWaveFormObj* a = f.Place(first, 0);
    CWaveFormObj* b = f.Place(second, 40);
    auto transition = std::make_shared<EndingTransition>();
    f.track.AddOverlapTrackInfo(0, a, b, AuTranConfig{}, transition);
    const Samples out = f.Render(0, 140);
    // The clips lie at 0 to 99 and 40 to 139, so the overlap starts at 40 and lasts 60. Without a
    // transition those 60 frames would go to the earlier clip; here the later one fills them from
    // its first frame.
    EXPECT_EQ(transition->lastConfig.EndOffset, 40);
    EXPECT_EQ(transition->lastConfig.OverlapLength, 60);
    EXPECT_EQ(transition->lastConfig.FrontLength, 100u);
    EXPECT_EQ(Slice(out, 0, 40), Slice(first, 0, 40));
    EXPECT_EQ(Slice(out, 40, 100), second);
}

TEST(TrackRender, ClipsThatNoLongerOverlapPlayWithoutTheirTransition) {
    TrackFixture f;
    const Samples first = Numbered(100, 0.1f);
    const Samples second = Numbered(100, 0.6f);
    CWaveFormObj* a = f.Place(first, 0);
    CWaveFormObj* b = f.Place(second, 40);
    f.track.AddOverlapTrackInfo(0, a, b, AuTranConfig{}, TransitionPtr(CreateZVAuTranInstance().release()));
    // Frame 150 is past the end of the first clip, so the overlap is gone though the transition
    // was added. The gap of 50 frames is silent.
    b->SetObjPosition(TimeOf(150));
    f.track.UpdateTrackLength();
    const Samples out = f.Render(0, 250);
    EXPECT_EQ(Slice(out, 0, 100), first);
    EXPECT_EQ(Slice(out, 100, 50), Samples(50, 0.0f));
    EXPECT_EQ(Slice(out, 150, 100), second);
}

TEST(TrackRender, AClipFollowsItsWaveFormsNewLength) {
    TrackFixture f;
    CWaveFormObj* clip = f.Place(Numbered(1'000, 0.0f), 0);
    ASSERT_TRUE(clip->RebuildObjKeyFrame());
    CWaveForm& wave = *clip->GetWaveForm();
    // Both ends of the range are cut, so 400 of 1,000 frames go and 600 stay. The clip's trim out
    // has to follow once SyncTrackObjWaveForm has run.
    ASSERT_TRUE(wave.CutWaveData(0, 399, WavListView(), kAllChannels));
    f.track.SyncTrackObjWaveForm(&wave);
    EXPECT_EQ(clip->GetObjTrimOutRaw(), SampleToTime(600, kRate));  // the new duration
    EXPECT_EQ(f.track.GetDuration(), clip->GetObjPosition() + clip->GetObjDuration(true));
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(TrackRender, ATransitionSoundsTheSameInBlocksOfAnySize) {
    // The short transition fits in one step of the component; the long one takes many, and its blocks are larger
    // than the first one that it is asked for.
    struct Case {
        size_t clipFrames, laterStart;
        std::vector<size_t> blocks;
    };
    for (const Case& c : {Case{100, 50, {150, 25, 7}}, Case{30'000, 10'000, {4'410, 15'000}}}) {
        SCOPED_TRACE(c.clipFrames);
        const size_t total = c.laterStart + c.clipFrames;
        std::vector<Samples> runs;
        for (const size_t block : c.blocks) {
            TrackFixture f;
            CWaveFormObj* a = f.Place(Numbered(c.clipFrames, 0.1f), 0);
            CWaveFormObj* b = f.Place(Numbered(c.clipFrames, 0.5f), static_cast<int64_t>(c.laterStart));
            f.track.AddOverlapTrackInfo(0, a, b, AuTranConfig{}, TransitionPtr(CreateZVAuTranInstance().release()));
            // Prepared once for the whole run, so the transition has to carry its state from block
            // to block; a fresh fixture per block size keeps the runs apart.
            f.track.InitWaveTrackObj(kMono, CWaveTrack::kRebuildRenderStages);
            Samples out(total);
            for (size_t done = 0; done < out.size(); done += block) {
                const size_t now = std::min(block, out.size() - done);
                float* planes[] = {out.data() + done};
                uint32_t got = 0;
                ASSERT_EQ(f.track.FillBufferWithKeyFrame(planes, static_cast<int64_t>(done),
                                                         static_cast<uint32_t>(now * 4), got, false),
                          S_OK);
            }
            runs.push_back(out);
        }
        // The first block size is the reference. For the short case that is the whole 150 frames
        // at once, against blocks of 25 and of 7, where the last has 3 frames.
        for (size_t r = 1; r < runs.size(); ++r) {
            for (size_t k = 0; k < total; ++k)
                ASSERT_NEAR(runs[r][k], runs[0][k], 1e-6) << "block " << c.blocks[r] << " frame " << k;
        }
    }
}

}  // namespace
}  // namespace brevasco::test
