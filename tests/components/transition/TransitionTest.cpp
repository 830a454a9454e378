/*
 * Checks the transition between two clips: its sizes, its fade curves, restarting inside the
 * overlap and tempo detection. Transition builds a configured stereo instance, and Step and
 * TempoOf drive it the way a host would, one through Process and the other through BeginAnalysis,
 * Analyze and GetTempo. Audio is float planes, so byte counts are 8 per frame.
 */
#include "components/transition/IZVAuTran.h"
#include "core/AudioFormat.h"
#include "tests/components/dsp/EffectRig.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 11'025;

std::unique_ptr<IZVAuTran> Transition(const ZVAuTranConfig& config) {
    auto transition = CreateZVAuTranInstance();
    EXPECT_EQ(transition->SetWaveFormat(MakeFloatFormat(2, kRate)), 0);
    EXPECT_EQ(transition->SetConfig(config), 0);
    return transition;
}

/// The left plane shows the gain of the earlier clip and the right plane that of the later one.
Planes Step(IZVAuTran& transition, uint32_t frames, int32_t expectedResult) {
    // Each clip has ones in one channel and zeros in the other, so an output channel holds nothing
    // but the gain of its own clip.
    Planes earlier{Samples(frames, 1), Samples(frames)}, later{earlier[1], earlier[0]}, out(2, Samples(frames));
    uint32_t bytes = 0;
    EXPECT_EQ(transition.Process(Pointers(earlier), Pointers(later), 8 * frames, Pointers(out), bytes), expectedResult);
    EXPECT_EQ(bytes, 8 * frames);
    return out;
}

// Feeds the samples as the right channel beside a silent left one, in pieces of 1000 frames after
// an empty piece that has to be accepted. `bpm` starts at -1, so a result of 0 must have been
// written by GetTempo.
float TempoOf(const Samples& samples) {
    const auto transition = Transition({});
    Planes planes{Samples(samples.size()), samples};
    EXPECT_EQ(transition->BeginAnalysis(1), 0);
    EXPECT_EQ(transition->Analyze(Pointers(planes), 0), 0);
    for (size_t done = 0; done < samples.size(); done += 1000)
        EXPECT_EQ(transition->Analyze(Pointers(planes, done), 8 * std::min<size_t>(1000, samples.size() - done)), 0);
    float bpm = -1;
    EXPECT_EQ(transition->GetTempo(1, bpm), 0);
    return bpm;
}

TEST(Transition, NeedsAFormatAndReportsItsSizes) {
    const auto bare = CreateZVAuTranInstance();
    EXPECT_EQ(bare->SetWaveFormat(MakeFloatFormat(9, kRate)), 1);
    EXPECT_EQ(bare->SetConfig({}), 1);

    // A negative overlap is accepted and ends up as a segment length of 1. At kRate the expected
    // range is 60 seconds down to a tenth of a second, 1102.5 frames rounded up to 1103, and 1103
    // frames of 8 bytes give the 8824.
    const auto transition = Transition({.OverlapLength = -5});
    ZVAuTranRange range;
    uint32_t inBytes = 0, outBytes = 0, length = 0;
    EXPECT_EQ(transition->GetOverlapRange(range), 0);
    EXPECT_EQ(transition->QueryBufferSize(inBytes, outBytes), 0);
    EXPECT_EQ(transition->GetSegmentLength(length), 0);
    EXPECT_THAT((std::array{range.uMaxOverlap, range.uMinOverlap, inBytes, outBytes, length}),
                testing::ElementsAre(661'500, 1103, 8824, 8824, 1));

    // Buffers with too few channels are no error but yield no output; `outBytes` held 8824 before,
    // so the 0 was written by this call.
    Planes mono{{1, 1}};
    EXPECT_EQ(transition->Process(Pointers(mono), Pointers(mono), 8, Pointers(mono), outBytes), 0);
    EXPECT_EQ(outBytes, 0u);
}

TEST(Transition, FadesWithTheChosenShape) {
    // With an overlap of 4, frame k has the position k/4. The rows are that position itself, (1 -
    // cos(pi k/4)) / 2 and sin(pi k/8); the unknown shape 77 falls back to the last.
    const std::pair<uint32_t, Samples> cases[] = {{0, {0, 0.25, 0.5, 0.75, 1}},
                                                  {1, {0, 0.146447, 0.5, 0.853553, 1}},
                                                  {2, {0, 0.382683, 0.707107, 0.923880, 1}},
                                                  {77, {0, 0.382683, 0.707107, 0.923880, 1}}};
    for (const auto& [shape, rising] : cases) {
        const Planes out = Step(*Transition({.Type = 3, .OverlapLength = 4, .CrossFadeType = shape}), 5, 0);
        EXPECT_LT(LargestDifference(out[1], rising), 1e-6) << shape;
        EXPECT_LT(LargestDifference(out[0], Samples(rising.rbegin(), rising.rend())), 1e-6) << shape;
    }
}

TEST(Transition, StartsAnywhereAndEndsWithTheOverlap) {
    const auto transition = Transition({.OverlapLength = 1000});
    const Planes whole = Step(*transition, 1000, 0);
    uint32_t progress = 0;
    // The overlap has already run to its end here, so Start also has to rewind. Frames 600 to 998
    // leave one to go and return 1; the last frame returns 0.
    EXPECT_EQ(transition->Start(600, progress, 0, 0), 0);
    EXPECT_EQ(Step(*transition, 399, 1)[1], Samples(whole[1].begin() + 600, whole[1].end() - 1));
    EXPECT_EQ(Step(*transition, 1, 0)[1], Samples{whole[1].back()});
    EXPECT_EQ(progress, 600u);
}

TEST(Transition, AnalysesTheSecondsNextToTheOverlap) {
    using Range = std::pair<uint32_t, uint32_t>;
    const auto range = [](uint32_t side, uint32_t length) {
        Range result;
        // The two lengths differ by one, so that a side reading the wrong clip's length would show
        // up, as 500 against 501.
        EXPECT_EQ(Transition({.FrontLength = length, .EndLength = length + 1})
                      ->GetAnalysisRange(side, result.first, result.second),
                  0);
        return result;
    };
    // The pair is start and length: of 30 seconds, the earlier clip gives its last 20 and the
    // later clip its first 20.
    EXPECT_EQ(range(0, 30 * kRate), Range(10 * kRate, 20 * kRate));
    EXPECT_EQ(range(1, 30 * kRate), Range(0, 20 * kRate));
    EXPECT_EQ(range(0, 500), Range(0, 500));
    EXPECT_EQ(range(1, 500), Range(0, 501));
    EXPECT_EQ(Transition({})->BeginAnalysis(2), 1);
}

TEST(Transition, FindsTheTempoOfABeatOverAChord) {
    for (int bpm : {60, 75, 90, 97, 120, 128, 160, 174, 180}) {
        Samples music = WhiteNoise(10 * kRate);
        const Samples low = Sine(music.size(), 110, kRate, 0.05), high = Sine(music.size(), 277, kRate, 0.05);
        // Noise bursts fall to about 5% within 0.1 s of each beat. Taking the phase from time
        // avoids rounding the period, which is 6819.6 frames at 97 bpm.
        for (size_t i = 0; i < music.size(); ++i)
            music[i] = music[i] * float(std::exp(-30 * std::fmod(double(i) / kRate, 60.0 / bpm))) + low[i] + high[i];
        EXPECT_EQ(TempoOf(music), bpm);
    }
}

TEST(Transition, FindsNoTempoWithoutABeat) {
    Samples oneClick(5 * kRate);
    oneClick[kRate] = 1;
    for (const Samples& samples : {Samples(), Samples(5 * kRate), oneClick, WhiteNoise(10 * kRate),
                                   Sine(10 * kRate, 440, kRate), Sine(10 * kRate, 51, kRate)})
        EXPECT_EQ(TempoOf(samples), 0);
}

}  // namespace
}  // namespace brevasco::test
