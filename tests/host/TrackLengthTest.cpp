// A track keeps its length, the end of its latest clip, through the edits that add, push, move, trim, split and
// remove clips and through their undo and redo: after every step it equals a count over the clips.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/MixEditRecords.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <algorithm>
#include <random>
#include <string>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"

namespace brevasco::test {
namespace {

// Random edits run over two tracks and two sources, and after each step the duration that a track
// reports is compared with one recomputed from its clips. Edit picks a clip and sends one of six
// commands; ExpectLengthsCounted then compares every track through CountedLength. The test mixes
// in undo and redo, and at the end of a seed it undoes until the engine refuses and redoes until
// it refuses. The four seeds share one host, so a later seed works on the clips that the earlier
// ones left.
constexpr uint32_t kRate = 8'000;
constexpr int32_t kTracks = 2;
constexpr int32_t kSources = 2;

/// The latest end of the track's clips, each read from the clip.
int64_t CountedLength(IWaveTrack& track) {
    // A track without clips counts as 0 long.
    int64_t length = 0;
    for (uint32_t i = 0; i < track.GetWaveFormObjCount(); ++i) {
        IWaveFormObj* clip = track.GetWaveFormObj(static_cast<int32_t>(i));
        // The maximum runs over all clips, so the count does not depend on the order in which the
        // track holds them.
        length = std::max(length, clip->GetObjPosition() + clip->GetObjDuration(true));
    }
    return length;
}

// Draws a multiple of a tenth of a second, from 0 to 3.9 s: a draw of 39 gives 39 * kTimePerSecond
// / 10. The short range makes clips of about a second often meet or overlap.
int64_t AnyTime(std::mt19937& random) {
    return static_cast<int64_t>(random() % 40) * kTimePerSecond / 10;
}

/// One random edit; false where the engine refused it.
bool Edit(Host& host, std::mt19937& random) {
    int32_t trackId = 0;
    IWaveFormObj* clip = RandomClip(host, kTracks, random, trackId);
    // With no clip to work on, case 0 is the one edit that can be made, since it needs only a
    // source and a time.
    switch (clip ? random() % 6 : 0) {
        case 0: {
            // Inside a clip, the later clips make room.
            AddWaveObjInfo info;
            info.nTrackID = static_cast<int32_t>(random() % kTracks);
            info.llStart = AnyTime(random);
            info.nWaveIndex = static_cast<int32_t>(random() % kSources);
            return host.Send(BV_CMD_ADD_WAVE_OBJ, info);
        }
        case 1: {
            // The target may be the clip's own track. A braced list is evaluated from left to
            // right, so the track is drawn before the time with any compiler.
            MoveWaveObjInfo info{clip, trackId, static_cast<int32_t>(random() % kTracks), AnyTime(random)};
            return host.Send(BV_CMD_MOVE_WAVE_OBJ, info);
        }
        case 2: {
            WaveObjOnTrack info;
            info.pWaveFormObj = clip;
            info.nTrackID = trackId;
            return host.Send(BV_CMD_DELETE_WAVE_OBJ, info);
        }
        case 3: {
            TrimWaveObjInfo info;
            info.pWaveFormObj = clip;
            info.nTrackID = trackId;
            const int64_t in = clip->GetTrimInTime();
            const int64_t length = clip->GetTrimOutTime() - in;
            // The new start lies 0 to 2 eighths into the present range and the new end 4 to 7
            // eighths, so they cannot cross. For a range from 0 to 0.5 s, draws of 2 and 0 give
            // 0.125 s and 0.25 s.
            info.llTrimIn = in + static_cast<int64_t>(random() % 3) * length / 8;
            info.llTrimOut = in + static_cast<int64_t>(4 + random() % 4) * length / 8;
            info.nSide = random() % 2 ? BV_TRIM_FRONT : BV_TRIM_END;
            return host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
        }
        case 4: {
            SplitTrimWaveObjInfo info;
            info.pWaveFormObj = clip;
            info.nTrackID = trackId;
            info.llTrimIn = clip->GetTrimInTime();
            // One to seven eighths of the way in, so neither part is empty unless the clip is only
            // a few time units long.
            info.llSplitPoint =
                info.llTrimIn + static_cast<int64_t>(1 + random() % 7) * (clip->GetTrimOutTime() - info.llTrimIn) / 8;
            return host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, info);
        }
        default: {
            // A new clip into a point of another, whose right part and the later clips make room.
            InsertEmptyDurationInfo info;
            info.pSplitObj = clip;
            info.nTrackID = trackId;
            info.nWaveIndex = static_cast<int32_t>(random() % kSources);
            const int64_t in = clip->GetTrimInTime();
            const int64_t into = static_cast<int64_t>(1 + random() % 7) * (clip->GetTrimOutTime() - in) / 8;
            // The split point and the right part's trim-in are the same source time, so no sound
            // is lost between the parts, while llPosition is a time on the track. A clip at 2 s
            // trimmed from 0.25 s to 1.25 s and a draw of 4 give 0.75 s in the source and 2.5 s on
            // the track.
            info.llSplitPoint = info.llRightTrimIn = in + into;
            info.llPosition = clip->GetObjPosition() + into;
            return host.Send(BV_CMD_INSERT_EMPTY_DURATION, info);
        }
    }
}

// Both tracks are checked each time because a move can change two of them. ASSERT_NE needs a void
// function, and on failure it leaves this helper, not the test that called it.
void ExpectLengthsCounted(Host& host, const std::string& when) {
    for (int32_t id = 0; id < kTracks; ++id) {
        IWaveTrack* track = TrackOf(host, id);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetDuration(), CountedLength(*track)) << "track " << id << " " << when;
    }
}

TEST(TrackLength, StaysTheLatestClipEndThroughEditsUndoAndRedo) {
    Host host(false);
    MixOutputFormat format{2, kRate, 32, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    // The sources last 0.5 s and 1.25 s at 8,000 Hz. They are imported before any edit because
    // Edit names them by index, 0 or 1.
    for (int32_t i = 0; i < kSources; ++i)
        ASSERT_TRUE(host.Import(RampWav("length" + std::to_string(i) + ".wav", 2, kRate, 4'000 + 6'000 * i)));
    for (int32_t id = 0; id < kTracks; ++id) {
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, static_cast<uint32_t>(id)};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, info));
    }
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        int done = 0;
        for (int step = 0; step < 30; ++step) {
            done += Edit(host, random) ? 1 : 0;
            ExpectLengthsCounted(host, "after edit " + std::to_string(step) + " of seed " + std::to_string(seed));
            // About one step in four tries an undo. Half of the undos that succeed are not redone,
            // so the next edit starts from the earlier state.
            if (random() % 4 == 0 && host.Send(BV_CMD_MIX_UNDO)) {
                ExpectLengthsCounted(host, "after an undo at " + std::to_string(step));
                if (random() % 2 == 0) {
                    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
                    ExpectLengthsCounted(host, "after a redo at " + std::to_string(step));
                }
            }
        }
        // Refused edits do not count, so at least 11 of the 30 must have gone through.
        EXPECT_GT(done, 10) << "too few edits were taken to show anything";
        while (host.Send(BV_CMD_MIX_UNDO))
            ExpectLengthsCounted(host, "while undoing all of seed " + std::to_string(seed));
        // The redo brings back the clips that the loop above undid, so the next seed has them to
        // edit.
        while (host.Send(BV_CMD_MIX_REDO))
            ExpectLengthsCounted(host, "while redoing all of seed " + std::to_string(seed));
    }
}

}  // namespace
}  // namespace brevasco::test
