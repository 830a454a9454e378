// Dialogue repair through IBrevasco::LoadAuDialogRep, the cancel command and mix undo, on spoken words and tones.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>
#include <brevasco/Queries.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

#include "components/dialogue/IZVAuDialogRep.h"
#include "editing/history/MixHistoryState.h"
#include "editing/repair/RepairState.h"
#include "kernel/Brevasco.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "tests/components/support/Speech.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
// Times of clips, trims and key frames count in these units, ten million to the second, while
// audio counts in frames. Half a second is 5,000,000 here and 22,050 frames at kRate, so the two
// must not be mixed.
constexpr int64_t kSecond = 10'000'000;

// The cast cuts a fraction of a frame off instead of rounding. Expected lengths go through the
// same function as the inputs, so both sides of a comparison are cut alike.
size_t Frames(double seconds) {
    return static_cast<size_t>(seconds * kRate);
}

double Rms(std::span<const float> samples) {
    double sum = 0;
    for (float sample : samples)
        sum += double(sample) * double(sample);
    // The empty case is answered with 0 because the division would otherwise be 0 / 0 and give
    // NaN, which fails any later comparison.
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

/// Bursts of a 300 Hz tone of 0.4 s at the given seconds.
Samples Bursts(double seconds, std::initializer_list<double> starts) {
    // The vector starts as zeros, so everything between the bursts is exact silence. The copy
    // below checks no bounds: a start plus 0.4 s must not pass the end. Bursts(3, {0.8, 1.7, 2.6})
    // just fits, since its last burst ends at 3.0 s.
    Samples samples(Frames(seconds));
    const Samples burst = Sine(Frames(0.4), 300, kRate, 0.4);
    for (double start : starts)
        std::copy(burst.begin(), burst.end(), samples.begin() + static_cast<ptrdiff_t>(Frames(start)));
    return samples;
}

/// Everything a repair may change, to compare before and after one that must change nothing.
struct MixState {
    Samples take;
    int64_t trimOut = 0;
    std::vector<size_t> clipCounts;
    std::vector<int64_t> starts;
    size_t steps = 0;
    // Compared by address only, so that a repair that made a clip and then gave up is noticed even
    // when no track holds that clip.
    IWaveFormObj* lastClip = nullptr;
    // The number that goes into the names of new clips. A repair that is refused or cancelled must
    // not use one up.
    uint32_t counter = 0;
    std::vector<std::string> files;
    // Member by member, with exact equality for the samples, so a single changed bit of audio, a
    // moved clip or a leftover file makes two states differ.
    bool operator==(const MixState&) const = default;
};

/// The built-in repair, whose alignment waits until a cancel has reached the instance.
class AlignmentAwaitingCancel final : public IZVAuDialogRep {
public:
    // Shared by the repairing thread in Align and the thread that sends the cancel. The lock
    // guards all three flags. It lives outside the component because the test reads
    // cancelledWhileAligning after the repair has returned.
    struct Meeting {
        std::mutex lock;
        std::condition_variable changed;
        bool aligning = false;
        bool cancelled = false;
        bool cancelledWhileAligning = false;
    };

    // Only a reference is kept, so the meeting has to outlive each instance. The test declares it
    // ahead of the override that creates them.
    explicit AlignmentAwaitingCancel(Meeting& meeting) : m_meeting(meeting) {}

    // This and the other plain calls go straight to the built-in component, so apart from the wait
    // the repair behaves as it does without the wrapper.
    int32_t PreparePass(uint32_t channels, uint32_t rate) override { return m_inner->PreparePass(channels, rate); }
    int32_t SetParam(uint32_t id, const void* value) override { return m_inner->SetParam(id, value); }
    int32_t GetParam(uint32_t id, void* value) override { return m_inner->GetParam(id, value); }
    int32_t GetBlockFrames(uint32_t* frames) override { return m_inner->GetBlockFrames(frames); }
    int32_t Feed(const float* const* planes, uint32_t frames, uint32_t* produced) override {
        return m_inner->Feed(planes, frames, produced);
    }
    int32_t Fetch(float* const* planes, uint32_t* frames) override { return m_inner->Fetch(planes, frames); }
    int32_t EndPass() override { return m_inner->EndPass(); }
    int32_t Clear() override { return m_inner->Clear(); }
    int32_t Align() override {
        // A unique_lock, because wait_for has to give the mutex up while it waits; Cancel needs
        // that mutex to set its flag. The aligning flag is set before the notification, so a
        // canceller that starts waiting later still finds its condition true.
        std::unique_lock lock(m_meeting.lock);
        m_meeting.aligning = true;
        m_meeting.changed.notify_all();
        // Bounded, so that a cancel that never arrives fails the test instead of hanging it.
        m_meeting.cancelledWhileAligning =
            m_meeting.changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_meeting.cancelled; });
        // Released before the real alignment, since a Cancel that arrives during it takes the same
        // lock and would otherwise be held up until the alignment had ended.
        lock.unlock();
        return m_inner->Align();
    }
    int32_t Cancel() override {
        // The inner component is cancelled before the flag is set. When Align wakes up on the
        // flag, its inner Align therefore starts on an instance that already knows of the cancel.
        const int32_t result = m_inner->Cancel();
        const std::lock_guard lock(m_meeting.lock);
        m_meeting.cancelled = true;
        m_meeting.changed.notify_all();
        return result;
    }

private:
    Meeting& m_meeting;
    std::unique_ptr<IZVAuDialogRep> m_inner = MakeBuiltInComponent<IZVAuDialogRep>();
};

class DialogRepair : public testing::Test {
protected:
    // The cast to a reference throws if the engine is of another class, so no test runs with a
    // null kernel. Failures below are reported with EXPECT because ASSERT returns from the
    // function, which a constructor does not allow.
    DialogRepair() : kernel(dynamic_cast<CBrevasco&>(host.Engine())) {
        // Tracks 0, 1 and 2: Takes puts the take on 0 and the guide on 1, which leaves 2 free for
        // new clips and bystanders. State and Track rely on these three ids.
        for (uint32_t id = 0; id < 3; ++id) {
            IWaveTrack* track = nullptr;
            AddTrackInfo info{&track, id};
            EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
        }
    }

    /// Imports the samples as a mono WAV file and places them on the track.
    CWaveFormObj* Place(const Samples& samples, const std::string& name, int32_t track, int64_t start,
                        uint32_t rate = kRate) {
        const std::wstring path = TestPathW(name);
        // The last argument is a size in bytes, not frames: 2 s at kRate are 88,200 samples and
        // 352,800 bytes.
        WriteWav(path, 3, 1, rate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
        EXPECT_NE(host.Import(path), nullptr);
        IWaveFormObj* made = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &made;
        place.nTrackID = track;
        place.llStart = start;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        // If the command made no clip the pointer is still null, and the cast passes the null on.
        // Takes checks for it; a test that calls Place itself gets it unchecked.
        return dynamic_cast<CWaveFormObj*>(made);
    }

    /// A guide on track 1 and the take to repair on track 0, both at 0.
    void Takes(const Samples& guideSamples, const Samples& takeSamples, uint32_t guideRate = kRate,
               const std::string& takeName = "take.wav") {
        guide = Place(guideSamples, "guide.wav", 1, 0, guideRate);
        take = Place(takeSamples, takeName, 0, 0);
        ASSERT_NE(guide, nullptr);
        ASSERT_NE(take, nullptr);
        // Import and placement may have sent messages too. Dropping them leaves Progress with what
        // comes after the setup. A test that places more clips and counts messages has to clear
        // again.
        host.ClearMessages();
    }

    // Returns when the repair is over, so results can be read at once. A target of -1 repairs the
    // take in place, and a track id asks for a new clip on that track.
    HRESULT Repair(int32_t target = -1) {
        DialogRepairParam param;
        param.pGuide = guide;
        param.pDialogue = take;
        param.nGuideValue = param.nDialogueValue = 3;
        param.nTargetTrackID = target;
        return host.Engine().LoadAuDialogRep(&param);
    }

    // Reads the waveform from its first frame to its last and ignores the clip's trims, so changes
    // outside the trimmed range show up too. The byte count is not looked at here; the test with
    // failing writes reads the samples itself to check it.
    static Samples SourceOf(const CWaveFormObj& clip) {
        CWaveForm& wave = *clip.GetWaveForm();
        Samples out(static_cast<size_t>(wave.GetTotalSample()));
        int64_t bytes = 0;
        wave.GetSamples(0, wave.GetTotalSample(), out.data(), &bytes, 0, false);
        return out;
    }

    // The result of FindTrack is dereferenced unchecked, so this is for the ids the constructor
    // added.
    CWaveTrack& Track(int32_t id) const { return *kernel.FindTrack(id); }

    // Needs a take, so Takes has to come first. Starts are listed track by track, and together
    // with the counts per track they tell a moved clip from one that changed tracks.
    MixState State() const {
        MixState state;
        state.take = SourceOf(*take);
        state.trimOut = take->GetTrimOutTime();
        for (int32_t id = 0; id < 3; ++id) {
            state.clipCounts.push_back(Track(id).GetWaveFormObjCount());
            for (CWaveFormObj* clip : Track(id).Clips())
                state.starts.push_back(clip->GetObjPosition());
        }
        state.steps = kernel.m_history->m_MixEditNodes.size();
        host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &state.lastClip);
        state.counter = kernel.m_repair->m_nAlignCounter;
        state.files = FilesIn(host.TempFolder());
        return state;
    }

    std::vector<int32_t> Progress() const {
        std::vector<int32_t> values;
        for (const HostMessage& message : host.Messages())
            if (message.id == BV_NOTIFY_PROGRESS)
                values.push_back(static_cast<int32_t>(message.value));
        return values;
    }

    uint32_t UndoType() const {
        uint32_t type = 0;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_MIX_UNDO_TYPE, 0, &type));
        return type;
    }

    /// What the repair answers with a cancel sent from inside its `n`-th progress message.
    HRESULT CancelledAt(size_t n, int32_t target) {
        // Only progress messages are counted, because the && stops at the first false operand. The
        // count equals n once, so one cancel is sent, from within the call that is still
        // repairing.
        size_t seen = 0;
        host.onMessage = [&](const HostMessage& message) {
            if (message.id == BV_NOTIFY_PROGRESS && ++seen == n) {
                uint8_t on = 1;
                host.Send(BV_CMD_SET_CANCEL, on);
            }
        };
        const HRESULT hr = Repair(target);
        // The handler refers to seen, n and this call's other locals, so it must be gone before
        // they are.
        host.onMessage = nullptr;
        return hr;
    }

    // Must stay ahead of kernel: members are initialised in the order of declaration, and kernel
    // is taken from host.
    Host host;
    CBrevasco& kernel;
    CWaveFormObj* guide = nullptr;
    CWaveFormObj* take = nullptr;
};

TEST_F(DialogRepair, InPlaceTheShiftedWordsComeWithin40MsOfTheGuideAndUndoGivesBackEverySample) {
    std::vector<Samples> words;
    for (const char* word : {"seven", "dogs", "ran", "home"})
        words.push_back(SpokenWord(word, kRate));
    // Receives where each word lies in the guide. Offsets are measured against these positions
    // both before and after the repair, so 0 means in step with the guide.
    std::vector<WordSpan> spans;
    const Samples guideSamples = Phrase(words, {Frames(0.5), Frames(0.6), Frames(0.5)}, Frames(0.6), &spans);
    // The same words with their onsets moved by 300, 0, 200 and -100 ms, softer.
    Samples takeSamples = Phrase(words, {Frames(0.2), Frames(0.8), Frames(0.2)}, Frames(0.9));
    for (float& sample : takeSamples)
        sample *= 0.7f;
    const double shifts[] = {0.3, 0, 0.2, -0.1};
    // Checks the measuring function on known shifts first. Without this, a measure that finds 0
    // for anything would let the real check below pass.
    for (size_t i = 0; i < words.size(); ++i)
        ASSERT_NEAR(WordOffset(takeSamples, words[i], spans[i].first, kRate), shifts[i], 0.011)
            << "the measure, word " << i;
    Takes(guideSamples, takeSamples);
    const MixState before = State();

    ASSERT_EQ(Repair(), S_OK);
    const Samples repaired = SourceOf(*take);
    ASSERT_EQ(repaired.size(), guideSamples.size()) << "the guide's duration";
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_LE(std::abs(WordOffset(repaired, words[i], spans[i].first, kRate)), 0.04) << "word " << i;
    // The take was untrimmed, so its end has to follow the new length of the audio; an old trim
    // end would cut the clip or point past it.
    EXPECT_EQ(take->GetTrimOutTime(), take->GetWaveForm()->GetDuration());
    EXPECT_EQ(UndoType(), BV_EDIT_DIALOG_REPAIR);
    EXPECT_EQ(State().steps, before.steps + 1);

    // Passes 2, 1 and 3 report 0 to 25, 25 to 50 and 50 to 99 percent, never going back.
    const std::vector<int32_t> progress = Progress();
    // An ASSERT, since front and back below are undefined on an empty vector.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_TRUE(std::ranges::is_sorted(progress));
    EXPECT_LE(progress.front(), 25);
    EXPECT_EQ(progress.back(), 99);
    EXPECT_TRUE(std::ranges::find(progress, 25) != progress.end());
    EXPECT_TRUE(std::ranges::find(progress, 50) != progress.end());

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    // The repair changed level, timing and length, so exact equality shows that undo brings the
    // old audio back and does not compute it again.
    EXPECT_EQ(SourceOf(*take), takeSamples);
    EXPECT_EQ(take->GetTrimOutTime(), before.trimOut);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(SourceOf(*take), repaired);
    EXPECT_EQ(take->GetTrimOutTime(), take->GetWaveForm()->GetDuration());
}

TEST_F(DialogRepair, ALongerResultInPlacePushesTheClipsItReachesAndUndoMovesThemBack) {
    // The guide is a second longer, so the take grows by a second and reaches the clip after it.
    Takes(Bursts(3, {0.5, 1.8}), Bursts(2, {0.3, 1.2}));
    // Starts at 2.5 s, half a second behind the take's end. The take then ends at 3 s, which is
    // past this start.
    CWaveFormObj* after = Place(Bursts(1, {0.2}), "after.wav", 0, 2 * kSecond + kSecond / 2);
    CWaveFormObj* other = Place(Bursts(1, {0.2}), "other.wav", 2, 2 * kSecond + kSecond / 2);
    ASSERT_EQ(Repair(), S_OK);
    EXPECT_EQ(take->GetWaveForm()->GetTotalSample(), int64_t(Frames(3)));
    // Pushed by the growth of one second, from 2.5 to 3.5 s, and not merely to the take's new end
    // at 3 s. The half-second gap survives.
    EXPECT_EQ(after->GetObjPosition(), 3 * kSecond + kSecond / 2);
    EXPECT_EQ(other->GetObjPosition(), 2 * kSecond + kSecond / 2) << "another track";
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(after->GetObjPosition(), 2 * kSecond + kSecond / 2);
    EXPECT_EQ(SourceOf(*take), Bursts(2, {0.3, 1.2}));
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(after->GetObjPosition(), 3 * kSecond + kSecond / 2);
}

TEST_F(DialogRepair, OnlyTheTrimmedPartOfTheTakeIsRepaired) {
    const Samples takeSamples = Bursts(3, {0.8, 1.7});
    Takes(Bursts(2, {0.5, 1.4}), takeSamples);
    // Leaves 0.5 to 2.5 s, two seconds, which equals the guide's length. The total length and both
    // trims can therefore stay as they are in place.
    ASSERT_TRUE(take->SetTrimRange(kSecond / 2, 2 * kSecond + kSecond / 2));
    const int64_t start = take->GetObjPosition();

    // In place the two seconds under the trims become the guide's two, and the rest stays.
    ASSERT_EQ(Repair(), S_OK);
    const Samples repaired = SourceOf(*take);
    ASSERT_EQ(repaired.size(), takeSamples.size());
    EXPECT_TRUE(std::equal(repaired.begin(), repaired.begin() + Frames(0.5), takeSamples.begin()));
    EXPECT_TRUE(std::equal(repaired.end() - Frames(0.5), repaired.end(), takeSamples.end() - Frames(0.5)));
    // Guards the two checks above, which a repair that did nothing would also pass.
    EXPECT_FALSE(std::equal(repaired.begin(), repaired.end(), takeSamples.begin()));
    EXPECT_EQ(take->GetTrimInTime(), kSecond / 2);
    EXPECT_EQ(take->GetTrimOutTime(), 2 * kSecond + kSecond / 2);
    EXPECT_EQ(take->GetObjPosition(), start);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(SourceOf(*take), takeSamples);

    // A new clip holds the repaired seconds alone, where the take starts.
    ASSERT_EQ(Repair(2), S_OK);
    IWaveFormObj* last = nullptr;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
    auto* made = dynamic_cast<CWaveFormObj*>(last);
    ASSERT_NE(made, nullptr);
    // The same two inputs must give the same audio on either route, so the middle of the earlier
    // in-place result, 0.5 to 2.5 s, serves as the reference for the new clip.
    EXPECT_EQ(SourceOf(*made), Samples(repaired.begin() + Frames(0.5), repaired.end() - Frames(0.5)));
    EXPECT_EQ(made->GetTrimInTime(), 0);
    EXPECT_EQ(made->GetTrimOutTime(), 2 * kSecond);
    EXPECT_EQ(made->GetObjPosition(), start);
    EXPECT_EQ(SourceOf(*take), takeSamples);
}

TEST_F(DialogRepair, UndoAndRedoGiveTheTakesEnvelopesBackExactly) {
    // The result is longer than the trimmed range, so the envelope stretches inside it and moves behind it.
    Takes(Bursts(2.5, {0.5, 1.8}), Bursts(3, {0.8, 1.7}));
    ASSERT_TRUE(take->SetTrimRange(kSecond / 2, 2 * kSecond + kSecond / 2));
    // Held across repair, undo and redo, so the test relies on the in-place repair editing this
    // waveform object and not swapping it for another.
    CWaveForm& wave = *take->GetWaveForm();
    const auto envelopes = [&] {
        std::pair<VolumeKeyFrames, BalanceFrames> lists;
        wave.CopyKeyFrame(&lists.first);
        wave.CopyBalanceFrame(&lists.second);
        return lists;
    };
    // The range is 0.5 to 2.5 s and the guide 2.5 s long, so the range grows by 0.5 s. The frames
    // at 1.0 and 1.7 s lie inside it, the one at 2.8 s behind it.
    for (const double seconds : {1.0, 1.7, 2.8}) {
        // Each goes before the last frame.
        const auto last = static_cast<int32_t>(envelopes().first.size()) - 2;
        // A frame carries its place twice, as time and as sample: 1.0 s is 10,000,000 and 44,100.
        // The two have to agree.
        CVolumeKeyFrame volume{static_cast<int64_t>(seconds * kSecond), static_cast<int64_t>(Frames(seconds)), 0.5f};
        ASSERT_TRUE(wave.InsertKeyFrame(last, volume, true));
        CBalanceFrame balance{volume.cnsKeyTime, volume.sampleKeyTime, 0.25f};
        ASSERT_TRUE(wave.InsertBalanceFrame(last, balance, true));
    }
    const auto before = envelopes();
    // Two frames at the ends and the three inserted ones. The index 3 used below is thus the frame
    // at 2.8 s.
    ASSERT_EQ(before.first.size(), 5u);

    ASSERT_EQ(Repair(), S_OK);
    const auto repaired = envelopes();
    EXPECT_EQ(repaired.first.back().sampleKeyTime, wave.GetTotalSample() - 1) << "the last frame stays at the end";
    EXPECT_GT(repaired.first[3].sampleKeyTime, before.first[3].sampleKeyTime) << "the frame behind the range moves";
    // Several rounds, because an envelope that was scaled back and forth could look right once and
    // drift with each cycle. The comparison is exact.
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
        EXPECT_EQ(envelopes(), before);
        ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
        EXPECT_EQ(envelopes(), repaired);
    }
}

TEST_F(DialogRepair, IntoANewClipTheTakeStaysAndTheClipJoinsItsTrackOnlyWithTheResult) {
    const Samples takeSamples = Bursts(2, {0.3, 1.2});
    Takes(Bursts(2, {0.5, 1.4}), takeSamples);
    // Insert mode: the new clip runs into this one, which moves by the new clip's duration.
    CWaveFormObj* blocker = Place(Bursts(1, {0.2}), "blocker.wav", 2, kSecond);
    const MixState before = State();

    ASSERT_EQ(Repair(2), S_OK);
    EXPECT_EQ(SourceOf(*take), takeSamples) << "the take itself is left alone";
    ASSERT_EQ(Track(2).GetWaveFormObjCount(), 2u);
    IWaveFormObj* last = nullptr;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
    auto* made = dynamic_cast<CWaveFormObj*>(last);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(Track(2).Contains(made));
    EXPECT_EQ(made->GetObjPosition(), 0);
    EXPECT_EQ(made->GetWaveForm()->GetTotalSample(), int64_t(Frames(2)));
    EXPECT_EQ(made->GetTrimOutTime(), 2 * kSecond);
    // The suffix goes between name and extension, so take.wav becomes take_aligned.wav.
    EXPECT_EQ(made->GetFilePath(), TestPathW("take_aligned.wav"));
    // The new clip covers 0 to 2 s and the blocker started at 1 s. It moves by the full two
    // seconds to 3 s, not just to the new clip's end.
    EXPECT_EQ(blocker->GetObjPosition(), 3 * kSecond);
    EXPECT_EQ(UndoType(), BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS);
    const Samples repaired = SourceOf(*made);

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(Track(2).GetWaveFormObjCount(), 1u);
    EXPECT_EQ(blocker->GetObjPosition(), kSecond) << "the push is taken back";
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    // Compares the pointer from before the undo: the history keeps the clip object alive and redo
    // puts that same object back.
    EXPECT_TRUE(Track(2).Contains(made));
    EXPECT_EQ(blocker->GetObjPosition(), 3 * kSecond);
    EXPECT_EQ(SourceOf(*made), repaired);

    // The next result of the project is numbered.
    ASSERT_EQ(Repair(1), S_OK);
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
    EXPECT_EQ(dynamic_cast<CWaveFormObj*>(last)->GetFilePath(), TestPathW("take_aligned_1.wav"));
    // Two new clips, two numbers. Undo and redo in between do not count.
    EXPECT_EQ(kernel.m_repair->m_nAlignCounter, before.counter + 2);
}

TEST_F(DialogRepair, SilenceAndATakeShorterThanOneBlockAreRepairedAndUndone) {
    struct Case {
        const char* name;
        Samples guide, take;
    };
    const Case cases[] = {
        {"silence", Samples(Frames(1)), Samples(Frames(0.5))},
        {"shorter than a block", Sine(1'500, 300, kRate), Sine(3'000, 300, kRate)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Takes(c.guide, c.take);
        ASSERT_EQ(Repair(), S_OK);
        const Samples repaired = SourceOf(*take);
        // The guide sets the length in both cases: 0.5 s of silence becomes 44,100 frames, and the
        // 3,000 frames of tone become 1,500.
        EXPECT_EQ(repaired.size(), c.guide.size());
        // The level may rise by one percent at most. For the silent take the bound is just 1e-9,
        // so the result has to be silent as well.
        EXPECT_LE(Rms(repaired), 1.01 * Rms(c.take) + 1e-9) << "nothing is made up";
        ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
        EXPECT_EQ(SourceOf(*take), c.take);
    }
}

TEST_F(DialogRepair, EachPassRunsAtItsClipsRateAndOnlyTheFileNameTakesTheSuffix) {
    // The guide's 132,300 frames at 48,000 Hz last 2.75625 s, which are 121,550.625 frames of the take's rate.
    std::filesystem::create_directories(TestPath("v1.2"));
    Takes(Bursts(3, {0.5, 1.8}), Bursts(2, {0.3, 1.2}), 48'000, "v1.2/take");
    ASSERT_EQ(Repair(2), S_OK);
    IWaveFormObj* last = nullptr;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
    auto* made = dynamic_cast<CWaveFormObj*>(last);
    ASSERT_NE(made, nullptr);
    // The 121,550.625 frames end up as 121,551; cutting the fraction off would give 121,550.
    EXPECT_EQ(made->GetWaveForm()->GetTotalSample(), 121'551);
    EXPECT_EQ(made->GetFilePath(), TestPathW("v1.2/take")) << "a file name without an extension keeps its name";
}

TEST_F(DialogRepair, RefusalsChangeNothing) {
    Takes(Bursts(2, {0.5, 1.4}), Bursts(2, {0.3, 1.2}));
    const MixState before = State();
    EXPECT_EQ(host.Engine().LoadAuDialogRep(nullptr), E_UNEXPECTED);
    EXPECT_EQ(Repair(7), E_FAIL) << "no such track";
    {
        // The braces end the override before the next cases, which would otherwise be refused for
        // the missing component and prove nothing.
        const ComponentOverride<IZVAuDialogRep> missing(nullptr);
        EXPECT_EQ(Repair(), E_FAIL);
    }
    const int64_t normal = take->GetTrimOutTime1X();
    take->SetTrimOutTime1X(normal / 2);
    EXPECT_EQ(Repair(), E_FAIL) << "a stretched take";
    // Put back after each case, so that the next refusal can only come from its own cause.
    take->SetTrimOutTime1X(normal);
    const int64_t guideNormal = guide->GetTrimOutTime1X();
    guide->SetTrimOutTime1X(guideNormal / 2);
    EXPECT_EQ(Repair(), E_FAIL) << "a stretched guide";
    guide->SetTrimOutTime1X(guideNormal);
    EXPECT_EQ(State(), before);
}

TEST_F(DialogRepair, ACancelInAnyPassOrAFailingWriteLeavesAudioHistoryAndFilesAsTheyWere) {
    // Trimmed, so that the result joins the take's own audio on both sides.
    Takes(Bursts(2, {0.5, 1.4}), Bursts(3, {0.8, 1.7, 2.6}));
    ASSERT_TRUE(take->SetTrimRange(kSecond / 2, 2 * kSecond + kSecond / 2));
    CWaveFormObj* blocker = Place(Bursts(1, {0.2}), "blocker.wav", 2, kSecond);
    host.ClearMessages();
    ASSERT_EQ(Repair(), S_OK);
    // The undisturbed run supplies two references: the number of progress messages, from which the
    // points of cancelling are chosen, and the audio for the comparisons further down.
    const size_t messages = Progress().size();
    const Samples clean = SourceOf(*take);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));

    for (const int32_t target : {-1, 2}) {
        // Taken anew for each target, because the successful repair and undo at the end of a round
        // may leave history, files or the counter different.
        const MixState before = State();
        // Each pass reports about a third of the messages; the last follows the last block.
        for (const size_t n : {size_t{1}, messages / 2, messages - 2}) {
            SCOPED_TRACE(testing::Message() << "target " << target << ", cancelled at message " << n);
            EXPECT_EQ(CancelledAt(n, target), E_FAIL);
            EXPECT_FALSE(kernel.m_host->m_bCancel) << "the repair clears the flag";
            EXPECT_EQ(State(), before);
            EXPECT_EQ(blocker->GetObjPosition(), kSecond);
        }
        int64_t failing = 1;
        bool harmless = false;
        // Lets the first write fail, then the second, and so on, until a repair succeeds in spite
        // of it. Until then each failure must leave the state untouched.
        for (;; ++failing) {
            SCOPED_TRACE(testing::Message() << "target " << target << ", write " << failing << " fails");
            const ScopedWriteFault fault(failing);
            if (Repair(target) == S_OK) {
                // Success has two possible reasons: the failing write was one the repair can do
                // without, or the repair made fewer writes than that. This tells them apart, and
                // it must be read while the fault object is still alive.
                harmless = fault.Happened();
                break;
            }
            ASSERT_TRUE(fault.Happened());
            ASSERT_EQ(State(), before);
        }
        EXPECT_GT(failing, 4) << "every write of the result was tried";
        // The writes after the result's files only smooth the joins. When they fail, the joins stay as they are,
        // and every frame of the result can be read: no short file takes a part in it.
        EXPECT_TRUE(harmless);
        IWaveFormObj* last = nullptr;
        ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_LAST_CLIP, 0, &last));
        const CWaveFormObj& result = target < 0 ? *take : *dynamic_cast<CWaveFormObj*>(last);
        CWaveForm& wave = *result.GetWaveForm();
        Samples got(static_cast<size_t>(wave.GetTotalSample()));
        int64_t bytes = 0;
        wave.GetSamples(0, wave.GetTotalSample(), got.data(), &bytes, 0, false);
        EXPECT_EQ(bytes, wave.GetTotalSample() * int64_t{sizeof(float)});
        // Outside the 100 frames of each fade the result is the one of a repair without faults.
        const auto first = static_cast<ptrdiff_t>(target < 0 ? Frames(0.5) : 0);
        const auto length = static_cast<ptrdiff_t>(Frames(2));
        ASSERT_EQ(got.size(), target < 0 ? clean.size() : Frames(2));
        EXPECT_TRUE(std::equal(got.begin() + first + 100, got.begin() + first + length - 100,
                               clean.begin() + static_cast<ptrdiff_t>(Frames(0.5)) + 100));
        if (target < 0) {
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + first, clean.begin()));
            EXPECT_TRUE(std::equal(got.begin() + first + length, got.end(), clean.begin() + first + length));
        }
        ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
        EXPECT_EQ(SourceOf(*take), before.take);
    }
}

TEST_F(DialogRepair, ACancelFromAnotherThreadReachesTheAlignmentAndChangesNothing) {
    Takes(Bursts(2, {0.5, 1.4}), Bursts(2, {0.3, 1.2}));
    for (const int32_t target : {-1, 2}) {
        SCOPED_TRACE(target);
        const MixState before = State();
        AlignmentAwaitingCancel::Meeting meeting;
        const ComponentOverride<IZVAuDialogRep> waiting(
            [&] { return std::make_unique<AlignmentAwaitingCancel>(meeting); });
        std::thread canceller([&] {
            {
                // The inner braces release the lock before the cancel is sent. The wrapper's
                // Cancel takes the same mutex, and if that happens on this thread, holding it here
                // would deadlock.
                std::unique_lock lock(meeting.lock);
                meeting.changed.wait(lock, [&] { return meeting.aligning; });
            }
            uint8_t on = 1;
            host.Send(BV_CMD_SET_CANCEL, on);
        });
        const HRESULT hr = Repair(target);
        // Has to come before the flags are read and before meeting goes out of scope, as the
        // thread uses it by reference.
        canceller.join();
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_TRUE(meeting.cancelledWhileAligning);
        EXPECT_FALSE(kernel.m_host->m_bCancel) << "the repair clears the flag";
        EXPECT_EQ(State(), before);
        // The instance is gone: a later cancel reaches nothing.
        uint8_t on = 1;
        EXPECT_TRUE(host.Send(BV_CMD_SET_CANCEL, on));
        // With no repair running nothing else clears the flag, and the repair of the next target
        // must not start under it.
        uint8_t off = 0;
        EXPECT_TRUE(host.Send(BV_CMD_SET_CANCEL, off));
    }
}

TEST_F(DialogRepair, CancelsFromAnotherThreadEndRepairsWhereverTheyAre) {
    const Samples takeSamples = Bursts(2, {0.3, 1.2});
    Takes(Bursts(2, {0.5, 1.4}), takeSamples);
    std::atomic<bool> stop = false;
    std::thread canceller([&] {
        while (!stop) {
            uint8_t on = 1;
            host.Send(BV_CMD_SET_CANCEL, on);
        }
    });
    for (int run = 0; run < 20; ++run) {
        const HRESULT hr = Repair(run % 2 == 0 ? -1 : 2);
        // Both outcomes are right, depending on when a cancel arrives. A success is undone so that
        // each run starts from the same take and an empty track 2.
        if (hr == S_OK)
            ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
        else
            ASSERT_EQ(hr, E_FAIL);
        ASSERT_EQ(SourceOf(*take), takeSamples);
        ASSERT_EQ(Track(2).GetWaveFormObjCount(), 0u);
    }
    stop = true;
    canceller.join();
    // The last cancel may have come after the last repair had cleared the flag. It is switched off
    // here so that the final repair shows the engine still works.
    uint8_t off = 0;
    EXPECT_TRUE(host.Send(BV_CMD_SET_CANCEL, off));
    EXPECT_EQ(Repair(), S_OK);
}

}  // namespace
}  // namespace brevasco::test
