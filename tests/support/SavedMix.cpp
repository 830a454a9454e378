/*
 * Reads the state of a mix through the engine's public interface into plain values that outlive
 * the engine. TakeSavedMix walks tracks, clips, effects and samples, adds the master track,
 * bookmarks and groups, and finally renders the mix. Clip partners and group members are kept as
 * places in the saved lists, not as engine ids. Digest folds such a state and the samples of the
 * open waveforms into one number, and further helpers save a project and open it in a fresh Host.
 */
#include "tests/support/SavedMix.h"

#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/PlaybackCommands.h>

#include <algorithm>
#include <map>
#include <type_traits>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

/// FNV-1a over the values given, field by field, so that no padding byte counts.
class Hasher {
public:
    // Takes the bytes as they lie in memory, so the result depends on the byte order and on the
    // width of the type: changing a field from 32 to 64 bits changes the hash even if its value
    // stays the same. Floats count by their bits, so 0.0 and -0.0 differ.
    template <class Value>
    requires std::is_arithmetic_v<Value> Hasher& operator<<(Value value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (size_t i = 0; i < sizeof(value); ++i)
            m_hash = (m_hash ^ bytes[i]) * kPrime;
        return *this;
    }
    // The length goes first to keep neighbouring texts apart: "ab", "c" and "a", "bc" hold the
    // same characters but hash as 2ab1c and 1a2bc. Each character is cast to 32 bits, so it adds
    // four bytes whatever the width of wchar_t.
    Hasher& operator<<(const std::wstring& text) {
        *this << text.size();
        for (const wchar_t c : text)
            *this << static_cast<uint32_t>(c);
        return *this;
    }
    // Hashes the count and then each item through its own overload, so nested lists such as
    // WaveSamples work by recursion, and an empty list still leaves a mark.
    template <class Item>
    Hasher& operator<<(const std::vector<Item>& items) {
        *this << items.size();
        for (const Item& item : items)
            *this << item;
        return *this;
    }
    Hasher& operator<<(const CVolumeKeyFrame& frame) {
        return *this << frame.cnsKeyTime << frame.sampleKeyTime << frame.volume;
    }
    Hasher& operator<<(const CBalanceFrame& frame) {
        return *this << frame.cnsKeyTime << frame.sampleKeyTime << frame.balance;
    }
    Hasher& operator<<(const AuTranConfig& config) {
        return *this << config.Type << config.RepeatCount << config.ScratchStrength << config.CrossFadeType
                     << config.FirstBPM << config.SecondBPM << config.AnalyzedFirstBPM << config.AnalyzedSecondBPM;
    }
    Hasher& operator<<(const TrackPanner& panner) {
        for (const float gain : panner.fGain)
            *this << gain;
        return *this << panner.fX << panner.fZ;
    }
    // The order of the fields is part of the hash, here and in the overloads below: moving one
    // gives another result for the same project.
    Hasher& operator<<(const SavedUnit& unit) {
        return *this << unit.start << unit.end << unit.channelMask << unit.pluginParams << unit.paramCount << unit.wet
                     << unit.customValues;
    }
    Hasher& operator<<(const SavedEffect& effect) {
        return *this << effect.type << effect.dspId << effect.pluginPath << effect.enabled << effect.units;
    }
    Hasher& operator<<(const SavedClip& clip) {
        return *this << clip.source << clip.position << clip.trimIn << clip.trimOut << clip.trimIn1X << clip.trimOut1X
                     << clip.idle << clip.frontPartner << clip.endPartner << clip.front << clip.volume << clip.balance
                     << clip.effects << clip.samples;
    }
    Hasher& operator<<(const SavedTrack& track) {
        return *this << track.name << track.mute << track.solo << track.volume << track.panner << track.clips;
    }
    Hasher& operator<<(const GroupState& group) { return *this << group.id << group.name << group.tracks; }
    Hasher& operator<<(const std::tuple<int64_t, int64_t, std::wstring>& bookmark) {
        return *this << std::get<0>(bookmark) << std::get<1>(bookmark) << std::get<2>(bookmark);
    }

    uint64_t Value() const { return m_hash; }

private:
    static constexpr uint64_t kOffsetBasis = 14'695'981'039'346'656'037u;
    static constexpr uint64_t kPrime = 1'099'511'628'211u;
    uint64_t m_hash = kOffsetBasis;
};

/// What IWaveForm::GetTrackType answers for a plug-in's track of an effect chain.
constexpr uint32_t kPluginEffect = 2;

}  // namespace

IWaveTrack* TrackOf(Host& host, int32_t id) {
    IWaveTrack* track = nullptr;
    TrackInfoQuery query{&track};
    return host.Engine().QueryInfo(BV_QUERY_TRACK_INFO, id, &query) ? track : nullptr;
}

// Gathers the clips by track id and then by place, so the same mix and the same generator state
// pick the same clip. If there is no clip, trackId keeps its value and no random number is drawn.
IWaveFormObj* RandomClip(Host& host, int32_t tracks, std::mt19937& random, int32_t& trackId) {
    std::vector<std::pair<IWaveFormObj*, int32_t>> clips;
    for (int32_t id = 0; id < tracks; ++id) {
        IWaveTrack* track = TrackOf(host, id);
        for (uint32_t i = 0; track && i < track->GetWaveFormObjCount(); ++i)
            clips.emplace_back(track->GetWaveFormObj(static_cast<int32_t>(i)), id);
    }
    if (clips.empty())
        return nullptr;
    const auto& [clip, id] = clips[random() % clips.size()];
    trackId = id;
    return clip;
}

ProjectFileInfo ProjectRecord(const std::wstring& file, const std::wstring& folder) {
    ProjectFileInfo info;
    // wstring::copy writes no terminator and stops after MAX_PATH - 1 characters, so a longer path
    // is cut short without an error.
    file.copy(info.projectFile, MAX_PATH - 1);
    folder.copy(info.projectFolder, MAX_PATH - 1);
    return info;
}

std::vector<int32_t> Render(Host& host, int64_t frames) {
    PlayMixInfo prepare;
    prepare.bPlayNow = 0;
    // The range ends on the last frame wanted: 100 frames end at 99.
    prepare.llRangeEnd = frames - 1;
    if (!host.Send(BV_CMD_PLAY_MIX, prepare)) {
        ADD_FAILURE() << "the mix cannot be prepared";
        return {};
    }
    auto& stream = dynamic_cast<IAudioKernel&>(host.Engine());
    const int64_t start = 0;
    stream.putStart(&start);
    const int32_t blockFrames = stream.GetStreamConstant();
    std::vector<int32_t> mix;
    // Twice what one read asks for: with blocks of 1024 frames, a read asks for 2048 stereo values
    // and the buffer holds 4096.
    std::vector<int32_t> block(2 * static_cast<size_t>(blockFrames) * 2);  // room for a converted block
    // Blocks are appended whole, so the result may run past the frames asked for: 1500 frames in
    // full blocks of 1024 take two reads and give 4096 values, not 3000. A success code other than
    // S_OK ends the loop too, but only after its data has been appended.
    for (HRESULT hr = S_OK; hr == S_OK && mix.size() < static_cast<size_t>(2 * frames);) {
        // Set anew for each read, because the call replaces the size of the request with the
        // number of bytes it delivered.
        int32_t bytes = 2 * blockFrames * 4;
        int64_t times[4] = {};
        hr = stream.ReadAudioData(reinterpret_cast<uint8_t*>(block.data()), &bytes, &times[0], &times[1], &times[2],
                                  &times[3]);
        if (FAILED(hr))
            break;
        mix.insert(mix.end(), block.begin(), block.begin() + bytes / 4);
    }
    host.Send(BV_CMD_STOP_MIX_PLAYBACK);
    EXPECT_GE(mix.size(), static_cast<size_t>(2 * frames)) << "the stream ended early";
    return mix;
}

// `place` translates an engine track id into a place in the saved list. A negative answer drops
// the track from its group.
std::vector<GroupState> GroupsOf(IBrevasco& engine, const std::function<int32_t(int32_t)>& place) {
    std::vector<TrackGroupEntry> groups;
    engine.GetTrackGroups(groups);
    std::vector<GroupState> states;
    for (const TrackGroupEntry& group : groups) {
        GroupState& state = states.emplace_back(GroupState{group.TrackGroupId, group.TrackGroupName, {}});
        for (const int32_t id : group.vecTrackIds) {
            if (place(id) >= 0)
                state.tracks.push_back(place(id));
        }
        // Sorted so that the order in which the engine lists a group's tracks makes no difference
        // to a comparison or a digest.
        std::sort(state.tracks.begin(), state.tracks.end());
    }
    return states;
}

std::vector<float> ChannelOf(IWaveForm& wave, int32_t channel) {
    std::vector<float> samples(static_cast<size_t>(wave.GetTotalSample()));
    int64_t bytes = 0;
    wave.GetSamples(0, wave.GetTotalSample(), samples.data(), &bytes, channel, false);
    // Four bytes per float sample. A short read fails the test but does not stop it: the list
    // keeps its full length, with zeros where nothing was written.
    EXPECT_EQ(bytes, wave.GetTotalSample() * 4) << "channel " << channel << " of " << Narrow(wave.GetFilePath());
    return samples;
}

std::vector<SavedEffect> EffectsOf(IWaveForm& wave) {
    std::vector<SavedEffect> effects;
    for (uint32_t track = 0; track < wave.GetTrackCount(); ++track) {
        // This reference, like `unit` below, holds only until its vector grows again, which
        // happens no earlier than the next round of the loop.
        SavedEffect& effect = effects.emplace_back();
        effect.type = wave.GetTrackType(track);
        effect.dspId = wave.GetTrackDSPID(track);
        wchar_t path[MAX_PATH] = {};
        if (wave.GetTrackPlugInPath(track, path))
            effect.pluginPath = path;
        wave.GetTrackEnabled(track, &effect.enabled);
        for (uint32_t index = 0; index < wave.GetUnitCount(track); ++index) {
            SavedUnit& unit = effect.units.emplace_back();
            EffectCustomSetting custom;
            // The two kinds of effect have different getters. A plug-in's unit fills pluginParams
            // and leaves paramCount at its default; for other effects it is the reverse, and the
            // list in `params` itself is not kept.
            if (effect.type == kPluginEffect) {
                wave.GetVSTUnit(track, index, &unit.start, &unit.end, &unit.pluginParams, &custom, &unit.channelMask);
            } else {
                std::vector<EffectParamItem> params;
                wave.GetDSPUnit(track, index, &unit.start, &unit.end, &unit.paramCount, &params, &custom,
                                &unit.channelMask);
            }
            unit.wet = custom.fWetProportion;
            unit.customValues = custom.customValues;
        }
    }
    return effects;
}

// Prints the size of most lists in place of their contents, so two mixes that differ only in a key
// frame's value can print alike.
std::ostream& operator<<(std::ostream& out, const SavedMix& saved) {
    for (const SavedTrack& track : saved.tracks) {
        out << "\ntrack " << Narrow(track.name) << (track.mute ? " muted" : "") << (track.solo ? " solo" : "") << " at "
            << track.volume << ":";
        for (const SavedClip& clip : track.clips) {
            out << " [" << Narrow(clip.source) << " at " << clip.position << ", " << clip.trimIn << "-" << clip.trimOut
                << " (" << clip.trimIn1X << "-" << clip.trimOut1X << " at 1X), partners " << clip.frontPartner << "/"
                << clip.endPartner << " type " << clip.front.Type << ", " << clip.volume.size() << "+"
                << clip.balance.size() << " key frames, " << clip.samples.size() << " channels]";
        }
    }
    out << "\nmaster length " << saved.length << ", volume " << saved.masterLevel << ", key frames "
        << saved.masterVolume.size() << "+" << saved.masterBalance.size() << ", " << saved.bookmarks.size()
        << " bookmarks, " << saved.groups.size() << " groups";
    // Summed in 64 bits, since two full-scale 32-bit samples would already overflow an int32_t.
    int64_t sum = 0;
    for (const int32_t sample : saved.mix)
        sum += sample;
    return out << "\nmix of " << saved.mix.size() / 2 << " frames, sum " << sum;
}

// `tracks` bounds the ids that are looked at, and `rate` turns the length of the mix into frames.
SavedMix TakeSavedMix(Host& host, int32_t tracks, uint32_t rate) {
    SavedMix saved;
    IBrevasco& engine = host.Engine();
    // Inactive versions have marked ids beyond these, and hidden tracks are not saved.
    std::map<int32_t, int32_t> places;
    int64_t end = 0;
    for (int32_t id = 0; id < tracks; ++id) {
        IWaveTrack* track = TrackOf(host, id);
        if (!track || track->IsHide() || track->IsIDMarked())
            continue;
        // Places close the gaps that skipped tracks leave: if track 1 of 0, 1 and 2 is hidden,
        // track 2 gets place 1.
        places[id] = static_cast<int32_t>(saved.tracks.size());
        SavedTrack& state = saved.tracks.emplace_back();
        state.name = track->GetTrackName();
        state.mute = track->IsMute();
        state.solo = track->IsSolo();
        state.volume = track->GetVolume();
        state.panner = track->GetPanner();
        std::map<int32_t, int32_t> fronts;  // overlap id -> the place of the later clip
        std::map<int32_t, int32_t> ends;    // overlap id -> the place of the earlier clip
        for (uint32_t i = 0; i < track->GetWaveFormObjCount(); ++i) {
            IWaveFormObj* clip = track->GetWaveFormObj(static_cast<int32_t>(i));
            SavedClip& item = state.clips.emplace_back();
            wchar_t name[MAX_PATH] = {};
            clip->GetObjFileName(name);
            item.source = name;
            item.position = clip->GetObjPosition();
            item.trimIn = clip->GetTrimInTime();
            item.trimOut = clip->GetTrimOutTime();
            item.trimIn1X = clip->GetTrimInTime1X();
            item.trimOut1X = clip->GetTrimOutTime1X();
            item.idle = clip->IsIdleMode();
            item.volume = *clip->GetObjKeyFrames();
            item.balance = *clip->GetObjBalanceFrames();
            item.effects = EffectsOf(*clip);
            for (int32_t channel = 0; channel < clip->GetChannelCount(); ++channel)
                item.samples.push_back(ChannelOf(*clip, channel));
            // Two overlapping clips share an overlap id, the later one at its front and the
            // earlier one at its end; a negative id means no overlap. The transition settings are
            // read once per pair, into the later clip.
            if (clip->GetFrontOverlapID() >= 0) {
                fronts[clip->GetFrontOverlapID()] = static_cast<int32_t>(i);
                engine.GetOverlapSettings(id, clip->GetFrontOverlapID(), &item.front);
            }
            if (clip->GetEndOverlapID() >= 0)
                ends[clip->GetEndOverlapID()] = static_cast<int32_t>(i);
        }
        // Pairs are joined after all clips of the track are known. If clip 0 ends and clip 1
        // begins with overlap 7, then fronts[7] is 1 and ends[7] is 0, so clip 1 gets frontPartner
        // 0 and clip 0 gets endPartner 1. An id without an earlier clip leaves the defaults in
        // place.
        for (const auto& [overlap, later] : fronts) {
            const auto earlier = ends.find(overlap);
            if (earlier == ends.end())
                continue;
            state.clips[static_cast<size_t>(later)].frontPartner = earlier->second;
            state.clips[static_cast<size_t>(earlier->second)].endPartner = later;
        }
        end = std::max(end, track->GetDuration());
    }
    IMasterTrack* master = nullptr;
    if (engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master) && master) {
        master->GetKeyFrameList(saved.masterVolume);
        master->GetBalanceFrameList(saved.masterBalance);
        saved.masterLevel = master->GetTrackVolume();
        saved.length = master->GetLength();
    }
    for (const WaveBookmark& bookmark : *engine.GetBookmarkList(BV_BOOKMARK_PROJECT))
        saved.bookmarks.emplace_back(bookmark.cnsTime, bookmark.cnsSample, bookmark.description);
    // Needs the finished `places`. Tracks that were skipped above are not in it and give -1, which
    // removes them from their groups.
    saved.groups = GroupsOf(engine, [&](int32_t id) {
        const auto found = places.find(id);
        return found == places.end() ? -1 : found->second;
    });
    // The division rounds down and the added frame covers the remainder: 1.5 seconds at 48000 give
    // 72001 frames. An empty mix still asks for one frame. Multiplying first keeps the fraction of
    // a second.
    saved.mix = Render(host, end * rate / kTimePerSecond + 1);
    return saved;
}

bool SaveProject(Host& host, const std::wstring& file) {
    ProjectFileInfo info = ProjectRecord(file);
    return host.Send(BV_CMD_SAVE_PROJECT, info);
}

// The cache database is loaded before the project. The reconstruct step runs only if a folder is
// given, and it shares its record with the open command. The checks do not stop the test, so the
// Host is returned even if the project did not open.
std::unique_ptr<Host> OpenProject(const std::wstring& file, const std::wstring& database, const std::wstring& folder) {
    auto host = std::make_unique<Host>(false);
    host->Engine().LoadCacheDatabase(database.c_str());
    ProjectFileInfo info = ProjectRecord(file, folder);
    if (!folder.empty()) {
        EXPECT_TRUE(host->Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info)) << Narrow(file);
    }
    EXPECT_TRUE(host->Send(BV_CMD_OPEN_PROJECT, info)) << Narrow(file);
    ProjectLoadStatus status;
    EXPECT_TRUE(host->Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status));
    EXPECT_EQ(status.bMissingMedia, 0u);
    return host;
}

WaveSamples OpenWaveSamples(Host& host) {
    WaveSamples waves;
    int32_t count = 0;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    for (int32_t index = 0; index < count; ++index) {
        IWaveForm* wave = nullptr;
        host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, index, &wave);
        // Added even if the query gives no waveform, so that an index in the result matches the
        // engine's index.
        std::vector<std::vector<float>>& channels = waves.emplace_back();
        for (int32_t channel = 0; wave && channel < wave->GetChannelCount(); ++channel)
            channels.push_back(ChannelOf(*wave, channel));
    }
    return waves;
}

// Both arguments count down to the last bit of each sample, so a tiny rounding difference in the
// rendered mix gives another digest.
uint64_t Digest(const SavedMix& saved, const WaveSamples& waves) {
    Hasher hasher;
    hasher << saved.tracks << saved.masterVolume << saved.masterBalance << saved.masterLevel << saved.length
           << saved.bookmarks << saved.groups << saved.mix << waves;
    return hasher.Value();
}

}  // namespace brevasco::test
