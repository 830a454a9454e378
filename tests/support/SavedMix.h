/// The mix as a host reads it back through the public interface, as far as a project file keeps it, and the
/// engine's rendering of it.
#pragma once

#include <brevasco/IBrevasco.h>
#include <brevasco/KeyFrame.h>
#include <brevasco/TrackPanner.h>
#include <brevasco/Transition.h>
#include <brevasco/commands/ProjectCommands.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/Host.h"

namespace brevasco::test {

/// The track `id`, or null.
IWaveTrack* TrackOf(Host& host, int32_t id);

/// A clip of a random one of tracks 0 to `tracks` - 1, with that track's id; null when they have none.
IWaveFormObj* RandomClip(Host& host, int32_t tracks, std::mt19937& random, int32_t& trackId);

/// The record of the project commands for `file`, and for an exported project its `folder`.
ProjectFileInfo ProjectRecord(const std::wstring& file, const std::wstring& folder = {});

/// The mix as playback reads it from the engine's stream, prepared without being played: `frames` stereo frames of
/// 32-bit samples at the mix's rate, from the start.
std::vector<int32_t> Render(Host& host, int64_t frames);

/// A track group, by the tracks' ids or by their places among the saved tracks.
struct GroupState {
    std::wstring id;
    std::wstring name;
    std::vector<int32_t> tracks;

    bool operator==(const GroupState&) const = default;
};

/// The track groups, their members mapped by `place` and left out where it answers -1. Members are sorted: undo
/// puts a track back at the end of its group.
std::vector<GroupState> GroupsOf(IBrevasco& engine, const std::function<int32_t(int32_t)>& place);

/// All frames of one channel of a waveform or a clip, read without its envelope.
std::vector<float> ChannelOf(IWaveForm& wave, int32_t channel);

/// One unit of an effect chain, with the settings it runs with.
struct SavedUnit {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t channelMask = 0;
    std::vector<float> pluginParams;  ///< of a plug-in's unit
    uint32_t paramCount = 0;          ///< of a built-in effect's unit
    float wet = 1.0f;
    std::vector<uint32_t> customValues;

    bool operator==(const SavedUnit&) const = default;
};

/// One track of an effect chain: a built-in effect (its id) or a plug-in (its path), and its units.
struct SavedEffect {
    uint32_t type = 0;
    uint32_t dspId = 0;
    std::wstring pluginPath;
    uint32_t enabled = 0;
    std::vector<SavedUnit> units;

    bool operator==(const SavedEffect&) const = default;
};

/// The effect chain of a waveform or a clip.
std::vector<SavedEffect> EffectsOf(IWaveForm& wave);

struct SavedClip {
    std::wstring source;
    int64_t position = 0;
    int64_t trimIn = 0;
    int64_t trimOut = 0;
    int64_t trimIn1X = 0;
    int64_t trimOut1X = 0;
    bool idle = false;
    int32_t frontPartner = -1;  ///< the place on the track of the clip that the front transition joins
    int32_t endPartner = -1;
    AuTranConfig front;  ///< the front transition's settings
    VolumeKeyFrames volume;
    BalanceFrames balance;
    std::vector<SavedEffect> effects;
    std::vector<std::vector<float>> samples;  ///< each channel of the clip's waveform, whole

    bool operator==(const SavedClip&) const = default;
};

struct SavedTrack {
    std::wstring name;
    bool mute = false;
    bool solo = false;
    float volume = 1.0f;
    TrackPanner panner;
    std::vector<SavedClip> clips;

    bool operator==(const SavedTrack&) const = default;
};

/// The mix as far as a project file holds it: the tracks that are saved, by their order, with their clips and
/// transitions by place, since the file numbers tracks, clips and overlaps anew.
struct SavedMix {
    std::vector<SavedTrack> tracks;
    VolumeKeyFrames masterVolume;
    BalanceFrames masterBalance;
    float masterLevel = 1.0f;
    int64_t length = 0;
    std::vector<std::tuple<int64_t, int64_t, std::wstring>> bookmarks;
    std::vector<GroupState> groups;
    std::vector<int32_t> mix;

    bool operator==(const SavedMix&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SavedMix& saved);

/// The saved part of a mix of tracks 0 to `tracks` - 1 whose output runs at `rate`, rendered to the end of its
/// longest track.
SavedMix TakeSavedMix(Host& host, int32_t tracks, uint32_t rate);

bool SaveProject(Host& host, const std::wstring& file);

/// A new engine, set up as a host sets one up, with the project opened and all its media found. A `folder` is that of
/// an exported project, whose cache files are decoded again first.
std::unique_ptr<Host> OpenProject(const std::wstring& file, const std::wstring& database,
                                  const std::wstring& folder = {});

/// The samples of each open waveform by channel, in the order of the list.
using WaveSamples = std::vector<std::vector<std::vector<float>>>;
WaveSamples OpenWaveSamples(Host& host);

/// A digest of all that `saved` and `waves` hold: the same for equal states, and for different ones only by chance.
uint64_t Digest(const SavedMix& saved, const WaveSamples& waves);

}  // namespace brevasco::test
