#include <gtest/gtest.h>

#include "components/transition/IZVAuTran.h"
#include "model/track/WaveTrack.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
const MixOutputFormat kMono{1, kRate, 32, kNoSurround, false};

int64_t TimeOf(int64_t frames) {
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
        auto* clip = MakeClip({samples}, kRate).release();
        EXPECT_TRUE(track.AddTrackObj(clip, TimeOf(startFrame)));
        return clip;
    }

    Samples Render(int64_t position, size_t frames, HRESULT* result = nullptr, float fill = 0.0f) {
        track.InitWaveTrackObj(kMono, CWaveTrack::kRebuildRenderStages);
        Samples out(frames, fill);
        float* planes[] = {out.data()};
        uint32_t got = 0;
        const HRESULT hr =
            track.FillBufferWithKeyFrame(planes, position, static_cast<uint32_t>(frames * 4), got, false);
        if (result)
            *result = hr;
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
    EXPECT_EQ(Slice(out, 10, 40), Slice(clip, 60, 40));
    EXPECT_EQ(Slice(out, 50, 50), Samples(50, 0.0f));
}

TEST(TrackRender, ARecordingClipSilencesTheBlockAndAMarkedTrackTouchesNothing) {
    TrackFixture f;
    f.Place(Constant(100, 0.5f), 0);
    f.Place(Constant(100, 0.5f), 100)->SetRecord(true);
    EXPECT_EQ(f.Render(50, 100, nullptr, 7.0f), Samples(100, 0.0f));
    f.track.SetTrackID(BV_TRACK_ID_MARK);
    EXPECT_EQ(f.Render(0, 10, nullptr, 7.0f), Samples(10, 7.0f));
}

TEST(TrackRender, AClipThatCannotRenderIsSilentAndFailsItsBlock) {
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
    HRESULT hr = S_OK;
    EXPECT_EQ(f.Render(0, 500, &hr, 7.0f), Samples(500, 0.0f));
    EXPECT_TRUE(FAILED(hr));
}

}  // namespace
}  // namespace brevasco::test
