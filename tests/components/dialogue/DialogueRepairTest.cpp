// Dialogue repair, driven as the engine drives it: passes 2, 1 and 3, in blocks of the component's size.
#include "components/dialogue/IZVAuDialogRep.h"
#include "tests/components/dsp/EffectRig.h"
#include "tests/components/support/Speech.h"

#include <thread>

namespace brevasco::test {
namespace {

// All single-rate cases run at this rate, so frame counts of guide, dialogue and output compare
// directly there.
constexpr uint32_t kRate = 44'100;

// One plane per channel, all of one length: Pass takes the length from the first plane and reads
// the others just as far.
struct Take {
    Planes planes;
    uint32_t rate;
};

// Handed to the component as they are. Repair sets the dialogue's silence value before pass 2 and
// the guide's before pass 1, ahead of the pass that each belongs to.
struct Options {
    uint32_t matchLevel = 0;
    uint32_t guideSilence = 3;
    uint32_t dialogueSilence = 3;
};

// SetParam takes the value by address. The result is nonzero on success, which lets the callers
// chain it with && as a condition.
int32_t SetValue(IZVAuDialogRep* repair, uint32_t id, uint32_t value) {
    return repair->SetParam(id, &value);
}

/// One pass over `take`; in pass 3 the output, whose size each block announces, is collected.
bool Pass(IZVAuDialogRep* repair, uint32_t pass, const Take& take, Planes* out = nullptr) {
    if (!SetValue(repair, IZVAuDialogRep::kPass, pass))
        return false;
    uint32_t readBack = 0;
    EXPECT_NE(repair->GetParam(IZVAuDialogRep::kPass, &readBack), 0);
    EXPECT_EQ(readBack, pass);
    if (!repair->PreparePass(uint32_t(take.planes.size()), take.rate))
        return false;
    uint32_t block = 0;
    EXPECT_NE(repair->GetBlockFrames(&block), 0);
    EXPECT_EQ(block, 4096u);
    const size_t length = take.planes[0].size();
    if (out)
        *out = Planes(take.planes.size());
    for (size_t done = 0; done < length;) {
        // The last block takes the whole rest once less than two blocks remain, so 10000 frames go
        // in as 4096 and 5904. A clip shorter than one block goes in with a single call.
        const size_t n = length - done < 2 * block ? length - done : block;
        std::vector<const float*> in;
        for (const Samples& plane : take.planes)
            in.push_back(plane.data() + done);
        uint32_t produced = 0;
        if (!repair->Feed(in.data(), uint32_t(n), &produced))
            return false;
        done += n;
        // Passes 1 and 2 only listen: they must announce no output, and Fetch is not called for
        // them.
        if (!out) {
            EXPECT_EQ(produced, 0u);
            continue;
        }
        // Each plane gets one sample more than announced, set to 7. If Fetch writes past the
        // announced count, that sample changes, and the pointers stay valid even when a block
        // produces nothing.
        Planes made(take.planes.size(), Samples(produced + 1, 7.0f));
        std::vector<float*> to = Pointers(made);
        uint32_t fetched = 0;
        if (!repair->Fetch(to.data(), &fetched))
            return false;
        EXPECT_EQ(fetched, produced);
        for (size_t c = 0; c < made.size(); ++c) {
            EXPECT_EQ(made[c][produced], 7.0f) << "no more than announced";
            (*out)[c].insert((*out)[c].end(), made[c].begin(), made[c].begin() + produced);
        }
    }
    return repair->EndPass() != 0;
}

/// The dialogue along the guide's timing, or nothing when a step fails.
std::optional<Planes> Repair(const Take& guide, const Take& dialogue, Options options = {}) {
    // The order is fixed: the dialogue is analysed in pass 2, the guide in pass 1, Align works on
    // both, and pass 3 sends the dialogue through again to be rendered. The && chain stops at the
    // first step that fails, and the instance is still released before the result is returned.
    IZVAuDialogRep* repair = dialogue::CreateInstance();
    EXPECT_NE(repair->Clear(), 0);
    Planes out;
    const bool done = SetValue(repair, IZVAuDialogRep::kMatchLevel, options.matchLevel) &&
                      SetValue(repair, IZVAuDialogRep::kDialogueSilence, options.dialogueSilence) &&
                      Pass(repair, 2, dialogue) &&
                      SetValue(repair, IZVAuDialogRep::kGuideSilence, options.guideSilence) && Pass(repair, 1, guide) &&
                      repair->Align() && Pass(repair, 3, dialogue, &out);
    dialogue::ReleaseInstance(repair);
    return done ? std::optional(out) : std::nullopt;
}

/// Where the sound starts after at least 0.1 s below a tenth of its loudest 5 ms, in frames.
std::vector<size_t> Onsets(const Samples& samples, uint32_t rate) {
    // A window is 5 ms, 220 frames at 44100 Hz, so 20 quiet windows make the 0.1 s. The samples
    // must fill at least one window, because the largest level is read without a check.
    const size_t step = rate / 200;
    std::vector<double> levels;
    for (size_t i = 0; i + step <= samples.size(); i += step)
        levels.push_back(RmsOf(std::span(samples).subspan(i, step)));
    const double loudest = *std::ranges::max_element(levels);
    std::vector<size_t> onsets;
    // Starting at 20 lets a sound in the very first window count as an onset.
    size_t quiet = 20;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] > 0.1 * loudest && quiet >= 20)
            onsets.push_back(i * step);
        // The count of quiet windows grows only below 2 % of the loudest level, while an onset
        // needs more than 10 %. A window between the two resets the count, so a ripple in a
        // decaying sound starts no new onset.
        quiet = levels[i] < 0.02 * loudest ? quiet + 1 : 0;
    }
    return onsets;
}

// Frames are divided by their own rate before they are compared, since output and guide may differ
// in rate. The counts must agree first, or the onsets would be paired wrongly.
void ExpectOnsetsNear(const Samples& out, uint32_t outRate, const Samples& guide, uint32_t guideRate, double ms) {
    const std::vector<size_t> want = Onsets(guide, guideRate), got = Onsets(out, outRate);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(double(got[i]) / outRate, double(want[i]) / guideRate, ms / 1000) << "onset " << i;
}

TEST(DialogueRepair, BringsShiftedWordsToWithin40MsOfTheGuide) {
    std::vector<Samples> words;
    for (const char* word : {"seven", "dogs", "ran", "home"})
        words.push_back(SpokenWord(word, kRate));
    const auto seconds = [](double s) { return static_cast<size_t>(s * kRate); };
    std::vector<WordSpan> spans;
    const Samples guide = Phrase(words, {seconds(0.5), seconds(0.6), seconds(0.5)}, seconds(0.6), &spans);
    // The same words with their onsets moved by 300, 0, 200 and -100 ms.
    Samples take = Phrase(words, {seconds(0.2), seconds(0.8), seconds(0.2)}, seconds(0.9));
    for (float& sample : take)
        sample *= 0.7f;
    // Each shift adds up the changes so far: 0.9 - 0.6 = 0.3 for the start, then 0.3 + 0.2 - 0.5 =
    // 0, 0 + 0.8 - 0.6 = 0.2 and 0.2 + 0.2 - 0.5 = -0.1. Checking them before the repair shows
    // that WordOffset finds the words.
    const double shifts[] = {0.3, 0, 0.2, -0.1};
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_NEAR(WordOffset(take, words[i], spans[i].first, kRate), shifts[i], 0.011)
            << "the measure itself, word " << i;

    const auto repaired = Repair({{guide}, kRate}, {{take}, kRate});
    ASSERT_TRUE(repaired);
    ASSERT_EQ((*repaired)[0].size(), guide.size()) << "the guide's duration";
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_LE(std::abs(WordOffset((*repaired)[0], words[i], spans[i].first, kRate)), 0.04) << "word " << i;
}

/// Bursts of a 300 Hz tone at the given starts, each 0.5 s long, in 4 s.
Samples Bursts(std::initializer_list<double> starts, uint32_t rate, double amplitude) {
    // A start may be at most 3.5, or the half second of tone would be copied past the end of the 4
    // s.
    Samples samples(4 * rate);
    const Samples burst = Sine(rate / 2, 300, rate, amplitude);
    for (double start : starts)
        std::copy(burst.begin(), burst.end(), samples.begin() + static_cast<ptrdiff_t>(start * rate));
    return samples;
}

TEST(DialogueRepair, KeepsThePitchAndTakesTheGuidesLevelAtAnotherRate) {
    const Samples guide = Bursts({0.5, 1.6, 3.0}, kRate, 0.5);
    const Samples take = Bursts({0.75, 1.8, 2.8}, 48'000, 0.2);
    const auto repaired = Repair({{guide}, kRate}, {{take, take}, 48'000}, {.matchLevel = 1});
    ASSERT_TRUE(repaired);
    const Samples& out = (*repaired)[1];
    // The duration is the guide's 4 s, but counted at the dialogue's rate. Both dialogue channels
    // hold the same samples, so both outputs must be equal.
    ASSERT_EQ(out.size(), 4u * 48'000);
    EXPECT_EQ((*repaired)[0], out);
    ExpectOnsetsNear(out, 48'000, guide, kRate, 40);
    for (double start : {0.5, 1.6, 3.0}) {
        // The window covers 0.1 s to 0.4 s of each 0.5 s burst. The margin at both ends is wider
        // than the 40 ms by which an onset may be off.
        const auto inside = std::span(out).subspan(static_cast<size_t>((start + 0.1) * 48'000), 14'400);
        EXPECT_NEAR(FrequencyOf(inside, 48'000), 300, 1) << start;
        // The guide's tone of amplitude 0.5 has an RMS of 0.5 divided by the root of 2. The take's
        // 0.2 lies about 8 dB lower, so it passes the 1 dB limit only if the level was raised.
        EXPECT_NEAR(Decibels(RmsOf(inside) / (0.5 / std::numbers::sqrt2)), 0, 1) << start;
    }
}

TEST(DialogueRepair, HandlesSilenceAndClipsShorterThanOneBlock) {
    struct Case {
        const char* name;
        Take guide, dialogue;
        size_t length;
    };
    // Guide and dialogue share one rate in each case, so the expected length is the guide's own
    // frame count, whether the dialogue is longer or shorter.
    const Case cases[] = {
        {"silence", {{Samples(kRate)}, kRate}, {{Samples(kRate / 2)}, kRate}, kRate},
        {"shorter than a block", {{Sine(1000, 300, kRate)}, kRate}, {{Sine(3000, 300, kRate)}, kRate}, 1000},
        {"a guide 10 times longer, stretched evenly",
         {{Sine(kRate, 300, kRate)}, kRate},
         {{Sine(kRate / 10, 300, kRate)}, kRate},
         kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto repaired = Repair(c.guide, c.dialogue);
        ASSERT_TRUE(repaired);
        EXPECT_EQ((*repaired)[0].size(), c.length);
        // PeakOf gives infinity for a NaN, so this limit also rejects output that is not finite.
        EXPECT_LT(PeakOf((*repaired)[0]), 1.01);
    }
}

TEST(DialogueRepair, AnEmptyBlockNeedsNoBuffers) {
    IZVAuDialogRep* repair = dialogue::CreateInstance();
    const Take take{{Sine(3000, 300, kRate)}, kRate};
    ASSERT_TRUE(Pass(repair, 2, take));
    ASSERT_TRUE(Pass(repair, 1, take));
    ASSERT_NE(repair->Align(), 0);
    ASSERT_NE(SetValue(repair, IZVAuDialogRep::kPass, 3), 0);
    ASSERT_NE(repair->PreparePass(1, kRate), 0);
    // Starting from 7 shows that Feed writes the count even when it gets no frames.
    uint32_t produced = 7;
    EXPECT_NE(repair->Feed(nullptr, 0, &produced), 0);
    EXPECT_EQ(produced, 0u);
    dialogue::ReleaseInstance(repair);
}

TEST(DialogueRepair, ACancelFromAnotherThreadEndsTheAlignmentAndEveryLaterCall) {
    IZVAuDialogRep* repair = dialogue::CreateInstance();
    // Ten minutes of level at a low rate make a long alignment.
    const Take longTake{{WhiteNoise(600'000, 1, 0.3f)}, 1000};
    ASSERT_TRUE(Pass(repair, 2, longTake));
    ASSERT_TRUE(Pass(repair, 1, longTake));
    // Cancel may come before Align starts or while it runs, and both must give 0. The value is
    // read only after the join, so the two threads never touch it together, and -1 would show that
    // Align never returned.
    int32_t aligned = -1;
    std::jthread aligning([&] { aligned = repair->Align(); });
    EXPECT_NE(repair->Cancel(), 0);
    aligning.join();
    EXPECT_EQ(aligned, 0);
    uint32_t frames = 0;
    EXPECT_EQ(repair->GetBlockFrames(&frames), 0);
    EXPECT_EQ(SetValue(repair, IZVAuDialogRep::kPass, 3), 0);
    EXPECT_EQ(repair->Align(), 0);
    // Clear fails too, so a cancelled instance cannot be made usable again that way.
    EXPECT_EQ(repair->Clear(), 0);
    dialogue::ReleaseInstance(repair);

    const ComponentOverride<IZVAuDialogRep> missing(nullptr);
    EXPECT_EQ(dialogue::CreateInstance(), nullptr);
}

}  // namespace
}  // namespace brevasco::test
