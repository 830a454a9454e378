/// One lane of the multitrack mix.
#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/TrackPanner.h>
#include <brevasco/Types.h>

#include <cstdint>
#include <vector>

namespace brevasco {

class IWaveFormObj;

/// Set in the id of an inactive alternative track, which stays in the project but is not heard.
inline constexpr uint32_t BV_TRACK_ID_MARK = 0x1000000;

/// The bits of the mode word that the engine reads. The others are the host's.
inline constexpr uint16_t BV_TRACK_MODE_SOLO = 0x4;
inline constexpr uint16_t BV_TRACK_MODE_MUTE = 0x8;

/// The smallest and the largest sample of each output channel, for a level meter. Both include 0.
struct ChannelPeaks {
    struct Range {
        float minimum = 0.0f;
        float maximum = 0.0f;

        bool operator==(const Range&) const = default;
    };
    Range channel[kMaxChannels];

    bool operator==(const ChannelPeaks&) const = default;
};

/// The direction of playback that a meter is asked about.
enum MeterMode : int32_t { METER_MODE_PLAY = 0, METER_MODE_FAST_FORWARD = 1, METER_MODE_REWIND = 2 };

/// A named set of tracks.
struct TrackGroupEntry {
    wchar_t TrackGroupId[MAX_PATH] = {};
    wchar_t TrackGroupName[MAX_PATH] = {};
    std::vector<int32_t> vecTrackIds;
};

/// The engine owns every track. Call it on the engine's thread; all of it is safe during playback.
/// These setters record no undo step.
class BREVASCO_INTERFACE IWaveTrack {
public:
    virtual ~IWaveTrack() = default;

    /// The id includes BV_TRACK_ID_MARK. Setting it also tells the clips.
    virtual void SetTrackID(uint32_t id) = 0;
    virtual uint32_t GetTrackID() const = 0;

    /// The clips in the order of their starts. Null for an index outside the list.
    virtual uint32_t GetWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetWaveFormObj(int32_t index) const = 0;

    /// The latest end of a clip, in 100 ns units.
    virtual int64_t GetDuration() const = 0;

    virtual bool IsMute() const = 0;
    virtual bool IsSolo() const = 0;

    /// Only stored for the host.
    virtual void SetEnable(bool enabled) = 0;
    virtual bool IsEnable() const = 0;

    /// Also sets solo and mute from their bits.
    virtual void SetTrackMode(uint16_t mode) = 0;
    virtual uint16_t GetTrackMode() const = 0;

    virtual void SetTrackColor(uint32_t color) = 0;
    virtual uint32_t GetTrackColor() const = 0;

    /// The fader's position, 1 for unity. The mix does not apply it: it sounds through the clips' volume key frames.
    virtual float GetVolume() const = 0;
    virtual bool SetVolume(float volume) = 0;

    /// A hidden track is not mixed.
    virtual void SetHide(bool hidden) = 0;
    virtual bool IsHide() const = 0;

    virtual void SetIconId(uint32_t id) = 0;
    virtual uint32_t GetIconId() const = 0;

    /// Null counts as empty. A returned name is valid until it changes.
    virtual void SetTrackName(const wchar_t* name) = 0;
    virtual const wchar_t* GetTrackName() const = 0;
    virtual void SetAltTrackName(const wchar_t* name) = 0;
    virtual const wchar_t* GetAltTrackName() const = 0;

    virtual bool IsIDMarked() const = 0;

    /// One step of a fader drag: moves every volume key frame of every clip by `delta` from where it was at `begin`.
    virtual bool UpdateTrackObjKeyFrame(float delta, bool begin, bool end) = 0;

    /// Make the clips' time stretch and current effect seek again at the next block.
    virtual void ResetStretchPosition() = 0;
    virtual void ResetAdjustAudioPosition() = 0;

    /// Takes all fields but the last. False for null.
    virtual bool SetKeyFrameMode(const MasterKeyFrameMode* mode) = 0;
    virtual MasterKeyFrameMode GetKeyFrameMode() const = 0;

    /// False for null.
    virtual bool SetPanner(const TrackPanner* panner) = 0;
    virtual TrackPanner GetPanner() const = 0;

    /// Added to each clip's own position and gain (dB).
    virtual void SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) = 0;
    virtual void SetSpatialAudioGain(float gain) = 0;
    virtual const zorvane::SpatialAudioPosition* GetSpatialAudioPosition() const = 0;
    virtual float GetSpatialAudioGain() const = 0;
};

}  // namespace brevasco
