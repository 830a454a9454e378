// Training a clip's remix analysis and de-noiser through commands 123 and 82.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/Notifications.h>
#include <brevasco/commands/ClipCommands.h>

#include <cmath>
#include <cstring>
#include <random>

#include "editing/repair/RepairState.h"
#include "kernel/Brevasco.h"
#include "kernel/HostState.h"
#include "tests/components/support/Speech.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// The fixed seed gives the same samples on each run, so the decibel limits below don't wander.
// Uniform noise of amplitude A has an RMS of A divided by the square root of 3: 0.02 gives about
// 0.0115, or -38.8 dB.
Samples WhiteNoise(size_t count, unsigned seed, float amplitude) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    Samples samples(count);
    for (float& sample : samples)
        sample = uniform(generator);
    return samples;
}

// Ten times the logarithm of the mean square, which equals twenty times that of the RMS: a
// constant 0.1 gives -20 dB. An empty vector divides by 1 instead of 0, and the added 1e-30 keeps
// the logarithm finite, so silence and empty input both give -300 dB.
double RmsDb(const Samples& samples) {
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    return 10 * std::log10(sum / double(std::max<size_t>(samples.size(), 1)) + 1e-30);
}

class ClipTraining : public testing::Test {
protected:
    // The cast is to a reference, so an engine of another type throws here instead of leaving a
    // null kernel for the tests to trip over.
    ClipTraining() : kernel(dynamic_cast<CBrevasco&>(host.Engine())) {}

    // Selects the effect first and then gives it the clip's format; without the second step the
    // effect may refuse the clip's blocks, as the last test shows. The check is an EXPECT because
    // gtest's ASSERT macros can't be used in a function that returns a value.
    std::unique_ptr<CWaveFormObj> ClipWith(const Samples& samples, uint32_t rate, uint32_t effect) {
        auto clip = MakeClip({samples}, rate);
        clip->CreateCurrentDSP(effect);
        clip->SetCurrentDSPFormat();
        EXPECT_EQ(clip->GetCurrentDSPID(), effect);
        return clip;
    }

    // The record carries only the clip's address, so the clip must stay alive until Send returns.
    // The result is the command's own success or failure.
    bool Train(int32_t command, CWaveFormObj& clip) {
        WaveObjRef record{&clip};
        return host.Send(command, record);
    }

    // The flag outlasts a training: the cancelled case below sets it once and expects two
    // trainings in a row to fail. A test that sets it therefore clears it again.
    void Cancel(bool on) {
        uint8_t flag = on ? 1 : 0;
        EXPECT_TRUE(host.Send(BV_CMD_SET_CANCEL, flag));
    }

    // Picks the progress values out of all messages the host holds, in the order they came. A test
    // that trains more than once clears the messages first, or the values of both runs mix.
    std::vector<int32_t> Progress() const {
        std::vector<int32_t> values;
        for (const HostMessage& message : host.Messages())
            if (message.id == BV_NOTIFY_PROGRESS)
                values.push_back(static_cast<int32_t>(message.value));
        return values;
    }

    /// Runs the clip's effect over `in` in tenths of a second, as playback does.
    static Samples Apply(CWaveFormObj& clip, const Samples& in, uint32_t rate) {
        // Each AddRefCurrentDSP here is paired with a ReleaseCurrentDSP after the last use of the
        // pointer.
        IDSPInstance* effect = clip.AddRefCurrentDSP();
        Samples out;
        const size_t tenth = rate / 10;
        Samples block(tenth);
        for (size_t done = 0; done < in.size(); done += tenth) {
            // The last block may be shorter: 10,000 samples at 44,100 Hz run as 4410, 4410 and
            // 1180.
            const size_t frames = std::min(tenth, in.size() - done);
            const float* planes[] = {in.data() + done};
            float* outPlanes[] = {block.data()};
            // Goes in as the room in the output block and is read back as the bytes written, so it
            // must be set anew for each block. Only that many samples are appended, and the output
            // may differ in length from the input.
            auto bytes = static_cast<uint32_t>(tenth * sizeof(float));
            EXPECT_EQ(effect->Process(planes, static_cast<uint32_t>(frames * sizeof(float)), outPlanes, bytes), S_OK);
            out.insert(out.end(), block.begin(), block.begin() + bytes / sizeof(float));
        }
        clip.ReleaseCurrentDSP();
        return out;
    }

    // Must stay declared before kernel, which is bound to this host's engine; members are
    // initialised in order of declaration.
    Host host;
    CBrevasco& kernel;
};

TEST_F(ClipTraining, DeNoiserTrainedOnTheClipLowersNoiseInThePausesAndKeepsTheSpeech) {
    constexpr uint32_t kRate = 44'100;
    std::vector<Samples> words;
    for (const char* word : {"seven", "dogs", "ran", "home"})
        words.push_back(SpokenWord(word, kRate));
    std::vector<WordSpan> spans;
    const Samples clean = Phrase(words, {kRate / 2, kRate * 6 / 10, kRate / 2}, kRate, &spans);
    Samples noisy = clean;
    const Samples noise = WhiteNoise(clean.size(), 7, 0.02f);
    std::ranges::transform(noisy, noise, noisy.begin(), std::plus{});

    auto clip = ClipWith(noisy, kRate, DSP_ID_EFFECT_PROFILE);
    // Taken before the training, as the reference for the speech: what the untrained effect does
    // to the level is then not counted against the trained one.
    const Samples before = Apply(*clip, noisy, kRate);
    ASSERT_TRUE(Train(BV_CMD_DENOISE_TRAIN_WAVE_OBJ, *clip));
    const std::vector<int32_t> progress = Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    for (size_t i = 0; i + 1 < progress.size(); ++i)
        EXPECT_LE(progress[i], 99);
    IDSPInstance* effect = clip->AddRefCurrentDSP();
    // Starts at -1 so that the 0 expected below proves the effect wrote the value.
    int64_t frames = -1;
    EXPECT_EQ(effect->GetParamValue(5, &frames), S_OK);
    EXPECT_EQ(frames, 0) << "the training has ended";
    clip->ReleaseCurrentDSP();

    // As the clip plays: through its trained effect, and without it the source comes back exactly.
    const MixOutputFormat mono{.nChannels = 1, .nSampleRate = kRate};
    // InitRenderDSPs follows each change of this switch, before the clip is rendered again.
    clip->SetApplyDSP(true);
    ASSERT_EQ(clip->InitRenderDSPs(mono), S_OK);
    const Samples after = Render(*clip, 0, noisy.size())[0];
    ASSERT_EQ(after.size(), noisy.size());
    clip->SetApplyDSP(false);
    ASSERT_EQ(clip->InitRenderDSPs(mono), S_OK);
    EXPECT_EQ(Render(*clip, 0, noisy.size())[0], noisy);
    Samples pausesIn, pausesOut, speechIn, speechOut;
    // Keeps a tenth of a second clear at both sides of each word, so that word edges don't count
    // as pause. A pause of half a second, 22,050 samples, leaves 13,230 to measure. The phrase
    // must open with at least two margins before its first word, or the first range would run
    // backwards. What follows the last word is not measured.
    const size_t margin = kRate / 10;
    size_t from = margin;
    for (const WordSpan& word : spans) {
        pausesIn.insert(pausesIn.end(), noisy.begin() + from, noisy.begin() + word.first - margin);
        pausesOut.insert(pausesOut.end(), after.begin() + from, after.begin() + word.first - margin);
        speechIn.insert(speechIn.end(), before.begin() + word.first, before.begin() + word.first + word.length);
        speechOut.insert(speechOut.end(), after.begin() + word.first, after.begin() + word.first + word.length);
        from = word.first + word.length + margin;
    }
    // Pauses are compared with the raw noisy input and must lose 10 dB, which is nine tenths of
    // their power; speech may shift by 2 dB either way.
    EXPECT_LE(RmsDb(pausesOut), RmsDb(pausesIn) - 10);
    EXPECT_NEAR(RmsDb(speechOut), RmsDb(speechIn), 2);
}

TEST_F(ClipTraining, RemixOfALoopedPatternComesWithinASecondOfItsTarget) {
    constexpr uint32_t kRate = 44'100;
    constexpr size_t kTenth = kRate / 10;
    // Notes and a noise burst, 1.7 s in all, repeated to 40 s.
    Samples pattern;
    // A frequency of 0 selects the noise burst. The parts add up to 4 + 3 + 5 + 5 = 17 tenths, or
    // 74,970 samples, so the 40 s loop holds about 23.5 repeats and ends inside one.
    for (auto [hz, tenths] : {std::pair{220.0, 4}, {330.0, 3}, {0.0, 5}, {660.0, 5}}) {
        const Samples part = hz > 0 ? Sine(tenths * kTenth, hz, kRate, 0.4) : WhiteNoise(tenths * kTenth, 3, 0.3f);
        pattern.insert(pattern.end(), part.begin(), part.end());
    }
    Samples loop(40 * kRate);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = pattern[i % pattern.size()];
    auto clip = ClipWith(loop, kRate, DSP_ID_REMIX);

    ASSERT_TRUE(Train(BV_CMD_AUDIO_REMIX_TRAIN, *clip));
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_TRAINED);
    EXPECT_FALSE(kernel.m_repair->m_hRemixProgressThread.joinable()) << "joined before the command returned";
    const std::vector<int32_t> progress = Progress();
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but never fall, and 100 comes exactly once, at the end. The
    // check for a value from 1 to 70 shows that steps are also reported early, not just the
    // finish.
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(std::ranges::count(progress, 100), 1);
    EXPECT_TRUE(std::ranges::any_of(progress, [](int32_t v) { return v > 0 && v <= 70; }));

    IDSPInstance* effect = clip->AddRefCurrentDSP();
    // Both targets are set on the one trained effect, with no new training between them. The
    // second is longer than the 40 s source, so it can only be met by using material more than
    // once.
    for (const float target : {25.0f, 60.0f}) {
        ASSERT_EQ(effect->SetParamValue(0, &target), S_OK);
        int32_t count = 0;
        ASSERT_EQ(effect->GetParamValue(5, &count), S_OK);
        ASSERT_GE(count, 2);
        // The count is read first because the effect fills a buffer that the caller has to size,
        // with two numbers per segment. The second of each pair is a length in frames: for 25 s
        // they must add up to 1,102,500, give or take 44,100.
        std::vector<int64_t> segments(2 * static_cast<size_t>(count));
        ASSERT_EQ(effect->GetParamValue(6, segments.data()), S_OK);
        int64_t total = 0;
        for (int32_t i = 0; i < count; ++i)
            total += segments[2 * i + 1];
        EXPECT_NEAR(double(total) / kRate, target, 1.0) << target;
    }
    clip->ReleaseCurrentDSP();
}

TEST_F(ClipTraining, CancelDuringTheAnalysisReachesTheEffectAndFails) {
    constexpr uint32_t kRate = 8'000;
    auto clip = ClipWith(WhiteNoise(20 * kRate, 3, 0.3f), kRate, DSP_ID_REMIX);
    // The feeding pass ends at 70 percent; the cancel then arrives while the analysis runs.
    host.onMessage = [&](const HostMessage& message) {
        // Sets the flag directly, so no second command is sent from inside a notification of the
        // first.
        if (message.id == BV_NOTIFY_PROGRESS && message.value >= 70)
            kernel.m_host->m_bCancel = true;
    };
    EXPECT_FALSE(Train(BV_CMD_AUDIO_REMIX_TRAIN, *clip));
    // Removed before the checks, so that later messages can't raise the flag again.
    host.onMessage = nullptr;
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_NONE);
    EXPECT_FALSE(kernel.m_repair->m_hRemixProgressThread.joinable());
    IDSPInstance* effect = clip->AddRefCurrentDSP();
    uint8_t abort = 0;
    EXPECT_EQ(effect->GetParamValue(7, &abort), S_OK);
    EXPECT_EQ(abort, 1) << "the progress thread passed the cancel on";
    clip->ReleaseCurrentDSP();
    // A cancelled training must not announce completion.
    EXPECT_EQ(std::ranges::count(Progress(), 100), 0);
    Cancel(false);
}

TEST_F(ClipTraining, BadInputEndsPromptlyAndChangesNothing) {
    constexpr uint32_t kRate = 44'100;
    struct Case {
        const char* name;
        Samples samples;
        bool cancel;
        bool remixTrains;
    };
    // Silence and very short clips count as trainable for both commands; just the cancelled row
    // expects failure.
    const Case cases[] = {
        {"silence", Samples(3 * kRate, 0.0f), false, true},
        {"shorter than one block", WhiteNoise(100, 5, 0.2f), false, true},
        {"one frame", Samples(1, 0.25f), false, true},
        {"cancelled", WhiteNoise(2 * kRate, 6, 0.2f), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.ClearMessages();
        auto denoised = ClipWith(c.samples, kRate, DSP_ID_EFFECT_PROFILE);
        IDSPInstance* effect = denoised->AddRefCurrentDSP();
        int32_t size = 0;
        ASSERT_EQ(effect->GetParamValue(8, &size), S_OK);
        // Parameter 8 gives the size of the profile and 9 copies it out, so the size has to be
        // asked first. This copy is the state before training.
        std::vector<uint8_t> profile(static_cast<size_t>(size)), later(profile.size());
        ASSERT_EQ(effect->GetParamValue(9, profile.data()), S_OK);

        // Set before either training starts and left in force for both, so the last row covers a
        // cancel that is already pending.
        Cancel(c.cancel);
        EXPECT_EQ(Train(BV_CMD_DENOISE_TRAIN_WAVE_OBJ, *denoised), !c.cancel);
        int64_t frames = -1;
        EXPECT_EQ(effect->GetParamValue(5, &frames), S_OK);
        EXPECT_EQ(frames, 0) << "no training is left running";
        if (c.cancel) {
            ASSERT_EQ(effect->GetParamValue(9, later.data()), S_OK);
            EXPECT_EQ(later, profile) << "a cancelled training keeps the old profile";
        }
        denoised->ReleaseCurrentDSP();

        auto remixed = ClipWith(c.samples, kRate, DSP_ID_REMIX);
        host.ClearMessages();
        EXPECT_EQ(Train(BV_CMD_AUDIO_REMIX_TRAIN, *remixed), c.remixTrains);
        EXPECT_EQ(remixed->GetWorkMode(), c.remixTrains ? REMIX_WORK_MODE_TRAINED : REMIX_WORK_MODE_NONE);
        EXPECT_FALSE(kernel.m_repair->m_hRemixProgressThread.joinable());
        // The result message is expected only for a remix that fails without being cancelled. No
        // row here does that, so the expected count is 0 throughout.
        EXPECT_EQ(host.Count(BV_NOTIFY_REMIX_TRAIN_RESULT), !c.remixTrains && !c.cancel ? 1u : 0u);
        Cancel(false);
    }
}

// MakeClip alone selects no effect. Both commands must refuse before any progress is sent.
TEST_F(ClipTraining, RefusesAClipWithoutEffect) {
    auto clip = MakeClip({Samples(8'000, 0.1f)}, 8'000);
    EXPECT_FALSE(Train(BV_CMD_AUDIO_REMIX_TRAIN, *clip));
    EXPECT_FALSE(Train(BV_CMD_DENOISE_TRAIN_WAVE_OBJ, *clip));
    EXPECT_TRUE(Progress().empty());
}

TEST_F(ClipTraining, RefusesAClipWhoseEffectIsAnother) {
    // Each command trains only its own effect: the others read its parameters with other meanings and widths.
    struct Case {
        int32_t command;
        uint32_t effect;
        uint32_t param;  // a setting of the effect that the command must leave alone
        float value;
    };
    const Case cases[] = {
        {BV_CMD_DENOISE_TRAIN_WAVE_OBJ, DSP_ID_AUTO_DENOISE, 5, 50},  // sensitivity, where 82 puts the frame count
        {BV_CMD_DENOISE_TRAIN_WAVE_OBJ, DSP_ID_REMIX, 0, 25},         // target length, where 82 puts the flag
        {BV_CMD_DENOISE_TRAIN_WAVE_OBJ, DSP_ID_DENOISE, 3, 50},
        {BV_CMD_AUDIO_REMIX_TRAIN, DSP_ID_DENOISE, 3, 50},  // sensitivity, where 123 puts the flag
        {BV_CMD_AUDIO_REMIX_TRAIN, DSP_ID_EFFECT_PROFILE, 6, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.command << ", effect " << c.effect);
        host.ClearMessages();
        auto clip = ClipWith(WhiteNoise(44'100, 9, 0.2f), 44'100, c.effect);
        IDSPInstance* effect = clip->AddRefCurrentDSP();
        DSPParamInfo info{};
        ASSERT_EQ(effect->GetParamInfo(c.param, info), S_OK);
        // Reads into a zeroed cell wide enough for the parameter and converts it by its declared
        // type, so one comparison serves settings of different widths.
        const auto read = [&] {
            DSPParamCell cell{};
            EXPECT_EQ(effect->GetParamValue(c.param, &cell), S_OK);
            return ParamCellToDouble(cell, info.TYPE_DT);
        };
        // Only float settings are written first. For any other type, the row's value must be what
        // the effect already holds, since the check after the command compares with it all the
        // same.
        if (info.TYPE_DT == PARAM_DT_FLOAT) {
            ASSERT_EQ(effect->SetParamValue(c.param, &c.value), S_OK);
        }
        EXPECT_FALSE(Train(c.command, *clip));
        EXPECT_EQ(read(), c.value);
        EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_NONE);
        EXPECT_TRUE(Progress().empty());
        EXPECT_EQ(host.Count(BV_NOTIFY_REMIX_TRAIN_RESULT), 0u);
        clip->ReleaseCurrentDSP();
    }
}

TEST_F(ClipTraining, ADeNoiserThatRefusesTheBlocksFailsTheTraining) {
    // The effect still expects stereo, the clip is mono: every block is refused.
    auto clip = MakeClip({WhiteNoise(44'100, 8, 0.2f)}, 44'100);
    // SetCurrentDSPFormat is deliberately not called here, unlike in ClipWith; that is what leaves
    // the effect with its stereo format.
    clip->CreateCurrentDSP(DSP_ID_EFFECT_PROFILE);
    IDSPInstance* effect = clip->AddRefCurrentDSP();
    // The buffers have a fixed size here, which must not be less than the size the effect reports
    // through parameter 8.
    std::vector<uint8_t> profile(520), later(520);
    ASSERT_EQ(effect->GetParamValue(9, profile.data()), S_OK);
    EXPECT_FALSE(Train(BV_CMD_DENOISE_TRAIN_WAVE_OBJ, *clip));
    ASSERT_EQ(effect->GetParamValue(9, later.data()), S_OK);
    // A failed training must leave the profile as it was, end the training state and never report
    // 100.
    EXPECT_EQ(later, profile);
    int64_t frames = -1;
    EXPECT_EQ(effect->GetParamValue(5, &frames), S_OK);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(std::ranges::count(Progress(), 100), 0);
    clip->ReleaseCurrentDSP();
}

}  // namespace
}  // namespace brevasco::test
