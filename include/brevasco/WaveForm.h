#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/KeyFrame.h>
#include <brevasco/Result.h>
#include <brevasco/Types.h>
#include <brevasco/WaveFormRecords.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// The audio of one source file with its envelopes, bookmarks, effect chain and undo history.
///
/// Positions and lengths are sample frames, times are 100 ns units, and byte counts are totals over all planes of
/// 32-bit float samples. Call it on the engine's thread unless a method says otherwise. A returned pointer belongs to
/// the waveform; a clip that has no waveform answers null instead. A null output is refused.
class BREVASCO_INTERFACE IWaveForm {
public:
    virtual ~IWaveForm() = default;

    /// Both return the new count and may be called on any thread. A waveform deletes itself at 0.
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

    /// The path of the source media file.
    virtual std::wstring GetFilePath() const = 0;
    virtual HRESULT SetFilePath(std::wstring path) = 0;

    // ---- Reading. With `applyVolume` a sample is scaled by the volume envelope and limited to -1..1. ----

    /// 0 outside the waveform or its channels.
    virtual float GetSample(int64_t position, int32_t channel, bool applyVolume) = 0;
    /// Reads nothing unless the whole range lies inside the waveform. `*bytes` grows by what was read.
    virtual void GetSamples(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                            bool applyVolume) = 0;
    /// As GetSamples, but `out` is filled with zeros when nothing can be read.
    virtual void GetSamples16(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                              bool applyVolume) = 0;
    /// Widens `*minimum` and `*maximum` by the frames `first` to `last`; both become 0 for an unknown channel.
    /// Above 256 samples per pixel the answer comes from the peak files.
    virtual void GetPeak(int32_t channel, int64_t first, int64_t last, float* minimum, float* maximum,
                         float samplesPerPixel) = 0;

    // ---- Format. "Original" values describe the source file, before any conversion. ----

    virtual int64_t GetDuration() const = 0;
    virtual int64_t GetTotalSample() const = 0;
    virtual uint32_t GetSampleRate() const = 0;
    /// The bit depth that the file is treated as; the samples themselves always have GetFloatBPS() = 32 bits.
    virtual uint32_t GetBPS() const = 0;
    virtual uint32_t GetFloatBPS() const = 0;
    virtual int32_t GetChannelCount() const = 0;
    virtual int64_t GetOriginalTotalSample() const = 0;
    virtual uint32_t GetOriginalBPS() const = 0;
    virtual uint32_t GetOriginalSampleRate() const = 0;
    virtual uint32_t GetOriginalChannel() const = 0;
    virtual uint32_t GetOriginalChannelMask() const = 0;
    virtual uint32_t GetChannelMask() const = 0;
    virtual uint32_t GetAudioSubType() const = 0;
    /// The bytes of one float frame.
    virtual uint32_t GetBlockAlign() const = 0;

    // ---- History ----

    /// False when there is nothing to undo (redo). Otherwise true, and for steps that change audio `*commandId`
    /// receives an id by which to label the menu; for other steps it is left as it was.
    virtual bool GetUndoCommandID(uint32_t* commandId) const = 0;
    virtual bool GetRedoCommandID(uint32_t* commandId) const = 0;
    /// True when marked dirty or when any step of the history is in force.
    virtual bool IsDirty() const = 0;
    virtual void SetDirty(bool dirty) = 0;

    // ---- Bookmarks. Each change is one undo step. ----

    virtual std::vector<WaveBookmark>* GetBookmarkList() = 0;
    /// Writes the place it got into `bookmark->index`. False at the limit or when that time has a bookmark.
    virtual bool AddBookmark(WaveBookmark* bookmark) = 0;
    virtual bool DeleteBookmark(int32_t index) = 0;

    // ---- Volume envelope. It may be edited during playback. An index outside the list gives false. ----

    /// A copy of all frames (`which` = -1) or of one, valid until the next call.
    virtual const VolumeKeyFrames* GetKeyFrameList(int32_t which) = 0;
    /// Inserts after the frame at `index`, or at the end when there is no such frame. `frame.sampleKeyTime` is
    /// computed from the time and limited to the waveform. Records an undo step unless `noRecord` is set.
    virtual bool InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool noRecord) = 0;
    /// Replaces a frame, computing its position likewise. Records an undo step if `record` is set.
    virtual bool SetKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool record) = 0;
    /// Removes the frame at `index` and records an undo step. `frame` is not read.
    virtual bool DeleteKeyFrame(int32_t index, const CVolumeKeyFrame& frame) = 0;
    /// Changes nothing, but records that the frame at `index` has been changed from `previous`.
    virtual bool ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& previous) = 0;
    /// Keeps only the first and the last frame, both at 1. False with fewer than two frames.
    virtual bool ClearKeyFrame(bool record) = 0;
    /// The copy kept around remix work (true), or the one that a drag counts from (false).
    virtual const VolumeKeyFrames* GetStoredKeyFrame(bool which) const = 0;
    /// True with more than two frames, or with two of which one is not 1.
    virtual bool IsKeyFrameChanged() const = 0;
    /// Appends the stretches over which the envelope is not 1.
    virtual bool GetVolumeRanges(std::vector<SampleRange>& ranges) const = 0;
    /// One step of dragging the listed frames: `delta` counts from their values at the step that had `begin`, and is
    /// shrunk so that all of them stay in range. `end` finishes the drag. No undo step is recorded.
    virtual bool UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) = 0;
    /// The same for one frame, or for all with a negative index; here each frame is limited on its own.
    virtual bool UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) = 0;
    /// The volume at a position. Any thread.
    virtual float EvalKeyFrame(int64_t position) const = 0;

    // ---- Balance envelope: the twins of the above ----

    virtual const BalanceFrames* GetBalanceFrameList(int32_t which) = 0;
    virtual bool InsertBalanceFrame(int32_t index, CBalanceFrame& frame, bool noRecord) = 0;
    virtual bool SetBalanceFrame(int32_t index, CBalanceFrame& frame, bool record) = 0;
    virtual bool DeleteBalanceFrame(int32_t index, const CBalanceFrame& frame) = 0;
    virtual bool ModifyBalanceFrame(int32_t index, const CBalanceFrame& previous) = 0;
    virtual bool ClearBalanceFrame(bool record) = 0;
    virtual const BalanceFrames* GetStoredBalanceFrame(bool which) const = 0;
    virtual bool IsBalanceFrameChanged() const = 0;
    virtual bool GetBalanceRanges(std::vector<SampleRange>& ranges) const = 0;
    virtual bool UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) = 0;
    virtual float EvalBalanceFrame(int64_t position) const = 0;

    /// The index of the last history step in force, or -1.
    virtual int32_t GetEditNodeIndex() const = 0;
    virtual WaveViewRange* GetViewRange() = 0;
    virtual WaveFormTagInfo* GetTagInfo() = 0;
    virtual WaveFormMediaInfo* GetMediaInfo() = 0;
    /// The speaker bit of a channel; 1 for an unknown one.
    virtual uint32_t GetChannelType(int32_t channel) const = 0;

    // ---- Effect chain: tracks (one effect each) of units (a range with its settings). Safe during playback. ----
    // Units of a track are in time order and do not overlap. A negative position appends a track. A channel mask is
    // a set of speaker bits, or 0x80000000 for all channels. The Get...Unit methods append to their vectors.

    /// The first track that runs this effect, or -1.
    virtual int32_t GetTrackIndexByDSPID(uint32_t dspId) const = 0;
    virtual bool AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) = 0;
    /// 0xFFFFFFFF unless it is a DSP track.
    virtual uint32_t GetTrackDSPID(uint32_t track) const = 0;
    virtual bool AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) = 0;
    /// `path` has room for 260 characters.
    virtual bool GetTrackPlugInPath(uint32_t track, wchar_t* path) const = 0;
    virtual bool ClearTrackUnits(uint32_t track) = 0;
    /// With `retire` a plug-in stays loaded until ReleaseRetiredVSTInstances.
    virtual bool RemoveTrack(uint32_t track, bool retire) = 0;
    virtual uint32_t GetTrackCount() const = 0;
    /// The first track that was added with `effectMode`, or -1.
    virtual int32_t GetFirstEffectModeTrack() const = 0;
    /// 1 for a DSP track, 2 for a VST track, 4 for an unknown track.
    virtual uint32_t GetTrackType(uint32_t track) const = 0;
    virtual bool AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                            const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                            uint32_t channelMask) = 0;
    virtual bool GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                            std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                            uint32_t* channelMask) const = 0;
    virtual bool SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                                   const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                                   uint32_t channelMask) = 0;
    /// Of `custom`, a plug-in unit uses the custom values only.
    virtual bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                            const EffectCustomSetting& custom, uint32_t channelMask) = 0;
    /// Any of the out pointers may be null.
    virtual bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                            EffectCustomSetting* custom, uint32_t* channelMask) const = 0;
    virtual bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                   const EffectCustomSetting& custom, uint32_t channelMask) = 0;
    virtual bool RemoveUnit(uint32_t track, uint32_t unit) = 0;
    /// False when the range is empty or meets a neighbour.
    virtual bool SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) = 0;
    virtual uint32_t GetUnitCount(uint32_t track) const = 0;
    /// A unit that is not valid, like a track that is not enabled, is passed over.
    virtual bool SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) = 0;
    virtual double GetAdjustLengthRatio() const = 0;
    virtual bool SetTrackEnabled(uint32_t track, uint32_t enabled) = 0;
    virtual bool GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const = 0;
    virtual bool GetTrackEnabled(uint32_t track, uint32_t* enabled) const = 0;
    virtual bool GetTrackEffectMode(uint32_t track, bool* effectMode) const = 0;
    /// True when the chain holds the effect that runs after all others and needs separate output planes.
    virtual bool HasSpecialHandlingTrack() const = 0;

    // ---- The ranges that region playback walks ----

    /// Keeps the place that playback has reached in the list; ClearRegionList resets it.
    virtual void SetRegionList(const std::vector<SampleRange>* regions) = 0;
    virtual std::vector<SampleRange> GetRegionList() const = 0;
    virtual void ClearRegionList() = 0;

    /// A number of the host's, -1 until set. A negative value is ignored.
    virtual void SetUserValue(int32_t value) = 0;
    virtual int32_t GetUserValue() const = 0;
    virtual bool HasUserValue() const = 0;

    /// Finds the channel with this speaker bit. `index` may be null; it receives -1 when there is none.
    virtual bool FindChannelByType(uint32_t type, int32_t* index) const = 0;
    /// Always 32-bit float.
    virtual const WAVEFORMATEXTENSIBLE* GetWaveFormat() const = 0;
    /// Whether `start` to `end` meets one of `ranges`, which are in ascending order.
    virtual HRESULT CheckRangeOverlap(bool* overlaps, int64_t start, int64_t end,
                                      const std::vector<SampleRange>& ranges) const = 0;

    /// Runs a block through the effect chain; input and output may be the same planes. `*outputBytes` is the room on
    /// entry and the bytes written on return. `pannerValue` is the block's place in the material, 0 to 1, or -1.
    virtual HRESULT ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                                std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                                float pannerValue) = 0;
    /// Applies both envelopes to a block in place and widens `peaks`: minimum and maximum of channel 0, then of
    /// channel 1. While an envelope is active, the modes EFFECT_BUFFER_LEFT_ONLY and EFFECT_BUFFER_RIGHT_ONLY silence
    /// the other channels; `skipVolume` counts only in the other modes.
    virtual HRESULT FillEffectBufferWithKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                                                 float* peaks, uint32_t mode, bool skipVolume) = 0;

    // ---- Effect peaks: how the view range will look after the effect chain, from a few samples per pixel ----

    /// The quick pass, for one unit, with `points` samples at each extreme. Fills the first-step cache.
    virtual HRESULT ProcessCurrViewSubEffect(uint32_t pixels, uint32_t track, uint32_t unit, int32_t points) = 0;
    /// The fine pass, for the whole chain and at least 20 pixels. Fills the second-step cache and, `withPreview`, the
    /// current cache with the preview effect in place of its track. May run on another thread; E_ABORT when cancelled.
    virtual HRESULT ProcessTotalSubSampleEffect(int32_t pixels, bool withPreview) = 0;
    virtual void CancelSubSampleEffect(bool resetSecondStep) = 0;
    /// True from a cancellation or a format change until the next fine pass starts.
    virtual bool IsSubSampleEffectCancelled() const = 0;
    /// `cache` is a SUB_SAMPLE_CACHE_ value.
    virtual HRESULT ResetSubSampleCache(uint32_t cache) = 0;
    /// E_UNEXPECTED for a pixel that has not been computed. May be called while a pass runs.
    virtual HRESULT GetSubSamplePeak(int32_t pixel, int32_t channel, float* minimum, float* maximum,
                                     uint32_t cache) const = 0;
    /// Copies the second-step cache to the current one.
    virtual void CommitSubSampleCache() = 0;

    /// The preview effect: the effect of `track` with units of its own, which are drawn but not played.
    virtual bool SetPreviewEffect(uint32_t track) = 0;
    virtual bool AddPreviewDSPUnit(const PreviewUnitRecord& unit, uint32_t paramCount,
                                   const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom) = 0;
    virtual bool AddPreviewVSTUnit(const PreviewUnitRecord& unit, const std::vector<float>& params,
                                   const EffectCustomSetting& custom) = 0;
    virtual bool ClearPreviewEffect() = 0;

    /// Two records: FILE_REGION_FADE_IN and FILE_REGION_FADE_OUT.
    virtual FileRegion* GetFileRegions() = 0;
    /// The stretch ratio by which the positions of effect units are divided.
    virtual void SetAdjustLengthRatio(double ratio) = 0;
    /// Non-zero when the effect cannot run with the present channel count.
    virtual bool GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const = 0;
    virtual HRESULT ReleaseRetiredVSTInstances() = 0;
    virtual bool GetExtraFlag() const = 0;
    virtual void SetExtraFlag(bool flag) = 0;
    /// Whether the source holds ambisonic audio.
    virtual bool GetMediaSpatialAudioFlag() const = 0;
};

}  // namespace brevasco
