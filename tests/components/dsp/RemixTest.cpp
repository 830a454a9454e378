// The remix analysis, trained as the remix command trains it, on a looped pattern.
#include "tests/components/dsp/EffectRig.h"

#include <atomic>
#include <thread>

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr size_t kTenth = kRate / 10;
// Has to equal the sum of the parts in LoopedPattern, 4 + 3 + 5 + 5 tenths or 74,970 frames, as
// the loop and the phase check both count by it.
constexpr size_t kPattern = 17 * kTenth;  // 1.7 s

/// Notes and a noise burst, 1.7 s in all, repeated for `seconds`.
Samples LoopedPattern(double seconds) {
    Samples pattern;
    // A frequency of 0 stands for the noise burst.
    for (auto [hz, tenths] : {std::pair{220.0, 4}, {330.0, 3}, {0.0, 5}, {660.0, 5}}) {
        const Samples part = hz > 0 ? Sine(tenths * kTenth, hz, kRate, 0.4) : WhiteNoise(tenths * kTenth, 3, 0.3f);
        pattern.insert(pattern.end(), part.begin(), part.end());
    }
    Samples looped(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < looped.size(); ++i)
        looped[i] = pattern[i % kPattern];
    return looped;
}

/// Feeds everything with no room for output, the last block flagged, and runs the analysis.
void Train(EffectRig& rig, const Samples& in) {
    rig.Set(3, 0);
    for (size_t done = 0; done < in.size(); done += kTenth) {
        const size_t frames = std::min(kTenth, in.size() - done);
        if (done + frames == in.size())
            rig.Set(3, 1);
        EXPECT_EQ(rig.Call({Samples(in.begin() + done, in.begin() + done + frames)}, 0)[0].size(), 0u);
    }
    // Lowering the flag before Reset does not cancel the analysis, since the block fed under it
    // has already marked the end.
    rig.Set(3, 0);
    EXPECT_EQ(rig->Reset(), S_OK);
    EXPECT_EQ(rig.Get(4), 1.0) << "every Reset leaves the progress at 1";
}

std::vector<std::pair<int64_t, int64_t>> Segments(EffectRig& rig) {
    // The count is read first to size the buffer, so the target must not change between the two
    // calls. Each pair is a first frame and a length.
    std::vector<std::pair<int64_t, int64_t>> segments(static_cast<size_t>(rig.Get(5)));
    EXPECT_EQ(rig->GetParamValue(6, segments.data()), S_OK);
    return segments;
}

TEST(Remix, JoinsTheSamePlacesOfALoopedPatternToReachItsTarget) {
    const Samples music = LoopedPattern(40);
    EffectRig rig(DSP_ID_REMIX, 1, kRate);
    EXPECT_EQ(rig.Get(5), 0) << "nothing before an analysis";
    Train(rig, music);
    EXPECT_EQ(Segments(rig), (std::vector<std::pair<int64_t, int64_t>>{{0, int64_t(music.size())}}));

    const auto range = static_cast<int64_t>(music.size());
    // Two targets need the 40 s shortened or nearly left alone, and two need parts repeated. Each
    // is set on the finished analysis, with no new training.
    for (double target : {25.0, 60.0, 100.0, 39.5}) {
        SCOPED_TRACE(target);
        rig.Set(0, target);
        const auto segments = Segments(rig);
        ASSERT_FALSE(segments.empty());
        // However the middle is cut, the result opens with the start of the material and closes
        // with its end.
        EXPECT_EQ(segments.front().first, 0);
        EXPECT_EQ(segments.back().first + segments.back().second, range);
        int64_t total = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto [first, length] = segments[i];
            total += length;
            EXPECT_GE(first, 0);
            EXPECT_LE(first + length, range);
            // A single segment has no jumps, and the limits below apply only to those.
            if (segments.size() == 1)
                continue;
            EXPECT_GE(length, 3 * kRate);
            if (i + 1 == segments.size())
                continue;
            const int64_t leave = first + length, land = segments[i + 1].first;
            // Both sides of a jump keep 3 s, or 132,300 frames, away from the ends of the
            // material.
            for (int64_t cut : {leave, land}) {
                EXPECT_GE(cut, 3 * kRate);
                EXPECT_LE(cut, range - 3 * kRate);
            }
            // The second remainder is needed because % keeps the sign of a negative number. For a
            // difference of -75,000 the first gives -30, and the sum makes it 74,940. The check
            // below then takes the shorter way round, 30 frames, well within the 4410 allowed.
            const int64_t phase = ((leave - land) % int64_t(kPattern) + int64_t(kPattern)) % int64_t(kPattern);
            EXPECT_LE(std::min<int64_t>(phase, int64_t(kPattern) - phase), int64_t(kTenth)) << "jump " << i;
        }
        EXPECT_NEAR(double(total), target * kRate, kRate);
    }
}

TEST(Remix, GivesOneSegmentWhereTheRangeOrTargetIsTooShort) {
    EffectRig rig(DSP_ID_REMIX, 1, kRate);
    const Samples music = LoopedPattern(5);
    Train(rig, music);
    // With 5 s of material no cut can lie 3 s from both ends, so there is no jump to make. A
    // target of 2 s just ends early, while one beyond the material, or 0, gives all of it.
    for (auto [target, length] : {std::pair{2.0, 2 * kRate}, {12.0, music.size()}, {0.0, music.size()}}) {
        rig.Set(0, target);
        EXPECT_EQ(Segments(rig), (std::vector<std::pair<int64_t, int64_t>>{{0, int64_t(length)}})) << target;
    }
}

TEST(Remix, AnAbortLeavesNoResultAndAnUnflaggedResetKeepsTheOld) {
    EffectRig rig(DSP_ID_REMIX, 1, kRate);
    const Samples music = LoopedPattern(20);
    Train(rig, music);
    rig.Set(0, 10);
    const auto segments = Segments(rig);
    EXPECT_GT(segments.size(), 1u);
    // A second of silence without the flag, so the Reset after it starts no analysis and the old
    // segments stay.
    rig.Run({Samples(kRate)});
    rig->Reset();
    EXPECT_EQ(Segments(rig), segments);

    // The progress and the abort switch are served while another thread holds the instance.
    std::atomic<bool> polling = true;
    std::jthread poller([&] {
        while (polling) {
            // Starts outside the accepted range, so a call that reports success without writing a
            // value fails the check below.
            float progress = -1;
            EXPECT_EQ(rig->GetParamValue(4, &progress), S_OK);
            EXPECT_TRUE(progress >= 0 && progress <= 1);
        }
    });
    rig.Set(3, 1);
    rig.Run({music});
    const uint8_t abort = 1;
    // The switch is set after the flagged material and before Reset, so the analysis finds it
    // already on.
    ASSERT_EQ(rig->SetParamValue(7, &abort), S_OK);
    rig->Reset();
    polling = false;
    // An aborted analysis takes the earlier result with it, unlike the unflagged Reset above, yet
    // the progress still ends at 1.
    EXPECT_EQ(rig.Get(5), 0);
    EXPECT_EQ(rig.Get(4), 1.0);
}

}  // namespace
}  // namespace brevasco::test
