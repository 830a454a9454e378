// The host edits, seeks, changes modes and asks questions while the media engine pulls the mix or the play waveform
// on its own threads. Built with the thread sanitizer this finds races; a watchdog turns a deadlock into a failure
// that names the step that never returned.
//
// BREVASCO_PLAYBACK_SECONDS sets how long it runs (a few seconds unless set), BREVASCO_PLAYBACK_SEED the seed.
#include <gtest/gtest.h>

#include <brevasco/Dsp.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/PlaybackCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <brevasco/commands/WaveCommands.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Runs randomly drawn edits, seeks, mode changes and queries on the test's thread while the engine
// plays, and a second thread watches that the steps return. PlayingSession sets up the tracks, the
// clips and the played waveform, and supplies the random choices. The table of steps holds the
// actions with their weights, and the test loop reports each step to the Watchdog before running
// it. The steps assert nothing about their results, since a random command may well be refused. A
// second test repeats two particular steps many times on sessions of their own.
constexpr uint32_t kRate = 8'000;
// Track ids run from 0 to kTracks - 1. The session also uses the id as the waveform index of the
// first clips, so it must import at least this many waveforms.
constexpr int32_t kTracks = 2;
constexpr int64_t kSourceFrames = 2 * kRate;
/// How long one step may take, under the sanitizer on a loaded machine, before it counts as stuck.
constexpr auto kStuckAfter = std::chrono::seconds(120);

/// Aborts the process, naming the step, when a step does not end in time.
class Watchdog {
public:
    explicit Watchdog(uint32_t seed) : m_seed(seed), m_thread([this] { Watch(); }) {}
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    // The flag is set under the lock, so the watching thread cannot miss it between testing its
    // condition and going to sleep. The join keeps the mutex and the other members alive until
    // that thread has left them.
    ~Watchdog() {
        {
            const std::lock_guard guard(m_lock);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Starts a new time limit for the step. The pointer is stored and not the text, so the name
    // must outlive the step; the callers pass string literals.
    void Begin(const char* step, uint64_t number) {
        const std::lock_guard guard(m_lock);
        m_step = step;
        m_number = number;
        m_wake.notify_all();
    }

private:
    void Watch() {
        // The lock is held except during the wait, so the name and the number are read as a
        // matching pair.
        std::unique_lock guard(m_lock);
        while (!m_done) {
            const uint64_t number = m_number;
            const char* step = m_step;
            // The wait gives false only when the full time has passed and the step is still the
            // one noted above. A new step or the end of the run wakes it with true, and the loop
            // then notes the new step and waits afresh. Before the first Begin the name is null,
            // so a hang in the setup is reported as well.
            if (!m_wake.wait_for(guard, kStuckAfter, [&] { return m_done || m_number != number || m_step != step; })) {
                std::fprintf(stderr, "Stuck for %lld s in step %llu (%s) of seed %u\n",
                             static_cast<long long>(kStuckAfter.count()), static_cast<unsigned long long>(number),
                             step ? step : "setting up", m_seed);
                // Flushed by hand, because abort need not write out buffered streams. Abort is
                // used as the stuck thread may hold locks and cannot be joined.
                std::fflush(stderr);
                std::abort();
            }
        }
    }

    const uint32_t m_seed;
    std::mutex m_lock;
    std::condition_variable m_wake;
    const char* m_step = nullptr;  // guarded by m_lock
    uint64_t m_number = 0;         // guarded by m_lock
    bool m_done = false;           // guarded by m_lock
    // Declared last, so the mutex, the condition variable and the guarded fields are constructed
    // before the thread starts to use them.
    std::thread m_thread;
};

/// Two tracks with a clip each, and the waveform that the wave editor plays and edits.
class PlayingSession {
public:
    // Each part of the setup depends on the one before it, and ok carries the first failure
    // through to the end. A test has to check ok before it uses the session, as the waveform can
    // be null otherwise.
    explicit PlayingSession(uint32_t seed) : host(false), random(seed) {
        MixOutputFormat format{2, kRate, 16, kNoSurround, false};
        ok = host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format);
        // The order of the imports matters: the first becomes waveform 0 and the played one
        // waveform 1. The loop below therefore places the played waveform on track 1, so that the
        // mix and the wave editor both work with it.
        ok = ok && host.Import(RampWav("source.wav", 2, kRate, kSourceFrames));
        wave = ok ? host.Import(RampWav("played.wav", 2, kRate, kSourceFrames)) : nullptr;
        ok = wave && host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        for (int32_t id = 0; ok && id < kTracks; ++id) {
            IWaveTrack* track = nullptr;
            AddTrackInfo info{&track, static_cast<uint32_t>(id)};
            AddWaveObjInfo clip;
            clip.nTrackID = id;
            clip.nWaveIndex = id;
            ok = host.Send(BV_CMD_ADD_TRACK, info) && host.Send(BV_CMD_ADD_WAVE_OBJ, clip);
        }
        // Must select the same effect that the effect member starts with, because the held result
        // step chooses its command by that member.
        ok = ok && host.Engine().SelectDSP(DSP_ID_REVERSE) == S_OK;
        host.ClearMessages();
    }

    IBrevasco& Engine() { return host.Engine(); }

    // A number from 0 to count - 1. The count must not be 0, as it is the divisor; callers with a
    // computed count have to see to that.
    uint32_t Draw(uint32_t count) { return static_cast<uint32_t>(random() % count); }
    // True once in inCount draws on average, so Chance(4) holds for a quarter of them.
    bool Chance(uint32_t inCount) { return Draw(inCount) == 0; }
    /// A time within the first three seconds of the mix, in 100 ns units.
    int64_t AnyTime() { return static_cast<int64_t>(Draw(30)) * kTimePerSecond / 10; }

    // Asks the engine anew at each call instead of keeping the pointer, and gives null when the
    // query is refused.
    IWaveTrack* Track(int32_t id) {
        IWaveTrack* track = nullptr;
        TrackInfoQuery query{&track};
        return Engine().QueryInfo(BV_QUERY_TRACK_INFO, id, &query) ? track : nullptr;
    }

    /// A clip of a random track, and that track's id; null when the track has none.
    IWaveFormObj* AnyClip(int32_t& trackId) {
        // The id is set even when no clip is found. Several steps pass such a null clip on to the
        // engine together with a real track id.
        trackId = static_cast<int32_t>(Draw(kTracks));
        IWaveTrack* track = Track(trackId);
        const uint32_t count = track ? track->GetWaveFormObjCount() : 0;
        return count > 0 ? track->GetWaveFormObj(static_cast<int32_t>(Draw(count))) : nullptr;
    }

    /// A range of up to a tenth of a second of the played waveform; false when it is shorter than that.
    bool AnyRange(SampleRange& range) {
        const int64_t total = wave->GetTotalSample();
        // Also keeps the count drawn below above 0. With 16,000 frames the first frame is at most
        // 15,199 and the last at most 15,998, so the range stays inside the waveform.
        if (total <= kRate / 10)
            return false;
        range.first = Draw(static_cast<uint32_t>(total - kRate / 10));
        range.last = range.first + Draw(kRate / 10);
        return true;
    }

    /// Starts the mix or the waveform from a random place, repeating its range.
    void Play(bool mix) {
        // A start is refused while something plays, so the previous run has to be stopped first.
        host.Send(BV_CMD_STOP_PLAYBACK);
        const int64_t last = mix ? 3 * kRate - 1 : wave->GetTotalSample() - 1;
        PlayMixInfo play;
        // The start lies in the first half and the end in the last quarter, so they cannot cross.
        // For the mix the last frame is 23,999: the start is at most 11,998, the end at least
        // 18,001, and the play position falls between them.
        play.llRangeStart = Draw(static_cast<uint32_t>(last / 2));
        play.llRangeEnd = last - Draw(static_cast<uint32_t>(last / 4));
        play.llPlayStart = play.llRangeStart + Draw(static_cast<uint32_t>(play.llRangeEnd - play.llRangeStart));
        host.Send(mix ? BV_CMD_PLAY_MIX_EX : BV_CMD_PLAY_WAVE_EX, play);
    }

    Host host;
    IWaveForm* wave = nullptr;
    // Serves the choice of the steps as well as the values within them. The same seed gives the
    // same sequence of numbers, but what they lead to also depends on how far playback has come
    // and on how many steps fit in the time.
    std::mt19937 random;
    uint32_t effect = DSP_ID_REVERSE;  ///< the current effect
    bool ok = false;
};

struct Step {
    const char* name;
    int weight;  ///< How often it is drawn, against the other rows.
    std::function<void(PlayingSession&)> run;
};

// The weights add up to 53, so the questions, with a weight of 6, make up about one step in nine.
// A step may find no clip, no range or nothing to undo. It then returns early or sends the command
// regardless, and both are fine here.
const Step kSteps[] = {
    // ---- Playback and its modes ----
    {"play the mix", 3, [](PlayingSession& s) { s.Play(true); }},
    {"play the waveform", 3, [](PlayingSession& s) { s.Play(false); }},
    {"preview", 1,
     [](PlayingSession& s) {
         s.host.Send(BV_CMD_STOP_PLAYBACK);
         PreviewDefaultInfo preview;
         preview.llEnd = s.wave->GetTotalSample() - 1 - s.Draw(kRate);
         // The end can be negative when the waveform is shorter than a second. The lower limit of
         // 1 keeps the draw valid, and the play position is then 0.
         preview.llPlayStart = s.Draw(static_cast<uint32_t>(std::max<int64_t>(preview.llEnd, 1)));
         s.host.Send(BV_CMD_PREVIEW_DEFAULT, preview);
     }},
    {"stop", 1, [](PlayingSession& s) { s.host.Send(BV_CMD_STOP_PLAYBACK); }},
    {"pause", 1, [](PlayingSession& s) { s.host.Send(BV_CMD_PAUSE_PLAYBACK); }},
    {"seek", 3,
     [](PlayingSession& s) {
         int64_t time = s.AnyTime();
         s.host.Send(BV_CMD_SET_PLAY_POSITION, time);
     }},
    {"fast forward or rewind", 2,
     [](PlayingSession& s) {
         const bool on = s.Draw(2) != 0;
         if (s.Draw(2) != 0)
             s.Engine().SetFastForward(on, false);
         else
             s.Engine().SetRewind(on, false);
     }},
    {"loop", 1, [](PlayingSession& s) { s.Engine().SetPlayRepeat(s.Draw(4) != 0); }},
    {"play region", 1,
     [](PlayingSession& s) {
         if (s.Chance(2)) {
             s.Engine().SetPlayRegion(-1, -1);
             return;
         }
         // The region can begin up to frame 15,999 and reach 3,999 frames further, so it may
         // extend past the end of a two-second waveform.
         const int64_t start = s.Draw(2 * kRate);
         s.Engine().SetPlayRegion(start, start + s.Draw(kRate / 2));
     }},
    {"output options", 2,
     [](PlayingSession& s) {
         switch (s.Draw(7)) {
             case 0:
                 s.Engine().SetPlayingEffect(s.Chance(2), s.Chance(2));
                 break;
             case 1:
                 s.Engine().SetSkipRegions(s.Chance(2));
                 break;
             case 2:
                 s.Engine().SetProcessFlag(s.Chance(2));
                 // One of 0, 0.25, 0.5, 0.75 and 1.
                 s.Engine().SetProcessParam(static_cast<float>(s.Draw(5)) / 4.0f);
                 break;
             case 3:
                 s.Engine().EnableMetronome(s.Chance(2));
                 s.Engine().SetMetronomeTempo(60 + s.Draw(120));
                 break;
             case 4:
                 s.Engine().SetCompareUnprocessed(s.Chance(2));
                 s.Engine().SetPlayHeldWaveForm(s.Chance(2));
                 break;
             case 5:
                 // Mixed with as many channels as the mix, or with none apart from it.
                 s.Engine().SetOutputChannels(s.Chance(2) ? 2 : 0, kNoSurround);
                 break;
             default:
                 s.Engine().SetPreviewOptionC(s.Chance(4));
                 break;
         }
     }},

    // ---- Questions ----
    {"questions", 6,
     [](PlayingSession& s) {
         // Starts at 0, so the sample position worked out below is valid even when the query
         // leaves it alone. A time of 5,000,000 units becomes 5,000,000 x 8,000 / 10,000,000 =
         // frame 4,000.
         int64_t time = 0;
         s.Engine().QueryInfo(BV_QUERY_PLAY_POSITION, 0, &time);
         ChannelPeaks peaks;
         s.Engine().QueryInfo(BV_QUERY_PLAY_STATE, 0, &peaks);
         IWaveForm* playing = nullptr;
         s.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &playing);
         for (int32_t id = 0; id < kTracks; ++id) {
             s.Engine().GetTrackSampleInfo(id, time * kRate / kTimePerSecond, 0);
             if (IWaveTrack* track = s.Track(id))
                 track->GetDuration();
         }
         float minimum = 0.0f;
         float maximum = 0.0f;
         // The length is asked for here and not remembered, since cuts, pastes and conversions
         // change it between steps.
         const int64_t total = s.wave->GetTotalSample();
         s.wave->GetPeak(static_cast<int32_t>(s.Draw(2)), 0, total - 1, &minimum, &maximum, 512.0f);
         int32_t trackId = 0;
         if (IWaveFormObj* clip = s.AnyClip(trackId))
             clip->GetObjPosition();
     }},

    // ---- The mix ----
    {"add a clip", 2,
     [](PlayingSession& s) {
         AddWaveObjInfo info;
         info.nTrackID = static_cast<int32_t>(s.Draw(kTracks));
         info.llStart = s.AnyTime();
         info.nWaveIndex = static_cast<int32_t>(s.Draw(2));
         s.host.Send(BV_CMD_ADD_WAVE_OBJ, info);
     }},
    {"move a clip", 2,
     [](PlayingSession& s) {
         MoveWaveObjInfo info;
         // The call also fills in the source track. The destination is drawn separately, so the
         // clip may stay on its own track and change just its time.
         info.pWaveFormObj = s.AnyClip(info.nSrcTrackID);
         info.nDstTrackID = static_cast<int32_t>(s.Draw(kTracks));
         info.llStart = s.AnyTime();
         s.host.Send(BV_CMD_MOVE_WAVE_OBJ, info);
     }},
    {"delete a clip", 1,
     [](PlayingSession& s) {
         WaveObjOnTrack info;
         info.pWaveFormObj = s.AnyClip(info.nTrackID);
         s.host.Send(BV_CMD_DELETE_WAVE_OBJ, info);
     }},
    {"trim a clip", 2,
     [](PlayingSession& s) {
         TrimWaveObjInfo info;
         info.pWaveFormObj = s.AnyClip(info.nTrackID);
         // The trim is worked out from the clip's own times, so unlike the move and the deletion
         // this step cannot go on without a clip.
         if (!info.pWaveFormObj)
             return;
         const int64_t in = info.pWaveFormObj->GetTrimInTime();
         const int64_t length = info.pWaveFormObj->GetTrimOutTime() - in;
         // The new start is 0 to 2 eighths into the present trim and the new end 5 to 7 eighths,
         // so at least three eighths lie between them. As they build on the current trim, repeated
         // steps shorten the clip further until a reset, an undo or the like gives it back.
         info.llTrimIn = in + s.Draw(3) * length / 8;
         info.llTrimOut = in + (5 + s.Draw(3)) * length / 8;
         info.nSide = s.Chance(2) ? BV_TRIM_FRONT : BV_TRIM_END;
         s.host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
     }},
    {"envelope", 2,
     [](PlayingSession& s) {
         KeyFrameEditInfo info;
         info.pWaveFormObj = s.AnyClip(info.nTrackID);
         // A quarter of the edits go to the master track, which is addressed by its id with no
         // clip.
         if (s.Chance(4)) {
             info.pWaveFormObj = nullptr;
             info.nTrackID = BV_MASTER_TRACK_ID;
         }
         // An index from 0 to 2 may name a key that does not exist; modifying and deleting have to
         // cope with that during playback.
         info.nIndex = static_cast<int32_t>(s.Draw(3));
         // At most 29,000,000 / 4 = 7,250,000 units, or 0.725 s, which puts the keys close
         // together near the start.
         info.cnsKeyTime = s.AnyTime() / 4;
         info.fValue = static_cast<float>(s.Draw(9)) / 4.0f;
         const int32_t commands[] = {BV_CMD_ADD_VOLUME_KEY_FRAME, BV_CMD_MODIFY_VOLUME_KEY_FRAME,
                                     BV_CMD_DELETE_VOLUME_KEY_FRAME, BV_CMD_ADD_BALANCE_KEY_FRAME};
         s.host.Send(commands[s.Draw(4)], info);
     }},
    {"track volume", 1,
     [](PlayingSession& s) {
         // From 0.25 to 2.0 in quarters, so a track is never silenced altogether.
         TrackVolumeInfo info{static_cast<int32_t>(s.Draw(kTracks)), static_cast<float>(1 + s.Draw(8)) / 4.0f};
         s.host.Send(BV_CMD_SET_TRACK_VOLUME, info);
     }},
    {"clip effect on or off", 1,
     [](PlayingSession& s) {
         int32_t trackId = 0;
         IWaveFormObj* clip = s.AnyClip(trackId);
         if (!clip)
             return;
         switch (s.Draw(3)) {
             case 0:
                 s.Engine().SetClipApplyDSP(clip, s.Chance(2));
                 break;
             case 1:
                 s.Engine().ResetClipDSP(clip);
                 break;
             default:
                 s.Engine().RestoreClipTrim(clip);
                 break;
         }
     }},
    {"effect on clips", 1,
     [](PlayingSession& s) {
         WaveObjOnTrack entry;
         entry.pWaveFormObj = s.AnyClip(entry.nTrackID);
         // The list holds the address of the local entry, so both have to stay alive until the
         // call returns.
         const std::vector<WaveObjOnTrack*> entries{&entry};
         s.Engine().ApplyDSPToWaveFormObjs(&entries);
     }},
    {"bake", 1,
     [](PlayingSession& s) {
         // Now and then the clip goes before the task runs.
         WaveObjOnTrack entry;
         entry.pWaveFormObj = s.AnyClip(entry.nTrackID);
         if (!entry.pWaveFormObj)
             return;
         const uint32_t effects[] = {DSP_ID_REVERSE, DSP_ID_FADE, DSP_ID_TIMESTRETCH};
         // Queued here and run by ProcessMixBakingTasks below. The deletion falls between the two,
         // which makes the task meet a clip that has left its track.
         s.Engine().AddMixBakingTask(entry.pWaveFormObj, effects[s.Draw(3)], {}, static_cast<uint8_t>(s.Draw(2)));
         if (s.Chance(3))
             s.host.Send(BV_CMD_DELETE_WAVE_OBJ, entry);
         s.Engine().ProcessMixBakingTasks();
     }},
    {"render to cache", 1,
     [](PlayingSession& s) {
         int32_t trackId = 0;
         WaveObjRef clip{s.AnyClip(trackId)};
         s.host.Send(BV_CMD_RENDER_WAVE_OBJS_TO_CACHE, clip);
     }},
    {"mix undo or redo", 3, [](PlayingSession& s) { s.host.Send(s.Chance(3) ? BV_CMD_MIX_REDO : BV_CMD_MIX_UNDO); }},

    // ---- The played waveform ----
    {"cut, copy or delete", 2,
     [](PlayingSession& s) {
         // The three commands come up equally often: a third are copies, and the remaining two
         // thirds are split evenly between cut and delete.
         SampleRange range;
         if (s.AnyRange(range))
             s.host.Send(s.Chance(3) ? BV_CMD_WAVE_COPY : s.Chance(2) ? BV_CMD_WAVE_CUT : BV_CMD_WAVE_DELETE, range);
     }},
    {"paste", 2,
     [](PlayingSession& s) {
         SampleRange range;
         if (s.AnyRange(range))
             s.host.Send(BV_CMD_WAVE_PASTE, range);
     }},
    {"effect on the waveform", 1,
     [](PlayingSession& s) {
         SampleRange range;
         if (!s.AnyRange(range))
             return;
         if (s.Chance(2)) {
             s.host.Send(BV_CMD_RENDER_EFFECT, range);
             return;
         }
         // Both the last frame and the end are set to the same frame, so the effect covers exactly
         // the drawn range.
         ApplyDSPParam param;
         param.llFirst = range.first;
         param.llLast = param.llEnd = range.last;
         s.host.Send(BV_CMD_APPLY_DSP, param);
     }},
    {"choose the effect", 1,
     [](PlayingSession& s) {
         const uint32_t effects[] = {DSP_ID_REVERSE, DSP_ID_ECHO, DSP_ID_PITCH_BENDER};
         const uint32_t effect = effects[s.Draw(3)];
         // Noted only when the engine accepts the choice, so the member keeps naming the effect
         // that is really selected.
         if (s.Engine().SelectDSP(effect) == S_OK)
             s.effect = effect;
     }},
    {"held result", 1,
     [](PlayingSession& s) {
         // A processed copy of a range, which is then taken over or let go.
         SampleRange range;
         if (!s.AnyRange(range))
             return;
         // The pitch bender is sent with a command and parameters of its own: a value from -2 to 2
         // for each of its two amounts, and the range as a start and a length. The other effects
         // take the plain range.
         if (s.effect == DSP_ID_PITCH_BENDER) {
             PitchBenderParam bend{static_cast<double>(s.Draw(5)) - 2.0, range.first, range.Length(),
                                   static_cast<double>(s.Draw(5)) - 2.0};
             s.host.Send(BV_CMD_PITCH_BENDER, bend);
         } else {
             s.host.Send(BV_CMD_APPLY_DSP_NEW_WAVE, range);
         }
         // Runs whether or not the command above succeeded, so taking over and letting go are also
         // tried with no new result.
         if (s.Chance(2))
             s.Engine().ApplyHeldWaveForm();
         else
             s.Engine().ReleaseHeldWaveForm();
     }},
    {"convert", 1,
     [](PlayingSession& s) {
         // Between the mix's rate and another, in one or two channels; undo takes it back.
         ConvertInfo info;
         info.nChannel = 1 + static_cast<int32_t>(s.Draw(2));
         // 8,000 or 16,000 Hz. AnyRange goes on counting in frames, so its 800 frames last 0.05 s
         // after a conversion to the higher rate.
         info.nSampleRate = s.Chance(2) ? kRate : 2 * kRate;
         s.host.Send(BV_CMD_CONVERT, info);
     }},
    {"play the other waveform", 1,
     [](PlayingSession& s) {
         // Falls back to the session's own waveform when the query fails or gives null. The
         // session's pointer does not change, so AnyRange and Play keep measuring that waveform
         // whichever one is played.
         IWaveForm* other = nullptr;
         if (s.Chance(2) || !s.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &other) || !other)
             other = s.wave;
         s.host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(other));
     }},
    {"wave undo or redo", 3, [](PlayingSession& s) { s.host.Send(s.Chance(3) ? BV_CMD_WAVE_REDO : BV_CMD_WAVE_UNDO); }},
};

TEST(PlaybackUnderEdits, RandomEditsSeeksModesAndQuestionsWhilePlaybackPulls) {
    const auto seed = static_cast<uint32_t>(RunLength("BREVASCO_PLAYBACK_SEED", 1));
    const auto seconds = std::chrono::seconds(RunLength("BREVASCO_PLAYBACK_SECONDS", 4));
    SCOPED_TRACE("seed " + std::to_string(seed));
    // Declared before the session, so it is destroyed after it and covers both the setup and the
    // teardown of the engine.
    Watchdog watchdog(seed);
    PlayingSession session(seed);
    ASSERT_TRUE(session.ok);
    std::vector<int> weights;
    for (const Step& step : kSteps)
        weights.push_back(step.weight);
    // Draws an index into the table, with a chance in proportion to the weight at that index.
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());

    // Starts the mix before the loop, so the first steps already meet an engine that is playing.
    session.Play(true);
    uint64_t steps = 0;
    const auto end = std::chrono::steady_clock::now() + seconds;
    // The time is checked between steps, so a slow step can carry the run past its end.
    while (std::chrono::steady_clock::now() < end) {
        const Step& step = kSteps[pick(session.random)];
        // The growing number makes two draws of the same step in a row count as two, which
        // restarts the time limit.
        watchdog.Begin(step.name, ++steps);
        step.run(session);
        // A little time for the pulls between the steps, as a host's own pace gives them.
        if (session.Chance(4))
            std::this_thread::sleep_for(std::chrono::milliseconds(session.Draw(20)));
    }
    // The last two calls wait for playback to end and are as likely to hang as a step, so they are
    // announced to the watchdog too.
    watchdog.Begin("stop", ++steps);
    EXPECT_TRUE(session.host.Send(BV_CMD_STOP_PLAYBACK));
    watchdog.Begin("release", ++steps);
    session.host.Release();
    std::printf("%llu steps in %lld s\n", static_cast<unsigned long long>(steps),
                static_cast<long long>(seconds.count()));
}

// What the random run found, each on its own: one kind of step, many times, while the waveform plays through the
// effect preview.
TEST(PlaybackUnderEdits, FoundRacesStayMended) {
    const std::pair<const char*, std::function<void(PlayingSession&, const SampleRange&)>> kFinds[] = {
        // The effect's block sizes, which the preview reads, were written without the playback lock.
        {"an effect applied to a range",
         [](PlayingSession& s, const SampleRange& range) {
             ApplyDSPParam param;
             param.llFirst = range.first;
             param.llLast = param.llEnd = range.last;
             s.host.Send(BV_CMD_APPLY_DSP, param);
         }},
        // Taking over the held result changed the playing waveform's format, audio and effect chain without it.
        {"a held result taken over",
         [](PlayingSession& s, const SampleRange& range) {
             SampleRange copy = range;
             // The takeover runs only when a new result was made, so this find does not spend its
             // rounds on calls with nothing to hold.
             if (s.host.Send(BV_CMD_APPLY_DSP_NEW_WAVE, copy))
                 s.Engine().ApplyHeldWaveForm();
         }},
    };
    for (const auto& [name, step] : kFinds) {
        SCOPED_TRACE(name);
        // A fresh session with a fixed seed, so neither find depends on what the other did to the
        // waveform.
        PlayingSession session(1);
        ASSERT_TRUE(session.ok);
        session.Engine().SetPlayingEffect(true, false);
        for (int i = 0; i < 20; ++i) {
            // Play stops the previous run and starts again from another place, so each of the 20
            // rounds edits frames 800 to 1,600 against a newly started run. Nothing is asserted in
            // the loop; a race shows itself through the sanitizer.
            session.Play(false);
            step(session, SampleRange{kRate / 10, kRate / 5});
        }
    }
}

}  // namespace
}  // namespace brevasco::test
