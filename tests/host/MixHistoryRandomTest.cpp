// Random edits of the mix, all undone and all redone: after each step the arrangement and the rendered mix are what
// they were at that point, and a refused command changes neither. Now and then the mix is saved as a project and
// opened in a new engine, which gives back all that the file holds.
//
// To cover a further command, add a row to kEdits.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/MixEditRecords.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ProjectCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <brevasco/commands/TransitionCommands.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <ostream>
#include <random>
#include <tuple>
#include <utility>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 8'000;
constexpr int32_t kTracks = 3;
constexpr int32_t kSources = 3;
constexpr int kSteps = 40;  // within the 50 steps that the history keeps
constexpr size_t kHistoryDepth = 50;
constexpr size_t kOverflowSteps = 75;  // the oldest 25 fall out of the history
constexpr size_t kSaveEvery = 20;      // steps between the states that are saved and opened
/// Transitions seldom last many steps, so the states that these edits reach are saved and opened as well.
bool SavedAfter(const std::string& edit) {
    return edit == "transition" || edit == "edit overlap";
}

struct ClipState {
    std::wstring source;
    int64_t position = 0;
    int64_t duration = 0;
    int64_t trimIn = 0;
    int64_t trimOut = 0;
    int64_t trimIn1X = 0;  ///< with the trims, the speed
    int64_t trimOut1X = 0;
    int32_t frontOverlap = -1;
    int32_t endOverlap = -1;
    VolumeKeyFrames volume;
    BalanceFrames balance;

    bool operator==(const ClipState&) const = default;
};

struct Snapshot {
    std::map<int32_t, std::vector<ClipState>> tracks;
    std::vector<float> trackVolumes;
    std::vector<int64_t> bookmarks;
    VolumeKeyFrames masterVolume;  ///< the master's envelope, which the mix's length fits
    std::vector<GroupState> groups;
    std::vector<int32_t> mix;  ///< the stream's 32-bit samples, stereo, from the start to the end of the longest track

    bool operator==(const Snapshot&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Snapshot& snapshot) {
    for (const auto& [id, clips] : snapshot.tracks) {
        out << "\ntrack " << id << ":";
        for (const ClipState& clip : clips) {
            out << " [" << Narrow(clip.source) << " at " << clip.position << ", " << clip.trimIn << "-" << clip.trimOut
                << " (" << clip.trimIn1X << "-" << clip.trimOut1X << " at 1X)"
                << ", overlaps " << clip.frontOverlap << "/" << clip.endOverlap << ", key frames";
            for (const CVolumeKeyFrame& frame : clip.volume)
                out << " " << frame.cnsKeyTime << "/" << frame.sampleKeyTime << "=" << frame.volume;
            out << "]";
        }
    }
    int64_t sum = 0;
    for (const int32_t sample : snapshot.mix)
        sum += sample;
    out << "\ntrack volumes";
    for (const float volume : snapshot.trackVolumes)
        out << " " << volume;
    out << "\nmaster key frames";
    for (const CVolumeKeyFrame& frame : snapshot.masterVolume)
        out << " " << frame.cnsKeyTime << "=" << frame.volume;
    out << "\nbookmarks";
    for (const int64_t time : snapshot.bookmarks)
        out << " " << time;
    out << "\ngroups";
    for (const GroupState& group : snapshot.groups) {
        out << " " << Narrow(group.id) << " " << Narrow(group.name) << " {";
        for (const int32_t id : group.tracks)
            out << " " << id;
        out << " }";
    }
    return out << "\nmix of " << snapshot.mix.size() / 2 << " frames, sum " << sum;
}

/// An engine with three sources and three tracks, the second at half volume, so that moves change key frames.
class RandomMix {
public:
    RandomMix() : host(false) {
        host.Engine().LoadCacheDatabase(database.c_str());
        MixOutputFormat format{2, kRate, 32, kNoSurround, false};
        ok = host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format);
        for (int32_t i = 0; i < kSources; ++i)
            ok = ok && host.Import(RampWav("source" + std::to_string(i) + ".wav", 2, kRate, 2'000 + 1'500 * i));
        for (int32_t id = 0; id < kTracks; ++id) {
            IWaveTrack* track = nullptr;
            AddTrackInfo info{&track, static_cast<uint32_t>(id)};
            ok = ok && host.Send(BV_CMD_ADD_TRACK, info);
        }
        TrackVolumeInfo half{1, 0.5f};
        ok = ok && host.Send(BV_CMD_SET_TRACK_VOLUME, half);
        if (IWaveTrack* track = ok ? Track(0) : nullptr)
            track->SetTrackName(L"Lead \u00e9");
    }

    IWaveTrack* Track(int32_t id) { return TrackOf(host, id); }

    /// A clip of a random track, with that track's id; null when the mix has none.
    IWaveFormObj* AnyClip(std::mt19937& random, int32_t& trackId) { return RandomClip(host, kTracks, random, trackId); }

    Snapshot Take() {
        Snapshot snapshot;
        int64_t end = 0;
        for (int32_t id = 0; id < kTracks; ++id) {
            IWaveTrack* track = Track(id);
            if (!track)
                continue;
            std::vector<ClipState>& clips = snapshot.tracks[id];
            for (uint32_t i = 0; i < track->GetWaveFormObjCount(); ++i) {
                IWaveFormObj* clip = track->GetWaveFormObj(static_cast<int32_t>(i));
                wchar_t name[MAX_PATH] = {};
                clip->GetObjFileName(name);
                clips.push_back({name, clip->GetObjPosition(), clip->GetObjDuration(true), clip->GetTrimInTime(),
                                 clip->GetTrimOutTime(), clip->GetTrimInTime1X(), clip->GetTrimOutTime1X(),
                                 clip->GetFrontOverlapID(), clip->GetEndOverlapID(), *clip->GetObjKeyFrames(),
                                 *clip->GetObjBalanceFrames()});
            }
            snapshot.trackVolumes.push_back(track->GetVolume());
            end = std::max(end, track->GetDuration());
        }
        for (const WaveBookmark& bookmark : *host.Engine().GetBookmarkList(BV_BOOKMARK_PROJECT))
            snapshot.bookmarks.push_back(bookmark.cnsTime);
        IMasterTrack* master = nullptr;
        if (host.Engine().QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master) && master)
            master->GetKeyFrameList(snapshot.masterVolume);
        snapshot.groups = GroupsOf(host.Engine(), [](int32_t id) { return id; });
        snapshot.mix = Render(host, end * kRate / kTimePerSecond + 1);
        return snapshot;
    }

    const std::wstring database = TestPathW("cache.db");
    Host host;
    bool ok = false;
};

// ---- What a project file keeps ----

/// What a project file keeps of the three tracks.
SavedMix TakeSaved(Host& host) {
    return TakeSavedMix(host, kTracks, kRate);
}

/// Saves the mix and opens it in a new engine, which gives back what the file holds. With `resave` that engine saves
/// it again, and opening and saving that file once more writes the same bytes.
void ExpectFileKeepsTheMix(RandomMix& mix, const std::string& name, bool resave) {
    const std::wstring first = TestPathW(name + ".prj");
    const SavedMix before = TakeSaved(mix.host);
    ASSERT_TRUE(SaveProject(mix.host, first));
    const std::unique_ptr<Host> opened = OpenProject(first, mix.database);
    EXPECT_EQ(TakeSaved(*opened), before);
    if (!resave)
        return;
    std::wstring second = TestPathW(name + "-2.prj");
    ASSERT_TRUE(SaveProject(*opened, second));
    if (before.tracks.empty()) {
        // A file that saved no track opens as a mix without tracks, which is saved as a new project is: with the ten
        // placeholder tracks. The file stays the same from the tracks that these give on.
        const std::wstring placeholders = std::exchange(second, TestPathW(name + "-2b.prj"));
        const std::unique_ptr<Host> tracks = OpenProject(placeholders, mix.database);
        EXPECT_TRUE(TrackOf(*tracks, 9) && !TrackOf(*tracks, 10)) << "the placeholders give ten tracks";
        SavedMix kept = TakeSaved(*tracks);
        for (const SavedTrack& track : kept.tracks)
            EXPECT_TRUE(track.clips.empty()) << "a placeholder track holds clips";
        kept.tracks.clear();
        EXPECT_EQ(kept, before) << "the placeholders lost what the mix kept beside its tracks";
        ASSERT_TRUE(SaveProject(*tracks, second));
    }
    const std::wstring third = TestPathW(name + "-3.prj");
    const std::unique_ptr<Host> again = OpenProject(second, mix.database);
    ASSERT_TRUE(SaveProject(*again, third));
    EXPECT_TRUE(ReadBytes(second) == ReadBytes(third)) << "a project opened and saved again differs";
}

/// As ExpectFileKeepsTheMix, with one saved track muted and another solo for the save; a hidden track takes its flags
/// out of the file with it. These flags make no history step, so they are taken back afterwards.
void ExpectSavedAndOpened(RandomMix& mix, const std::string& name, size_t choice, bool resave = false) {
    SCOPED_TRACE("project " + name);
    std::vector<int32_t> saved;
    for (int32_t id = 0; id < kTracks; ++id) {
        if (!mix.Track(id)->IsHide())
            saved.push_back(id);
    }
    std::vector<std::pair<int32_t, TrackFlagInfo>> flags;
    if (!saved.empty())
        flags.emplace_back(BV_CMD_SET_TRACK_MUTE, TrackFlagInfo{saved[choice % saved.size()], true});
    if (saved.size() > 1)
        flags.emplace_back(BV_CMD_SET_TRACK_SOLO, TrackFlagInfo{saved[(choice + 1) % saved.size()], true});
    for (auto& [command, flag] : flags)
        ASSERT_TRUE(mix.host.Send(command, flag));
    ExpectFileKeepsTheMix(mix, name, resave);
    for (auto& [command, flag] : flags) {
        flag.bFlag = false;
        EXPECT_TRUE(mix.host.Send(command, flag));
    }
}

/// A time on the first ten seconds of the mix.
int64_t AnyTime(std::mt19937& random) {
    return static_cast<int64_t>(random() % 100) * kTimePerSecond / 10;
}

/// Now and then a track id that names no track, so that refusals are tried too.
int32_t AnyTrack(std::mt19937& random) {
    return random() % 8 == 0 ? 7 : static_cast<int32_t>(random() % kTracks);
}

/// A key frame of a random clip, now and then of the master track, at an index that may lie outside the list.
KeyFrameEditInfo AnyKeyFrame(RandomMix& mix, std::mt19937& random) {
    KeyFrameEditInfo info;
    info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
    if (random() % 6 == 0) {
        info.pWaveFormObj = nullptr;
        info.nTrackID = BV_MASTER_TRACK_ID;
    }
    info.nIndex = static_cast<int32_t>(random() % 4);
    info.cnsKeyTime = AnyTime(random) / 4;
    info.fValue = static_cast<float>(random() % 9) / 4.0f;
    return info;
}

struct EditGenerator {
    const char* name;
    int weight;  ///< How often it is drawn, against the other rows.
    /// Makes one random edit and answers what the engine answered.
    std::function<bool(RandomMix&, std::mt19937&)> edit;
};

const EditGenerator kEdits[] = {
    {"add", 4,
     [](RandomMix& mix, std::mt19937& random) {
         AddWaveObjInfo info;
         info.nTrackID = AnyTrack(random);
         info.llStart = AnyTime(random);
         info.nWaveIndex = static_cast<int32_t>(random() % (kSources + 1));  // the last names no waveform
         return mix.host.Send(BV_CMD_ADD_WAVE_OBJ, info);
     }},
    {"move", 3,
     [](RandomMix& mix, std::mt19937& random) {
         MoveWaveObjInfo info;
         info.pWaveFormObj = mix.AnyClip(random, info.nSrcTrackID);
         info.nDstTrackID = AnyTrack(random);
         info.llStart = AnyTime(random);
         return mix.host.Send(BV_CMD_MOVE_WAVE_OBJ, info);
     }},
    {"delete", 1,
     [](RandomMix& mix, std::mt19937& random) {
         WaveObjOnTrack info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         return mix.host.Send(BV_CMD_DELETE_WAVE_OBJ, info);
     }},
    {"cut", 1,
     [](RandomMix& mix, std::mt19937& random) {
         WaveObjOnTrack info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         return mix.host.Send(BV_CMD_CUT_WAVE_OBJ, info);
     }},
    {"paste", 2,
     [](RandomMix& mix, std::mt19937& random) {
         PasteWaveObjInfo info;
         info.nTrackID = AnyTrack(random);
         info.llStart = AnyTime(random);
         return mix.host.Send(BV_CMD_PASTE_WAVE_OBJ, info);
     }},
    {"trim", 2,
     [](RandomMix& mix, std::mt19937& random) {
         TrimWaveObjInfo info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         if (!info.pWaveFormObj)
             return mix.host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
         // Trims anywhere on the clip and a little beyond it, reversed now and then.
         const int64_t in = info.pWaveFormObj->GetTrimInTime();
         const int64_t length = info.pWaveFormObj->GetTrimOutTime() - in;
         info.llTrimIn = in + static_cast<int64_t>(random() % 5) * length / 8;
         info.llTrimOut = in + static_cast<int64_t>(3 + random() % 7) * length / 8;
         info.nSide = random() % 2 ? BV_TRIM_FRONT : BV_TRIM_END;
         return mix.host.Send(BV_CMD_TRIM_WAVE_OBJ, info);
     }},
    {"split", 2,
     [](RandomMix& mix, std::mt19937& random) {
         SplitTrimWaveObjInfo info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         if (!info.pWaveFormObj)
             return mix.host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, info);
         // A split point inside the clip, or now and then at or beyond its end.
         info.llTrimIn = info.pWaveFormObj->GetTrimInTime();
         const int64_t length = info.pWaveFormObj->GetTrimOutTime() - info.llTrimIn;
         info.llSplitPoint = info.llTrimIn + static_cast<int64_t>(1 + random() % 9) * length / 8;
         return mix.host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, info);
     }},
    {"insert into", 2,
     [](RandomMix& mix, std::mt19937& random) {
         // A new clip into a point of another, whose right part makes room.
         InsertEmptyDurationInfo info;
         info.pSplitObj = mix.AnyClip(random, info.nTrackID);
         info.nWaveIndex = static_cast<int32_t>(random() % kSources);
         if (!info.pSplitObj)
             return mix.host.Send(BV_CMD_INSERT_EMPTY_DURATION, info);
         const int64_t in = info.pSplitObj->GetTrimInTime();
         const int64_t into = static_cast<int64_t>(1 + random() % 7) * (info.pSplitObj->GetTrimOutTime() - in) / 8;
         info.llSplitPoint = info.llRightTrimIn = in + into;
         info.llPosition = info.pSplitObj->GetObjPosition() + into;
         return mix.host.Send(BV_CMD_INSERT_EMPTY_DURATION, info);
     }},
    {"place over", 2,
     [](RandomMix& mix, std::mt19937& random) {
         // A new clip over a range that starts inside another, which is cut short there.
         SplitWaveObjInfo info;
         info.pLeftObj = mix.AnyClip(random, info.nTrackID);
         info.nWaveIndex = static_cast<int32_t>(random() % kSources);
         if (!info.pLeftObj)
             return mix.host.Send(BV_CMD_SPLIT_WAVE_OBJ, info);
         const int64_t in = info.pLeftObj->GetTrimInTime();
         const int64_t into = static_cast<int64_t>(1 + random() % 7) * (info.pLeftObj->GetTrimOutTime() - in) / 8;
         info.llLeftTrimOut = in + into;
         info.llRangeStart = info.pLeftObj->GetObjPosition() + into;
         info.llRangeEnd = info.llRangeStart + kTimePerSecond / 2;
         return mix.host.Send(BV_CMD_SPLIT_WAVE_OBJ, info);
     }},
    {"add key frame", 2,
     [](RandomMix& mix, std::mt19937& random) {
         KeyFrameEditInfo info = AnyKeyFrame(mix, random);
         return mix.host.Send(random() % 3 ? BV_CMD_ADD_VOLUME_KEY_FRAME : BV_CMD_ADD_BALANCE_KEY_FRAME, info);
     }},
    {"delete key frame", 1,
     [](RandomMix& mix, std::mt19937& random) {
         KeyFrameEditInfo info = AnyKeyFrame(mix, random);
         return mix.host.Send(random() % 3 ? BV_CMD_DELETE_VOLUME_KEY_FRAME : BV_CMD_DELETE_BALANCE_KEY_FRAME, info);
     }},
    {"change key frame", 1,
     [](RandomMix& mix, std::mt19937& random) {
         KeyFrameEditInfo info = AnyKeyFrame(mix, random);
         return mix.host.Send(random() % 3 ? BV_CMD_MODIFY_VOLUME_KEY_FRAME : BV_CMD_MODIFY_BALANCE_KEY_FRAME, info);
     }},
    {"reset key frames", 1,
     [](RandomMix& mix, std::mt19937& random) {
         KeyFrameEditInfo info = AnyKeyFrame(mix, random);
         return mix.host.Send(BV_CMD_REPLACE_VOLUME_KEY_FRAMES, info);
     }},
    {"track volume", 1,
     [](RandomMix& mix, std::mt19937& random) {
         KeyFrameDragInfo drag{static_cast<uint32_t>(AnyTrack(random)), static_cast<float>(1 + random() % 8) / 4.0f,
                               true, true};
         std::vector<KeyFrameDragInfo*> drags{&drag};
         return mix.host.Engine().SetTrackVolumes(&drags);
     }},
    {"drag key frames", 2,
     [](RandomMix& mix, std::mt19937& random) {
         // A drag of a clip's or the master's volume or balance frames, begun in one call and ended in the next.
         int32_t trackId = 0;
         IWaveFormObj* clip = random() % 4 ? mix.AnyClip(random, trackId) : nullptr;
         if (!clip)
             trackId = BV_MASTER_TRACK_ID;
         std::vector<int32_t> indices;
         for (int32_t i = 0; i < 4; ++i) {
             if (random() % 2)
                 indices.push_back(i);
         }
         const bool volume = random() % 2;
         const float delta = static_cast<float>(static_cast<int>(random() % 9) - 4) / 4.0f;
         for (const bool end : {false, true}) {
             KeyFrameDragInfo drag{static_cast<uint32_t>(trackId), end ? delta : delta / 2, !end, end};
             if (volume)
                 mix.host.Engine().SetVolumeKeyFrames(&drag, clip, indices, true);
             else
                 mix.host.Engine().SetBalanceKeyFrames(&drag, clip, indices, true);
         }
         return true;
     }},
    {"adjust key frames", 1,
     [](RandomMix& mix, std::mt19937& random) {
         // A backup of a track's or the master's envelope, a change that the host makes without a step, and the
         // record of the whole change.
         KeyFrameEditInfo change = AnyKeyFrame(mix, random);
         const bool volume = random() % 2;
         MasterKeyFrameMode session{static_cast<uint32_t>(change.nTrackID),
                                    volume ? KEY_FRAME_MODE_RECORD_VOLUME : KEY_FRAME_MODE_RECORD_BALANCE, 1.0f, 1.0f,
                                    1};
         if (!mix.host.Send(BV_CMD_KEY_FRAME_SESSION, session))
             return false;
         change.bAddEditNode = false;
         mix.host.Send(volume ? BV_CMD_MODIFY_VOLUME_KEY_FRAME : BV_CMD_MODIFY_BALANCE_KEY_FRAME, change);
         session.nReserved = 2;
         return mix.host.Send(BV_CMD_KEY_FRAME_SESSION, session);
     }},
    {"hide track", 1,
     [](RandomMix& mix, std::mt19937& random) {
         const auto id = static_cast<int32_t>(random() % kTracks);
         IWaveTrack* track = mix.Track(id);
         if (!track)
             return false;
         TrackVisibility item{id, !track->IsHide(), false, track->IsHide()};
         std::vector<TrackVisibility*> items{&item};
         return mix.host.Send(BV_CMD_HIDE_MIXER_TRACK, items);
     }},
    {"bookmarks", 1,
     [](RandomMix& mix, std::mt19937& random) {
         if (random() % 2) {
             WaveBookmark bookmark;
             bookmark.cnsTime = static_cast<int64_t>(random() % 8) * 1'000;
             return mix.host.Engine().AddBookmark(&bookmark, BV_BOOKMARK_PROJECT) == S_OK;
         }
         if (random() % 2) {
             WaveBookmark bookmark;
             bookmark.cnsTime = static_cast<int64_t>(random() % 8) * 1'000;
             return mix.host.Engine().ModifyBookmark(static_cast<int32_t>(random() % 3), &bookmark,
                                                     BV_BOOKMARK_PROJECT) == S_OK;
         }
         const int32_t indices[] = {static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3)};
         return mix.host.Engine().RemoveBookmarks(indices, 2, BV_BOOKMARK_PROJECT) == S_OK;
     }},
    {"transition", 3,
     [](RandomMix& mix, std::mt19937& random) {
         // A clip, new or from a track, with a transition of type 4 or none at either end.
         TransitionMoveInfo info;
         info.nMode = random() % 2 ? BV_CLIP_FROM_TRACK : BV_CLIP_FROM_OPEN_WAVE;
         if (info.nMode == BV_CLIP_FROM_TRACK)
             info.pWaveFormObj = mix.AnyClip(random, info.nSrcTrackID);
         info.nWaveIndex = static_cast<int32_t>(random() % kSources);
         info.nDstTrackID = AnyTrack(random);
         info.llStart = AnyTime(random);
         info.front.Type = random() % 3 ? 4 : 0;
         info.end.Type = random() % 3 ? 4 : 0;
         return mix.host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
     }},
    {"transition preview", 2,
     [](RandomMix& mix, std::mt19937& random) {
         // Preview steps, some put back and some left in force, then a commit or the end of the preview, which
         // leaves the mix as it was.
         IBrevasco& engine = mix.host.Engine();
         TransitionMoveInfo info;
         info.nMode = random() % 2 ? BV_CLIP_FROM_TRACK : BV_CLIP_FROM_OPEN_WAVE;
         if (info.nMode == BV_CLIP_FROM_TRACK)
             info.pWaveFormObj = mix.AnyClip(random, info.nSrcTrackID);
         info.nWaveIndex = static_cast<int32_t>(random() % kSources);
         info.nDstTrackID = AnyTrack(random);
         if (!engine.BeginTransitionPreview(info.nMode, info.nWaveIndex, info.nSrcTrackID, info.nDstTrackID,
                                            info.pWaveFormObj, false))
             return false;
         info.bPreview = true;
         for (uint32_t step = random() % 4; step > 0; --step) {
             info.llStart = AnyTime(random);
             info.front.Type = random() % 3 ? 4 : 0;
             info.end.Type = random() % 3 ? 4 : 0;
             mix.host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info);
             if (random() % 2)
                 engine.RestoreTransitionPreview(false);
         }
         info.bPreview = false;
         if (random() % 2 && mix.host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, info))
             return true;
         engine.RestoreTransitionPreview(true);
         return false;
     }},
    {"overwrite", 3,
     [](RandomMix& mix, std::mt19937& random) {
         int32_t source = 0;
         IWaveFormObj* clip = mix.AnyClip(random, source);
         std::vector<IWaveFormObj*> clips{clip};
         WaveObjGroupInfo group;
         group.llOffset = clip ? AnyTime(random) - clip->GetObjPosition() : 0;
         group.mapWaveFormVector[AnyTrack(random)] = &clips;
         return mix.host.Engine().WaveformObjGroupOverwrite(&group) == S_OK;
     }},
    {"drag and drop", 2,
     [](RandomMix& mix, std::mt19937& random) {
         // A few steps of a drag in overwrite mode, then the drop that records them, or a drop on its own.
         int32_t source = 0;
         IWaveFormObj* clip = mix.AnyClip(random, source);
         PlaceInfo place{clip, source, AnyTrack(random), AnyTime(random)};
         const bool drag = random() % 2 != 0;
         for (uint32_t step = drag ? 1 + random() % 3 : 0; step > 0; --step) {
             if (mix.host.Engine().PlaceWaveFormObjOverwrite(&place) != S_OK)
                 return false;
             place.nSourceTrackId = place.nTargetTrackId;
             place.llTargetStart = AnyTime(random);
         }
         const std::vector<PlaceInfo*> moves{&place};
         return mix.host.Engine().MoveWaveFormObjGroup(&moves, false, drag) == S_OK;
     }},
    {"delete group", 1,
     [](RandomMix& mix, std::mt19937& random) {
         std::vector<WaveObjOnTrack> entries(1 + random() % 2);
         for (WaveObjOnTrack& entry : entries)
             entry.pWaveFormObj = mix.AnyClip(random, entry.nTrackID);
         std::vector<WaveObjOnTrack*> group;
         for (WaveObjOnTrack& entry : entries)
             group.push_back(&entry);
         return mix.host.Engine().DeleteWaveFormObjGroup(&group) == S_OK;
     }},
    {"edit overlap", 1,
     [](RandomMix& mix, std::mt19937& random) {
         OverlapEditInfo info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         info.bEndSide = random() % 2 != 0;
         info.bBothSides = random() % 2 != 0;
         info.settings.Type = 4;
         info.settings.CrossFadeType = static_cast<uint32_t>(random() % 3);
         return mix.host.Send(BV_CMD_EDIT_OVERLAP, info);
     }},
    {"stretch edge", 1,
     [](RandomMix& mix, std::mt19937& random) {
         WaveObjEdgeStretchInfo info;
         info.pWaveFormObj = mix.AnyClip(random, info.nTrackID);
         if (!info.pWaveFormObj)
             return mix.host.Send(BV_CMD_REMOVE_TRANSITION, info);
         info.nEdge = BV_EDGE_END;
         info.llStart = info.pWaveFormObj->GetObjPosition();
         // From a third to three times the length, so that the later cuts of the clip round its trims at 1X.
         const int64_t length = info.pWaveFormObj->GetObjDuration(true);
         info.llEnd = info.llStart + length * static_cast<int64_t>(1 + random() % 9) / 3;
         return mix.host.Send(BV_CMD_REMOVE_TRANSITION, info);
     }},
    {"track groups", 1,
     [](RandomMix& mix, std::mt19937& random) {
         // Up to two groups of any tracks, an id that names no track among them now and then.
         std::vector<TrackGroupEntry> groups(random() % 3);
         for (size_t i = 0; i < groups.size(); ++i) {
             std::swprintf(groups[i].TrackGroupId, MAX_PATH, L"%zu", 1 + i + random() % 2);
             std::swprintf(groups[i].TrackGroupName, MAX_PATH, L"Group %zu", i);
             for (int32_t id = 0; id < kTracks; ++id) {
                 if (random() % 2)
                     groups[i].vecTrackIds.push_back(AnyTrack(random));
             }
         }
         if (random() % 2)
             return mix.host.Send(BV_CMD_SET_TRACK_GROUP_LIST, groups);
         return mix.host.Engine().SetTrackGroupList(groups, true);
     }},
    {"alternative", 1,
     [](RandomMix& mix, std::mt19937& random) {
         // A new version, empty or a copy, or another version shown; the host names the version shown so far.
         const auto id = static_cast<int32_t>(random() % kTracks);
         AltTrackQuery query;
         query.nTrackID = id;
         query.nIndex = -1;
         mix.host.Engine().QueryInfo(BV_QUERY_ALT_TRACK, 0, &query);
         int64_t shown = 0;
         for (int32_t i = 0; i < query.nCount; ++i) {
             AltTrackQuery version{nullptr, id, 0, i};
             if (mix.host.Engine().QueryInfo(BV_QUERY_ALT_TRACK, 0, &version) && version.pTrack == mix.Track(id))
                 shown = i;
         }
         if (query.nCount > 1 && random() % 2) {
             SelectAltTrackInfo select{id, static_cast<int64_t>(random() % query.nCount), shown};
             return mix.host.Send(BV_CMD_SELECT_ALT_TRACK, select);
         }
         NewAltTrackInfo info{id, shown};
         return mix.host.Send(random() % 2 ? BV_CMD_NEW_ALT_TRACK : BV_CMD_DUPLICATE_ALT_TRACK, info);
     }},
};

std::discrete_distribution<size_t> EditPicker() {
    std::vector<int> weights;
    for (const EditGenerator& edit : kEdits)
        weights.push_back(edit.weight);
    return {weights.begin(), weights.end()};
}

/// Makes one random edit. A done one adds its name and the state after it; a refused one must change nothing.
bool RandomStep(RandomMix& mix, std::mt19937& random, std::discrete_distribution<size_t>& pick,
                std::vector<Snapshot>& states, std::vector<std::string>& done) {
    const EditGenerator& edit = kEdits[pick(random)];
    if (!edit.edit(mix, random)) {
        EXPECT_EQ(mix.Take(), states.back()) << "a refused " << edit.name << " changed the mix";
        return false;
    }
    done.push_back(edit.name);
    states.push_back(mix.Take());
    return true;
}

TEST(MixHistory, RandomEditsAreUndoneAndRedoneStepByStep) {
    // Fixed seeds, so that a failure repeats; each run makes kSteps edits. The soak runs BREVASCO_MIX_SEEDS seeds
    // instead, from BREVASCO_MIX_FIRST_SEED or 1, which also repeats a single seed that failed.
    // Seeds 36 and 59 undo an overwrite and an edge stretch of a stretched clip, whose trims must come back as the
    // clip held them.
    // Seeds 108, 397, 450 and 491 give back the order of clips that share a start after the undo of a move, the
    // redo of an overwrite and of a drop, and the undo of a placement with transitions; seed 109 hides every track
    // before the last save.
    std::vector<uint32_t> seeds{1u, 2u, 3u, 4u, 5u, 7u, 36u, 59u, 108u, 109u, 397u, 450u, 491u};
    if (const int64_t count = RunLength("BREVASCO_MIX_SEEDS", 0); count > 0) {
        seeds.resize(static_cast<size_t>(count));
        std::iota(seeds.begin(), seeds.end(), static_cast<uint32_t>(RunLength("BREVASCO_MIX_FIRST_SEED", 1)));
    }
    for (uint32_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::discrete_distribution<size_t> pick = EditPicker();
        RandomMix mix;
        ASSERT_TRUE(mix.ok);
        std::vector<Snapshot> states{mix.Take()};
        std::vector<std::string> done;
        size_t refused = 0;
        while (done.size() < kSteps) {
            if (RandomStep(mix, random, pick, states, done)) {
                if (done.size() % kSaveEvery == 0 || SavedAfter(done.back()))
                    ExpectSavedAndOpened(mix, "seed" + std::to_string(seed) + "-step" + std::to_string(done.size()),
                                         done.size());
            } else {
                ++refused;
            }
            ASSERT_FALSE(testing::Test::HasFailure());
        }
        EXPECT_GT(refused, 0u);

        for (size_t step = done.size(); step > 0; --step) {
            ASSERT_TRUE(mix.host.Send(BV_CMD_MIX_UNDO)) << "undo of " << done[step - 1] << ", step " << step;
            ASSERT_EQ(mix.Take(), states[step - 1]) << "after the undo of " << done[step - 1] << ", step " << step;
        }
        EXPECT_FALSE(mix.host.Send(BV_CMD_MIX_UNDO));
        for (size_t step = 1; step <= done.size(); ++step) {
            ASSERT_TRUE(mix.host.Send(BV_CMD_MIX_REDO)) << "redo of " << done[step - 1] << ", step " << step;
            ASSERT_EQ(mix.Take(), states[step]) << "after the redo of " << done[step - 1] << ", step " << step;
        }
        EXPECT_FALSE(mix.host.Send(BV_CMD_MIX_REDO));
        ExpectSavedAndOpened(mix, "seed" + std::to_string(seed) + "-end", seed, true);
    }
}

// Past its depth the history lets the oldest steps go: every step that it keeps still undoes to the state before
// it and redoes to the state after it, and the steps that went can no longer be undone.
TEST(MixHistory, AnOverflowingHistoryKeepsItsLatestStepsWhole) {
    for (uint32_t seed : {11u, 12u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::discrete_distribution<size_t> pick = EditPicker();
        RandomMix mix;
        ASSERT_TRUE(mix.ok);
        std::vector<Snapshot> states{mix.Take()};
        std::vector<std::string> done;
        while (done.size() < kOverflowSteps) {
            RandomStep(mix, random, pick, states, done);
            ASSERT_FALSE(testing::Test::HasFailure());
        }

        // The depth counts records: a step of two linked records counts twice, and a registered track command lives
        // on the command stack beside them. How many steps stay is found by undoing until the history refuses.
        size_t undone = 0;
        while (undone < done.size() && mix.host.Send(BV_CMD_MIX_UNDO)) {
            ++undone;
            const size_t step = done.size() - undone + 1;
            ASSERT_EQ(mix.Take(), states[step - 1]) << "after the undo of " << done[step - 1] << ", step " << step;
        }
        EXPECT_LT(undone, done.size());
        EXPECT_GE(undone, kHistoryDepth / 2);
        for (size_t step = done.size() - undone + 1; step <= done.size(); ++step) {
            ASSERT_TRUE(mix.host.Send(BV_CMD_MIX_REDO)) << "redo of " << done[step - 1] << ", step " << step;
            ASSERT_EQ(mix.Take(), states[step]) << "after the redo of " << done[step - 1] << ", step " << step;
        }
        EXPECT_FALSE(mix.host.Send(BV_CMD_MIX_REDO));
    }
}

}  // namespace
}  // namespace brevasco::test
