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

/// The samples of each open waveform by channel, in the order of the list.
using WaveSamples = std::vector<std::vector<std::vector<float>>>;
WaveSamples OpenWaveSamples(Host& host);

/// A digest of all that `saved` and `waves` hold: the same for equal states, and for different ones only by chance.
uint64_t Digest(const SavedMix& saved, const WaveSamples& waves);

}  // namespace brevasco::test
