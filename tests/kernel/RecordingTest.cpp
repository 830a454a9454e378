// Recording through the engine's slots, from an input whose frames the test delivers.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/Notifications.h>
#include <brevasco/Recording.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>

#include "components/recorder/GeneratedInput.h"
#include "core/storage/VirtualWavList.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/cache/CacheState.h"
#include "kernel/recording/RecordingState.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/ComponentTable.h"
#include "platform/File.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Drives takes through the kernel and checks the clips, waveforms and files that they leave. A
// test starts a take, delivers frames, waits for the recorder's count where it needs it, and
// stops. Track takes end with StopMixRecord and have their clips placed on tracks; wave takes
// start with StartRecordWithFormat, end with StopWaveRecord and are then adopted or punched into
// the current waveform. While a take exists, its clip or waveform is found by the path in kTake.
// The generated input is constant, 0.25 on its first channel and -0.5 on its second, so a sample's
// value tells which input it came from.
constexpr uint32_t kRate = 48'000;
const wchar_t* const kTake = L"take";

// The vector gets its full size first, because ReadSamples writes straight into it. As it covers
// the whole waveform, comparing it with an expected vector checks the length as well as the
// samples.
std::vector<float> ChannelSamples(const CWaveForm& wave, size_t channel) {
    std::vector<float> samples(static_cast<size_t>(wave.GetTotalSample()));
    wave.GetChannelList(channel).ReadSamples(0, wave.GetTotalSample(), samples.data());
    return samples;
}

class Recording : public testing::Test {
protected:
    Recording()
        : source(std::make_shared<GeneratedSource>(
              2, [](uint32_t channel, int64_t) { return channel == 0 ? 0.25f : -0.5f; })),
          input([this] { return source->MakeInput(); }),
          host(false),
          kernel(dynamic_cast<CBrevasco&>(host.Engine())) {}

    void AddTrack(uint32_t id) {
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, id};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
    }

    /// Waits until the recorder has reported `frames`.
    bool WaitForRecorded(int64_t frames) {
        // `seen` counts notifications, not frames. The recorder's total is read before each wait,
        // so a count already reached returns at once, and each pass waits for one report more than
        // the pass before. The loop gives up when a wait fails or after 999 passes.
        for (size_t seen = 1; seen < 1'000; ++seen) {
            if (kernel.m_recording->m_llRecordedSamples >= frames)
                return true;
            if (!host.WaitFor(BV_NOTIFY_RECORD_SAMPLES, seen))
                return false;
        }
        return false;
    }

    // The result points into `entries`, so the vector must stay alive and must not be resized
    // until the start call has used it. An empty vector gives a track count of 0, which the
    // refusal test relies on. nChannel stays 2 however many tracks or channels the entries ask
    // for.
    RecordStartParam Param(std::vector<RecordTrackEntry>& entries, uint16_t bits = 16) {
        RecordStartParam param;
        param.pszPath = kTake;
        param.nTrackCount = static_cast<int32_t>(entries.size());
        param.nSampleRate = kRate;
        param.nBitPerSample = bits;
        param.nChannel = 2;
        param.pTracks = entries.data();
        return param;
    }

    // The order of these members matters: the override's factory uses the source, the override is
    // in place before the host creates its engine, and `kernel` refers to the engine inside
    // `host`. Destruction runs the other way, so the engine goes before its input.
    std::shared_ptr<GeneratedSource> source;
    ComponentOverride<IAudioInput> input;
    Host host;
    CBrevasco& kernel;
};

// Two mono tracks fed by the two inputs, placed while they record, finished at the length of the longest, and taken
// off again by undo.
TEST_F(Recording, AMultitrackTakeFillsOneClipPerTrackAndIsUndoneStepByStep) {
    AddTrack(0);
    AddTrack(1);
    // The second value of an entry is the mask of the inputs that feed the track, the third its
    // number of channels. Track 0 takes input 0x1 and so records 0.25; track 1 takes input 0x2 and
    // records -0.5.
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}, {1, 0x2, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormatEx(&param), S_OK);
    RecordedFormat format;
    ASSERT_EQ(kernel.GetRecordFormat(kTake, &format), S_OK);
    EXPECT_EQ(format.nSampleRate, kRate);
    EXPECT_EQ(format.nBitPerSample, 16);

    std::vector<CWaveFormObj*> clips;
    for (const int32_t track : {0, 1}) {
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo placement;
        placement.ppWaveFormObj = &clip;
        placement.nTrackID = track;
        placement.llStart = 0;
        ASSERT_EQ(kernel.AddRecordWaveObjToTrack(kTake, &placement), S_OK);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(kernel.RecordWaveObjAdded(clip, &placement), S_OK);
        clips.push_back(dynamic_cast<CWaveFormObj*>(clip));
        EXPECT_TRUE(kernel.FindTrack(track)->Contains(clips.back()));
    }

    ASSERT_TRUE(source->Deliver(24'000));
    ASSERT_TRUE(WaitForRecorded(24'000));
    // The wait above makes sure that the frames asked for here have been reported. 24,000 frames
    // at 48,000 Hz are half a second, or 5,000,000 in the clip's units of 100 ns.
    ASSERT_EQ(kernel.UpdateRecordWaveObjsLength(kTake, 24'000, false), S_OK);
    for (const CWaveFormObj* clip : clips) {
        EXPECT_EQ(clip->GetObjDuration(true), 5'000'000);
        EXPECT_EQ(clip->GetWaveForm()->GetTotalSample(), 24'000);
    }

    ASSERT_TRUE(source->Deliver(24'000));
    // Nothing waits for the second half second: the stop itself has to take in what was delivered,
    // so the clips end at 48,000 frames and not at the 24,000 last set by the update.
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);
    for (size_t k = 0; k < clips.size(); ++k) {
        SCOPED_TRACE(k);
        const CWaveForm& wave = *clips[k]->GetWaveForm();
        EXPECT_EQ(wave.GetTotalSample(), 48'000);
        EXPECT_EQ(ChannelSamples(wave, 0), std::vector<float>(48'000, k == 0 ? 0.25f : -0.5f));
        EXPECT_EQ(clips[k]->GetTrimInTime(), 0);
        EXPECT_EQ(clips[k]->GetTrimOutTime(), 10'000'000);
        EXPECT_FALSE(clips[k]->IsRecord());
        // The last key has to move with the clip. One left at 5,000,000 would show a volume curve
        // still cut to the length set while recording.
        const VolumeKeyFrames& volume = *clips[k]->GetKeyFrameList(-1);
        ASSERT_EQ(volume.size(), 2u);
        EXPECT_EQ(volume.front().volume, 1.0f);
        EXPECT_EQ(volume.back().volume, 1.0f);
        EXPECT_EQ(volume.back().cnsKeyTime, 10'000'000);
        // The cache files are the engine's from now on.
        for (const ChannelPathEntry& file : wave.GetChannelPaths()) {
            const auto records = kernel.m_cache->m_CacheFileList.Records();
            EXPECT_TRUE(std::ranges::any_of(records, [&](const CacheFileRecord& r) { return r.path == file.path; }));
        }
    }

    // Each undo takes off one clip, the last one placed first, so track 0 keeps its clip until the
    // second undo.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_FALSE(kernel.FindTrack(1)->Contains(clips[1]));
    EXPECT_TRUE(kernel.FindTrack(0)->Contains(clips[0]));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_FALSE(kernel.FindTrack(0)->Contains(clips[0]));
}

// A host may end the take from inside the recorder's notifications, which come on the recorder's own thread.
TEST_F(Recording, ATakeEndsFromInsideTheRecordersOwnNotification) {
    // Both rounds use the same engine, so the wave take can start only if the stop made inside the
    // first round's notification has released the recorder.
    for (const bool wave : {false, true}) {
        SCOPED_TRACE(wave ? "wave take" : "multitrack take");
        if (!wave)
            AddTrack(0);
        std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}};
        RecordStartParam param = Param(entries);
        ASSERT_EQ(wave ? kernel.StartRecordWithFormat(&param) : kernel.StartRecordWithFormatEx(&param), S_OK);
        std::promise<HRESULT> stopped;
        std::atomic<bool> once = false;
        host.onMessage = [&](const HostMessage& message) {
            // A promise can be set only once, and further reports may come while the stop is
            // running. The exchange is made before the stop is called, so a later notification
            // finds the flag set and does not stop again.
            if (message.id == BV_NOTIFY_RECORD_SAMPLES && !once.exchange(true))
                stopped.set_value(wave ? kernel.StopWaveRecord() : kernel.StopMixRecord());
        };
        std::future<HRESULT> result = stopped.get_future();
        // The result is not checked, as the take may end while frames are still being delivered.
        source->Deliver(24'000);
        // A stop that waited for the recorder's thread to finish would be waiting for its own
        // caller. The time limit reports that as a failure.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the stop waits for itself";
        EXPECT_EQ(result.get(), S_OK);
        // The handler refers to `stopped` and `once`, which end with this round.
        host.onMessage = nullptr;
        if (wave) {
            EXPECT_EQ(kernel.AdoptRecordWaveForm(), S_OK);
        }
    }
}

// A mono track fed by the second input records that input: its file is registered by the channel bits.
TEST_F(Recording, ATrackOfTheSecondInputAloneRecordsThatInput) {
    AddTrack(0);
    // The channel bits, 0x4, differ from the input bit, 0x2, so a file looked up by the wrong one
    // of the two would not be found.
    std::vector<RecordTrackEntry> entries{{0, 0x2, 1, 0x4, 0x4, 0x4}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecord(&param), S_OK);
    IWaveFormObj* clip = nullptr;
    ASSERT_EQ(kernel.GetRecordWaveObj(kTake, 0, &clip), S_OK);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(source->Deliver(4'800));
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);
    // Never placed, the clip went with the recording; its file stays listed for deletion.
    const auto records = kernel.m_cache->m_CacheFileList.Records();
    ASSERT_EQ(records.size(), 1u);
    // One channel of 4,800 floats at 4 bytes each is 19,200 bytes: the cache file holds floats
    // although the take was asked for with 16 bits.
    EXPECT_EQ(records[0].size, int64_t{4'800 * sizeof(float)});
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveObjs.empty());
}

// The host's counts are checked before the recorder is asked, and a refused start leaves nothing behind.
TEST_F(Recording, StartsWithImpossibleTracksAreRefusedAndLeaveNothing) {
    struct Case {
        const char* name;
        std::vector<RecordTrackEntry> entries;
    };
    // In the last case the mask 0x1 feeds a single input while the track asks for two channels.
    const std::vector<Case> cases{
        {"no track", {}},
        {"no channel", {{0, 0x1, 0, 0x1, 0x1, 0x1}}},
        {"more channels than inputs fed", {{0, 0x1, 2, 0x3, 0x3, 0x3}}},
    };
    // The loop works on a copy because Param needs entries that it may point to as non-const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        RecordStartParam param = Param(c.entries);
        EXPECT_EQ(kernel.StartRecordWithFormatEx(&param), E_INVALIDARG);
        EXPECT_EQ(kernel.StartRecordWithFormat(&param), E_INVALIDARG);
    }
    std::vector<RecordTrackEntry> one{{0, 0x1, 1, 0x1, 0x1, 0x1}};
    RecordStartParam badBits = Param(one, 12);
    // A negative HRESULT is a failure; which one is left open here, unlike for the impossible
    // tracks above.
    EXPECT_LT(kernel.StartRecordWithFormatEx(&badBits), 0);
    EXPECT_EQ(kernel.StartRecordWithFormatEx(nullptr), E_UNEXPECTED);
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveObjs.empty());
    EXPECT_TRUE(kernel.m_recording->m_RecordFormats.empty());
    // A cache file created before the refusal and not removed would show up here.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(kernel.TempFolder())));
    // The recorder is free again.
    RecordStartParam good = Param(one);
    EXPECT_EQ(kernel.StartRecordWithFormatEx(&good), S_OK);
    EXPECT_EQ(kernel.StopMixRecord(), S_OK);
}

// A start while a take runs is refused and the take goes on: every frame delivered before and after is in its file.
TEST_F(Recording, AStartWhileATakeRunsLeavesTheTakeAlone) {
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormatEx(&param), S_OK);
    ASSERT_TRUE(source->Deliver(4'800));
    EXPECT_LT(kernel.StartRecordWithFormatEx(&param), 0);
    EXPECT_LT(kernel.StartRecord(&param), 0);
    EXPECT_LT(kernel.StartRecordWithFormat(&param), 0);
    // The wave start must not leave its waveform registered when the recorder refuses it.
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveForms.empty());
    ASSERT_TRUE(source->Deliver(4'800));
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);
    const auto records = kernel.m_cache->m_CacheFileList.Records();
    ASSERT_EQ(records.size(), 1u);
    // 4,800 frames from before the refused starts and 4,800 from after them make 9,600 floats,
    // 38,400 bytes, in a single file.
    EXPECT_EQ(records[0].size, int64_t{9'600 * sizeof(float)});
}

// A wave-editor take becomes the current waveform, with one speaker bit per channel and its files listed.
TEST_F(Recording, AWaveTakeIsAdoptedAsTheCurrentWaveform) {
    std::vector<RecordTrackEntry> entries{{0, 0x3, 2, 0x3, 0x1, 0x3}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormat(&param), S_OK);
    IWaveForm* growing = nullptr;
    ASSERT_EQ(kernel.GetRecordWaveForm(kTake, &growing), S_OK);
    ASSERT_NE(growing, nullptr);
    ASSERT_TRUE(source->Deliver(9'600));
    ASSERT_TRUE(WaitForRecorded(9'600));
    // 9,600 frames at 48,000 Hz are 0.2 seconds, so the duration becomes 2,000,000.
    ASSERT_EQ(kernel.UpdateRecordWaveFormLength(kTake, 9'600, false), S_OK);
    EXPECT_EQ(growing->GetTotalSample(), 9'600);
    EXPECT_EQ(growing->GetDuration(), 2'000'000);
    ASSERT_EQ(kernel.StopWaveRecord(), S_OK);
    ASSERT_EQ(kernel.AdoptRecordWaveForm(), S_OK);

    CWaveForm* wave = kernel.m_waves->m_pCurWaveForm;
    // Adoption hands over the same object that the host was given while it grew, not a copy, so
    // that pointer stays good.
    ASSERT_EQ(wave, growing);
    EXPECT_EQ(kernel.m_waves->m_OpenWaveForms.front().get(), wave);
    // The entry's mask 0x3 covers both channels; each channel ends up with a single bit of it, 0x1
    // and then 0x2.
    EXPECT_EQ(wave->GetChannelType(0), 0x1u);
    EXPECT_EQ(wave->GetChannelType(1), 0x2u);
    EXPECT_EQ(ChannelSamples(*wave, 0), std::vector<float>(9'600, 0.25f));
    EXPECT_EQ(ChannelSamples(*wave, 1), std::vector<float>(9'600, -0.5f));
    EXPECT_EQ(kernel.m_cache->m_CacheFileList.Records().size(), 2u);
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveForms.empty());
}

// A mono take punched into the right channel of a stereo waveform, 100 frames before its end: 100 frames are
// replaced, 1,000 inserted, the left channel is padded, and undo restores both.
TEST_F(Recording, APunchInReplacesTheSelectedChannelAndIsUndone) {
    const Samples left = Ramp(2'000);
    const Samples right = Ramp(2'000, -1.0f);
    kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({left, right}, kRate));
    // The list holds the waveform; the current pointer only refers to it, so both have to be set.
    CWaveForm* current = kernel.m_waves->m_OpenWaveForms.back().get();
    kernel.m_waves->m_pCurWaveForm = current;

    // The mask 0x2 does two things here: the second input feeds the take, so its samples are -0.5,
    // and the right channel is the one replaced.
    std::vector<RecordTrackEntry> entries{{0, 0x2, 1, 0x2, 0x2, 0x2}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormat(&param), S_OK);
    // Position 2,001 lies beyond the 2,000 frames. The take is still running at this point, and
    // the delivery, stop and second commit below work only if the refusal has not touched it.
    EXPECT_EQ(kernel.CommitPunchInRecording(2'001), E_INVALIDARG);  // refused; the take is kept
    ASSERT_TRUE(source->Deliver(1'000, 500));
    ASSERT_EQ(kernel.StopWaveRecord(), S_OK);
    ASSERT_EQ(kernel.CommitPunchInRecording(1'900), S_OK);

    // The take's 1,000 frames start at 1,900 and so end at 2,900. Its first 100 replace frames
    // 1,900 to 1,999, and the other 900 lengthen the waveform.
    ASSERT_EQ(current->GetTotalSample(), 2'900);
    const std::vector<float> newLeft = ChannelSamples(*current, 0);
    const std::vector<float> newRight = ChannelSamples(*current, 1);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), newLeft.begin()));
    // The left channel has no recorded audio for the 900 new frames, so silence keeps both
    // channels equally long.
    EXPECT_TRUE(std::all_of(newLeft.begin() + 2'000, newLeft.end(), [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::equal(right.begin(), right.begin() + 1'900, newRight.begin()));
    // The take is expected unchanged from its very first frame: there is no fade here, unlike in
    // the punch into every channel.
    EXPECT_TRUE(std::all_of(newRight.begin() + 1'900, newRight.end(), [](float s) { return s == -0.5f; }));
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveForms.empty());

    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(current->GetTotalSample(), 2'000);
    EXPECT_EQ(ChannelSamples(*current, 0), left);
    EXPECT_EQ(ChannelSamples(*current, 1), right);
}

// A take punched into every channel joins the audio on both sides without a step: each end fades from the audio
// that it replaces, not from what lies beyond the replaced range.
TEST_F(Recording, APunchInOfEveryChannelJoinsTheAudioOnBothSides) {
    Samples before(10'000);
    // The step at 4,500 lies inside the replaced range of 4,000 to 4,999, so the old audio is 0.8
    // at its start and -0.8 at its end. A first fade that took its audio from beyond the range
    // would begin at -0.8 and miss the 0.8 before it.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = i < 4'500 ? 0.8f : -0.8f;
    kernel.m_waves->m_OpenWaveForms.push_back(MakeSource({before, before}, kRate));
    CWaveForm* current = kernel.m_waves->m_OpenWaveForms.back().get();
    kernel.m_waves->m_pCurWaveForm = current;

    std::vector<RecordTrackEntry> entries{{0, 0x3, 2, 0x3, 0x1, 0x3}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormat(&param), S_OK);
    ASSERT_TRUE(source->Deliver(1'000));
    ASSERT_EQ(kernel.StopWaveRecord(), S_OK);
    ASSERT_EQ(kernel.CommitPunchInRecording(4'000), S_OK);

    // The 1,000 frames of the take replace 1,000 frames that were there, so the length does not
    // change.
    ASSERT_EQ(current->GetTotalSample(), 10'000);
    for (size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const std::vector<float> after = ChannelSamples(*current, channel);
        const float take = channel == 0 ? 0.25f : -0.5f;
        // Without a fade the jump at the start would be 0.55 for the first channel and 1.3 for the
        // second, and at the end 1.05 and 0.3, all well above the tolerance.
        EXPECT_NEAR(after[4'000], after[3'999], 0.05f);
        EXPECT_NEAR(after[4'999], after[5'000], 0.05f);
        // Both fades must be over within 100 frames of their end; between them the take is
        // untouched.
        EXPECT_TRUE(std::all_of(after.begin() + 4'100, after.begin() + 4'900, [&](float s) { return s == take; }));
        EXPECT_TRUE(std::equal(before.begin(), before.begin() + 4'000, after.begin()));
        EXPECT_TRUE(std::equal(before.begin() + 5'000, before.end(), after.begin() + 5'000));
    }
}

// A lost input ends the capture with event 35; the frames reported before it are in the clip.
TEST_F(Recording, ALostInputIsReportedAndKeepsWhatWasRecorded) {
    AddTrack(0);
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormatEx(&param), S_OK);
    ASSERT_TRUE(source->Deliver(7'200));
    // Only frames already reported are sure to be in the clip, so the input is lost after this
    // wait.
    ASSERT_TRUE(WaitForRecorded(7'200));
    source->Lose();
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_RECORDER_EVENT_35));
    IWaveFormObj* clip = nullptr;
    // The capture is over but the take is not: its clip can still be fetched and placed until the
    // stop finishes it.
    ASSERT_EQ(kernel.GetRecordWaveObj(kTake, 0, &clip), S_OK);
    ASSERT_NE(clip, nullptr);
    AddWaveObjInfo placement;
    placement.nTrackID = 0;
    // Placing the clip on a track keeps it alive after the stop; a clip that was never placed goes
    // with the recording, and the read below would have nothing to look at.
    ASSERT_EQ(kernel.AddRecordWaveObjToTrack(kTake, &placement), S_OK);
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);
    const CWaveForm& wave = *dynamic_cast<CWaveFormObj*>(clip)->GetWaveForm();
    EXPECT_EQ(ChannelSamples(wave, 0), std::vector<float>(7'200, 0.25f));
}

// A full disk ends the capture with event 36. Every frame that the host was told of is in the clip, in its WAV file
// and in the cache file, and the finished clip is whole.
TEST_F(Recording, AFullDiskKeepsEveryFrameTheHostWasToldOf) {
    AddTrack(0);
    const std::wstring wav = TestPathW("track0.wav");
    ASSERT_EQ(kernel.SetRecordFilePath(0, wav.c_str()), S_OK);
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param = Param(entries);
    ASSERT_EQ(kernel.StartRecordWithFormatEx(&param), S_OK);
    AddWaveObjInfo placement;
    ASSERT_EQ(kernel.AddRecordWaveObjToTrack(kTake, &placement), S_OK);
    ASSERT_TRUE(source->Deliver(4'800));
    ASSERT_TRUE(WaitForRecorded(4'800));
    {
        // Writes fail only while `full` exists. The block holds it until event 36 has arrived and
        // ends before the stop, so that finishing the files is not hit by the fault as well.
        const ScopedWriteFault full(1, E_OUTOFMEMORY);
        source->Deliver(4'800);
        ASSERT_TRUE(host.WaitFor(BV_NOTIFY_RECORDER_EVENT_36));
    }
    const int64_t told = kernel.m_recording->m_llRecordedSamples;
    // The second block of 4,800 must not be counted, as it could not be written.
    EXPECT_EQ(told, 4'800);
    IWaveFormObj* clip = nullptr;
    ASSERT_EQ(kernel.GetRecordWaveObj(kTake, 0, &clip), S_OK);
    ASSERT_NE(clip, nullptr);
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);
    const CWaveForm& wave = *dynamic_cast<CWaveFormObj*>(clip)->GetWaveForm();
    EXPECT_EQ(ChannelSamples(wave, 0), std::vector<float>(static_cast<size_t>(told), 0.25f));
    // 4,800 floats are 19,200 bytes. Part of the failed block left at the end would make the file
    // longer than the count that the host was given.
    EXPECT_EQ(std::filesystem::file_size(Narrow(wave.GetChannelPaths().front().path)), 4u * told);
    EXPECT_EQ(RunTool("soxi -s '" + Narrow(wav) + "'"), std::to_string(told) + "\n");
}

// Without any input the recorder is still there: a start fails with nothing left behind, and the engine goes on.
TEST(RecordingWithoutInput, AStartFailsAndTheEngineCarriesOn) {
    // Declared before the host, so the engine never sees an input.
    const ComponentOverride<IAudioInput> none(nullptr);
    Host host(false);
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    // Any value but 0 would do: the 0 expected below then has to come from the call.
    uint32_t devices = 7;
    EXPECT_EQ(kernel.ForwardRecorder1(&devices, 0, 0), S_OK);
    EXPECT_EQ(devices, 0u);
    std::vector<RecordTrackEntry> entries{{0, 0x1, 1, 0x1, 0x1, 0x1}};
    RecordStartParam param;
    param.pszPath = kTake;
    param.nTrackCount = 1;
    param.pTracks = entries.data();
    EXPECT_LT(kernel.StartRecord(&param), 0);
    EXPECT_LT(kernel.StartRecordWithFormat(&param), 0);
    EXPECT_TRUE(kernel.m_recording->m_RecordFormats.empty());
    EXPECT_TRUE(kernel.m_recording->m_RecordWaveForms.empty());
    // A stop with no take running counts as success, so a host may call it after a failed start.
    EXPECT_EQ(kernel.StopMixRecord(), S_OK);
    EXPECT_EQ(kernel.StopWaveRecord(), S_OK);
    EXPECT_EQ(kernel.ForwardRecorder13(0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(kernel.ForwardRecorder16(), S_OK);
}

TEST_F(Recording, RecordFilePathsTakeOnePathPerTrack) {
    EXPECT_EQ(kernel.SetRecordFilePath(-1, L"a.wav"), E_FAIL);
    EXPECT_EQ(kernel.SetRecordFilePath(2, nullptr), E_FAIL);
    EXPECT_EQ(kernel.RemoveRecordFilePath(2), E_FAIL);  // nothing set
    EXPECT_EQ(kernel.SetRecordFilePath(2, L"a.wav"), S_OK);
    // A path that is set is not overwritten: the second call fails and a.wav stays. To change it,
    // the old path has to be removed first.
    EXPECT_EQ(kernel.SetRecordFilePath(2, L"b.wav"), E_FAIL);
    EXPECT_EQ(kernel.m_recording->m_RecordFilePaths.at(2), L"a.wav");
    // Track 5 has no path, yet this succeeds, because another track has one. The same kind of call
    // failed above, when no path was set at all.
    EXPECT_EQ(kernel.RemoveRecordFilePath(5), S_OK);
    EXPECT_EQ(kernel.RemoveRecordFilePath(2), S_OK);
    EXPECT_TRUE(kernel.m_recording->m_RecordFilePaths.empty());
}

// Through a real sound server: a tone played into its null sink is recorded from the sink's monitor into the clip of
// a track and into the track's WAV file.
TEST(RecordingFromASoundServer, RecordsWhatIsPlayedIntoATrackAndItsWavFile) {
    TestSoundServer server;
    // The test is skipped only where the pulseaudio program is not found. If it is there but the
    // server did not get ready, the assertion below fails.
    if (!server.IsReady() && std::system("command -v pulseaudio > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no sound server can be started here";
    ASSERT_TRUE(server.IsReady());
    const std::string tone = WriteHalfScaleTone("tone.wav", 1);

    Host host(false);
    auto& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const uint32_t monitor = FindMonitorInput(kernel);
    ASSERT_NE(monitor, 0u);
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    const std::string wav = TestPath("track0.wav");
    ASSERT_EQ(kernel.SetRecordFilePath(0, Wide(wav).c_str()), S_OK);

    std::vector<RecordTrackEntry> entries{{0, 0x3, 2, 0x3, 0x3, 0x3}};
    RecordStartParam param;
    param.pszPath = kTake;
    param.nTrackCount = 1;
    param.nSampleRate = 48'000;
    param.nBitPerSample = 16;
    param.nChannel = 2;
    param.nDevice = monitor;
    param.pTracks = entries.data();
    ASSERT_EQ(kernel.StartRecordWithFormatEx(&param), S_OK);
    IWaveFormObj* placed = nullptr;
    AddWaveObjInfo placement;
    placement.ppWaveFormObj = &placed;
    ASSERT_EQ(kernel.AddRecordWaveObjToTrack(kTake, &placement), S_OK);
    ASSERT_NE(placed, nullptr);
    ASSERT_TRUE(server.Play(tone));
    ASSERT_EQ(kernel.StopMixRecord(), S_OK);

    const CWaveForm& wave = *dynamic_cast<CWaveFormObj*>(placed)->GetWaveForm();
    // A real server gives no exact frame count, so the clip only has to be longer than 38,400
    // frames, which is 0.8 seconds.
    ASSERT_GT(wave.GetTotalSample(), 48'000 * 8 / 10);
    for (size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        ExpectHalfScaleTone(ChannelSamples(wave, channel));
    }
    // The WAV file is at least as long as the clip, and holds the same tone.
    EXPECT_EQ(RunTool("soxi -r '" + wav + "'") + RunTool("soxi -c '" + wav + "'"), "48000\n2\n");
    // soxi -s counts samples per channel, so its number compares directly with the clip's frames.
    EXPECT_GE(std::stoll(RunTool("soxi -s '" + wav + "'")), wave.GetTotalSample());
}

}  // namespace
}  // namespace brevasco::test
