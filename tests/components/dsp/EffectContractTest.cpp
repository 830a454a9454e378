// The rules that hold for every effect on offer.
#include "components/dsp/Effect.h"
#include "core/AudioFormat.h"
#include "tests/components/dsp/EffectRig.h"
#include "tests/support/Allocations.h"

#include <cfenv>

namespace brevasco::test {
namespace {

bool IsOneOf(uint32_t id, std::initializer_list<uint32_t> ids) {
    return std::ranges::count(ids, id) > 0;
}

/// The effects whose output may be longer or shorter than the input of a call.
bool Queues(uint32_t id) {
    // Tests that compare frame counts or need an exact output capacity make an exception for
    // these.
    return IsOneOf(id, {6, 16, 18, 26, 27, 30, 33, 36, 37});
}

// The bounds are kept as doubles whatever the parameter's type, so one loop can handle them all.
// The type is still needed, because switches and floats are treated differently in some tests.
struct Range {
    uint32_t index, type;
    double min, max, initial;
};

/// The parameters that a user sets with a slider or a switch.
std::vector<Range> Settings(const EffectRig& rig) {
    // The cells of a DSPParamInfo have no type of their own and are read by the TYPE_DT of the
    // same parameter. Parameters with another kind of control are left out, so the result may have
    // fewer entries than ParamCount and must be addressed by its index field.
    std::vector<Range> ranges;
    for (uint32_t i = 0; i < rig.ParamCount(); ++i) {
        const DSPParamInfo info = rig.Info(i);
        const auto number = [&](const DSPParamCell& cell) { return ParamCellToDouble(cell, info.TYPE_DT); };
        if (info.TYPE_UI == PARAM_UI_SLIDER || info.TYPE_UI == PARAM_UI_SWITCH)
            ranges.push_back(
                {i, info.TYPE_DT, number(info.minValue), number(info.maxValue), number(info.defaultValue)});
    }
    return ranges;
}

/// Calls `check(id, rig)` for every effect that processes. Its settings are off their defaults, at
/// which some effects only copy.
template <class Check>
void ForEachWorkingEffect(uint32_t channels, uint32_t rate, Check check) {
    for (uint32_t id : OfferedEffects()) {
        // The fade refuses to process with E_NOTIMPL, so it has no place in tests that run audio.
        if (id == DSP_ID_FADE)
            continue;
        SCOPED_TRACE(id);
        EffectRig rig(id, channels, rate);
        // Each setting goes to 4 % of its range, for example 4 in a range from 0 to 100. Switches
        // keep their defaults, and so does DSP_ID_QXSURROUND, whose setting changes the number of
        // planes that a call needs.
        for (const Range& range : Settings(rig))
            if (range.type != PARAM_DT_BOOL && id != DSP_ID_QXSURROUND)
                rig.Set(range.index, std::lerp(range.min, range.max, 0.04));
        // The converter's parameter 0 is a whole format and not a number, so it is set directly:
        // one channel at 11025 Hz, which differs from the input in both respects.
        if (id == DSP_ID_CONVERTER) {
            const WAVEFORMATEXTENSIBLE target = MakeFloatFormat(1, 11'025);
            rig->SetParamValue(0, &target);
        }
        check(id, rig);
    }
}

TEST(EffectManager, CreatesExactlyTheEffectsThatItLists) {
    const std::vector<uint32_t> offered = OfferedEffects();
    EXPECT_THAT(offered, testing::IsSupersetOf({1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 16, 18, 20, 22,
                                                23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37}));
    const auto manager = CreateComponent<IZVAudFxMgr>();
    std::unique_ptr<IDSPInstance> instance;
    for (uint32_t id = 0; id <= 40; ++id) {
        const auto listed = std::ranges::count(offered, id);
        // With the superset check above, this fixes the offer for ids 0 to 40: the listed ones
        // appear exactly once and the ten exceptions not at all.
        EXPECT_LE(listed, IsOneOf(id, {0, 4, 14, 15, 17, 19, 21, 38, 39, 40}) ? 0 : 1) << id;
        EXPECT_EQ(manager->CoCreateDSPInstance(id, instance), listed ? S_OK : E_INVALIDARG) << id;
        // One pointer serves the whole loop, so a refused id must also clear the instance left
        // from the id before, as with 4 after 3.
        EXPECT_EQ(instance != nullptr, listed == 1) << id;
        // A new instance has a format before any SetInputType: stereo float at 44100 Hz.
        if (WAVEFORMATEXTENSIBLE format; instance && id != DSP_ID_QXSURROUND) {
            EXPECT_EQ(instance->GetOutputType(format), S_OK);
            EXPECT_EQ(format, MakeFloatFormat(2, 44'100)) << id;
        }
    }
    std::vector<DSPTableEntry> table;
    EXPECT_EQ(manager->GetDSPTable(99, table), E_INVALIDARG);
}

TEST(EveryEffect, FollowsTheChannelsAndRateOfItsFormat) {
    for (uint32_t id : OfferedEffects()) {
        SCOPED_TRACE(id);
        EffectRig rig(id);
        // The second number is the block length of the effects that work in tenths of a second. At
        // 11025 Hz the tenth is 1102.5 and gives 1103 frames; at 1000 Hz it would be 100, and the
        // block is 256 instead.
        for (auto [rate, tenth] : {std::pair{1000u, 256u}, {11'025u, 1103u}}) {
            ASSERT_EQ(rig->SetInputType({.nChannels = 6, .nSamplesPerSec = rate}), S_OK);
            // No channels, nine channels and a rate of 0 are refused. The checks below then show
            // that the six-channel format set before is still in force.
            for (WAVEFORMATEX bad : {WAVEFORMATEX{3, 0, 8000}, {3, 9, 8000}, {3, 2, 0}})
                EXPECT_EQ(rig->SetInputType(bad), E_INVALIDARG);

            WAVEFORMATEXTENSIBLE output;
            EXPECT_EQ(rig->GetOutputType(output), S_OK);
            EXPECT_EQ(output, MakeFloatFormat(6, rate));
            // A frame of six float channels takes 24 bytes, so a block is 24 * 256 = 6144 bytes
            // for the effects outside the list.
            const uint32_t bytes =
                24 * (IsOneOf(id, {3, 6, 8, 9, 10, 11, 16, 18, 26, 30, 33, 35, 36, 37}) ? tenth : 256);
            EXPECT_EQ(rig.Blocks().uInputBlockBytes, bytes);
            // The output block is a multiple of the input block for some effects. Effect 6 at
            // 11025 Hz takes 24 * 1103 = 26472 bytes and must announce room for 16 times that,
            // 423552.
            const uint32_t factor = IsOneOf(id, {6, 36})                ? 16
                                    : IsOneOf(id, {16, 26, 27, 30, 37}) ? 2
                                    : id == 33                          ? 3
                                                                        : 1;
            EXPECT_EQ(rig.Blocks().uOutputBlockBytes, bytes * factor);
        }
        // A tenth of this rate at 32 bytes a frame would be over 13 billion bytes, more than 32
        // bits hold. The block sizes must not wrap to 0, nor may the output block become smaller
        // than the input block.
        ASSERT_EQ(rig->SetInputType({.nChannels = 8, .nSamplesPerSec = UINT32_MAX}), S_OK);
        EXPECT_GT(rig.Blocks().uInputFrames, 0u);
        EXPECT_GE(rig.Blocks().uOutputBlockBytes, rig.Blocks().uInputBlockBytes);
    }
}

TEST(EveryEffect, ClampsItsSettingsAndRefusesBadOnes) {
    for (uint32_t id : OfferedEffects()) {
        EffectRig rig(id);
        for (const auto [index, type, min, max, initial] : Settings(rig)) {
            SCOPED_TRACE(testing::Message() << "effect " << id << ", parameter " << index);
            EXPECT_TRUE(IsOneOf(type, {3, 4, 5, 7})) << "a project file could not keep it";
            EXPECT_EQ(rig.Info(index).ATTRID, index);
            EXPECT_EQ(rig.Get(index), initial);
            EXPECT_EQ(rig.Set(index, min).Get(index), min);
            // The value tried lies 100 above the maximum, but no higher than a uint32_t can hold,
            // so that the conversion in WriteParam stays in range.
            EXPECT_EQ(rig.Set(index, std::min<double>(max + 100, UINT32_MAX)).Get(index), max);
            if (type == PARAM_DT_FLOAT) {
                // The value is rounded to float first, so that reading it back can be compared
                // exactly.
                const auto inside = static_cast<float>(std::lerp(min, max, 0.37));
                EXPECT_EQ(rig.Set(index, -HUGE_VAL).Get(index), min);
                rig.Set(index, inside);
                // Minus infinity is clamped like any low value, but a NaN has no nearest bound and
                // is refused. The setting made before must survive the refusal, a Reset and a new
                // format.
                const float nan = NAN;
                EXPECT_EQ(rig->SetParamValue(index, &nan), E_INVALIDARG);
                rig->Reset();
                rig->SetInputType(MakeFloatFormat(2, 8000).Format);
                EXPECT_EQ(rig.Get(index), inside);
            }
        }
        DSPParamInfo info;
        // ParamCount is the first index past the end. The info serves only as a pointer that is
        // not null, so the index alone can be the reason for the refusal.
        EXPECT_EQ(rig->GetParamInfo(rig.ParamCount(), info), E_INVALIDARG);
        EXPECT_EQ(rig->GetParamValue(rig.ParamCount(), &info), E_INVALIDARG);
        EXPECT_EQ(rig->SetParamValue(rig.ParamCount(), &info), E_INVALIDARG);
        EXPECT_EQ(rig->SetParamValue(0, nullptr), E_POINTER);
    }
}

TEST(EveryEffect, RefusesWrongPlanesAndSizes) {
    for (uint32_t id : OfferedEffects()) {
        SCOPED_TRACE(id);
        EffectRig rig(id, 2);
        // There is one input plane more than the format has. Eight output planes are offered
        // because some effects put out more channels than they take in.
        Planes in(3, Ramp(16)), out(8, Samples(16, 7.0f));
        const auto process = [&](size_t inputs, uint32_t inBytes, size_t outputs, uint32_t capacity) {
            const auto from = Pointers(in), to = Pointers(out);
            return rig->Process(std::span(from).first(inputs), inBytes, std::span(to).first(outputs), capacity);
        };
        // The right call has 2 planes and 128 bytes, which is 16 frames of two floats. Refused are
        // one input plane too few or too many, a single output plane, and 124 bytes, which end in
        // the middle of a frame.
        EXPECT_EQ(process(1, 128, 8, 128), E_INVALIDARG);
        EXPECT_EQ(process(3, 128, 8, 128), E_INVALIDARG);
        EXPECT_EQ(process(2, 128, 1, 128), E_INVALIDARG);
        EXPECT_EQ(process(2, 124, 8, 128), E_INVALIDARG);
        // The remix analysis only copies what room there is, since its callers give it none.
        if (!Queues(id) && id != DSP_ID_REMIX) {
            // 120 bytes have room for only 15 of the 16 frames.
            EXPECT_EQ(process(2, 128, 8, 120), id == DSP_ID_FADE ? E_NOTIMPL : E_INVALIDARG);
        }
        // A refused call must not have written anything, so every plane still holds its 7s.
        EXPECT_EQ(out, Planes(8, Samples(16, 7.0f)));
        EXPECT_EQ(process(2, 128, 8, 128), id == DSP_ID_FADE ? E_NOTIMPL : S_OK);
    }
}

TEST(EveryEffect, GivesTheSameAfterAResetHoweverTheInputIsCut) {
    const Planes in{WhiteNoise(8000, 1), WhiteNoise(8000, 2)};
    ForEachWorkingEffect(2, 8000, [&](uint32_t id, EffectRig& rig) {
        // The comparisons below are exact, sample for sample, so any state that Reset leaves
        // behind shows up, however small. A NaN in the output would fail them too.
        const Planes whole = rig.Run(in, {8000});
        rig->Reset();
        EXPECT_TRUE(rig.Run(in, {8000}) == whole);
        if (!Queues(id)) {
            EXPECT_EQ(whole[0].size(), 8000u);
        }
        if (!IsOneOf(id, {DSP_ID_SILENCE, DSP_ID_TONE})) {
            rig->SetInputType(MakeFloatFormat(2, 8000).Format);
            // A call without frames and without room must succeed and give nothing.
            EXPECT_EQ(rig.Call(Planes(2), 0)[0].size(), 0u);
        }
        if (id != DSP_ID_REVERSE) {
            rig->Reset();
            // Run repeats these sizes until the input is used up, so the cuts fall at ever new
            // places within the effect's blocks. A block must come out the same wherever a call
            // ends.
            EXPECT_TRUE(rig.Run(in, {1, 255, 800, 17}) == whole);
        }
    });
}

// A caller keeps the dry signal of such an effect in a ring of one input and one output block.
TEST(EffectsThatHoldFramesBack, HoldNoMoreThanTheirOutputBlock) {
    for (uint32_t id : {DSP_ID_DENOISE, DSP_ID_LIMITER, DSP_ID_AUTO_DENOISE, DSP_ID_EFFECT_PROFILE}) {
        for (uint32_t rate : {1u, 8000u, 44'100u, 384'000u}) {
            SCOPED_TRACE(testing::Message() << id << " at " << rate);
            EffectRig rig(id, 2, rate);
            const DSPBlockInfo blocks = rig.Blocks();
            size_t in = 0, out = 0;
            for (int block = 0; block < 8; ++block) {
                in += blocks.uInputFrames;
                out += rig.Call(Planes(2, WhiteNoise(blocks.uInputFrames)), blocks.uOutputFrames)[0].size();
                // The sizes are unsigned, so if more came out than went in, the difference would
                // wrap to a huge number and fail as well.
                EXPECT_LE(in - out, blocks.uOutputFrames);
            }
            // Without this, an effect whose blocks are large enough could pass while giving
            // nothing at all.
            EXPECT_GT(out, 0u);
        }
    }
}

// In a chain they give each call's frames back in the same call, whatever the cut, and the same as a whole run.
TEST(EffectsThatHoldFramesBack, GiveEveryFrameInItsCallInPlace) {
    const Planes in{WhiteNoise(8000, 1), WhiteNoise(8000, 2)};
    for (uint32_t id : {DSP_ID_DENOISE, DSP_ID_LIMITER, DSP_ID_AUTO_DENOISE, DSP_ID_EFFECT_PROFILE}) {
        SCOPED_TRACE(id);
        EffectRig rig(id, 2, 8000);
        dsp::GiveFramesInPlace(*rig.operator->());
        const Planes whole = rig.Run(in, {8000});
        ASSERT_EQ(whole[0].size(), 8000u);
        rig->Reset();
        // Other noise is sent first, so that anything left of it after the Reset would spoil the
        // comparison with the whole run.
        for (size_t frames : {1u, 255u, 800u, 17u})
            EXPECT_EQ(rig.Call(Planes(2, WhiteNoise(frames, 3)), frames)[0].size(), frames);
        rig->Reset();
        rig->SetInputType(MakeFloatFormat(2, 8000).Format);
        EXPECT_TRUE(rig.Run(in, {1, 255, 800, 17}) == whole) << "the mode stays across Reset and SetInputType";
    }
}

TEST(EveryEffect, StaysFiniteAtTheEndsOfItsRanges) {
    for (auto [channels, rate] : {std::pair{8u, 1u}, {2u, 8000u}, {3u, 384'000u}}) {
        const Planes in(channels, WhiteNoise(3000, 1, 1.0f));
        ForEachWorkingEffect(channels, rate, [&](uint32_t id, EffectRig& rig) {
            if (id == DSP_ID_CONVERTER)
                return;
            // Bit i of the mask sends parameter i to its maximum, the others to their minimum:
            // 0x5555 raises the even ones, 0xAAAA the odd ones, and 0x3333 raises 0, 1, 4 and 5
            // but not 2 and 3. Effect 18 gets 1 in place of its minimum. The rig is not reset
            // between masks, so state from one set of extremes meets the next.
            for (unsigned highs : {0x0000u, 0xFFFFu, 0x5555u, 0xAAAAu, 0x3333u, 0xCCCCu}) {
                for (const Range& range : Settings(rig))
                    rig.Set(range.index, highs >> range.index & 1 ? range.max : id == 18 ? 1 : range.min);
                for (const Samples& plane : rig.Run(in))
                    EXPECT_LT(PeakOf(plane), 1e4) << "rate " << rate << ", settings " << highs;
            }
        });
    }
}

TEST(EveryEffect, RecoversFromANaNInTheInput) {
    ForEachWorkingEffect(2, 8000, [](uint32_t, EffectRig& rig) {
        Planes in(2, WhiteNoise(16'000));
        // One channel gets a NaN, the other an infinity. An effect that feeds its output back
        // would keep either forever, so only the second half is judged, when the input has long
        // been finite again.
        in[0][10] = NAN;
        in[1][20] = HUGE_VALF;
        for (const Samples& plane : rig.Run(in))
            EXPECT_LT(PeakOf(SecondHalf(plane)), 1e4);
    });
}

TEST(EveryEffect, EndsItsTailBeforeItTurnsDenormal) {
    ForEachWorkingEffect(2, 2000, [](uint32_t id, EffectRig& rig) {
        if (id == DSP_ID_TIMESTRETCH || id == DSP_ID_CONVERTER)
            return;  // nothing is fed back
        // The flag stays set until it is cleared, so one left from earlier work would fail the
        // test. The impulse is followed by 100 s of silence, time enough for a feedback tail to
        // fade into the denormal range.
        std::feclearexcept(FE_UNDERFLOW);
        rig.Run({Impulse(200'000), Samples(200'000)});
        EXPECT_FALSE(std::fetestexcept(FE_UNDERFLOW));
    });
}

TEST(EveryEffect, AllocatesNothingInTheSteadyState) {
    ForEachWorkingEffect(2, 8000, [](uint32_t, EffectRig& rig) {
        const DSPBlockInfo blocks = rig.Blocks();
        Planes in(2, WhiteNoise(blocks.uInputFrames)), out(8, Samples(blocks.uOutputFrames));
        const auto from = Pointers(in), to = Pointers(out);
        const auto allocationsOfARun = [&] {
            const size_t before = AllocationsOnThisThread();
            for (int block = 0; block < 40; ++block) {
                // Process gets the capacity and writes back the bytes used through the same
                // variable, so it is set anew for each call.
                uint32_t bytes = blocks.uOutputBlockBytes;
                EXPECT_EQ(rig->Process(from, blocks.uInputBlockBytes, to, bytes), S_OK);
            }
            return AllocationsOnThisThread() - before;
        };
        // The first run may still allocate while buffers grow to their final size; only the second
        // is held to none. The counter sees this thread alone.
        allocationsOfARun();
        EXPECT_EQ(allocationsOfARun(), 0u);
    });
}

TEST(EveryEffect, TakesSettingsWhileAnotherThreadProcesses) {
    ForEachWorkingEffect(2, 8000, [](uint32_t id, EffectRig& rig) {
        if (id == DSP_ID_QXSURROUND)
            return;  // its setting changes the planes that a call needs
        // The settings jump between their ends while the audio runs in calls of 100 frames. The
        // thread joins when the callback returns, before the rig it uses is destroyed.
        std::jthread slider([&] {
            for (int step = 0; step < 50; ++step)
                for (const Range& range : Settings(rig))
                    rig.Set(range.index, step % 2 ? range.min : range.max);
        });
        EXPECT_LT(PeakOf(rig.Run(Planes(2, WhiteNoise(8000)), {100})[0]), 1e4);
    });
}

TEST(EffectPresets, LoadTheirValuesAndYieldToAnyChange) {
    // The selector is the index of the parameter that picks a preset from first to last, and reads
    // as custom when none is active. The position is the index of a parameter that may change
    // without ending the preset; 0 means that the case has none.
    struct Case {
        uint32_t id, selector, type, attrId, custom, first, last, position;
    };
    const Case cases[] = {
        {1, 0, 8, 0, 15, 0, 4, 0},   {2, 4, 4, 97, 0, 1, 3, 0},   {20, 5, 9, 95, 0, 1, 3, 0},
        {22, 6, 19, 6, 0, 1, 3, 5},  {23, 7, 20, 7, 0, 1, 3, 6},  {24, 8, 21, 8, 0, 1, 3, 7},
        {25, 0, 9, 92, 0, 1, 3, 13}, {32, 2, 9, 138, 7, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EffectRig rig(c.id);
        const auto values = [&] {
            std::vector<double> all;
            for (const Range& range : Settings(rig))
                all.push_back(rig.Get(range.index));
            return all;
        };
        EXPECT_EQ(rig.Info(c.selector).TYPE_DT, c.type);
        EXPECT_EQ(rig.Info(c.selector).ATTRID, c.attrId);
        EXPECT_EQ(rig.Get(c.selector), c.custom);
        // The chain writes a preset either as the first or as the last of the stored values.
        EXPECT_TRUE(c.selector == 0 || c.selector == rig.ParamCount() - 1);

        std::set<std::vector<double>> distinct;
        for (uint32_t preset = c.first; preset <= c.last; ++preset) {
            EXPECT_EQ(rig.Set(c.selector, preset).Get(c.selector), preset);
            // The insert fails for values already seen, so no two presets may load the same
            // settings.
            EXPECT_TRUE(distinct.insert(values()).second);
        }
        const std::vector<double> loaded = values();
        // Choosing no preset, or one out of range, turns the selector to custom and leaves the
        // settings alone. For effect 1 that is 15, 5 and 1000, all read back as 15.
        for (uint32_t none : {c.custom, c.last + 1, 1000u}) {
            EXPECT_EQ(rig.Set(c.selector, c.last).Set(c.selector, none).Get(c.selector), c.custom);
            EXPECT_EQ(values(), loaded);
        }

        const Range setting = Settings(rig).front();
        // Writing the value that the preset has loaded already is no change, so the preset stays
        // active.
        EXPECT_EQ(rig.Set(c.selector, c.last).Set(setting.index, loaded[0]).Get(c.selector), c.last);
        if (c.position != 0) {
            // A new position keeps the preset, but loading the preset again puts the position back
            // to 0.
            EXPECT_EQ(rig.Set(c.position, 500).Get(c.selector), c.last);
            EXPECT_EQ(rig.Set(c.selector, c.last).Get(c.position), 0);
        }
        EXPECT_EQ(rig.Set(setting.index, setting.max).Get(c.selector), c.custom);
    }
}

}  // namespace
}  // namespace brevasco::test
