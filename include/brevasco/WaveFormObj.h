/// A clip: one placement of a waveform on a track.
#pragma once

#include <brevasco/Dsp.h>
#include <brevasco/KeyFrame.h>
#include <brevasco/WaveForm.h>

#include <cstdint>
#include <vector>

namespace brevasco {

/// One stretch of the source on the time line of a remixed clip. Frames, last ones included.
struct RemixRegion {
    int64_t llReserved1 = 0;
    int64_t llReserved2 = 0;
    int64_t llSourceStart = 0;
    int64_t llSourceEnd = 0;
    int64_t llLength = 0;
    int64_t llFadeInStart = 0;  ///< The cross-fade into this region, in source frames; it may reach past the region.
    int64_t llFadeInEnd = 0;
    int64_t llFadeOutStart = 0;
    int64_t llFadeOutEnd = 0;
    int64_t llOutStart = 0;  ///< Where the region lies on the remixed time line.
    int64_t llOutEnd = 0;
    int64_t llOutFadeInStart = 0;  ///< The fades on the remixed time line.
    int64_t llOutFadeInEnd = 0;
    int64_t llOutFadeOutStart = 0;
    int64_t llOutFadeOutEnd = 0;

    bool operator==(const RemixRegion&) const = default;
};

/// How far the remix of a clip has come.
enum REMIX_WORK_MODE : uint32_t {
    REMIX_WORK_MODE_NONE = 0,
    REMIX_WORK_MODE_TRAINED = 1,   ///< The remix effect has learnt the clip; nothing has changed yet.
    REMIX_WORK_MODE_RENDERED = 2,  ///< The remixed audio has been written into the clip's waveform.
    REMIX_WORK_MODE_REMIXED = 3,   ///< The clip plays through its regions.
};

/// The length of the cross-fade at every join of a remix.
inline constexpr double REMIX_CROSSFADE_SECONDS = 3.0;

/// A clip answers the waveform's methods for its own waveform, and its samples and peaks on its own time line. It
/// is reference counted like a waveform, but `Release` never deletes it: its owner does that when the count is 0.
///
/// Times are 100 ns units on the track, positions are frames of the clip's waveform. Call it on the engine's thread;
/// the mix reads it meanwhile. A clip without a waveform answers 0, false or null.
class BREVASCO_INTERFACE IWaveFormObj : public IWaveForm {
public:
    // ---- Place and trims ----

    virtual int64_t GetObjPosition() const = 0;
    /// The trimmed length on the track (`onClipScale`) or at normal speed. 0 when the trims start past the audio.
    virtual int64_t GetObjDuration(bool onClipScale) const = 0;
    /// The trimmed length in frames on the track's time scale, at the waveform's rate.
    virtual int64_t GetObjTotalSample() const = 0;
    /// Both are limited to the audio that there is. The clip plays from its trim-in up to its trim-out, which is
    /// the end of the clip and not a frame of it.
    virtual int64_t GetTrimInTime() const = 0;
    virtual int64_t GetTrimOutTime() const = 0;
    /// The trims at normal speed, as stored.
    virtual int64_t GetTrimInTime1X() const = 0;
    virtual int64_t GetTrimOutTime1X() const = 0;
    virtual uint32_t GetTrackID() const = 0;
    virtual int32_t GetObjReserved() const = 0;

    // ---- Envelopes: those of the clip's waveform ----

    virtual const VolumeKeyFrames* GetObjKeyFrames() = 0;
    virtual const VolumeKeyFrames* GetObjTempKeyFrames(bool which) = 0;
    virtual const BalanceFrames* GetObjBalanceFrames() = 0;
    virtual const BalanceFrames* GetObjTempBalanceFrames(bool which) = 0;
    /// A copy, valid until the next call.
    virtual const VolumeKeyFrames* GetObjKeyFrameList() = 0;
    virtual const BalanceFrames* GetObjBalanceFrameList() = 0;

    /// The regions that the clip plays through; empty when it is not remixed.
    virtual const std::vector<RemixRegion>* GetRemixRegions() const = 0;
    /// The file name of the source without its folder, into room for 260 characters.
    virtual void GetObjFileName(wchar_t* name) const = 0;
    /// Whether `waveform` is the one that the clip plays; a copy of it is not.
    virtual bool IsSameWaveForm(const IWaveForm* waveform) const = 0;
    /// Keeps the audio, envelopes, trims and effect chain of the clip as they are now, before a wave edit of it.
    virtual bool RebuildObjKeyFrame() = 0;
    /// Forgets the wave edits of the clip's waveform.
    virtual bool PurgeWaveEditHistory() = 0;
    /// Takes a new snapshot of the effect chain.
    virtual bool SyncEffectList() = 0;
    /// The transitions at the clip's start and end, -1 for none.
    virtual int32_t GetFrontOverlapID() const = 0;
    virtual int32_t GetEndOverlapID() const = 0;
    /// The channels that come out of the effect chain.
    virtual uint16_t GetEffectOutputChannel() const = 0;
    virtual HRESULT ReconfigEffects() = 0;

    /// A muted clip renders silence. Any thread.
    virtual void SetIdleMode(bool idle) = 0;
    virtual bool IsIdleMode() const = 0;
    /// Source time per track time: 2 plays two seconds of the source in one.
    virtual double GetStretchRatio() const = 0;
    /// Makes the trims at normal speed those on the track, without telling the waveform.
    virtual void SyncTrimTime1X() = 0;
    /// Make the time stretch, or the current effect, seek again at the next block.
    virtual void ResetStretchPosition() = 0;
    virtual void ResetAdjustAudioPosition() = 0;
    /// Writes the five values into the waveform's fade-in (`which` not 0) or fade-out.
    virtual void SetInfoBlock(const int64_t values[5], int32_t which) = 0;

    // ---- The current effect: one effect that the host applies to the whole clip ----

    /// DSP_ID_NONE when there is none.
    virtual uint32_t GetCurrentDSPID() const = 0;
    /// Replaces the current effect; DSP_ID_NONE removes it. An effect that cannot be made leaves none.
    virtual void CreateCurrentDSP(uint32_t dspId) = 0;
    virtual void SetCurrentDSPFormat() = 0;
    /// `type` is a PARAM_DT. False for a type that cannot be handed over, or when the effect refuses the value.
    virtual bool SetCurrentDSPParam(uint32_t index, const DSPParamValue* value, uint32_t type) = 0;
    virtual void SetApplyDSP(bool apply) = 0;
    virtual bool GetApplyDSP() const = 0;

    /// A selection that playback skips, in frames from the trim-in. Both -1 when there is none.
    virtual void SetObjRange(int64_t start, int64_t end) = 0;
    virtual void GetObjRange(int64_t* start, int64_t* end) const = 0;

    // ---- Remix ----

    virtual void UpdateRemixRegions(bool refetch, bool force) = 0;
    virtual void ClearRemixRegions() = 0;
    /// With `fit` the remix is stretched to exactly the target length.
    virtual void SetEnableRemix(bool fit) = 0;
    virtual void RestoreOriginalTrim() = 0;
    virtual void SetWorkMode(uint32_t mode) = 0;
    virtual uint32_t GetWorkMode() const = 0;
    virtual void RetimeRemixRegions() = 0;

    // ---- Effect profile: the bytes that DSP_ID_EFFECT_PROFILE makes and takes ----

    /// The whole file, which must be a regular file.
    virtual bool LoadEffectProfile(const wchar_t* path) = 0;
    /// Replaces the file atomically.
    virtual bool SaveEffectProfile(const wchar_t* path) = 0;
    /// Reads the profile from the current effect. Valid until the next call.
    virtual const uint8_t* GetEffectProfile() = 0;

    // ---- Place in the sound field, added to the track's ----

    virtual void SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) = 0;
    virtual void SetSpatialAudioGain(float gain) = 0;
    virtual const zorvane::SpatialAudioPosition* GetSpatialAudioPosition() const = 0;
    virtual float GetSpatialAudioGain() const = 0;
};

}  // namespace brevasco
