/*
 * Runs short blocks of known audio through the effect processor, with small test effects that log
 * each call made to them, and compares both the samples and the log. A test builds a processor,
 * adds tracks and then units to them, and calls BeginProcess before any audio is processed.
 * Creating effects and applying settings also write to the shared log, so a test empties it just
 * before the part that it measures. Other tests process no audio and check how blocks are cut into
 * segments, how settings are stored, and what a change of rate or channel count leaves of the
 * chain.
 */
#include <gmock/gmock.h>

#include "effects/EffectProcessor.h"
#include "tests/effects/TestEffects.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

using namespace RuntimeEffectProcessor;
using testing::ElementsAre;

// The entries after the first two are zero.
constexpr uint32_t kStereoTypes[kMaxChannels] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT};

WAVEFORMATEXTENSIBLE Stereo(uint32_t rate = 44'100) {
    return MakeFloatFormat(2, rate, 0x3);
}

DSPEffectParam Wet(float proportion) {
    DSPEffectParam param;
    param.fWetProportion = proportion;
    return param;
}

/// The calls of processing and resetting, without the parameter writes.
std::vector<std::string> RunCalls(EffectCalls& calls) {
    // Taking the calls empties the log, so a second use sees only what ran since the first.
    std::vector<std::string> runs;
    for (std::string& call : calls.Take())
        if (!call.starts_with("set"))
            runs.push_back(std::move(call));
    return runs;
}

// The order of the members matters. The effects are made before the processor and outlive it. The
// result is declared before the processor as well, because its initial E_FAIL would otherwise
// overwrite what the processor's constructor had stored there.
struct Chain {
    explicit Chain(const WAVEFORMATEXTENSIBLE& format = Stereo()) : processor(&format, &created) {}

    // Processes the block in place, with the same planes as input and output. The byte counts
    // cover all channels: 1,024 stereo frames of floats are 1,024 × 2 × 4 = 8,192 bytes. The
    // default length lies far beyond the blocks used here, so they do not touch the end of the
    // audio.
    HRESULT Run(PlanarBuffer& block, int64_t start, uint32_t bytes, uint32_t* outBytes, int64_t length = 1'000'000) {
        return processor.ProcessData(start, block.Planes(), bytes, block.Planes(), outBytes, length, 1, -1.0f);
    }

    TestEffects effects;
    HRESULT created = E_FAIL;
    CRuntimeEffectProcessor processor;
};

TEST(EffectProcessor, RunsTheUnitsOfATrackInWholeBlocks) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    ASSERT_EQ(chain.created, S_OK);
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    // At a wet share of 0.25 the negating effect gives 0.75 × 0.5 - 0.25 × 0.5 = 0.25, which
    // floats hold exactly.
    ASSERT_EQ(processor.AddDSPUnit(0, 0, 100, 740, Wet(0.25f), kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 1, 800, 900, Wet(1.0f), kAllChannels), S_OK);
    // 700 to 790 overlaps the first unit, which runs to 740. A unit that overlaps another is
    // refused whichever position it is to be inserted at.
    for (int32_t position : {0, 1, 2})
        EXPECT_EQ(processor.AddDSPUnit(0, position, 700, 790, Wet(1.0f), kAllChannels), E_FAIL);
    ASSERT_EQ(processor.GetUnitCount(0), 2u);
    ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
    chain.effects.shared.calls.Take();

    PlanarBuffer block(2, 1024);
    for (int c = 0; c < 2; ++c)
        std::fill_n(block[c], 1024, 0.5f);
    // Holds the room in the output on the way in and the bytes written on the way out.
    uint32_t outBytes = 8192;
    ASSERT_EQ(chain.Run(block, 0, 8192, &outBytes), S_OK);
    EXPECT_EQ(outBytes, 8192u);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(block[c][i], i >= 100 && i < 740 ? 0.25f : 0.5f) << "channel " << c << " frame " << i;
    // 640 frames are one block and a last chunk of one and a half; the unit of 100 frames is shorter than a block.
    EXPECT_THAT(RunCalls(chain.effects.shared.calls), ElementsAre("process 256", "process 384", "reset"));

    // One frame short of a block of 256, so the audio passes through unchanged although it starts
    // inside the first unit.
    PlanarBuffer shortBlock(2, 255);
    shortBlock[0][7] = 0.125f;
    outBytes = 255 * 8;
    ASSERT_EQ(chain.Run(shortBlock, 100, 255 * 8, &outBytes), S_OK);
    EXPECT_EQ(outBytes, 255u * 8);
    EXPECT_EQ(shortBlock[0][7], 0.125f);

    outBytes = 8192;
    // 8,190 bytes are not a whole number of stereo frames of 8 bytes.
    EXPECT_EQ(chain.Run(block, 0, 8190, &outBytes), E_FAIL);
    // Room for half of the input only; the call fails instead of writing a part.
    outBytes = 4096;
    EXPECT_EQ(chain.Run(block, 0, 8192, &outBytes), E_FAIL);
}

TEST(EffectProcessor, MixesWetAndDryOnTheChannelsOfTheMask) {
    struct Case {
        float wet;
        uint32_t mask;
        float left;
        float right;
    };
    // On a channel in the mask the result is (1 - wet) × x - wet × x, so a share of 0.25 leaves a
    // factor of 0.5. A channel outside the mask keeps its audio, with a factor of 1.
    for (const Case& c : {Case{0.0f, kAllChannels, 1, 1}, Case{1.0f, kAllChannels, -1, -1},
                          Case{0.25f, kAllChannels, 0.5f, 0.5f}, Case{1.0f, SPEAKER_FRONT_LEFT, -1, 1}}) {
        SCOPED_TRACE(testing::Message() << "wet " << c.wet << " mask " << c.mask);
        Chain chain;
        ASSERT_EQ(chain.processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
        ASSERT_EQ(chain.processor.AddDSPUnit(0, 0, 0, 2048, Wet(c.wet), c.mask), S_OK);
        ASSERT_EQ(chain.processor.BeginProcess(kStereoTypes, 0), S_OK);
        const Samples ramp = Ramp(2048);
        PlanarBuffer block(2, 2048);
        std::ranges::copy(ramp, block[0]);
        std::ranges::copy(ramp, block[1]);
        uint32_t outBytes = 2048 * 8;
        ASSERT_EQ(chain.Run(block, 0, 2048 * 8, &outBytes), S_OK);
        for (size_t i = 0; i < ramp.size(); ++i) {
            // Compared with a small tolerance, since mixing the two shares may round.
            ASSERT_FLOAT_EQ(block[0][i], c.left * ramp[i]) << i;
            ASSERT_FLOAT_EQ(block[1][i], c.right * ramp[i]) << i;
        }
    }
}

TEST(EffectProcessor, CutsABlockIntoSegmentsThatCoverIt) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 0, 100, 200, Wet(1), kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    // A disabled track still gets its segments, but none of them carries settings, so its audio
    // passes through.
    ASSERT_EQ(processor.SetTrackEnabled(1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(1, 0, 0, 300, Wet(1), kAllChannels), S_OK);

    const auto segments = [&](double ratio) {
        // The ratio divides the positions of the units, not those of the block: at 2.0 the unit
        // 100 to 200 takes up 50 to 100, while the block still runs from 0 to 300.
        processor.SetAdjustLengthRatio(ratio);
        TrackVector ordinary;
        TrackVector special;
        EXPECT_EQ(processor.BuildAllTrackVector(&ordinary, &special, 0, 300, 1'000, 0, 0), S_OK);
        EXPECT_TRUE(special.Empty());
        std::vector<std::vector<std::tuple<int64_t, int64_t, bool>>> result;
        for (const SegmentQueue& queue : ordinary.queues) {
            result.emplace_back();
            // The third value tells whether the segment has settings, that is, whether the effect
            // is to run on it.
            for (const EffectSegment& segment : queue)
                result.back().emplace_back(segment.llStart, segment.llEnd, segment.pSettings != nullptr);
        }
        return result;
    };
    using S = std::tuple<int64_t, int64_t, bool>;
    EXPECT_THAT(segments(1.0), ElementsAre(ElementsAre(S{0, 100, false}, S{100, 200, true}, S{200, 300, false}),
                                           ElementsAre(S{0, 300, false})));
    // The disabled unit of 0 to 300 shrinks to 0 to 150, and a plain segment fills the rest. Each
    // queue must reach from 0 to 300 without a gap, or a part of the block would be missed.
    EXPECT_THAT(segments(2.0), ElementsAre(ElementsAre(S{0, 50, false}, S{50, 100, true}, S{100, 300, false}),
                                           ElementsAre(S{0, 150, false}, S{150, 300, false})));
}

TEST(EffectProcessor, TellsAPositionedEffectWhereInItsUnitTheBlockStarts) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kPositioned, 0, -1, 0), S_OK);
    DSPEffectParam param = Wet(1);
    // The position is parameter 5, so the count has to be at least 6 for it to be among the unit's
    // parameters.
    param.nParamCount = 6;
    param.params[5] = {PARAM_DT_INT, {}};
    // Neither expected position is 77, so a value that was never written cannot pass for a right
    // one.
    param.params[5].value.nValue = 77;
    ASSERT_EQ(processor.AddDSPUnit(0, 0, 100, 200, param, kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 1, 300, 400, param, kAllChannels), S_OK);
    TrackVector ordinary;
    TrackVector special;
    // Building the segments is what writes the position into the stored settings of each unit.
    ASSERT_EQ(processor.BuildAllTrackVector(&ordinary, &special, 150, 450, 1'000, 0, 0), S_OK);
    const auto position = [&](int32_t unit) {
        DSPEffectParam stored;
        EXPECT_EQ(processor.GetDSPUnit(0, unit, nullptr, nullptr, &stored, nullptr, 0), S_OK);
        return stored.params[5].value.nValue;
    };
    // The block starts at 150, which is 50 frames into the unit that starts at 100. The second
    // unit starts inside the block, so it is met at its beginning, 0.
    EXPECT_EQ(position(0), 50);
    EXPECT_EQ(position(1), 0);
}

TEST(EffectProcessor, RefusesWhatItCannotRun) {
    TestEffects effects;
    HRESULT hr = S_OK;
    WAVEFORMATEXTENSIBLE nine = MakeFloatFormat(8, 48'000, 0xFF);
    CRuntimeEffectProcessor eight(&nine, &hr);
    EXPECT_EQ(hr, S_OK);
    // Eight channels are accepted and nine are refused. The constructor reports this through its
    // result argument only, so the object exists and has to answer later calls with failure.
    nine.Format.nChannels = 9;
    CRuntimeEffectProcessor refused(&nine, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(refused.GetTrackCount(), 0u);
    EXPECT_EQ(refused.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), E_FAIL);
    CRuntimeEffectProcessor none(nullptr, &hr);
    EXPECT_EQ(hr, E_POINTER);

    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    EXPECT_EQ(processor.AddDSPTrack(DSP_ID_NONE, 0, -1, 0), E_FAIL);
    // An instance without a block size would never finish a chunk.
    EXPECT_EQ(processor.AddDSPTrack(TestEffectManager::kNoBlock, 0, -1, 0), E_FAIL);
    // A track whose preview instance cannot be made is not left behind.
    for (int fail : {2, 3}) {
        // The number of the creation that fails counts from this reset; without it, the creations
        // of earlier rounds would count too.
        chain.effects.shared.creations = 0;
        chain.effects.shared.failCreation = fail;
        EXPECT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), E_FAIL);
    }
    EXPECT_EQ(processor.GetTrackCount(), 0u);
    // Zero lets all creations succeed again for the rest of the test.
    chain.effects.shared.failCreation = 0;

    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    // In turn: an empty range, a negative start, a VST unit for a track that is not one of VST,
    // and a track index that does not exist.
    EXPECT_EQ(processor.AddDSPUnit(0, 0, 5, 5, Wet(1), kAllChannels), E_FAIL);
    EXPECT_EQ(processor.AddDSPUnit(0, 0, -1, 5, Wet(1), kAllChannels), E_FAIL);
    EXPECT_EQ(processor.AddVSTUnit(0, 0, 0, 5, {}, kAllChannels), E_FAIL);
    EXPECT_EQ(processor.AddDSPUnit(3, 0, 0, 5, Wet(1), kAllChannels), E_FAIL);
    EXPECT_EQ(processor.RemoveTrack(3, 0), E_FAIL);
    // None of the refused units was left in the track that does exist.
    EXPECT_EQ(processor.GetUnitCount(0), 0u);
}

TEST(EffectProcessor, KeepsPreviewInstancesOnlyForTracksOfTheEditor) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    // This track has three instances and each of the next two has one, which makes the five
    // counted below.
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 1, -1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 1), S_OK);
    EXPECT_EQ(chain.effects.shared.instances.size(), 5u);
    EXPECT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
    // The flag 1 asks for the preview instances. Two of the tracks have none, so preparing them
    // fails, while ordinary processing can begin.
    EXPECT_EQ(processor.BeginProcess(kStereoTypes, 1), E_FAIL);
    EXPECT_EQ(processor.GetFirstEffectModeTrack(), 1);
}

// Sizes come from the caller and are used to index fixed arrays, so they are cut to what fits and
// to what was really given.
TEST(EffectProcessor, HoldsCountsAndIndicesToTheParametersGiven) {
    std::vector<EffectParamItem> items(40, EffectParamItem{.uType = PARAM_DT_FLOAT, .fValue = 0.5f});
    EffectCustomSetting custom;
    custom.nSingleParam = 50;
    custom.customValues.assign(40, 7);
    DSPEffectParam param;
    // The count is held to 32, the number of parameters that a unit has room for, and the single
    // parameter index of 50 is cut to the same limit.
    CRuntimeEffectProcessor::MakeDSPEffectSetting(&param, items, custom, 40);
    EXPECT_EQ(param.nParamCount, 32u);
    EXPECT_EQ(param.nSingleParam, 32u);
    // The caller still claims 40 but passes three items, and the smaller number wins; otherwise
    // items past the end would be read.
    CRuntimeEffectProcessor::MakeDSPEffectSetting(&param, std::vector(3, items[0]), custom, 40);
    EXPECT_EQ(param.nParamCount, 3u);

    Chain chain;
    ASSERT_EQ(chain.processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    ASSERT_EQ(chain.processor.AddDSPUnit(0, 0, 0, 10, param, SPEAKER_FRONT_RIGHT), S_OK);
    DSPEffectParam stored;
    uint32_t mask = 0;
    ASSERT_EQ(chain.processor.GetDSPUnit(0, 0, nullptr, nullptr, &stored, &mask, 0), S_OK);
    EXPECT_EQ(stored.nParamCount, 3u);
    // The custom values have their own limit: 32 of the 40 are kept, although the unit has only
    // three parameters.
    EXPECT_EQ(stored.customValues.size(), 32u);
    EXPECT_EQ(mask, SPEAKER_FRONT_RIGHT);
}

TEST(EffectProcessor, WritesOnlyPlainParametersThatTheEffectHas) {
    TestEffects effects;
    CRuntimeEffectAdapter adapter(Stereo());
    HRESULT hr = E_FAIL;
    auto context = adapter.CreateDSPTrackContext(TestEffectManager::kNegate, Stereo(), &hr);
    ASSERT_TRUE(context);
    effects.shared.calls.Take();
    DSPUnitSetting setting;
    setting.nParamCount = 6;
    for (uint32_t k = 0; k < 6; ++k) {
        setting.params[k].uType = PARAM_DT_FLOAT;
        // Each parameter gets a different value, 0.5 up to 5.5, so that the 3.5 read back below
        // proves that skipping a parameter does not shift the later ones.
        setting.params[k].value.fValue = 0.5f + static_cast<float>(k);
    }
    // Parameter 2 is a record, and there is no parameter 5.
    EXPECT_EQ(CRuntimeEffectAdapter::ApplyDSPSetting(context.get(), setting), S_OK);
    EXPECT_THAT(effects.shared.calls.Take(), ElementsAre("set 0", "set 1", "set 3"));
    EXPECT_EQ(effects.shared.instances[0]->Float(3), 3.5f);
    // A value that the effect holds already is not written again.
    EXPECT_EQ(CRuntimeEffectAdapter::ApplyDSPSetting(context.get(), setting), S_OK);
    // The second run compares with what the effect holds and finds nothing to write.
    EXPECT_THAT(effects.shared.calls.Take(), ElementsAre());
}

TEST(EffectProcessor, StoresASingleParameterUnitAsOneOfAllItsParameters) {
    Chain chain;
    ASSERT_EQ(chain.processor.AddDSPTrack(TestEffectManager::kSingleParam, 0, -1, 0), S_OK);
    DSPEffectParam param;
    param.nParamCount = 2;
    // Names parameter 1 as the only one to be written, so the 0.75 given for parameter 0 is not
    // passed to the effect.
    param.nSingleParam = 1;
    param.params[0] = {PARAM_DT_FLOAT, {}};
    param.params[0].value.fValue = 0.75f;
    param.params[1] = {PARAM_DT_INT, {}};
    param.params[1].value.nValue = 9;
    chain.effects.shared.calls.Take();
    ASSERT_EQ(chain.processor.AddDSPUnit(0, 0, 0, 1024, param, kAllChannels), S_OK);
    // Adding the unit already applies its settings to an instance, before any processing. The full
    // set of parameters is then read back from that instance and stored.
    EXPECT_THAT(chain.effects.shared.calls.Take(), ElementsAre("set 1"));
    DSPEffectParam stored;
    ASSERT_EQ(chain.processor.GetDSPUnit(0, 0, nullptr, nullptr, &stored, nullptr, 0), S_OK);
    // What the effect settled on: it never took the first value.
    EXPECT_EQ(stored.params[0].value.fValue, 0.0f);
    EXPECT_EQ(stored.params[1].value.nValue, 9);
}

TEST(EffectProcessor, FollowsARateConversionOfItsWaveform) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 0, 1, 2, Wet(1), kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 1, 44'100, 88'200, Wet(1), kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 2, 90'000, 100'001, Wet(1), kAllChannels), S_OK);
    // The rate is halved, and so are the positions. 1 to 2 becomes 0.5 to 1, too short to be kept.
    // 90,000 to 100,001 becomes 45,000 to 50,000.5 and ends at the new length of 50,000.
    processor.ReconfigByConvert(Stereo(22'050), kAllChannels, 50'000, 100'001, kStereoTypes);
    std::vector<std::pair<int64_t, int64_t>> units;
    // The units that remain move up, so they are read by index up to the new count.
    for (int32_t j = 0; j < static_cast<int32_t>(processor.GetUnitCount(0)); ++j) {
        int64_t start = 0;
        int64_t end = 0;
        ASSERT_EQ(processor.GetDSPUnit(0, j, &start, &end, nullptr, nullptr, 0), S_OK);
        units.emplace_back(start, end);
    }
    EXPECT_THAT(units,
                ElementsAre(std::pair<int64_t, int64_t>{22'050, 44'100}, std::pair<int64_t, int64_t>{45'000, 50'000}));
    EXPECT_EQ(processor.GetFormat().Format.nSamplesPerSec, 22'050u);
}

TEST(EffectProcessor, RunsTheEffectThatComesLastAfterAllOthers) {
    for (const bool withOrdinary : {false, true}) {
        SCOPED_TRACE(withOrdinary ? "after an ordinary track" : "alone");
        Chain chain;
        CRuntimeEffectProcessor& processor = chain.processor;
        ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kAfterAllOthers, 0, -1, 0), S_OK);
        ASSERT_EQ(processor.AddDSPUnit(0, 0, 0, 4'096, Wet(1), kAllChannels), S_OK);
        if (withOrdinary) {
            // Added after it, it still runs before it.
            ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
            // A unit on the right channel and the first 512 frames only, so that the block shows
            // where one effect ran and where both did.
            ASSERT_EQ(processor.AddDSPUnit(1, 0, 0, 512, Wet(1), SPEAKER_FRONT_RIGHT), S_OK);
        }
        EXPECT_TRUE(processor.HasSpecialHandlingTrack());
        ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
        // Drops what creating the effects has logged, including the description of their
        // parameters, so that only calls made for the block remain.
        chain.effects.shared.calls.Take();
        const Samples ramp = Ramp(1'024);
        PlanarBuffer block(2, 1'024);
        std::ranges::copy(ramp, block[0]);
        std::ranges::copy(ramp, block[1]);
        uint32_t outBytes = 8'192;
        ASSERT_EQ(chain.Run(block, 0, 8'192, &outBytes, 4'096), S_OK);
        ASSERT_EQ(outBytes, 8'192u);
        // Its parameters were described once, when it was made, and not again for its rule in every block.
        EXPECT_THAT(chain.effects.shared.calls.Take(), testing::Not(testing::Contains(testing::StartsWith("info"))));
        for (size_t i = 0; i < ramp.size(); ++i) {
            ASSERT_EQ(block[0][i], -ramp[i]) << i;
            // Where both effects run, the signal is negated twice and is the ramp again. The left
            // channel is outside the mask of the ordinary unit and is negated once.
            ASSERT_EQ(block[1][i], withOrdinary && i < 512 ? ramp[i] : -ramp[i]) << i;
        }
    }
}

TEST(EffectProcessor, RunsOneUnitOnAPreviewInstance) {
    Chain chain;
    CRuntimeEffectProcessor& processor = chain.processor;
    ASSERT_EQ(processor.AddDSPTrack(TestEffectManager::kNegate, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 0, 0, 100, Wet(0.25f), kAllChannels), S_OK);
    ASSERT_EQ(processor.AddDSPUnit(0, 1, 100, 200, Wet(0.0f), kAllChannels), S_OK);
    // The flag 1 prepares the preview instances, which the requests below use.
    ASSERT_EQ(processor.BeginProcess(kStereoTypes, 1), S_OK);
    const Samples ramp = Ramp(600);
    // Unlike in the other tests the output is a buffer of its own, so the input is the same for
    // each run.
    PlanarBuffer input(2, 600);
    std::ranges::copy(ramp, input[0]);
    std::ranges::copy(ramp, input[1]);
    PlanarBuffer output(2, 600);
    // Processes the given number of frames with the settings of one unit. The unit's range plays
    // no part: unit 0 spans 100 frames, yet all 600 are processed.
    const auto run = [&](uint32_t unit, uint32_t frames) {
        SubSampleRequest request{
            .nChannels = 2, .nUnitIndex = unit, .bUseThirdContext = 1, .nLastCall = 1, .bFlushAllowed = 1};
        // Starts at a value that no run returns, so that the 0 expected for a short input has to
        // be written by the call.
        uint32_t position = 99;
        processor.ProcessSubSampleEffect(request, input.Planes(), frames * 8, output.Planes(), &position);
        return position;
    };
    chain.effects.shared.calls.Take();
    // 255 frames are less than one block, so nothing is processed and no bytes are reported.
    EXPECT_EQ(run(0, 255), 0u);
    // 600 frames × 8 bytes. After the first block of 256 the remaining 344 go in one piece, as 88
    // frames would be too few for a block of their own.
    EXPECT_EQ(run(0, 600), 4'800u);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_FLOAT_EQ(output[1][i], 0.5f * ramp[i]) << i;
    // The main and the second instance were not used: only the third ran, and was reset after its last block.
    EXPECT_THAT(RunCalls(chain.effects.shared.calls), ElementsAre("process 256", "process 344", "reset"));
    // The wet share of this unit is 0, so the output is the input exactly; this shows that the
    // settings of the requested unit are used.
    EXPECT_EQ(run(1, 600), 4'800u);
    for (size_t i = 0; i < ramp.size(); ++i)
        ASSERT_EQ(output[0][i], ramp[i]) << i;
}

TEST(EffectProcessor, MarksTheEffectsOfTheMasterThatCannotRunWithAChannelCount) {
    HRESULT hr = E_FAIL;
    const WAVEFORMATEXTENSIBLE format = Stereo();
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddDSPTrack(DSP_ID_STEREO_WIDTH, 0, -1, 1), S_OK);
    ASSERT_EQ(processor.AddDSPTrack(DSP_ID_ECHO, 0, -1, 1), S_OK);
    // The question alone marks nothing. The flags of the tracks are set by the reconfiguration
    // below.
    EXPECT_EQ(processor.IsAnyEffectConflictWithChannel(6), 1);
    EXPECT_EQ(processor.IsAnyEffectConflictWithChannel(2), 0);
    const auto conflicts = [&] {
        std::vector<uint32_t> flags(2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(processor.GetTrackChannelConflict(i, &flags[i]), S_OK);
        return flags;
    };
    // Tracks of the master are marked and not removed, so that an effect can run again once the
    // channel count suits it, as the return to two channels shows.
    processor.Reconfig4MasterTrack_ChannelChange(6);
    EXPECT_THAT(conflicts(), ElementsAre(1, 0));
    processor.Reconfig4MasterTrack_ChannelChange(2);
    EXPECT_THAT(conflicts(), ElementsAre(0, 0));

    // A waveform that becomes mono loses its stereo effect; the echo stays.
    CRuntimeEffectProcessor room(&format, &hr);
    ASSERT_EQ(room.AddDSPTrack(DSP_ID_STEREO_WIDTH, 0, -1, 0), S_OK);
    ASSERT_EQ(room.AddDSPTrack(DSP_ID_ECHO, 0, -1, 0), S_OK);
    // The first unit sits on the right channel only and the second on all channels.
    ASSERT_EQ(room.AddDSPUnit(1, 0, 0, 10, Wet(1), SPEAKER_FRONT_RIGHT), S_OK);
    ASSERT_EQ(room.AddDSPUnit(1, 1, 10, 20, Wet(1), kAllChannels), S_OK);
    const uint32_t mono[kMaxChannels] = {SPEAKER_FRONT_LEFT};
    // The rate and the length stay the same, so the ranges do not change and only the channels
    // matter. The unit on the right channel has none left to work on and goes, while the one on
    // all channels stays.
    room.ReconfigByConvert(MakeFloatFormat(1, 44'100), SPEAKER_FRONT_LEFT, 20, 20, mono);
    ASSERT_EQ(room.GetTrackCount(), 1u);
    // The echo track was at index 1 and has moved up to 0, since the track before it was removed.
    EXPECT_EQ(room.GetTrackIndexByDSPID(DSP_ID_ECHO), 0);
    EXPECT_EQ(room.GetUnitCount(0), 1u);
}

}  // namespace
}  // namespace brevasco::test
