/*
 * Bakes effects into short ramp clips and compares the audio, the trims, the recorded edit steps
 * and the files in the temp folder with values worked out by hand. A test queues clips with
 * AddTask and runs them with ProcessTasks; the resulting MixEditNode arrives through the site's
 * callback in the fixture's `steps`, which then has to free its items. Where an effect must fail,
 * count its calls or report what it is given, a ScriptedManager supplies one built by a lambda.
 * The failure tests rely on a task staying pending until it is baked or cleared, so they clear the
 * manager or use a new one between cases.
 */
#include <brevasco/EditTypes.h>

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <future>

#include "core/SampleTime.h"
#include "model/baking/ClipBakingSite.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/FakeEngine.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 8'000;

// Takes its samples by value, so the caller's source stays as it was and can still be compared
// later.
Samples Reversed(Samples samples) {
    std::reverse(samples.begin(), samples.end());
    return samples;
}

std::vector<Samples> Channels(const CWaveForm& wave) {
    std::vector<Samples> channels;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c)
        channels.push_back(SamplesOf(wave.GetChannelList(static_cast<size_t>(c))));
    return channels;
}

// The same view of the lists held in an edit step, so that they compare directly with a waveform's
// channels.
std::vector<Samples> Channels(const std::vector<std::shared_ptr<CVirtualWavList>>& lists) {
    std::vector<Samples> channels;
    for (const auto& list : lists)
        channels.push_back(SamplesOf(*list));
    return channels;
}

// Counts the entries directly inside the folder. The iterator throws when the folder does not
// exist, so this cannot be used once tempFolder names a missing one.
size_t FilesIn(const std::wstring& folder) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(ToUtf8(folder)))
        ++count;
    return count;
}

// Leaves the value for the caller, who must fill the member that fits `type`.
DSPParamRecord Record(int32_t id, uint32_t type) {
    DSPParamRecord record;
    record.nAttrId = id;
    record.uType = type;
    return record;
}

DSPParamRecord Speed(float speed) {
    DSPParamRecord record = Record(0, PARAM_DT_FLOAT);
    record.value.fValue = speed;
    return record;
}

// A stereo effect of blocks of four frames that copies its input, and may be told to do something else.
std::unique_ptr<ScriptedDSP> FourFrameCopy() {
    auto dsp = std::make_unique<ScriptedDSP>();
    // Four frames of two float channels: 4 * 8 = 32 bytes.
    dsp->block = {4, 4 * 8, 4, 4 * 8, {}};
    dsp->process = [](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out, uint32_t& made) {
        // `bytes` covers all channels together, so a channel's share of a 32-byte block is 16
        // bytes, or four floats. `made` is counted the same way.
        for (size_t c = 0; c < in.size(); ++c)
            std::memcpy(out[c], in[c], bytes / in.size());
        made = bytes;
        return S_OK;
    };
    return dsp;
}

// A stereo clip of ramps at 8 kHz on track 3, placed at 5 s, with the baking manager that serves it.
struct Baking : ::testing::Test {
    static constexpr int64_t kFrames = 12 * kRate;
    // The channels have opposite slopes, so a swap of left and right would show in the
    // comparisons.
    const std::vector<Samples> source{Ramp(kFrames), Ramp(kFrames, -1.0f)};

    FakeEngine engine;
    // Declared before the site and the manager, so it is destroyed after them and the callback
    // never outlives its target.
    std::vector<MixEditNode> steps;
    ClipBakingSite site{[this](MixEditNode&& node) { steps.push_back(std::move(node)); }};
    CMixBakingEffectMgr manager{&engine, &site};
    // NewClip reads `source`, which therefore has to be declared above this member.
    std::unique_ptr<CWaveFormObj> clip = NewClip();

    std::unique_ptr<CWaveFormObj> NewClip() {
        auto made = MakeClip(source, kRate);
        made->SetTrackID(3);
        made->SetObjPosition(5 * kSecond);
        return made;
    }
    ~Baking() override {
        // vecItems is a raw pointer that the node does not free itself. A test that empties
        // `steps` early has to delete the items first.
        for (MixEditNode& step : steps)
            delete step.vecItems;
    }
    // EXPECT does not stop the test, so at() is used to throw when a step or an item is missing.
    // The reference points into the step's own heap vector and stays valid when later steps make
    // `steps` grow.
    const EditNodeItem& OnlyItem() const {
        EXPECT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps.at(0).vecItems->size(), 1u);
        return steps.at(0).vecItems->at(0);
    }
};

TEST_F(Baking, ReversesTheSourceAndKeepsTheOldAudioForUndo) {
    clip->SetTrimRange(1 * kSecond, 3 * kSecond);
    const int64_t position = clip->GetObjPosition();
    ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_REVERSE, {}, 0), S_OK);
    ASSERT_EQ(manager.ProcessTasks(), S_OK);

    // This reference is used again after ReplaceSource, which exchanges the lists inside the same
    // waveform object.
    CWaveForm& wave = *clip->GetWaveForm();
    EXPECT_EQ(Channels(wave), (std::vector{Reversed(source[0]), Reversed(source[1])}));
    const MixEditNode& step = steps.at(0);
    EXPECT_EQ(step.nRedoType, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE);
    EXPECT_EQ(step.nUndoType, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE);
    EXPECT_EQ(step.nChainFlag, MIX_CHAIN_SINGLE);
    EXPECT_EQ(step.pWaveFormObj, clip.get());
    // The 3 is the track id set in NewClip; the item's nId carries it too.
    EXPECT_EQ(step.llKey, 3);
    EXPECT_EQ(step.dRatio, 1.0);

    const EditNodeItem& item = OnlyItem();
    EXPECT_EQ(item.nId, 3u);
    EXPECT_EQ(item.pWaveFormObj, clip.get());
    EXPECT_EQ(item.llStart, position);
    EXPECT_EQ(Channels(item.vecOldLists), source);
    EXPECT_EQ(Channels(item.vecNewLists), Channels(wave));
    EXPECT_EQ(item.vecNewLists[1]->GetChannelType(), 2u);
    const int64_t duration = 12 * kSecond;
    EXPECT_EQ(item.before.llTrimIn, 1 * kSecond);
    EXPECT_EQ(item.before.llTrimOut, 3 * kSecond);
    EXPECT_EQ(item.before.llSourceLength, kFrames);
    // The kept range is mirrored: what played from 1 s to 3 s now lies from 9 s to 11 s.
    EXPECT_EQ(item.after.llTrimIn, duration + 1 - 3 * kSecond);
    // The in and out points change places: the old out point at 3 s gives the new in point, 12 - 3
    // = 9 s, and the old in point at 1 s gives the new out point, 12 - 1 = 11 s, both one time
    // unit later.
    EXPECT_EQ(item.after.llTrimOut, duration + 1 - 1 * kSecond);
    EXPECT_EQ(clip->GetObjTrimInRaw(), item.after.llTrimIn);
    EXPECT_EQ(clip->GetObjTrimOutRaw(), item.after.llTrimOut);
    EXPECT_EQ(clip->GetObjPosition(), position);

    // One committed effect file per channel, with its peak file, on the engine's list.
    ASSERT_EQ(engine.cacheFiles.size(), 2u);
    for (const std::wstring& path : engine.cacheFiles) {
        EXPECT_THAT(ToUtf8(path), ::testing::HasSubstr("~RQ_EFFECT"));
        EXPECT_TRUE(fs::exists(ToUtf8(path) + ".pk"));
    }
    // Undo puts the old lists back, and the audio is the import again, bit for bit.
    ASSERT_TRUE(site.ReplaceSource(clip.get(), item.vecOldLists, kFrames, kFrames));
    EXPECT_EQ(Channels(wave), source);
}

TEST_F(Baking, ARemixedClipIsBakedAndRecordedOverItsWholeSource) {
    // The remix plays two pieces of 100 frames; baking still turns round and records the whole source.
    ScriptedManager effects;
    effects.For(DSP_ID_REMIX) = RemixOfPieces({{{0, 100}, {300, 100}}});
    // The factory has to be registered before this call, which creates the remix effect for the
    // clip.
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetTrainedTrims({0, 12 * kSecond});
    clip->UpdateRemixRegions(true, true);
    // Makes sure that the remix is in force: the clip now counts 200 frames while its source has
    // 96,000. Otherwise the checks below could not tell the two lengths apart.
    ASSERT_EQ(clip->GetTotalSample(), 200);
    clip->SetTrimRange(1 * kSecond, 3 * kSecond);
    ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_REVERSE, {}, 0), S_OK);
    ASSERT_EQ(manager.ProcessTasks(), S_OK);

    CWaveForm& wave = *clip->GetWaveForm();
    EXPECT_EQ(Channels(wave), (std::vector{Reversed(source[0]), Reversed(source[1])}));
    const EditNodeItem& item = OnlyItem();
    // Undo and redo put back this many frames of the lists.
    EXPECT_EQ(item.before.llSourceLength, kFrames);
    // Had the clip's 200 frames been recorded here, a redo would bring back only that much of the
    // 96,000.
    EXPECT_EQ(item.after.llSourceLength, kFrames);
    // The trims are mirrored within the source.
    const int64_t duration = 12 * kSecond;
    EXPECT_EQ(item.after.llTrimIn, duration + 1 - 3 * kSecond);
    EXPECT_EQ(item.after.llTrimOut, duration + 1 - 1 * kSecond);
    ASSERT_TRUE(site.ReplaceSource(clip.get(), item.vecOldLists, kFrames, item.before.llSourceLength));
    EXPECT_EQ(Channels(wave), source);
}

// The clip is trimmed to 2 s to 10 s in each row. At speed 2, mode 0 divides both by the ratio,
// giving 1 s and 5 s; mode 1 leaves 2 s alone and pulls 10 s back to the new end at 6 s. At speed
// 0.5 the trims double to 4 s and 20 s.
TEST_F(Baking, ATimeStretchRescalesTheTrimsOfAStepOfItsOwn) {
    struct Case {
        float speed;
        uint8_t mode;
        uint32_t type;
        uint32_t chain;
        double ratio;
        int64_t trimIn, trimOut;
    };
    // At speed 2 the source becomes 6 s long: ratio 2. Mode 0 halves the trims; mode 1 keeps them within the audio.
    // At speed 0.5 it becomes 24 s long, drained from what the effect holds back.
    const Case cases[] = {
        {2.0f, 0, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE, MIX_CHAIN_SINGLE, 2.0, 1 * kSecond, 5 * kSecond},
        {2.0f, 1, BV_EDIT_MIX_BAKING, MIX_CHAIN_LINKED, 1.0, 2 * kSecond, 6 * kSecond},
        {0.5f, 0, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE, MIX_CHAIN_SINGLE, 0.5, 4 * kSecond, 20 * kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", mode " << int{c.mode});
        // 96,000 frames become 48,000 at speed 2 and 192,000 at speed 0.5.
        const auto frames = static_cast<int64_t>(static_cast<float>(kFrames) / c.speed);
        steps.clear();
        // A clip that was already stretched would start the next row with the wrong length, so
        // each row gets a new one.
        clip = NewClip();
        clip->SetTrimRange(2 * kSecond, 10 * kSecond);
        const int64_t position = clip->GetObjPosition();
        manager.ClearTasks();
        ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_TIMESTRETCH, {Speed(c.speed)}, c.mode), S_OK);
        ASSERT_EQ(manager.ProcessTasks(), S_OK);

        EXPECT_EQ(clip->GetWaveForm()->GetTotalSample(), frames);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].nRedoType, c.type);
        EXPECT_EQ(steps[0].nUndoType, c.type);
        EXPECT_EQ(steps[0].nChainFlag, c.chain);
        EXPECT_EQ(steps[0].dRatio, c.ratio);
        // The linked step of mode 1 names no clip of its own and has ratio 1; the clip is found
        // through its item.
        EXPECT_EQ(steps[0].pWaveFormObj, c.mode == 0 ? clip.get() : nullptr);
        EXPECT_EQ(clip->GetObjTrimInRaw(), c.trimIn);
        EXPECT_EQ(clip->GetObjTrimOutRaw(), c.trimOut);
        EXPECT_EQ(steps[0].vecItems->at(0).after.llSourceLength, frames);
        if (c.mode == 0) {
            EXPECT_EQ(clip->GetObjPosition(), position);
            // The last key frame has to move to the new end of the audio, 6 s for 48,000 frames at
            // 8 kHz.
            EXPECT_EQ(clip->GetWaveForm()->GetKeyFrameList(-1)->back().cnsKeyTime, SampleToTime(frames, kRate));
        }
        // Clearing alone would drop the pointer without freeing the items, and the fixture's
        // destructor frees just what is still in `steps`.
        delete steps[0].vecItems;
        steps.clear();
    }
}

TEST_F(Baking, BakesTheGainRampsOfTheSource) {
    FileRegion& fadeIn = clip->GetWaveForm()->GetFileRegions()[FILE_REGION_FADE_IN];
    fadeIn.llStart = 1'000;
    fadeIn.llEnd = 9'000;                 // across several chunks of 0.1 s
    // The end gain sits in the upper 32 bits and the start gain, zero here, in the lower ones.
    fadeIn.llGains = int64_t{100} << 32;  // from 0 % to 100 %
    fadeIn.llCurve = 0;                   // linear
    // No parameters are passed: the fade takes its shape from the waveform's own regions.
    ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_FADE, {}, 0), S_OK);
    ASSERT_EQ(manager.ProcessTasks(), S_OK);
    const std::vector<Samples> baked = Channels(*clip->GetWaveForm());
    // Keeps the loops below from indexing past the end of a shorter result.
    ASSERT_EQ(baked[0].size(), source[0].size());
    for (size_t c = 0; c < 2; ++c) {
        for (size_t p = 0; p < baked[c].size(); ++p) {
            // Frame 1,000 is silent, frame 5,000 has gain 4,000 / 8,000 = 0.5, and from frame
            // 9,000 on the gain is 1. At 800 frames a chunk the ramp starts inside the second
            // chunk, so a gain computed from the chunk's start would fail here.
            const double gain = p < 1'000 || p >= 9'000 ? 1.0 : (static_cast<double>(p) - 1'000.0) / 8'000.0;
            ASSERT_NEAR(baked[c][p], source[c][p] * gain, 1e-6) << "channel " << c << ", frame " << p;
        }
    }
}

TEST_F(Baking, TellsTheProfileNoiseReductionOfItsLastBlock) {
    ScriptedManager effects;
    std::vector<std::string> events;
    effects.For(DSP_ID_EFFECT_PROFILE) = [&] {
        auto dsp = FourFrameCopy();
        // The original function is copied out before it is replaced, and the new one captures that
        // copy by value because this local is gone when the factory returns.
        auto copy = dsp->process;
        dsp->setParam = [&](uint32_t index, const void* value) {
            // Parameter 0 is read as a one-byte flag; any other index is logged as 9, so an
            // unexpected call spoils the comparison.
            events.push_back("last=" + std::to_string(index == 0 ? *static_cast<const uint8_t*>(value) : 9));
            return S_OK;
        };
        dsp->process = [&, copy](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                                 uint32_t& made) {
            events.push_back("frames=" + std::to_string(bytes / 8));
            return copy(in, bytes, out, made);
        };
        return std::unique_ptr<IDSPInstance>(std::move(dsp));
    };
    auto tiny = MakeClip({Ramp(10), Ramp(10, -1.0f)}, kRate);
    ASSERT_EQ(manager.AddTask(tiny.get(), DSP_ID_EFFECT_PROFILE, {}, 0), S_OK);
    ASSERT_EQ(manager.ProcessTasks(), S_OK);
    // Of ten frames the first four go through as an ordinary block. The six left are fewer than
    // two blocks, so they go as one last block, and the flag is set before the block it describes.
    EXPECT_EQ(events, (std::vector<std::string>{"last=0", "frames=4", "last=1", "frames=6"}));
    EXPECT_EQ(Channels(*tiny->GetWaveForm()), (std::vector{Ramp(10), Ramp(10, -1.0f)}));
}

TEST_F(Baking, RefusesWhatCannotBeBaked) {
    EXPECT_EQ(manager.AddTask(nullptr, DSP_ID_REVERSE, {}, 0), E_INVALIDARG);
    EXPECT_EQ(manager.GetProgress(), 1.0f);
    CMixBakingEffectMgr orphan(nullptr, &site);
    // Without an engine the run is refused even though no task is pending.
    EXPECT_EQ(orphan.ProcessTasks(), E_POINTER);

    // A run with nothing pending still records its (empty) step.
    ASSERT_EQ(manager.ProcessTasks(), S_OK);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].nRedoType, BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE);
    EXPECT_TRUE(steps[0].vecItems->empty());

    // The casts give the list one element type, which the range-based for needs to deduce it.
    for (const uint32_t dspId : {uint32_t{DSP_ID_SILENCE}, uint32_t{DSP_ID_REVERB}, uint32_t{DSP_ID_NONE}, 99u}) {
        SCOPED_TRACE(dspId);
        // A failed task stays pending, so it is removed before the next id is tried.
        manager.ClearTasks();
        // Adding does not check the id; the refusal comes when the task is run.
        ASSERT_EQ(manager.AddTask(clip.get(), dspId, {}, 0), S_OK);
        EXPECT_EQ(manager.ProcessTasks(), E_FAIL);
        // The count stays at the one empty step from above: a run that bakes nothing because of a
        // failure records none.
        EXPECT_EQ(steps.size(), 1u);
    }
    EXPECT_EQ(FilesIn(engine.tempFolder), 0u);

    // No cache file can be made in a folder that is missing.
    manager.ClearTasks();
    ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_REVERSE, {}, 0), S_OK);
    engine.tempFolder = TestPathW("missing/");
    EXPECT_EQ(manager.ProcessTasks(), E_FAIL);
    EXPECT_EQ(Channels(*clip->GetWaveForm()), source);
    EXPECT_EQ(steps.size(), 1u);
}

TEST_F(Baking, AFailedTaskLeavesItsClipAndNoFilesWhileTheBakedOnesKeepTheirStep) {
    ScriptedManager effects;
    auto second = NewClip();
    effects.For(DSP_ID_PITCH_SHIFT) = [] {
        auto dsp = FourFrameCopy();
        auto copy = dsp->process;
        // The counter lives in the lambda, hence `mutable`. Failing at the third call means that
        // two chunks have already been through, so there is a half-finished result to throw away.
        dsp->process = [copy, calls = 0](std::span<const float* const> in, uint32_t bytes, std::span<float* const> out,
                                         uint32_t& made) mutable {
            return ++calls == 3 ? E_OUTOFMEMORY : copy(in, bytes, out, made);
        };
        return std::unique_ptr<IDSPInstance>(std::move(dsp));
    };
    ASSERT_EQ(manager.AddTask(clip.get(), DSP_ID_REVERSE, {}, 0), S_OK);
    ASSERT_EQ(manager.AddTask(second.get(), DSP_ID_PITCH_SHIFT, {}, 0), S_OK);
    EXPECT_EQ(manager.ProcessTasks(), E_OUTOFMEMORY);

    EXPECT_EQ(Channels(*clip->GetWaveForm()), (std::vector{Reversed(source[0]), Reversed(source[1])}));
    EXPECT_EQ(Channels(*second->GetWaveForm()), source);
    const EditNodeItem& item = OnlyItem();
    EXPECT_EQ(item.pWaveFormObj, clip.get());
    EXPECT_EQ(Channels(item.vecOldLists), source);
    EXPECT_EQ(FilesIn(engine.tempFolder), 4u);  // the first clip's two files and their peak files
    // One of the two tasks is done.
    EXPECT_EQ(manager.GetProgress(), 0.5f);

    // The failed task stays pending; the baked one is not baked again.
    effects.For(DSP_ID_PITCH_SHIFT) = [] { return std::unique_ptr<IDSPInstance>(FourFrameCopy()); };
    EXPECT_EQ(manager.ProcessTasks(), S_OK);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(steps[1].vecItems->size(), 1u);
    EXPECT_EQ(steps[1].vecItems->at(0).pWaveFormObj, second.get());
    // Reversing twice would restore the source, so this comparison would notice if the first clip
    // were baked again.
    EXPECT_EQ(Channels(*clip->GetWaveForm()), (std::vector{Reversed(source[0]), Reversed(source[1])}));
    EXPECT_EQ(Channels(*second->GetWaveForm()), source);  // the copy effect
}

TEST_F(Baking, AFailedWriteOrAnEffectThatGivesNothingChangesNothing) {
    ScriptedManager effects;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<IDSPInstance>()> make;
        // Which write fails, counted from 1; 0 means that none does.
        int64_t failingWrite;
    };
    struct NoCapability final : ScriptedDSP {
        // Fails before any audio is processed, as the block sizes are asked for through this call.
        HRESULT QueryCapability(DSPBlockInfo&) override { return E_FAIL; }
    };
    const Case cases[] = {
        {"the first write fails", [] { return std::unique_ptr<IDSPInstance>(FourFrameCopy()); }, 1},
        {"a later write fails", [] { return std::unique_ptr<IDSPInstance>(FourFrameCopy()); }, 9},
        {"nothing comes out",
         [] {
             auto dsp = FourFrameCopy();
             dsp->process = [](auto, uint32_t, auto, uint32_t& made) {
                 made = 0;
                 return S_OK;
             };
             return std::unique_ptr<IDSPInstance>(std::move(dsp));
         },
         0},
        {"the block sizes are not known", [] { return std::unique_ptr<IDSPInstance>(new NoCapability); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, as the failed task of the previous one would still be
        // pending.
        CMixBakingEffectMgr fresh(&engine, &site);
        effects.For(DSP_ID_PITCH_SHIFT) = c.make;
        ASSERT_EQ(fresh.AddTask(clip.get(), DSP_ID_PITCH_SHIFT, {}, 0), S_OK);
        {
            // The optional arms the fault only for rows that ask for one, and the block ends it
            // before the results are examined.
            std::optional<ScopedWriteFault> fault;
            if (c.failingWrite > 0)
                fault.emplace(c.failingWrite);
            EXPECT_EQ(fresh.ProcessTasks(), E_FAIL);
        }
        EXPECT_EQ(Channels(*clip->GetWaveForm()), source);
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(FilesIn(engine.tempFolder), 0u);
        // A file that was thrown away must not stay on the engine's list either.
        EXPECT_TRUE(engine.cacheFiles.empty());
    }
}

TEST_F(Baking, CancelAndProgressComeFromAnotherThreadDuringTheRun) {
    ScriptedManager effects;
    auto second = NewClip();
    std::vector<float> seen;
    effects.For(DSP_ID_PITCH_SHIFT) = [&] {
        auto dsp = FourFrameCopy();
        auto copy = dsp->process;
        dsp->process = [&, copy, calls = 0](std::span<const float* const> in, uint32_t bytes,
                                            std::span<float* const> out, uint32_t& made) mutable {
            if (++calls == 2) {
                // The run holds the manager's lock; these must not wait for it.
                seen.push_back(std::async(std::launch::async, [&] { return manager.GetProgress(); }).get());
                // Waiting for the result makes sure that the flag is set before this chunk goes
                // on. If SetCancel took the lock held by the run, both threads would wait for each
                // other for good.
                std::async(std::launch::async, [&] { manager.SetCancel(true); }).get();
            }
            return copy(in, bytes, out, made);
        };
        return std::unique_ptr<IDSPInstance>(std::move(dsp));
    };
    // Eight frames: two chunks of four, so the second task is half done at its second chunk.
    const std::vector<Samples> shortSource{Ramp(8), Ramp(8, -1.0f)};
    auto first = MakeClip(shortSource, kRate);
    auto other = MakeClip(shortSource, kRate);
    ASSERT_EQ(manager.AddTask(first.get(), DSP_ID_REVERSE, {}, 0), S_OK);
    ASSERT_EQ(manager.AddTask(other.get(), DSP_ID_PITCH_SHIFT, {}, 0), S_OK);
    EXPECT_EQ(manager.ProcessTasks(), E_ABORT);
    // One task finished plus 4 of 8 frames of the second: (1 + 0.5) / 2 = 0.75.
    EXPECT_EQ(seen, std::vector{0.75f});
    EXPECT_EQ(Channels(*other->GetWaveForm()), shortSource);
    EXPECT_EQ(FilesIn(engine.tempFolder), 4u);  // only the first clip's
    // The clip baked before the cancel still gets its step, so it can be undone.
    EXPECT_EQ(steps.size(), 1u);

    // The flag was cleared at the end of the run, so the next one bakes the pending task.
    effects.For(DSP_ID_PITCH_SHIFT) = [] { return std::unique_ptr<IDSPInstance>(FourFrameCopy()); };
    CMixBakingEffectMgr fresh(&engine, &site);
    ASSERT_EQ(fresh.AddTask(other.get(), DSP_ID_PITCH_SHIFT, {}, 0), S_OK);
    EXPECT_EQ(fresh.ProcessTasks(), S_OK);
    EXPECT_EQ(fresh.GetProgress(), 1.0f);
    fresh.ClearTasks();
    EXPECT_EQ(fresh.GetProgress(), 1.0f);
}

TEST_F(Baking, WritesEachParameterAtItsAttributeIdInTheWidthOfItsType) {
    ScriptedDSP dsp;
    std::vector<std::pair<uint32_t, uint64_t>> set;  // index, the first eight bytes at the address
    const void* profile = nullptr;
    dsp.setParam = [&](uint32_t index, const void* value) {
        // The profile is handed over as the pointer itself, so its address is kept. Reading eight
        // bytes from it, as is done below, would run past the four-byte blob.
        if (index == 9) {
            profile = value;
            return S_OK;
        }
        uint64_t bits = 0;
        // Eight bytes are read whatever the type, so the rest of a narrower value has to be zero:
        // the int -3 is expected as 0xFFFFFFFD with an empty upper half.
        std::memcpy(&bits, value, sizeof bits);
        set.emplace_back(index, bits);
        return index == 6 ? E_INVALIDARG : S_OK;
    };
    uint8_t blob[4] = {1, 2, 3, 4};
    std::vector<DSPParamRecord> records = {
        Record(4, PARAM_DT_BOOL),       Record(1, PARAM_DT_FLOAT),  Record(2, PARAM_DT_INT),
        Record(3, PARAM_DT_UINT),       Record(5, PARAM_DT_UINT64), Record(-1, PARAM_DT_INT),
        Record(7, PARAM_DT_DOUBLE),     Record(8, PARAM_DT_PRESET), Record(9, PARAM_DT_PROFILE),
        Record(10, PARAM_DT_EQ_PRESET), Record(11, PARAM_DT_RECORD)};
    // These indices are positions in the list, not attribute ids: records[0] has id 4 and
    // records[8] has id 9.
    records[0].value.bValue = 1;
    records[1].value.fValue = 0.5f;
    records[2].value.nValue = -3;
    records[3].value.uValue = 7;
    records[4].value.ullValue = 1ull << 40;
    records[7].value.nValue = 2;
    records[8].value.pProfile = blob;
    EXPECT_EQ(CMixBakingEffectMgr::SetEffectParam(&dsp, records), S_OK);
    uint32_t half = 0;
    const float value = 0.5f;
    std::memcpy(&half, &value, sizeof half);
    // The pairs stand in the order of the records, not of their ids, so 4 comes first.
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {{4, 1}, {1, half},       {2, 0xFFFFFFFDull},
                                                                 {3, 7}, {5, 1ull << 40}, {8, 2}};
    EXPECT_EQ(set, expected);  // the negative id, the double, the equaliser preset and the record are skipped
    EXPECT_EQ(profile, blob);

    // The callback refuses index 6, and that refusal has to reach the caller.
    records.push_back(Record(6, PARAM_DT_INT));
    EXPECT_TRUE(FAILED(CMixBakingEffectMgr::SetEffectParam(&dsp, records)));
    EXPECT_EQ(CMixBakingEffectMgr::SetEffectParam(nullptr, {}), E_INVALIDARG);
    EXPECT_EQ(CMixBakingEffectMgr::SetEffectParam(&dsp, {}), S_OK);
}

}  // namespace
}  // namespace brevasco::test
