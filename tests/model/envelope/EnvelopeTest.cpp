/*
 * Pins down the arithmetic of volume and balance envelopes: what value holds at a position, how
 * frames move when the audio under them is edited, and how a block of samples is scaled.
 * EvaluateFrames serves as the reference; EnvelopeCursor must give the same values while reading
 * in sequence, and EnvelopeBlock is compared with it sample by sample. The envelope class is
 * tested by assigning a list, making one edit and comparing the whole list afterwards. It works
 * with a mutex handed in by its owner, so each test declares the lock first.
 */
#include <gmock/gmock.h>

#include <bit>
#include <limits>
#include <random>

#include "core/Numeric.h"

#include "model/envelope/EnvelopeBlock.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using testing::FloatEq;
using testing::Pointwise;

using Volumes = VolumeKeyFrames;

/// Frames whose time and position are the same number.
Volumes At(std::initializer_list<std::pair<int64_t, float>> points) {
    Volumes frames;
    for (const auto& [position, value] : points)
        frames.push_back({position, position, value});
    return frames;
}

std::vector<int64_t> PositionsOf(const Volumes& frames) {
    std::vector<int64_t> positions;
    for (const auto& frame : frames)
        positions.push_back(frame.sampleKeyTime);
    return positions;
}

std::vector<float> ValuesOf(const Volumes& frames) {
    std::vector<float> values;
    for (const auto& frame : frames)
        values.push_back(frame.volume);
    return values;
}

// Outside its frames a waveform envelope is neutral, 1.0, and a single frame holds at its own
// position only. The clip rule ignores a single frame, stays neutral before the first one and
// continues the last slope past the end, up to a limit.
TEST(Envelope, EvaluationOfTheThreeOwners) {
    const auto waveform = EvalRule{};
    const auto clip = EvalRule::ForClip();
    const Volumes single = At({{100, 0.5f}});
    const Volumes ramp = At({{0, 0.0f}, {100, 2.0f}});
    // Rises by 2 over 100 positions, so the clip rule gives 1 + 125 × 0.02 = 3.5 at 125. At 150 it
    // just reaches 4.0, and at 300 the 7.0 is held at 4.0.
    const Volumes steep = At({{0, 1.0f}, {100, 3.0f}});
    const BalanceFrames balance = {{0, 0, 0.0f}, {100, 100, 2.0f}};
    struct Case {
        const Volumes* frames;
        int64_t position;
        EvalRule rule;
        float expected;
    } cases[] = {
        {&single, 100, waveform, 0.5f}, {&single, 99, waveform, 1.0f}, {&single, 101, waveform, 1.0f},
        {&single, 100, clip, 1.0f},     {&ramp, 50, waveform, 1.0f},   {&ramp, 25, waveform, 0.5f},
        {&ramp, 0, waveform, 0.0f},     {&ramp, 100, waveform, 2.0f},  {&ramp, 150, waveform, 1.0f},
        {&ramp, -1, clip, 1.0f},        {&steep, 300, clip, 4.0f},     {&steep, 150, clip, 4.0f},
        {&steep, 125, clip, 3.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " extrapolate " << c.rule.extrapolate);
        EXPECT_FLOAT_EQ(EvaluateFrames(*c.frames, c.position, c.rule), c.expected);
    }
    EXPECT_FLOAT_EQ(EvaluateFrames(Volumes{}, 5), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateFrames(balance, 150, clip), 2.0f);  // 3.0, limited
    // The default rule does not extrapolate, so past the last frame the balance is back at 1.0,
    // its centre.
    EXPECT_FLOAT_EQ(EvaluateFrames(balance, 150), 1.0f);
}

TEST(Envelope, TheMasterPlacesFramesByTheirTimeAlone) {
    // The sample positions 777 and 5 are nonsense on purpose, so any use of them would change the
    // result. The times run from 0 to 10,000,000, one second, and frame 22,050 at 44,100 Hz falls
    // halfway, at 0.5.
    const Volumes frames = {{0, 777, 0.0f}, {10'000'000, 5, 1.0f}};
    EXPECT_FLOAT_EQ(EvaluateFrames(frames, 44'100, EvalRule::ForMaster(44'100)), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateFrames(frames, 22'050, EvalRule::ForMaster(44'100)), 0.5f);
}

TEST(Envelope, TheBlockCursorGivesExactlyTheValuesOfTheSearch) {
    // A fixed seed makes every run use the same lists, so a reported round and position can be
    // reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        Volumes frames;
        // 0 to 11 frames, so empty and single-frame lists occur as well.
        const size_t count = random() % 12;
        int64_t position = static_cast<int64_t>(random() % 20);
        for (size_t i = 0; i < count; ++i) {
            frames.push_back({position * 1000, position, static_cast<float>(random() % 9) / 2.0f});
            position += static_cast<int64_t>(random() % 30);  // shared positions too
        }
        if (round % 10 == 0 && count > 2)
            std::swap(frames[0], frames[count - 1]);  // out of order
        // Worked out from the list rather than from the swap, because swapping two frames at the
        // same position leaves the order intact.
        bool ascending = true;
        for (size_t i = 1; i < frames.size(); ++i)
            ascending = ascending && frames[i - 1].sampleKeyTime <= frames[i].sampleKeyTime;
        for (const EvalRule rule : {EvalRule{}, EvalRule::ForClip()}) {
            // From -10 to 29, so many blocks begin before the first frame.
            const int64_t start = static_cast<int64_t>(random() % 40) - 10;
            std::vector<float> values(500);
            EnvelopeCursor<CVolumeKeyFrame> cursor(frames, ascending, rule, start);
            // The block test may skip what lies before the block only in a list that is in order.
            const int64_t length = static_cast<int64_t>(random() % 60) + 1;
            // The flag is only a shortcut: with or without it the answer must be the same. The
            // call must not move the cursor either, as the reads below still begin at `start`.
            ASSERT_EQ(cursor.IsActiveWithin(length),
                      EnvelopeCursor<CVolumeKeyFrame>(frames, false, rule, start).IsActiveWithin(length));
            // Two reads of uneven length, 123 and 377, check that the cursor carries its place
            // from one to the next.
            cursor.Read(std::span(values).first(123));
            cursor.Read(std::span(values).subspan(123));
            for (size_t i = 0; i < values.size(); ++i) {
                // Compared exactly, not within a tolerance, so the cursor has to round just as the
                // search does.
                ASSERT_EQ(values[i], EvaluateFrames(frames, start + static_cast<int64_t>(i), rule))
                    << "round " << round << " position " << start + static_cast<int64_t>(i);
            }
        }
    }
}

TEST(Envelope, BlockTest) {
    const Volumes frames = At({{0, 1.0f}, {1000, 1.0f}, {5000, 0.5f}});
    // Takes inclusive bounds: 100 to 200 is a block of 101 frames.
    const auto active = [](const Volumes& list, int64_t first, int64_t last) {
        return EnvelopeCursor<CVolumeKeyFrame>(list, true, {}, first).IsActiveWithin(last - first + 1);
    };
    // The frames on both sides are at 1.0, so nothing changes here although the envelope drops
    // later. From 1,500 to 2,000 the line is already falling towards 0.5.
    EXPECT_FALSE(active(frames, 100, 200));
    EXPECT_TRUE(active(frames, 1500, 2000));
    EXPECT_FALSE(active(frames, 900, 950));
    EXPECT_TRUE(active(At({{0, 1.0f}, {1000, 0.5f}, {2000, 1.0f}}), 900, 950));  // the frame after the block counts
    // Before the first frame only the nearest one counts; the 0.5 at 300 is too far on to matter.
    EXPECT_FALSE(active(At({{100, 1.0f}, {200, 1.0f}, {300, 0.5f}}), 0, 50));
    // The answer may err towards active: by the waveform rule the value before a single frame is
    // 1.0, but the 0.5 that follows the block still counts.
    EXPECT_TRUE(active(At({{100, 0.5f}}), 0, 50));
    EXPECT_FALSE(active({}, 0, 50));
}

TEST(Envelope, ChangedTestAndRanges) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    // The float next above 1.0 lies about 1.2e-7 away and counts as a change; the one next below,
    // about 6e-8 away, does not. A third frame counts even when all values are 1.0, while a single
    // frame does not, even at 0.5.
    const std::pair<Volumes, bool> changed[] = {
        {At({{0, 1.0f}, {500, 1.0000001f}}), true},
        {At({{0, 1.0f}, {500, 0.99999994f}}), false},
        {At({{0, 1.0f}, {5, 1.0f}, {500, 1.0f}}), true},
        {At({{0, 0.5f}}), false},
    };
    for (const auto& [frames, expected] : changed) {
        envelope.Assign(frames);
        EXPECT_EQ(envelope.IsChanged(), expected);
    }
    // The entry already in the list must survive, since AppendRanges adds to what it is given.
    std::vector<SampleRange> ranges{{-5, -5}};
    // A stretch is reported if either of its ends is off 1.0, and neighbouring stretches are
    // joined: 0 to 100 and 100 to 200 become 0 to 200. From 200 to 300 both ends are neutral, so
    // that part is left out.
    envelope.Assign(At({{0, 1.0f}, {100, 0.5f}, {200, 1.0f}, {300, 1.0f}, {400, 2.0f}}));
    envelope.AppendRanges(ranges);
    EXPECT_THAT(ranges, ElementsAre(SampleRange{-5, -5}, SampleRange{0, 200}, SampleRange{300, 400}));
    ranges.clear();
    envelope.Assign(At({{0, 1.0f}, {100, 1.0f}, {150, 0.5f}}));
    envelope.AppendRanges(ranges);
    EXPECT_THAT(ranges, ElementsAre(SampleRange{100, 150}));
}

TEST(Envelope, DragsShrinkTheDeltaOrLimitEachFrame) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    envelope.Assign(At({{0, 3.5f}, {10, 2.0f}, {20, 1.0f}}));
    const std::vector<int32_t> both{0, 1};
    // The first flag begins the drag and the second ends it. The frame at 3.5 has room for only
    // 0.5 below the limit of 4.0, so both frames move by 0.5 and keep their distance.
    envelope.DragFrames(1.0f, true, false, both);
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(4.0f, 2.5f, 1.0f));
    // 3.5 - 0.5 = 3.0 and 2.0 - 0.5 = 1.5; added to the moved values, it would give 3.5 and 2.0.
    // Ending the drag empties the stored copy.
    envelope.DragFrames(-0.5f, false, true, both);  // counts from the values at the start of the drag
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(3.0f, 1.5f, 1.0f));
    EXPECT_TRUE(envelope.Stored(kDragCopy).empty());

    envelope.Assign(At({{0, 1.0f}, {10, 3.8f}}));
    // Begun and ended in one call: 3.8 leaves room for 0.2, so 1.0 becomes 1.2. The sums are not
    // exact in binary, hence the tolerant comparison.
    envelope.DragFrames(0.5f, true, true, both);
    EXPECT_THAT(ValuesOf(envelope.Frames()), Pointwise(FloatEq(), {1.2f, 4.0f}));

    envelope.Assign(At({{0, 3.5f}, {10, 2.0f}}));
    // Here each frame is limited by itself, so 3.5 stops at 4.0 while 2.0 gains the full 1.0.
    // Index -1 means every frame; one past the end is refused and changes nothing.
    EXPECT_TRUE(envelope.DragValue(1.0f, true, true, -1));
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(4.0f, 3.0f));
    EXPECT_TRUE(envelope.DragValue(-5.0f, true, true, 1));
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(4.0f, 0.0f));
    EXPECT_FALSE(envelope.DragValue(1.0f, true, true, 2));
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(4.0f, 0.0f));
}

TEST(Envelope, FramesFollowDeletesAndInserts) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    // Rate 1,000 Hz: a sample is 10,000 time units.
    Volumes frames;
    for (int64_t position : {0, 50, 150, 300, 1000})
        frames.push_back({position * 10'000, position, 0.5f});
    envelope.Assign(frames);
    Volumes saved;
    // For a delete the third argument is the last position removed, so 100 samples go. The frame
    // at 150 moves into `saved` and 300 becomes 200, but the last frame marks the end and stays at
    // 1,000.
    ASSERT_TRUE(envelope.Follow(kFollowDelete, 100, 199, &saved, 0, 1000));
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 50, 200, 1000));
    EXPECT_EQ(envelope.Frames()[2].cnsKeyTime, 3'000'000 - 1'000'000);
    EXPECT_THAT(PositionsOf(saved), ElementsAre(150));

    // For an insert the third argument is a length. The 200 returns to 300 and the saved frame to
    // 150, but the end frame now moves too, to 1,100, so a delete followed by an insert does not
    // restore it.
    ASSERT_TRUE(envelope.Follow(kFollowInsert, 100, 100, &saved, 0, 1000));
    EXPECT_EQ(envelope.Frames(), (Volumes{frames[0], frames[1], frames[2], frames[3], {11'000'000, 1100, 0.5f}}));

    // With nothing after the insertion the saved frames still go before the last.
    envelope.Assign(At({{0, 1.0f}, {10, 1.0f}}));
    saved = At({{5, 0.5f}});
    ASSERT_TRUE(envelope.Follow(kFollowInsert, 20, 5, &saved, 0, 1000));
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 5, 10));

    // An unknown kind of edit and a rate of 0 are both refused.
    EXPECT_FALSE(envelope.Follow(3, 0, 0, nullptr, 0, 1000));
    EXPECT_FALSE(envelope.Follow(kFollowDelete, 0, 0, nullptr, 0, 0));
}

TEST(Envelope, FramesFollowStretchesAndShifts) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    envelope.Assign(At({{0, 1.0f}, {100, 1.0f}, {149, 1.0f}, {250, 1.0f}, {1000, 1.0f}}));
    // [100, 199] became 50 frames.
    ASSERT_TRUE(envelope.Follow(kFollowStretch, 100, 100, nullptr, 50, 1000));
    // Position 149 is 49 samples into the stretched range: 100 + 49 × 50 / 100 = 124.5, which
    // becomes 125, and its time is worked out from the rounded position. The end frame stays put.
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 100, 125, 202, 1000));
    EXPECT_EQ(envelope.Frames()[2].cnsKeyTime, 1'250'000);
    // Frames from 101 on move by 7, the frame at 100 is just before that, and the end frame is
    // again left alone.
    ASSERT_TRUE(envelope.Follow(kFollowShift, 101, 0, nullptr, 7, 1000));
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 100, 132, 209, 1000));
}

TEST(Envelope, RetimingKeepsTheEndFrame) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    envelope.Assign({{0, 0, 1.0f}, {208, 1, 0.5f}, {10'000'000, 48'000, 1.0f}});
    // Positions are worked out anew from the times: 208 units at 44,100 Hz is 0.92 samples, so 1.
    // The end frame takes the new end time, and 9,999,977 units still round to 44,100.
    envelope.Retime(44'100, 10'000'000, 9'999'977);
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 1, 44'100));
    EXPECT_EQ(envelope.Frames()[2].cnsKeyTime, 9'999'977);
    // Two frames that fall together: the later goes, unless it is the end, which then wins.
    envelope.Assign({{0, 0, 1.0f}, {2000, 0, 0.2f}, {2400, 0, 0.3f}, {10'000, 0, 0.4f}});
    // At 10,000 Hz a sample is 1,000 units, so times 2,000 and 2,400 both land on sample 2 and the
    // 0.3 is dropped.
    envelope.Retime(10'000, 10'000, 10'000);
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(1.0f, 0.2f, 0.4f));
    envelope.Assign({{0, 0, 1.0f}, {500, 0, 0.2f}, {1000, 0, 0.3f}});
    envelope.Retime(10, 1000, 1000);  // all at frame 0: the end wins over the middle, and the first stays
    EXPECT_THAT(ValuesOf(envelope.Frames()), ElementsAre(1.0f, 0.3f));
}

TEST(Envelope, FittingToALength) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    envelope.Assign({{0, 0, 1.0f}, {10'000'000, 0, 0.5f}, {40'000'000, 0, 0.7f}, {50'000'000, 0, 0.9f}});
    // The frame at 40,000,000 lies beyond the new length and goes, while the last one is pulled in
    // to 30,000,000 with its own 0.9.
    envelope.FitToLength(30'000'000, 1.0f);
    EXPECT_EQ(envelope.Frames(), (Volumes{{0, 0, 1.0f}, {10'000'000, 0, 0.5f}, {30'000'000, 0, 0.9f}}));
    // At length 0 nothing of the old shape can remain, so both ends stand at 0 with the value
    // passed in. An empty envelope gets no frames at all.
    envelope.FitToLength(0, 0.5f);
    EXPECT_EQ(envelope.Frames(), (Volumes{{0, 0, 0.5f}, {0, 0, 0.5f}}));
    envelope.Clear();
    envelope.FitToLength(0, 0.5f);
    EXPECT_TRUE(envelope.Frames().empty());
}

TEST(Envelope, InsertionsAndEdits) {
    std::recursive_mutex lock;
    VolumeEnvelope envelope(lock);
    // The result is the index the frame was placed after, cut to the list, so -1 means placed at
    // the front and is no sign of failure. Into the empty list 5 becomes -1; into four frames 9
    // becomes 3.
    EXPECT_EQ(envelope.InsertAfter(5, {1, 1, 0.1f}), -1);
    EXPECT_EQ(envelope.InsertAfter(0, {3, 3, 0.3f}), 0);
    EXPECT_EQ(envelope.InsertAfter(0, {2, 2, 0.2f}), 0);
    EXPECT_EQ(envelope.InsertAfter(-1, {0, 0, 0.0f}), -1);
    EXPECT_EQ(envelope.InsertAfter(9, {4, 4, 0.4f}), 3);
    EXPECT_THAT(PositionsOf(envelope.Frames()), ElementsAre(0, 1, 2, 3, 4));
    // An index outside the list gives an empty result and leaves the frames alone.
    EXPECT_FALSE(envelope.Replace(5, {}).has_value());
    EXPECT_FALSE(envelope.Remove(-1).has_value());
    EXPECT_EQ(envelope.Remove(1), (CVolumeKeyFrame{1, 1, 0.1f}));
    // Flattening keeps the first and last frame at their positions, sets both to 1.0 and drops
    // what is between.
    ASSERT_TRUE(envelope.Flatten());
    EXPECT_EQ(envelope.Frames(), (Volumes{{0, 0, 1.0f}, {4, 4, 1.0f}}));
}

TEST(EnvelopeBlock, TheThreeWaysOfApplying) {
    Envelopes envelopes;
    envelopes.volume.Assign(At({{0, 2.0f}, {1000, 2.0f}}));
    envelopes.balance.Assign({{0, 0, 1.5f}, {1000, 1000, 1.5f}});
    // Applying works in place, so each run starts with fresh samples at 0.8. The volume doubles
    // them to 1.6, and a balance of 1.5 halves the right side.
    const auto run = [&](std::span<const BalanceSide> sides, LimitRule rule) {
        std::vector<float> left(4, 0.8f), right(4, 0.8f), centre(4, 0.8f);
        float* planes[] = {left.data(), right.data(), centre.data()};
        EnvelopeBlock block(envelopes, 10);
        block.ActivateWithin(4, 3);
        EXPECT_TRUE(block.IsActive());
        block.Apply(planes, sides, 4, rule);
        return std::tuple(left[3], right[3], centre[3]);
    };
    const BalanceSide bySpeaker[] = {BalanceSide::Left, BalanceSide::Right, BalanceSide::None};
    // The mix and the effect buffer leave what the balance does not scale unlimited.
    EXPECT_EQ(run(bySpeaker, {}), std::tuple(1.6f, 0.8f, 1.6f));
    // The editor's playback limits every channel, after the volume too.
    EXPECT_EQ(run(bySpeaker, {.unscaled = true}), std::tuple(1.0f, 0.8f, 1.0f));
    // Limited straight after the volume, 1.6 becomes 1.0 before the balance halves it, so the
    // right side ends at 0.5 instead of 0.8.
    EXPECT_EQ(run(bySpeaker, {.afterVolume = true, .unscaled = true}), std::tuple(1.0f, 0.5f, 1.0f));

    // The balance envelope is made neutral so that the 1.5 can only come from the mode's constant.
    // The volume envelope still applies: 0.6 × 2 = 1.2 on the left, and half of that on the right.
    envelopes.balance.Assign({{0, 0, 1.0f}, {1000, 1000, 1.0f}});
    std::vector<float> left(4, 0.6f), right(4, 0.6f);
    float* planes[] = {left.data(), right.data()};
    EnvelopeBlock block(envelopes, 10);
    block.ActivateForMode({BV_MASTER_TRACK_ID, KEY_FRAME_MODE_CONSTANT_BALANCE, 1.0f, 1.5f}, 4, 2);
    block.ApplyByChannelIndex(planes, 4);
    EXPECT_FLOAT_EQ(left[0], 1.2f);
    EXPECT_FLOAT_EQ(right[0], 0.6f);
}

TEST(EnvelopeBlock, AVolumeGivesEachSampleTimesItsValueLimitedAlsoWhereItIsNoNumber) {
    // Values where a shortcut in the arithmetic would show: no number, infinities, a negative
    // zero, a denormal, and numbers at or just past the limit.
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             1.5f,
                             -1.5f,
                             -0.0f,
                             0.999f,
                             1e-40f,
                             -2.0f,
                             1.0000001f,
                             -0.3f};
    Envelopes envelopes;
    // The volume climbs from 0.25 to 3.0 over the whole block, so each special value meets 27 or
    // more different factors, below and above 1.0.
    envelopes.volume.Assign(At({{0, 0.25f}, {300, 3.0f}}));
    for (const bool limit : {true, false}) {
        // 301 is no multiple of 4 or 8, so samples handled in groups of that size would leave a
        // remainder to be dealt with.
        std::vector<float> left(301), right(301);
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = special[i % std::size(special)];
            // Negated and offset by three entries, so the two channels hold different values at
            // the same frame and a mix-up between them would show.
            right[i] = -special[(i + 3) % std::size(special)];
        }
        // The planes are overwritten in place, so the inputs are kept for working out the expected
        // values.
        const std::vector<float> leftIn = left, rightIn = right;
        float* planes[] = {left.data(), right.data()};
        EnvelopeBlock block(envelopes, 0);
        block.ActivateWithin(301, 2);
        block.ApplyByChannelIndex(planes, 301, limit);
        for (size_t i = 0; i < left.size(); ++i) {
            const float volume = EvaluateFrames(envelopes.volume.Frames(), static_cast<int64_t>(i), EvalRule{});
            for (const auto& [out, in] : {std::pair(left[i], leftIn[i]), std::pair(right[i], rightIn[i])}) {
                const float expected = limit ? LimitSample(in * volume) : in * volume;
                // The bits are compared because == fails for a NaN even against itself and takes
                // -0.0 and 0.0 as equal.
                ASSERT_EQ(std::bit_cast<uint32_t>(out), std::bit_cast<uint32_t>(expected))
                    << "frame " << i << " of " << in << (limit ? " limited" : "");
            }
        }
    }
}

TEST(EnvelopeBlock, ANeutralModeConstantReplacesAnActiveEnvelope) {
    Envelopes envelopes;
    envelopes.volume.Assign(At({{0, 0.5f}, {1000, 0.5f}}));
    EnvelopeBlock block(envelopes, 0);
    // The constant 1.0 stands in for the envelope's 0.5 rather than multiplying it. Nothing is
    // left to apply, so the block is inactive.
    block.ActivateForMode({BV_MASTER_TRACK_ID, KEY_FRAME_MODE_RECORD_VOLUME, 1.0f, 1.0f}, 100, 2);
    EXPECT_FALSE(block.IsActive());
}

}  // namespace
}  // namespace brevasco::test
