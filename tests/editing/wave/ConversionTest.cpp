// Conversion of the current waveform's channel count, rate and bit depth.
#include <brevasco/EditTypes.h>

#include "components/dsp/IZVAudFxMgr.h"
#include "platform/File.h"
#include "tests/editing/wave/ConversionSupport.h"
#include "tests/support/FailingConverters.h"

namespace brevasco::test {
namespace {

// Sends the convert command to an engine and checks the resulting audio and format, the history
// step and the messages to the host. Most tests make a waveform current, convert it and compare it
// with the expected samples or with a snapshot taken before. Requests that are refused, cancelled
// or fail must leave the waveform as it was, with no step and no new file. The host collects
// messages until they are cleared, so a test that reads the end result of several conversions
// clears them in between.
constexpr int32_t kFrom = 44'100;
constexpr int32_t kTo = 48'000;

// Adds sources and snapshots to the base fixture. The waveform pointers it hands out are raw and
// don't keep the waveform alive.
class Conversion : public WaveEditing {
protected:
    /// A stereo sine of 1 kHz at 44,100 Hz, one second long, imported from a 16-bit file.
    CWaveForm* ImportSine() {
        const std::vector<int16_t> mono = Sine16(kFrom, 1'000, kFrom);
        std::vector<int16_t> stereo;
        // Writes each sample twice, giving interleaved left and right frames: 44,100 samples
        // become 88,200 values.
        for (int16_t sample : mono)
            stereo.insert(stereo.end(), {sample, sample});
        const std::wstring path = TestPathW("sine.wav");
        WriteWav16(path, 2, kFrom, stereo);
        // The cast gives null when there is no waveform, so callers assert the result before using
        // it.
        auto* wave = dynamic_cast<CWaveForm*>(host.Import(path));
        // Drops the import's own messages, so that Progress starts with those of the conversion.
        host.ClearMessages();
        return wave;
    }

    /// A waveform of `channels` ramps of `frames` at `rate`.
    CWaveForm* OpenRamps(int32_t channels, int32_t rate, size_t frames) {
        std::vector<Samples> lists;
        // Odd channels get the negated ramp, so a mix-up of neighbouring channels changes the
        // samples.
        for (int32_t c = 0; c < channels; ++c)
            lists.push_back(Ramp(frames, c % 2 == 0 ? 1.0f : -1.0f));
        return Open(MakeSource(lists, static_cast<uint32_t>(rate)));
    }

    /// What the waveform is, as far as a failed conversion must leave it.
    struct Looks {
        int32_t channels;
        uint32_t rate;
        uint32_t bits;
        int64_t total;
        int32_t editIndex;
        std::vector<Samples> samples;
        // Part of the comparison, so a cache file left behind by a failed conversion makes the
        // snapshots differ.
        std::vector<std::string> tempFiles;
        // The defaulted operator compares every member, so a member added later is compared as
        // well.
        bool operator==(const Looks&) const = default;
    };
    Looks Look(const CWaveForm& wave) {
        // The values follow the order of the members; the empty braces stand for the samples,
        // which the loop fills in.
        Looks looks{wave.GetChannelCount(),    wave.GetSampleRate(),    wave.GetBPS(),
                    wave.GetTotalSample(),     wave.GetEditNodeIndex(), {},
                    FilesIn(host.TempFolder())};
        for (int32_t c = 0; c < wave.GetChannelCount(); ++c)
            looks.samples.push_back(SamplesOf(wave.GetChannelList(c)));
        return looks;
    }

    /// The value of the end message; fails the test without exactly one.
    intptr_t EndResult() {
        std::vector<intptr_t> ends;
        for (const HostMessage& message : Progress()) {
            if (message.id == BV_NOTIFY_PROCESS_END)
                ends.push_back(message.value);
        }
        // Fails for a missing end message and for a repeated one. This matters because the 0
        // returned for none would otherwise look like S_OK.
        EXPECT_EQ(ends.size(), 1u);
        return ends.empty() ? 0 : ends.front();
    }
};

TEST_F(Conversion, ANewRateResamplesEveryChannelAndKeepsTheOldAudioInTheStep) {
    CWaveForm* wave = ImportSine();
    ASSERT_NE(wave, nullptr);
    // The import has already put files here, so the test counts only what the conversion adds.
    const std::vector<std::string> before = FilesIn(host.TempFolder());
    ASSERT_TRUE(Convert(2, kTo, 32));

    const std::vector<HostMessage> progress = Progress();
    // Begin, at least one progress message, end and the closing 100 make four.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front().id, BV_NOTIFY_PROCESS_BEGIN);
    size_t steps = 0;
    // Leaves out the first message and the last two; with four messages only index 1 is checked.
    for (size_t i = 1; i + 2 < progress.size(); ++i) {
        EXPECT_EQ(progress[i].id, BV_NOTIFY_PROGRESS);
        // Progress stays at 95 or below until the end message; 100 is reported only after it.
        EXPECT_LE(progress[i].value, 95);
        ++steps;
    }
    EXPECT_GT(steps, 0u);
    EXPECT_EQ(progress[progress.size() - 2].id, BV_NOTIFY_PROCESS_END);
    EXPECT_EQ(progress[progress.size() - 2].value, S_OK);
    EXPECT_EQ(progress.back().id, BV_NOTIFY_PROGRESS);
    EXPECT_EQ(progress.back().value, 100);

    EXPECT_EQ(wave->GetChannelCount(), 2);
    EXPECT_EQ(wave->GetSampleRate(), 48'000u);
    EXPECT_EQ(wave->GetBPS(), 32u);
    EXPECT_EQ(wave->GetTotalSample(), 48'000);
    EXPECT_EQ(wave->GetDuration(), 10'000'000);
    for (int32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(wave->GetChannelType(c), 1u << c);
        const Samples converted = SamplesOf(wave->GetChannelList(c));
        ASSERT_EQ(converted.size(), 48'000u);
        // Skips 200 samples at each end, where a resampler has no full neighbourhood to work from.
        EXPECT_LT(SineError(converted, 1'000, kTo, 200), 1e-3);
    }
    // One cache file and one peak file per new channel.
    EXPECT_EQ(FilesIn(host.TempFolder()).size(), before.size() + 4);

    ASSERT_EQ(wave->GetEditNodeIndex(), 0);
    WaveEditNode& step = *wave->GetEditNode(0);
    EXPECT_EQ(step.nRedoType, static_cast<uint32_t>(BV_EDIT_CONVERT));
    EXPECT_EQ(step.nUndoType, static_cast<uint32_t>(BV_EDIT_CONVERT));
    // Channel count, rate, bits, channel mask and total frames. The last value equals the rate
    // only because the audio lasts exactly one second.
    EXPECT_EQ(step.pUndoValues, (std::vector<int64_t>{2, kFrom, 16, 0x3, kFrom}));
    EXPECT_EQ(step.pRedoValues, (std::vector<int64_t>{2, kTo, 32, 0x3, kTo}));
    EXPECT_EQ(step.llStart2, 0);
    // A time, not a frame count: one second in units of 100 ns.
    EXPECT_EQ(step.llLength2, 10'000'000);
    const std::vector<int16_t> original = Sine16(kFrom, 1'000, kFrom);
    for (size_t c = 0; c < 2; ++c) {
        ASSERT_NE(step.pOldLists[c], nullptr);
        const Samples old = SamplesOf(*step.pOldLists[c]);
        ASSERT_EQ(old.size(), original.size());
        // A stride of 997 samples the whole length cheaply: 45 of the 44,100 samples are compared.
        for (size_t i = 0; i < old.size(); i += 997)
            EXPECT_EQ(old[i], original[i] / 32'768.0f) << i;
        EXPECT_EQ(step.pNewLists[c]->GetTotal(), 48'000);
    }
    // The step also holds the effects and the volume envelope, not only the audio lists.
    EXPECT_NE(step.pEffectsBefore, nullptr);
    EXPECT_NE(step.pVolumeKeys[kBeforeEdit], nullptr);
    EXPECT_NE(step.pVolumeKeys[kAfterEdit], nullptr);
}

TEST_F(Conversion, UndoBringsBackTheOldRateAndEverySampleAndRedoTheNewOnes) {
    CWaveForm* wave = ImportSine();
    ASSERT_NE(wave, nullptr);
    const Looks before = Look(*wave);
    ASSERT_TRUE(Convert(2, kTo, 32));
    const Samples converted = SamplesOf(wave->GetChannelList(1));
    std::vector<WaveChangeInfo> changes;
    // The message's value is an address, so the info is copied while the callback runs.
    host.onMessage = [&changes](const HostMessage& message) {
        if (message.id == BV_NOTIFY_WAVE_CHANGED)
            changes.push_back(*reinterpret_cast<const WaveChangeInfo*>(message.value));
    };

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    ASSERT_EQ(changes.size(), 1u);
    // The undo of a conversion reports -1 for both ends instead of a range of frames.
    EXPECT_EQ(changes[0].llFirst, -1);
    EXPECT_EQ(changes[0].llLast, -1);
    EXPECT_EQ(changes[0].nUndoType, BV_EDIT_CONVERT);
    EXPECT_EQ(changes[0].nRedoType, -1);
    EXPECT_EQ(changes[0].bValid, 0);
    Looks undone = Look(*wave);
    undone.tempFiles = before.tempFiles;  // the step keeps the converted files for its redo
    EXPECT_EQ(undone, before);
    // -1 is the position before the first step.
    EXPECT_EQ(wave->GetEditNodeIndex(), -1);
    EXPECT_EQ(wave->GetDuration(), 10'000'000);

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    // The callback refers to a local vector and the host outlives this test body, so it must be
    // removed before the test returns.
    host.onMessage = nullptr;
    EXPECT_EQ(wave->GetSampleRate(), static_cast<uint32_t>(kTo));
    EXPECT_EQ(wave->GetBPS(), 32u);
    EXPECT_EQ(SamplesOf(wave->GetChannelList(1)), converted);
    // The only step has already been redone, so there is nothing left to redo.
    EXPECT_FALSE(host.Send(BV_CMD_WAVE_REDO));
}

TEST_F(Conversion, ACancelOrAFailedWriteChangesNothingAndLeavesNoFile) {
    CWaveForm* wave = ImportSine();
    ASSERT_NE(wave, nullptr);
    const Looks before = Look(*wave);
    {
        SCOPED_TRACE("cancelled from the first progress message");
        host.onMessage = [this](const HostMessage& message) {
            // Asking for the flag first makes the handler send the cancel once, not again for each
            // later progress message.
            if (message.id == BV_NOTIFY_PROGRESS && !Kernel().GetCancelFlag())
                SetCancel(true);
        };
        EXPECT_FALSE(Convert(2, kTo, 32));
        host.onMessage = nullptr;
        // Lowered again, so that the flag can't be what stops the second conversion.
        SetCancel(false);
        EXPECT_EQ(EndResult(), E_ABORT);
        EXPECT_EQ(Look(*wave), before);
    }
    // EndResult accepts exactly one end message, so the cancelled run's must go first.
    host.ClearMessages();
    {
        SCOPED_TRACE("the disk fills up");
        const ScopedWriteFault full(3);
        EXPECT_FALSE(Convert(2, kTo, 32));
        // Shows that the write fault was really reached, and that the conversion didn't fail for
        // some other reason before it.
        EXPECT_TRUE(full.Happened());
        EXPECT_EQ(EndResult(), E_OUTOFMEMORY);
    }
    // Checked after the fault has ended, so reading the waveform and the folder is not affected by
    // it.
    EXPECT_EQ(Look(*wave), before);
}

TEST_F(Conversion, AnImpossibleFormatIsRefusedWithoutChange) {
    CWaveForm* wave = OpenRamps(2, kFrom, 4'410);
    const Looks before = Look(*wave);
    // The up-mixer makes 2, 6 or 8 channels only.
    const ConvertInfo impossible[] = {
        {0, kFrom, 16, kNoSurround}, {9, kFrom, 16, kNoSurround},  {9, kFrom, 16, 0},
        {2, 0, 16, kNoSurround},     {2, -8'000, 16, kNoSurround}, {4, kFrom, 16, 0},
        {2, kFrom, 0, kNoSurround},  {2, kFrom, -16, kNoSurround}, {1, 48'000, 65, kNoSurround}};
    // The rows cover channel counts of 0 and 9, zero and negative rates, and depths of 0, -16 and
    // 65. Four channels are refused here because a surround mode is given with them.
    for (ConvertInfo info : impossible) {
        SCOPED_TRACE(testing::Message() << info.nChannel << " channels at " << info.nSampleRate << " with "
                                        << info.nBitPerSample << " bits");
        host.ClearMessages();
        EXPECT_FALSE(host.Send(BV_CMD_CONVERT, info));
        // Failing HRESULTs are negative, so any error code will do. It also shows that a refused
        // request still sends its end message.
        EXPECT_LT(EndResult(), 0);
        EXPECT_EQ(Look(*wave), before);
    }
}

TEST_F(Conversion, EveryRequestGivesListsThatMatchTheNewFormat) {
    struct Case {
        const char* name;
        int32_t channels, rate, toChannels, toRate, surround;
        // Expected frames after conversion, the 4,410 source frames scaled by the rates: 4,410 *
        // 48,000 / 44,100 = 4,800, and at 8,000 Hz 800.
        int64_t total;
    };
    // The up-mixer serves only mono to stereo and more channels from two or more; the rest is converted plainly.
    const Case cases[] = {
        {"mono to stereo, up-mixed", 1, kFrom, 2, kFrom, 0, 4'410},
        {"mono to six with a mode", 1, kFrom, 6, kFrom, 0, 4'410},
        {"six to stereo with a mode", 6, kFrom, 2, kFrom, 1, 4'410},
        {"only the rate, with a mode", 2, kFrom, 2, 22'050, 2, 2'205},
        {"stereo to six at a new rate, up-mixed", 2, kFrom, 6, kTo, 0, 4'800},
        {"stereo to mono", 2, kFrom, 1, kFrom, kNoSurround, 4'410},
        {"mono at a new rate", 1, kFrom, 1, 8'000, kNoSurround, 800},
        {"an empty waveform", 2, kFrom, 2, kTo, kNoSurround, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A total of 0 marks the empty case, whose source must have no frames either. Each case
        // opens a new waveform, which then becomes the current one.
        CWaveForm* wave = OpenRamps(c.channels, c.rate, c.total == 0 ? 0 : 4'410);
        ASSERT_TRUE(Convert(c.toChannels, c.toRate, 32, c.surround));
        EXPECT_EQ(wave->GetChannelCount(), c.toChannels);
        EXPECT_EQ(wave->GetSampleRate(), static_cast<uint32_t>(c.toRate));
        EXPECT_EQ(wave->GetTotalSample(), c.total);
        for (int32_t i = 0; i < c.toChannels; ++i) {
            EXPECT_EQ(wave->GetChannelList(i).GetTotal(), c.total) << i;
            EXPECT_EQ(wave->GetChannelType(i), 1u << i) << i;
        }
        // One index past the last channel gives an empty list. In the six to stereo case this
        // would reveal an old third channel left in place.
        EXPECT_EQ(wave->GetChannelList(c.toChannels).GetTotal(), 0) << "a list beyond the channels";
        // Every case adds one step, including the empty waveform and those that the up-mixer
        // doesn't serve.
        EXPECT_EQ(wave->GetEditNodeIndex(), 0);
    }
}

TEST_F(Conversion, TheUpMixerKeepsTheFrontPairAndFillsTheRest) {
    // Constant channels with different levels make each output a plain number that shows which
    // side it came from.
    CWaveForm* wave = Open(MakeSource({Constant(8'820, 0.5f), Constant(8'820, 0.25f)}, kFrom));
    ASSERT_TRUE(Convert(6, kFrom, 32, 1));
    ASSERT_EQ(wave->GetChannelCount(), 6);
    // Mode 1 gives each rear channel half of its own side, and the centre half of both.
    EXPECT_EQ(SamplesOf(wave->GetChannelList(0)), Constant(8'820, 0.5f));
    EXPECT_EQ(SamplesOf(wave->GetChannelList(1)), Constant(8'820, 0.25f));
    // Centre: (0.5 + 0.25) / 2 = 0.375. The rears are 0.5 / 2 = 0.25 and 0.25 / 2 = 0.125. They
    // are read at frame 4,000, well inside the 8,820; channel 3 is not checked.
    EXPECT_FLOAT_EQ(wave->GetChannelList(2).GetSample(4'000), 0.375f);
    EXPECT_FLOAT_EQ(wave->GetChannelList(4).GetSample(4'000), 0.25f);
    EXPECT_FLOAT_EQ(wave->GetChannelList(5).GetSample(4'000), 0.125f);
}

TEST_F(Conversion, TheSameFormatOrOnlyANewDepthWritesNoAudio) {
    CWaveForm* wave = OpenRamps(2, kFrom, 4'410);
    const std::vector<CVirtualWavData> segments = wave->GetChannelList(0).GetSegments();
    ASSERT_TRUE(Convert(2, kFrom, 32));
    EXPECT_EQ(Progress().size(), 2u) << "the begin and end messages only";
    EXPECT_EQ(EndResult(), S_OK);
    // A request for the format the waveform already has succeeds but adds no step.
    EXPECT_EQ(wave->GetEditNodeIndex(), -1);

    // A new depth changes only the format: the samples stay the same, yet the change can be undone
    // through a step.
    ASSERT_TRUE(Convert(2, kFrom, 24));
    EXPECT_EQ(wave->GetBPS(), 24u);
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
    EXPECT_EQ(SamplesOf(wave->GetChannelList(0)), Ramp(4'410));
    ASSERT_EQ(wave->GetEditNodeIndex(), 0);
    const WaveEditNode& step = *wave->GetEditNode(0);
    EXPECT_EQ(step.pUndoValues, (std::vector<int64_t>{2, kFrom, 32, 0x3, 4'410}));
    EXPECT_EQ(step.pRedoValues, (std::vector<int64_t>{2, kFrom, 24, 0x3, 4'410}));
    // No audio was rewritten, so the step has no new list to hold.
    EXPECT_EQ(step.pNewLists[0], nullptr);
}

TEST_F(Conversion, ASpatialSourceBecomesAPairToItsLastFrame) {
    // An omnidirectional ramp. The last block that the renderer takes ends past the end of the audio.
    const Samples silence = Constant(10'000, 0.0f);
    CWaveForm* wave = Open(MakeSource({Ramp(10'000), silence, silence, silence}, kFrom));
    // The flag is what makes these four channels a spatial source; the test sets it by hand on a
    // generated waveform.
    wave->GetMediaInfo()->bSpatialAudio = true;
    // A spatial source can't become six channels here, and the refusal leaves all four in place.
    EXPECT_FALSE(Convert(6, kFrom, 32));
    EXPECT_EQ(wave->GetChannelCount(), 4);

    ASSERT_TRUE(Convert(2, kFrom, 32));
    ASSERT_EQ(wave->GetChannelCount(), 2);
    EXPECT_EQ(wave->GetTotalSample(), 10'000);
    // The pair is ordinary stereo, so the flag is gone from the waveform, and the step carries a
    // mark of its own for the change.
    EXPECT_FALSE(wave->GetMediaSpatialAudioFlag());
    EXPECT_TRUE(wave->GetEditNode(0)->bMediaSubType);
    for (int32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // The renderer is linear, so every frame is the ramp times one gain.
        const Samples pair = SamplesOf(wave->GetChannelList(c));
        const double gain = pair[5'000] / Ramp(10'000)[5'000];
        // Without this a silent result would pass: the gain would be 0 and every comparison below
        // would hold.
        ASSERT_GT(gain, 0.1);
        // The gain comes from the middle, at frame 5,000. Frames 9,300 and 9,999 then test the
        // tail, where a lost or shifted last block would show.
        for (size_t i : {1'000, 9'300, 9'999})
            EXPECT_NEAR(pair[i], gain * Ramp(10'000)[i], 1e-6) << i;
    }
}

// Doesn't use the fixture, because there the host would exist before the test body could replace
// the component.
TEST(ConversionFailure, AConverterThatFailsEndsEveryWorkerWithoutChange) {
    // Declared before the host, so the replacement is in place when the engine is built and is
    // removed only after the host is gone.
    const ComponentOverride<IZVAudFxMgr> effects([] { return std::make_unique<FailingConverters>(1); });
    Host host;
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    WaveFormRef wave = MakeSource({Ramp(20'000), Ramp(20'000, -1.0f)}, kFrom);
    // Pushes a copy of the reference, so the test keeps its own hold on the waveform.
    kernel.m_waves->m_OpenWaveForms.push_back(wave);
    kernel.m_waves->m_pCurWaveForm = wave.get();
    // The plain worker, and the one that resamples before it up-mixes.
    for (int32_t surround : {kNoSurround, 0}) {
        SCOPED_TRACE(surround);
        // Both the rate and the channel count change, so either worker has resampling to do.
        ConvertInfo info{6, kTo, 32, surround};
        EXPECT_FALSE(host.Send(BV_CMD_CONVERT, info));
        EXPECT_EQ(wave->GetChannelCount(), 2);
        EXPECT_EQ(wave->GetSampleRate(), static_cast<uint32_t>(kFrom));
        EXPECT_EQ(SamplesOf(wave->GetChannelList(0)), Ramp(20'000));
        // The second round starts from the same waveform, so the first must have left no step,
        // format change or file behind.
        EXPECT_EQ(wave->GetEditNodeIndex(), -1);
        EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
    }
}

}  // namespace
}  // namespace brevasco::test
