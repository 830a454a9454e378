// Drives the built module through the plug-in interface alone.
#include "components/panner/IZVSurroundSoundPanner.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "tests/components/dsp/EffectRig.h"

namespace brevasco::test {
namespace {

// Loads the module anew for each test, makes one effect through its exported entry point and opens
// it. The helpers below wrap the dispatcher calls, so the tests read as questions and answers.
class SurroundPanner : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.Load(ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll")));
        // The host callback is null, so the effect must manage without asking its host anything.
        effect = module.Find<AEffect*(audioMasterCallback)>("VSTPluginMain")(nullptr);
        Send(effOpen);
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped at a module that did not load, and the effect is
        // null then.
        if (effect)
            Send(effClose);
    }

    // The index and the float argument are fixed at 0, so a question about a parameter is about
    // parameter 0. The value is taken as a pointer because the arrangement opcodes pass a second
    // address in that place.
    intptr_t Send(int32_t opcode, void* value = nullptr, void* ptr = nullptr) {
        return effect->dispatcher(effect, opcode, 0, reinterpret_cast<intptr_t>(value), ptr, 0);
    }
    std::string Text(int32_t opcode) {
        // Zero-filled, so a text of up to 64 characters ends in a null.
        char text[65] = {};
        EXPECT_NE(Send(opcode, nullptr, text), 0);
        return text;
    }
    bool Arrange(int32_t inputs, int32_t outputs) {
        VstSpeakerArrangement in{.numChannels = inputs}, out{.numChannels = outputs};
        return Send(effSetSpeakerArrangement, &in, &out) != 0;
    }
    std::pair<int, int> Arrangement() {
        // The effect fills in pointers to its arrangements; only the two counts are copied out.
        VstSpeakerArrangement *in = nullptr, *out = nullptr;
        Send(effGetSpeakerArrangement, &in, &out);
        return {in->numChannels, out->numChannels};
    }
    Samples Parameters() {
        Samples values;
        for (int32_t i = 0; i < effect->numParams; ++i)
            values.push_back(effect->getParameter(effect, i));
        return values;
    }

    // Outlives the effect: members are destroyed after TearDown, so the code is still loaded while
    // effClose runs.
    Module module;
    AEffect* effect = nullptr;
};

TEST_F(SurroundPanner, DescribesItselfAndKeepsItsArrangement) {
    EXPECT_EQ(Text(effGetVendorString), "Zorvane");
    EXPECT_EQ(Text(effGetEffectName), "Surround Sound Panner");
    EXPECT_THAT((std::array{effect->numInputs, effect->numOutputs, effect->flags}), testing::ElementsAre(8, 8, 16));
    effect->setParameter(effect, 0, 0);
    EXPECT_EQ(Text(effGetParamDisplay), "-180");

    EXPECT_EQ(Arrangement(), std::pair(2, 2));
    EXPECT_TRUE(Arrange(1, 6));
    // Nine outputs are more than the eight planes of the effect. The refusal must leave the
    // arrangement of one input and six outputs in force.
    EXPECT_FALSE(Arrange(2, 9));
    EXPECT_EQ(Arrangement(), std::pair(1, 6));
}

TEST_F(SurroundPanner, MovesTheMeanOfItsInputsWithTheProgress) {
    // Shared among n planes, the gain is the root of 1/n, so the squares add up to 1: two times
    // 0.5, or five times 0.2.
    const float half = std::sqrt(0.5f), fifth = std::sqrt(0.2f);
    // Each case pairs the four parameters with the gain expected on each plane; the number of
    // gains is also the number of outputs arranged.
    const std::pair<Samples, Samples> cases[] = {
        {{0.25, 0.75, 0, -1}, {0, 0, 0, 0, 0, 0, 1, 0}},
        {{0.25, 0.75, 0, 0.5}, {0, 0, 1, 0, 0, 0}},
        {{0.25, 0.75, 0, 1}, {0, 1}},
        {{0, 0, 0, 0}, {0, 0, 0, 0, half, half}},
        {{0.3f, 0.3f, 1, 0}, {fifth, fifth, fifth, 0, fifth, fifth}},
        {{0.5, 0.5, 0, 0}, {half, half, 0, 0}},
        {{0.1f, 0.1f, 0, 0}, {1}},
    };
    for (const auto& [parameters, expected] : cases) {
        for (int32_t i = 0; i < 4; ++i)
            effect->setParameter(effect, i, parameters[i]);
        // Parameters reads as many values as the effect reports, so this also proves that there
        // are exactly four.
        EXPECT_EQ(Parameters(), parameters);
        ASSERT_TRUE(Arrange(2, expected.size()));

        // In place, and with null for every plane that it must not touch.
        Samples frame{1.5, 0.5, 9, 9, 9, 9, 9, 9};
        // The mean of 1.5 and 0.5 is 1, so the outputs equal the gains. The 9s are stale values
        // that must be overwritten, even where the gain is 0.
        float* in[8] = {&frame[0], &frame[1]};
        float* out[8] = {};
        for (size_t c = 0; c < expected.size(); ++c)
            out[c] = &frame[c];
        // Inputs and outputs share memory, so both inputs must be read before the first output is
        // written.
        effect->processReplacing(effect, in, out, 1);
        frame.resize(expected.size());
        EXPECT_THAT(frame, testing::Pointwise(testing::FloatNear(1e-6), expected));
    }
}

TEST_F(SurroundPanner, ObjectSetsTheParametersOrNothing) {
    IZVSurroundSoundPanner* panner = AsSurroundPanner(*effect);
    ASSERT_NE(panner, nullptr);
    // The final check finds only the first three values and the -1 set next; the 9s leave no trace
    // in the parameters.
    EXPECT_TRUE(panner->SetState(0.25, 0.75, 1, 9, 9, 9, 9, 9));
    EXPECT_TRUE(panner->SetValue(3, 9, -1));
    // 1.5 is out of range, and the call must then store nothing, not even the two valid values
    // before it.
    EXPECT_FALSE(panner->SetState(0.5, 0.5, 1.5, 0, 0, 0, 0, 0));
    // An index past the end, a negative one, a value below the range and one that is no number.
    // Parameter 3 accepted -1 above, so the range depends on the parameter.
    for (auto [index, value] : {std::pair{4, 0.5f}, {-1, 0.5f}, {0, -1.0f}, {2, NAN}})
        EXPECT_FALSE(panner->SetValue(index, 0, value));
    // This call returns nothing, so the refusal shows only in the 0.75 that stays.
    effect->setParameter(effect, 1, NAN);
    EXPECT_THAT(Parameters(), testing::ElementsAre(0.25, 0.75, 1, -1));

    // The object pointer is set but belongs to no panner, so a check for null alone would not do.
    EXPECT_EQ(AsSurroundPanner(AEffect{.object = this}), nullptr);
}

}  // namespace
}  // namespace brevasco::test
