#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/KeyFrame.h>
#include <brevasco/TrackPanner.h>
#include <brevasco/Types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace brevasco {

/// The last stage of the mix: an effect chain, then volume and balance. The engine owns its one master track.
/// Call it on the engine's thread; the envelopes, the key-frame mode and the chain may be changed during playback.
class BREVASCO_INTERFACE IMasterTrack {
public:
    virtual ~IMasterTrack() = default;

    virtual uint32_t GetSampleRate() const = 0;
    /// Makes the effect chain. The engine has done so; a second call gives false.
    virtual bool Init(const MixOutputFormat& format) = 0;
    /// Adapts the chain to the format and resets its effects. The engine calls it before each mix run.
    virtual bool BeginProcess(const MixOutputFormat& format) = 0;
    /// Remembers the chain as it is now, as the state that the undo of the next effect edit returns to.
    virtual bool SyncEffectList() = 0;
    /// Whether some effect could not run with this many channels.
    virtual bool IsAnyEffectConflictWithChannel(uint32_t channels) const = 0;
    /// Marks those effects, so that they are passed over, and clears the mark of the others.
    virtual bool Reconfig4MasterTrack_ChannelChange(uint32_t channels) = 0;

    /// The place of the fader. It is only stored: what sounds is the volume envelope, which the engine moves with it.
    virtual float GetTrackVolume() const = 0;
    virtual bool SetTrackVolume(float volume) = 0;
    /// A word of the host's, saved with the project.
    virtual uint16_t GetTrackMode() const = 0;
    virtual void SetTrackMode(uint16_t mode) = 0;
    /// The length of the mix in 100 ns units.
    virtual int64_t GetLength() const = 0;

    /// Takes the mode and the two constants, from the next block on. False for null.
    virtual bool SetKeyFrameMode(const MasterKeyFrameMode* mode) = 0;
    /// Returns its argument.
    virtual MasterKeyFrameMode* GetKeyFrameMode(MasterKeyFrameMode* mode) const = 0;
    /// The master track has no panner: the first changes nothing, and the second gives the neutral one.
    virtual bool SetPanner(const TrackPanner* panner) = 0;
    virtual TrackPanner* GetDefaultChannelGain(TrackPanner* panner) const = 0;

    // ---- Effect chain, as in IWaveForm. The first unit of a track applies to the whole mix. ----

    virtual uint32_t GetTrackCount() const = 0;
    virtual uint32_t GetTrackType(uint32_t track) const = 0;
    virtual bool ClearTrackUnits(uint32_t track) = 0;
    virtual bool RemoveTrack(uint32_t track) = 0;
    virtual bool SetTrackEnabled(uint32_t track, uint32_t enabled) = 0;
    virtual bool GetTrackEnabled(uint32_t track, uint32_t* enabled) const = 0;
    virtual bool GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const = 0;
    virtual int32_t GetFirstEffectModeTrack() const = 0;
    virtual bool GetTrackEffectMode(uint32_t track, bool* effectMode) const = 0;
    virtual uint32_t GetUnitCount(uint32_t track) const = 0;
    virtual bool RemoveUnit(uint32_t track, uint32_t unit) = 0;
    virtual bool SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) = 0;
    virtual bool GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const = 0;
    virtual bool AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) = 0;
    virtual uint32_t GetTrackDSPID(uint32_t track) const = 0;
    virtual bool AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                            const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                            uint32_t channelMask) = 0;
    virtual bool GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                            std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                            uint32_t* channelMask) const = 0;
    virtual bool SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                                   const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                                   uint32_t channelMask) = 0;
    virtual bool AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) = 0;
    virtual bool GetTrackPlugInPath(uint32_t track, wchar_t* path) const = 0;
    virtual bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                            const std::vector<uint32_t>& customValues, uint32_t channelMask) = 0;
    virtual bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                            std::vector<uint32_t>* customValues, uint32_t* channelMask) const = 0;
    virtual bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                   const std::vector<uint32_t>& customValues, uint32_t channelMask) = 0;

    // ---- Envelopes, as in IWaveForm, except that a frame's place is its cnsKeyTime alone. ----

    /// Both append copies of all frames.
    virtual bool GetKeyFrameList(VolumeKeyFrames& frames) const = 0;
    virtual bool GetBalanceFrameList(BalanceFrames& frames) const = 0;
    virtual bool UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) = 0;
    virtual bool UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) = 0;
    virtual bool UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) = 0;
    /// `position` is a frame at the master track's rate.
    virtual float EvalKeyFrame(int64_t position) const = 0;
    virtual float EvalBalanceFrame(int64_t position) const = 0;

    /// Always 1.
    virtual double GetAdjustLengthRatio() const = 0;
};

}  // namespace brevasco
