/*
 * Checks how a clip owns its current effect: who keeps an instance alive, when it is deleted, and
 * which parameter calls reach it. Each test builds a ScriptedManager first and gives it a factory
 * per effect id, then makes a clip and drives it through CreateCurrentDSP. The scripted effects
 * report back through captured locals, such as a deleted flag or a byte list, so those locals are
 * declared before the clip that uses them. The last test also follows profile bytes between a
 * file, the clip and the effect.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/File.h"
#include "platform/Text.h"
#include "tests/model/clip/ClipSupport.h"

namespace brevasco::test {
namespace {

/// An effect of id 37 that reports a profile of `size` bytes of `fill`, and records what it is given.
std::unique_ptr<ScriptedDSP> ProfileEffect(int32_t size, uint8_t fill, std::vector<uint8_t>* received) {
    // Index 0 answers the size and index 1 the data, so a caller that asks for index 1 must bring
    // a buffer of at least `size` bytes. The size is captured by value and stays what it was when
    // the effect was made.
    auto dsp = std::make_unique<ScriptedDSP>();
    dsp->params.resize(2);
    dsp->params[0].ATTRID = DSP_PARAM_PROFILE_SIZE;
    dsp->params[1].ATTRID = DSP_PARAM_PROFILE_DATA;
    dsp->getParam = [size, fill](uint32_t index, void* value) {
        if (index == 0)
            *static_cast<int32_t*>(value) = size;
        else
            std::memset(value, fill, static_cast<size_t>(size));
        return S_OK;
    };
    // The index is ignored and exactly `size` bytes are read, whatever the clip holds. A shorter
    // profile let through would be read past its end. `received` must outlive the effect.
    dsp->setParam = [size, received](uint32_t, const void* value) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        received->assign(bytes, bytes + size);
        return S_OK;
    };
    return dsp;
}

// AddRefCurrentDSP gives a second use of the first instance, so replacing the effect must not
// delete what the holder still calls. The flags stand outside the inner block because the
// instances write to them when the clip goes at its end.
TEST(CurrentDSP, AnInstanceThatATrainingPassHoldsOutlivesItsReplacement) {
    ScriptedManager manager;
    bool firstDeleted = false;
    bool secondDeleted = false;
    manager.For(DSP_ID_DENOISE) = [&] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->deleted = &firstDeleted;
        return dsp;
    };
    manager.For(DSP_ID_DEHUM) = [&] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->deleted = &secondDeleted;
        return dsp;
    };
    {
        auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
        clip->CreateCurrentDSP(DSP_ID_NONE);
        EXPECT_EQ(clip->GetCurrentDSPID(), DSP_ID_NONE);
        clip->CreateCurrentDSP(DSP_ID_DENOISE);
        IDSPInstance* held = clip->AddRefCurrentDSP();
        ASSERT_NE(held, nullptr);
        clip->CreateCurrentDSP(DSP_ID_DEHUM);
        EXPECT_FALSE(firstDeleted);
        EXPECT_EQ(held->Reset(), S_OK);  // the pass goes on with it
        EXPECT_EQ(clip->GetCurrentDSPID(), DSP_ID_DEHUM);
        // One use is left after this release, and neither instance is deleted by it. Both flags
        // turn true only once the block has ended.
        EXPECT_EQ(clip->ReleaseCurrentDSP(), 1);
        EXPECT_FALSE(secondDeleted);
        EXPECT_FALSE(firstDeleted);
    }
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
}

TEST(CurrentDSP, TheLastUseGivenBackDeletesTheInstance) {
    ScriptedManager manager;
    bool deleted = false;
    manager.For(DSP_ID_DENOISE) = [&] {
        auto dsp = std::make_unique<ScriptedDSP>();
        dsp->deleted = &deleted;
        return dsp;
    };
    auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    // The count falls from 1 to 0 and the instance goes at once, without waiting for the clip.
    EXPECT_EQ(clip->ReleaseCurrentDSP(), 0);
    EXPECT_TRUE(deleted);
    // With no instance left, a further release still answers 0 instead of going negative, and
    // AddRefCurrentDSP answers null.
    EXPECT_EQ(clip->ReleaseCurrentDSP(), 0);
    EXPECT_EQ(clip->AddRefCurrentDSP(), nullptr);
}

TEST(CurrentDSP, AnEffectThatCannotBeMadeLeavesNone) {
    ScriptedManager manager;
    manager.For(DSP_ID_DENOISE) = nullptr;
    auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
    // The request that fails comes second, so DSP_ID_NONE afterwards shows that the earlier choice
    // is not kept as a fallback.
    clip->CreateCurrentDSP(DSP_ID_DEHUM);
    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    EXPECT_EQ(clip->GetCurrentDSPID(), DSP_ID_NONE);
    EXPECT_EQ(clip->AddRefCurrentDSP(), nullptr);
}

// The declared type must match the parameter. Four of the five calls are refused before they reach
// the effect, so `set` ends with the single pair {2, 0.25}. 0.25 is exact in binary, which lets
// the pairs be compared with ==.
TEST(CurrentDSP, ParametersPassInTheWidthOfTheirType) {
    ScriptedManager manager;
    std::vector<std::pair<uint32_t, float>> set;
    manager.For(DSP_ID_DENOISE) = [&] {
        auto dsp = std::make_unique<ScriptedDSP>();
        // Reads the value as a float without checking, which relies on the clip having turned down
        // the other types.
        dsp->setParam = [&](uint32_t index, const void* value) {
            set.emplace_back(index, *static_cast<const float*>(value));
            return S_OK;
        };
        return dsp;
    };
    auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
    DSPParamValue value;
    value.fValue = 0.25f;
    EXPECT_FALSE(clip->SetCurrentDSPParam(0, &value, PARAM_DT_FLOAT));  // no effect yet
    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    EXPECT_TRUE(clip->SetCurrentDSPParam(2, &value, PARAM_DT_FLOAT));
    EXPECT_FALSE(clip->SetCurrentDSPParam(2, &value, PARAM_DT_DOUBLE));
    EXPECT_FALSE(clip->SetCurrentDSPParam(2, nullptr, PARAM_DT_FLOAT));
    EXPECT_FALSE(clip->SetCurrentDSPParam(2, &value, PARAM_DT_PROFILE));  // no profile loaded
    EXPECT_EQ(set, (std::vector<std::pair<uint32_t, float>>{{2, 0.25f}}));
}

TEST(CurrentDSP, ProfilesAreWholeFilesReplacedAtomically) {
    ScriptedManager manager;
    std::vector<uint8_t> received;
    int32_t reported = 4;
    // `reported` is read when the factory runs, that is at CreateCurrentDSP, not here.
    manager.For(DSP_ID_EFFECT_PROFILE) = [&] { return ProfileEffect(reported, 0xAB, &received); };
    auto clip = MakeClip({Constant(100, 0.1f)}, 44'100);
    const std::wstring path = TestPathW() + L"/profile.bin";
    const std::wstring empty = TestPathW() + L"/empty.bin";
    ASSERT_EQ(WriteWholeFile(empty, ""), S_OK);

    // The order counts: the load on the next line expects no file at this path, so the refused
    // save must not have created one.
    EXPECT_FALSE(clip->SaveEffectProfile(path.c_str()));         // nothing to save
    EXPECT_FALSE(clip->LoadEffectProfile(path.c_str()));         // no such file
    EXPECT_FALSE(clip->LoadEffectProfile(TestPathW().c_str()));  // a folder
    ASSERT_EQ(WriteWholeFile(path, "abc"), S_OK);
    ASSERT_TRUE(clip->LoadEffectProfile(path.c_str()));
    // A failed load leaves the profile already held alone: the size stays 3, from "abc".
    EXPECT_FALSE(clip->LoadEffectProfile(empty.c_str()));
    EXPECT_EQ(clip->GetEffectProfileSize(), 3);

    // The effect reads four bytes, so three must not reach it.
    clip->CreateCurrentDSP(DSP_ID_EFFECT_PROFILE);
    DSPParamValue value;
    EXPECT_FALSE(clip->SetCurrentDSPParam(1, &value, PARAM_DT_PROFILE));
    EXPECT_TRUE(received.empty());

    // With the profile effect current, this fetches the effect's own four bytes, and they take the
    // place of the three loaded ones. That is why the same PROFILE call, refused above, succeeds
    // below.
    const uint8_t* profile = clip->GetEffectProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(profile, profile + 4), std::vector<uint8_t>(4, 0xAB));
    // The bytes sent come from the clip's profile; `value` was never filled in.
    EXPECT_TRUE(clip->SetCurrentDSPParam(1, &value, PARAM_DT_PROFILE));
    EXPECT_EQ(received, std::vector<uint8_t>(4, 0xAB));
    // The path still holds "abc". Reading back exactly four bytes shows that the old content was
    // replaced, not appended to.
    ASSERT_TRUE(clip->SaveEffectProfile(path.c_str()));
    std::string saved;
    ASSERT_EQ(ReadWholeFile(path, saved), S_OK);
    EXPECT_EQ(saved, std::string(4, '\xAB'));

    clip->CreateCurrentDSP(DSP_ID_DENOISE);
    // Under another effect there is no profile pointer to give out, yet the size of the last
    // profile, 4, remains.
    EXPECT_EQ(clip->GetEffectProfile(), nullptr);
    EXPECT_EQ(clip->GetEffectProfileSize(), 4);
}

}  // namespace
}  // namespace brevasco::test
