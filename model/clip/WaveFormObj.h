#pragma once

#include <brevasco/WaveFormObj.h>

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/Lock.h"
#include "core/PlanarBuffer.h"
#include "model/chain/EffectList.h"
#include "model/spatial/SpatialAudioWrapper.h"
#include "model/waveform/ChannelLists.h"
#include "model/waveform/PlacementEpoch.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

class CPlanarRingBuffer;
class CWaveForm;
struct MixEditNode;

/// The kind of TimeScaleKeyFrame that stretches a range.
inline constexpr int32_t kTimeScaleRange = 41;

/// Whether a ratio differs from both 1 and 0.
bool IsTimeStretchRate(double ratio);

/// An equal-power cross-fade of `n` ≥ 2 frames, written only for the indices `from` to `to`.
void CrossFade(const float* fadingOut, const float* fadingIn, float* out, int64_t n, int32_t from, int32_t to);

/// The gain ramps of the two fade records on `frames` frames from `start`, from `in` into `out` (which may be the
/// same planes). The second ramp applies to the result of the first.
void ApplyGainRamps(const FileRegion& fadeIn, const FileRegion& fadeOut, int64_t start,
                    std::span<const float* const> in, std::span<float* const> out, int64_t frames);

/// A trim pair and its twin at normal speed, in 100 ns units. A twin below 0 is not known, and the pair stands for
/// both scales.
struct ClipTrims {
    int64_t in = 0;
    int64_t out = 0;
    int64_t in1X = -1;
    int64_t out1X = -1;
};

/// Where a clip starts, and the sequence of its trims, read without a lock. It lives apart from the clip, in blocks
/// beside the cells of other clips, so that a track that moves thousands of clips at once touches a few pages of
/// cells rather than a page of each clip.
class alignas(16) PlacementCell {
public:
    /// A cell of zeros from the blocks; Free gives it back.
    static PlacementCell* Make();
    static void Free(PlacementCell* cell);

    /// For the track that holds the clip, under the track's lock, when it moves many clips at once. Only the start
    /// changes, so a reader's copy of the trims is whole either way and the sequence stays; no lock and no
    /// read-modify-write is needed, since only that track moves the clip so. The track notes the change of placement
    /// once for them all; a clip that reports its changes to another counter moves by ShiftObjPosition.
    void Shift(int64_t delta) {
        start.store(start.load(std::memory_order_relaxed) + delta, std::memory_order_release);
        shifts.store(shifts.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    /// The start, for the track that holds the clip; anyone else reads the trims whole.
    int64_t Start() const { return start.load(std::memory_order_relaxed); }

private:
    friend class CWaveFormObj;
    PlacementCell() = default;

    // A writer of the trims makes the sequence odd while it stores them, here and in the clip, and a reader takes a
    // copy between two equal even sequences. Shift, which stores the start alone, leaves the sequence.
    std::atomic<uint32_t> sequence = 0;
    std::atomic<uint32_t> shifts = 0;  // by Shift, modulo 2^32; a part of the placement version
    std::atomic<int64_t> start = 0;
};

/// One placement of a waveform on a track. IWaveFormObj describes the overridden methods.
///
/// The engine's thread edits it while one mix thread renders it. The start and the trims are written under the clip
/// lock, except that the track that holds the clip moves the start alone under its own lock; the current effect is
/// guarded by the DSP lock, and the regions and the rendered waveform's exchange by the remix lock, which is taken
/// after the DSP lock. The envelopes lock themselves.
class CWaveFormObj final : public IWaveFormObj {
public:
    /// With `copy` the clip plays a private copy of `source` (with its envelopes and chain when `copyKeyFrames`);
    /// otherwise it takes over the caller's reference. Throws std::bad_alloc when no format converter can be made.
    CWaveFormObj(IWaveForm* source, uint32_t trackId, bool record, bool copyKeyFrames, bool copy);
    ~CWaveFormObj() override;
    CWaveFormObj(const CWaveFormObj&) = delete;
    CWaveFormObj& operator=(const CWaveFormObj&) = delete;

    /// The count starts at 0; Release never deletes.
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t GetRefCount() const { return m_nRef.load(); }

    /// The waveform that the clip plays, or null.
    CWaveForm* GetWaveForm() const { return m_pWaveForm.get(); }
    /// While a remix keeps it: the other copy.
    CWaveForm* GetAlternateWaveForm() const { return m_pAlternate.get(); }

    // ---- Place and trims (WaveFormObj.cpp) ----
    int64_t GetObjPosition() const override;
    void SetObjPosition(int64_t start);
    /// Moves the start by `delta`.
    void MoveObjPosition(int64_t delta);
    /// The same for the track that holds the clip (PlacementCell::Shift), which reports the change unless the clip's
    /// counter is `track`'s.
    void ShiftObjPosition(int64_t delta, const std::atomic<uint64_t>* track) {
        m_cell->Shift(delta);
        if (std::atomic<uint64_t>* reported = m_owner.load(std::memory_order_acquire); reported != track)
            NoteClipChange(reported);
    }
    /// The clip's cell, which lives as long as the clip.
    PlacementCell* Cell() const { return m_cell.get(); }
    void SetTrimInTime(int64_t time);
    void SetTrimOutTime(int64_t time);
    void SetTrimInTime1X(int64_t time);
    void SetTrimOutTime1X(int64_t time);
    /// Moves the start by the change of trim-in and keeps the ratio. False without a waveform or with a ratio of 0.
    bool SetTrimRange(int64_t trimIn, int64_t trimOut);
    int64_t GetObjTrimOutRaw() const;
    int64_t GetObjTrimInRaw() const;
    int64_t GetObjDuration(bool onClipScale) const override;
    /// The start, and an end from the trims alone that is never before GetObjPosition() + GetObjDuration(true). Reads
    /// no more than the clip, for walks over long tracks.
    std::pair<int64_t, int64_t> GetObjSpanBound() const;
    int64_t GetObjTotalSample() const override;
    int64_t GetTrimInTime() const override;
    int64_t GetTrimOutTime() const override;
    int64_t GetTrimInTime1X() const override;
    int64_t GetTrimOutTime1X() const override;
    /// The trims as frames of the waveform, limited to the clip's audio.
    int64_t GetTrimInPosition() const;
    int64_t GetTrimOutPosition() const;
    double GetStretchRatio() const override;
    void SyncTrimTime1X() override;
    bool IsSamePlacement(const CWaveFormObj* other) const;
    /// Grows with every change of the start, the trims, the regions and the selection.
    uint64_t PlacementVersion() const {
        return m_placementVersion.load(std::memory_order_acquire) + m_cell->shifts.load(std::memory_order_acquire);
    }

    uint32_t GetTrackID() const override { return m_nTrackId.load(); }
    void SetTrackID(uint32_t id) { m_nTrackId = id; }
    bool IsOnTrack() const { return m_bOnTrack.load(); }
    void SetOnTrack(bool onTrack) { m_bOnTrack = onTrack; }
    /// The counter of the track that the clip's changes are reported to. A clip reports to one track: Adopt is false,
    /// and changes nothing, while another counter has the clip; Disown lets go only of `counter`.
    bool Adopt(std::atomic<uint64_t>* counter) {
        std::atomic<uint64_t>* none = nullptr;
        return m_owner.compare_exchange_strong(none, counter, std::memory_order_acq_rel) || none == counter;
    }
    bool ReportsTo(const std::atomic<uint64_t>* counter) const {
        return m_owner.load(std::memory_order_acquire) == counter;
    }
    void Disown(std::atomic<uint64_t>* counter) {
        m_owner.compare_exchange_strong(counter, nullptr, std::memory_order_acq_rel);
    }
    bool IsRecord() const { return m_bRecord.load(); }
    void SetRecord(bool record) {
        m_bRecord = record;
        NotePlacementChange();
    }
    int32_t GetObjReserved() const override { return 0; }
    int32_t GetFrontOverlapID() const override { return m_nFrontOverlapId.load(); }
    int32_t GetEndOverlapID() const override { return m_nEndOverlapId.load(); }
    void SetFrontOverlapID(int32_t id) { m_nFrontOverlapId = id; }
    void SetEndOverlapID(int32_t id) {
        m_nEndOverlapId = id;
        NotePlacementChange();
    }
    void SetIdleMode(bool idle) override;
    bool IsIdleMode() const override;
    void SetInfoBlock(const int64_t values[5], int32_t which) override;
    void SetObjRange(int64_t start, int64_t end) override;
    void GetObjRange(int64_t* start, int64_t* end) const override;
    /// The selection as SetObjRange left it, without asking the waveform.
    std::pair<int64_t, int64_t> GetRenderRange() const { return {m_llRangeStart.load(), m_llRangeEnd.load()}; }

    // ---- State kept around a wave edit of the clip (WaveFormObj.cpp, ClipKeyFrames.cpp) ----
    /// Empty lists until RebuildObjKeyFrame.
    const WavListVector& GetChannelLists() const { return m_channelLists; }
    WavListVector& GetChannelLists() { return m_channelLists; }
    /// The format of the waveform when the lists were saved. No channels: nothing has been saved.
    const WAVEFORMATEXTENSIBLE& GetSavedFormat() const { return m_savedFormat; }
    int32_t GetSavedBitsPerSample() const { return m_savedBits; }
    bool GetSavedSpatialAudioFlag() const { return m_savedSpatialAudio; }
    int64_t GetSavedSampleCount() const { return m_llSampleCount; }
    const VolumeKeyFrames& GetSavedKeyFrames() const { return m_savedVolume; }
    const BalanceFrames& GetSavedBalanceFrames() const { return m_savedBalance; }
    const EffectList& GetEffectListSnapshot() const { return m_effectSnapshot; }
    ClipTrims GetRestoreTrims() const { return m_restoreTrims; }
    void SetRestoreTrims(ClipTrims trims) { m_restoreTrims = trims; }
    void SetTrainedTrims(ClipTrims trims) { m_trainedTrims = trims; }
    /// Training and rendering to the cache call this once they have stored the envelopes and the chain.
    void NoteRemixStateStored() { m_bRemixStateStored = true; }

    // ---- IWaveForm, answered for the clip (WaveFormObj.cpp) ----
    std::wstring GetFilePath() const override;
    HRESULT SetFilePath(std::wstring path) override;
    float GetSample(int64_t position, int32_t channel, bool applyVolume) override;
    void GetSamples(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                    bool applyVolume) override;
    void GetSamples16(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                      bool applyVolume) override;
    void GetPeak(int32_t channel, int64_t first, int64_t last, float* minimum, float* maximum,
                 float samplesPerPixel) override;
    int64_t GetDuration() const override;
    int64_t GetTotalSample() const override;
    uint32_t GetSampleRate() const override;
    uint32_t GetBPS() const override;
    uint32_t GetFloatBPS() const override;
    int32_t GetChannelCount() const override;
    int64_t GetOriginalTotalSample() const override;
    uint32_t GetOriginalBPS() const override;
    uint32_t GetOriginalSampleRate() const override;
    uint32_t GetOriginalChannel() const override;
    uint32_t GetOriginalChannelMask() const override;
    uint32_t GetChannelMask() const override;
    uint32_t GetAudioSubType() const override;
    uint32_t GetBlockAlign() const override;
    bool GetUndoCommandID(uint32_t* commandId) const override;
    bool GetRedoCommandID(uint32_t* commandId) const override;
    bool IsDirty() const override;
    void SetDirty(bool dirty) override;
    std::vector<WaveBookmark>* GetBookmarkList() override;
    bool AddBookmark(WaveBookmark* bookmark) override;
    bool DeleteBookmark(int32_t index) override;
    int32_t GetEditNodeIndex() const override { return -1; }
    WaveViewRange* GetViewRange() override;
    WaveFormTagInfo* GetTagInfo() override;
    WaveFormMediaInfo* GetMediaInfo() override;
    uint32_t GetChannelType(int32_t channel) const override;
    int32_t GetTrackIndexByDSPID(uint32_t dspId) const override;
    bool AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) override;
    uint32_t GetTrackDSPID(uint32_t track) const override;
    bool AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) override;
    bool GetTrackPlugInPath(uint32_t track, wchar_t* path) const override;
    bool ClearTrackUnits(uint32_t track) override;
    bool RemoveTrack(uint32_t track, bool retire) override;
    uint32_t GetTrackCount() const override;
    int32_t GetFirstEffectModeTrack() const override;
    uint32_t GetTrackType(uint32_t track) const override;
    bool AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                    const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                    uint32_t channelMask) override;
    bool GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                    std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                    uint32_t* channelMask) const override;
    bool SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                           const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                           uint32_t channelMask) override;
    bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                    const EffectCustomSetting& custom, uint32_t channelMask) override;
    bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                    EffectCustomSetting* custom, uint32_t* channelMask) const override;
    bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                           const EffectCustomSetting& custom, uint32_t channelMask) override;
    bool RemoveUnit(uint32_t track, uint32_t unit) override;
    bool SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) override;
    uint32_t GetUnitCount(uint32_t track) const override;
    bool SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) override;
    double GetAdjustLengthRatio() const override;
    bool SetTrackEnabled(uint32_t track, uint32_t enabled) override;
    bool GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const override;
    bool GetTrackEnabled(uint32_t track, uint32_t* enabled) const override;
    bool GetTrackEffectMode(uint32_t track, bool* effectMode) const override;
    bool HasSpecialHandlingTrack() const override;
    void SetRegionList(const std::vector<SampleRange>* regions) override;
    std::vector<SampleRange> GetRegionList() const override;
    void ClearRegionList() override;
    void SetUserValue(int32_t value) override;
    int32_t GetUserValue() const override;
    bool HasUserValue() const override;
    bool FindChannelByType(uint32_t type, int32_t* index) const override;
    const WAVEFORMATEXTENSIBLE* GetWaveFormat() const override;
    HRESULT CheckRangeOverlap(bool* overlaps, int64_t start, int64_t end,
                              const std::vector<SampleRange>& ranges) const override;
    /// The waveform's, under the remix lock.
    HRESULT ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                        std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                        float pannerValue) override;
    HRESULT FillEffectBufferWithKeyFrame(std::span<float* const>, int64_t, uint32_t, float*, uint32_t, bool) override {
        return E_NOTIMPL;
    }
    HRESULT ProcessCurrViewSubEffect(uint32_t, uint32_t, uint32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT ProcessTotalSubSampleEffect(int32_t, bool) override { return E_NOTIMPL; }
    void CancelSubSampleEffect(bool) override {}
    bool IsSubSampleEffectCancelled() const override { return false; }
    HRESULT ResetSubSampleCache(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetSubSamplePeak(int32_t, int32_t, float*, float*, uint32_t) const override { return E_NOTIMPL; }
    void CommitSubSampleCache() override {}
    bool SetPreviewEffect(uint32_t) override { return false; }
    bool AddPreviewDSPUnit(const PreviewUnitRecord&, uint32_t, const std::vector<EffectParamItem>&,
                           const EffectCustomSetting&) override {
        return false;
    }
    bool AddPreviewVSTUnit(const PreviewUnitRecord&, const std::vector<float>&, const EffectCustomSetting&) override {
        return false;
    }
    bool ClearPreviewEffect() override { return false; }
    FileRegion* GetFileRegions() override;
    /// The waveform learns the ratio only from the trim setters.
    void SetAdjustLengthRatio(double) override {}
    bool GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const override;
    HRESULT ReleaseRetiredVSTInstances() override { return E_NOTIMPL; }
    bool GetExtraFlag() const override { return false; }
    void SetExtraFlag(bool) override {}
    bool GetMediaSpatialAudioFlag() const override;

    // ---- Key frames (ClipKeyFrames.cpp) ----
    const VolumeKeyFrames* GetKeyFrameList(int32_t which) override;
    bool InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool noRecord) override;
    bool SetKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool record) override;
    bool DeleteKeyFrame(int32_t index, const CVolumeKeyFrame& frame) override;
    bool ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& previous) override;
    bool ClearKeyFrame(bool record) override;
    const VolumeKeyFrames* GetStoredKeyFrame(bool which) const override;
    bool IsKeyFrameChanged() const override;
    bool GetVolumeRanges(std::vector<SampleRange>& ranges) const override;
    bool UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;
    bool UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) override;
    float EvalKeyFrame(int64_t position) const override;
    const BalanceFrames* GetBalanceFrameList(int32_t which) override;
    bool InsertBalanceFrame(int32_t index, CBalanceFrame& frame, bool noRecord) override;
    bool SetBalanceFrame(int32_t index, CBalanceFrame& frame, bool record) override;
    bool DeleteBalanceFrame(int32_t index, const CBalanceFrame& frame) override;
    bool ModifyBalanceFrame(int32_t index, const CBalanceFrame& previous) override;
    bool ClearBalanceFrame(bool record) override;
    const BalanceFrames* GetStoredBalanceFrame(bool which) const override;
    bool IsBalanceFrameChanged() const override;
    bool GetBalanceRanges(std::vector<SampleRange>& ranges) const override;
    bool UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;
    float EvalBalanceFrame(int64_t position) const override;

    const VolumeKeyFrames* GetObjKeyFrames() override;
    const VolumeKeyFrames* GetObjTempKeyFrames(bool which) override;
    const BalanceFrames* GetObjBalanceFrames() override;
    const BalanceFrames* GetObjTempBalanceFrames(bool which) override;
    const VolumeKeyFrames* GetObjKeyFrameList() override;
    const BalanceFrames* GetObjBalanceFrameList() override;
    /// Inserts after the frame at `index`, computing the frame's position and writing it into `frame`.
    bool InsertObjKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool mayAppend);
    bool InsertObjBalanceFrame(int32_t index, CBalanceFrame& frame);
    bool DeleteObjKeyFrame(int32_t index);
    bool DeleteObjBalanceFrame(int32_t index);
    bool ReplaceObjKeyFrame(int32_t index, CVolumeKeyFrame& frame);
    bool ReplaceObjBalanceFrame(int32_t index, CBalanceFrame& frame);
    /// Empties the envelope.
    bool ClearObjKeyFrame();
    bool ClearObjBalanceFrame();
    /// With kind kTimeScaleRange: the frames between the first and the last from `a` on, b frames of which become c.
    bool TimeScaleKeyFrame(int32_t kind, int64_t a, int64_t b, int64_t unused, int64_t c);
    bool TimeScaleBalanceFrame(int32_t kind, int64_t a, int64_t b, int64_t unused, int64_t c);
    bool StoreKeyFrame(bool which);
    bool StoreBalanceFrame(bool which);
    bool ClearStoredKeyFrame(bool which);
    bool ClearStoredBalanceFrame(bool which);
    bool UpdateVolumeKeyFrameList(const VolumeKeyFrames* list);
    /// The clip's envelopes continue their last segment after the last frame.
    float EvalKeyFrameObjEx(int64_t position) const;
    float EvalBalanceFrameObjEx(int64_t position) const;
    bool RebuildObjKeyFrame() override;
    bool SyncEffectList() override;
    /// Applies the envelopes to a block from `start`, in place. The mode block is the track's.
    HRESULT FillBufferKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                               const MasterKeyFrameMode* mode, uint32_t selector);
    /// The same for the part from `start` of the block of `blockFrames` from `blockStart`, which it lies within: the
    /// part comes out as it does within the whole block.
    HRESULT FillPartKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                             const MasterKeyFrameMode* mode, int64_t blockStart, int64_t blockFrames);

    // ---- Effect chain pass-throughs (WaveFormObj.cpp) ----
    void GetCurrentEffectListHistory(EffectList* snapshot) const;
    void SetCurrentEffectListHistory(const EffectList* snapshot);
    bool StoreEffectList();
    bool ClearStoredEffectList();
    const EffectList* GetSplitList() const;
    HRESULT UpdateWaveFormEffectByChannel(uint32_t channels);
    HRESULT ReconfigEffects() override;
    uint16_t GetEffectOutputChannel() const override;
    bool PurgeWaveEditHistory() override;

    const std::vector<RemixRegion>* GetRemixRegions() const override;
    void GetObjFileName(wchar_t* name) const override;
    bool IsSameWaveForm(const IWaveForm* waveform) const override;

    // ---- Range edits and cloning (ClipRangeEdits.cpp) ----
    /// Removes `first` to `last` from the waveform and records it in `node`. False, with the node untouched, for a
    /// range that is empty once it is cut to the waveform.
    bool DeleteObjRange(int64_t first, int64_t last, MixEditNode* node);
    /// Keeps only `first` to `last`.
    bool CutObjRange(int64_t first, int64_t last, MixEditNode* node);
    /// A new clip with a count of 0 over a private copy of the waveform, or null.
    CWaveFormObj* Clone() const;
    /// Rescales the key frames' times by a / b.
    bool UpdateTrackObjRange(double a, double b);
    /// Rescales the effect units' ranges by a / b.
    void UpdateTrackObjRangeEx(double a, double b);

    // ---- Current effect and profile (CurrentDSP.cpp) ----
    uint32_t GetCurrentDSPID() const override { return m_nCurrentDSPID.load(); }
    void CreateCurrentDSP(uint32_t dspId) override;
    /// The instance with one more use, or null.
    IDSPInstance* AddRefCurrentDSP();
    int32_t ReleaseCurrentDSP();
    void SetCurrentDSPFormat() override;
    bool SetCurrentDSPParam(uint32_t index, const DSPParamValue* value, uint32_t type) override;
    void SetApplyDSP(bool apply) override;
    bool GetApplyDSP() const override { return m_bApply.load(); }
    /// Only the flag: the clip keeps the waveform, regions and trims that it plays.
    void SetApplyFlagOnly(bool apply) { m_bApply = apply; }
    bool LoadEffectProfile(const wchar_t* path) override;
    bool SaveEffectProfile(const wchar_t* path) override;
    const uint8_t* GetEffectProfile() override;
    int32_t GetEffectProfileSize() const { return static_cast<int32_t>(m_profile.size()); }

    // ---- Remix (Remix.cpp) ----
    void UpdateRemixRegions(bool refetch, bool force) override;
    void ClearRemixRegions() override;
    void SetEnableRemix(bool fit) override;
    void RestoreOriginalTrim() override;
    void SetWorkMode(uint32_t mode) override { m_nWorkMode = mode; }
    uint32_t GetWorkMode() const override { return m_nWorkMode.load(); }
    void RetimeRemixRegions() override;
    /// Prepares the tailor and its carry store. Throws std::bad_alloc when the tailor cannot be made.
    void InitRemixDSP();
    /// Keeps an untouched copy of the waveform as the alternate.
    bool StoreWaveForm();
    bool ReleaseStoredWaveForm();
    int64_t GetRemixedTotalSamples() const { return m_llRemixedTotalSamples; }

    // ---- Rendering (ClipRender.cpp, SourceStages.cpp, OutputStage.cpp) ----
    HRESULT InitEffectProcess();
    /// Prepares the clip for a run in `format`.
    HRESULT InitRenderDSPs(const MixOutputFormat& format);
    void ReleaseRenderDSPs();
    /// Frees the ring and the work buffers of rendering, for a clip that has stopped playing; the next render makes
    /// them again and seeks. A clip holds them only while it plays.
    void ReleaseRenderBuffers();
    bool HoldsRenderBuffers() const { return m_pRingBuffer != nullptr || !m_SourceBuffers.Empty(); }
    bool IsPreparedFor(const MixOutputFormat& format) const;
    const MixOutputFormat& GetRenderFormat() const { return m_RenderFormat; }
    const WAVEFORMATEXTENSIBLE& GetRenderWaveFormat() const { return m_wfxRender; }
    /// Renders `bytes` over all planes from the output-rate frame `position` of the clip's time line. A request that
    /// cannot be filled within 50 passes that yield nothing ends short, with success.
    HRESULT FillBuffer(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* bytesOut,
                       const MasterKeyFrameMode* mode, uint32_t selector);
    void ResetStretchPosition() override { m_llStretchNextPos = -1; }
    void ResetAdjustAudioPosition() override { m_llAdjustNextPos = -1; }
    /// The gain ramps of the waveform's fade records on a block.
    HRESULT RecalcBakingBuffer(int64_t start, std::span<const float* const> in, int32_t bytes,
                               std::span<float* const> out, uint32_t* outBytes);

    // ---- Spatial placement ----
    void SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) override;
    void SetSpatialAudioGain(float gain) override { m_fSpatialGain = gain; }
    const zorvane::SpatialAudioPosition* GetSpatialAudioPosition() const override { return &m_spatialPosition; }
    float GetSpatialAudioGain() const override { return m_fSpatialGain; }
    void UpdateSpatialAudioPosition(const zorvane::SpatialAudioPosition& track);
    void UpdateSpatialAudioGain(float track);
    bool ClearUpSpatialAudio();

private:
    struct Carry {
        PlanarBuffer buffers;
        uint32_t capacity = 0;  // bytes per channel
        uint32_t fill = 0;      // bytes per channel
    };
    struct Trims {
        int64_t start = 0;
        int64_t in = 0;
        int64_t out = 0;
        int64_t in1X = 0;
        int64_t out1X = 0;
    };
    struct StageIo;

    /// Without a lock, so that a track can go over the spans of many clips quickly.
    Trims ReadTrims() const;
    void StoreTrims(const Trims& trims, bool tellWaveForm);
    /// m_csClip is held.
    void WriteTrims(const Trims& trims);
    static double RatioOf(const Trims& trims);
    void Touch() {
        m_placementVersion.fetch_add(1, std::memory_order_acq_rel);
        NoteClipChange(m_owner.load(std::memory_order_acquire));
        NotePlacementChange();
    }
    void SetTrimsFrom(ClipTrims trims);
    void RestoreRemixState();
    void LeaveRemix();
    void ExchangeWaveForms();

    IDSPInstance* CurrentInstance() const { return m_pAdjustAudio.get(); }
    static std::unique_ptr<IDSPInstance> MakeInstance(uint32_t dspId);
    static void RebuildCarry(Carry& carry, size_t channels, uint32_t rate);

    /// Reads plainly into `work`, which is silent already unless `writesAll`; with it every frame is written, silence
    /// where nothing is read.
    HRESULT FillPlain(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                      uint32_t selector, bool writesAll = false);
    HRESULT FillStretchBuffer(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                              uint32_t selector);
    HRESULT FillAdjustAudioBuffer(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                                  uint32_t selector);

public:
    HRESULT FillRemixBuffer(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                            uint32_t selector);
    HRESULT FillTailorBuffer(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                             uint32_t selector);

    /// A tailor of its own, with its own position, carry and buffers, so that a render reads the clip's time line
    /// while the mix goes on playing through the clip's stages.
    class PrivateTailor {
    public:
        PrivateTailor();
        ~PrivateTailor();
        PrivateTailor(const PrivateTailor&) = delete;
        PrivateTailor& operator=(const PrivateTailor&) = delete;

    private:
        friend class CWaveFormObj;
        std::unique_ptr<IDSPInstance> dsp;
        std::atomic<int64_t> next = -1;
        Carry carry;
        PlanarBuffer input;
        PlanarBuffer output;
    };
    /// Prepares the tailor for the clip's format and ratio, from the start of the time line.
    HRESULT InitPrivateTailor(PrivateTailor& tailor) const;
    /// FillTailorBuffer through the caller's tailor. The clip's stages stay untouched.
    HRESULT FillTailorBuffer(PrivateTailor& tailor, std::span<float* const> work, int64_t position, uint32_t bytes,
                             uint32_t* produced, uint32_t selector);

private:
    HRESULT RunStage(IDSPInstance* dsp, double factor, std::atomic<int64_t>& expected, Carry& carry, bool tailor,
                     uint32_t dspId, std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                     uint32_t selector) {
        return RunStage(dsp, factor, expected, carry, m_StageInput, m_StageOutput, tailor, dspId, work, position, bytes,
                        produced, selector);
    }
    HRESULT RunStage(IDSPInstance* dsp, double factor, std::atomic<int64_t>& expected, Carry& carry,
                     PlanarBuffer& stageInput, PlanarBuffer& stageOutput, bool tailor, uint32_t dspId,
                     std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                     uint32_t selector);
    HRESULT ReadSource(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* got,
                       uint32_t selector, bool remixed);
    HRESULT OutputStage(uint32_t produced, uint32_t blockBytes, float clipFraction, const MasterKeyFrameMode* mode,
                        uint32_t selector, bool* wrote);
    HRESULT WriteToRing(std::span<float* const> planes, uint32_t bytes);
    /// Whether the next block of `blockBytes`, read plainly, comes out of the stages as it went in, apart from its
    /// envelopes, so that it can be rendered where it is to be delivered.
    bool RendersStraight(int64_t blockStart, uint32_t blockBytes) const;
    /// Makes the ring and the work buffers, which only a clip that goes through its stages needs.
    void EnsureStageBuffers(size_t planes, size_t bytesPerPlane, size_t sourceChannels, uint32_t blockBytes);
    void SeekTo(int64_t position);
    float ClipFraction() const;

    // Read by the mix without a lock, once prepared.
    MixOutputFormat m_RenderFormat;
    WAVEFORMATEXTENSIBLE m_wfxRender{};
    DSPBlockInfo m_SourceBlockInfo;
    DSPBlockInfo m_ConverterBlockInfo;
    DSPBlockInfo m_ChannelConverterBlockInfo;
    DSPBlockInfo m_SurroundBlockInfo;
    bool m_bPrepared = false;

    // The render stages; only the rendering thread and InitRenderDSPs touch them.
    std::unique_ptr<IDSPInstance> m_pConverter;
    std::unique_ptr<IDSPInstance> m_pChannelConverter;
    std::unique_ptr<IDSPInstance> m_pSpatialResampler;
    std::unique_ptr<IDSPInstance> m_pQXSurround;
    std::unique_ptr<IDSPInstance> m_pTimeStretch;
    std::unique_ptr<IDSPInstance> m_pRemixTailor;
    float m_fStretchSpeed = 0.0f;  // as the time stretch was last told

    // The current effect, guarded by m_csDSP.
    mutable CriticalSection m_csDSP;
    std::unique_ptr<IDSPInstance> m_pAdjustAudio;
    std::vector<std::unique_ptr<IDSPInstance>> m_retiredDSPs;  // replaced while a training pass held them
    int32_t m_nDSPUsers = 0;
    std::atomic<uint32_t> m_nCurrentDSPID = DSP_ID_NONE;
    std::atomic<bool> m_bApply = false;

    std::atomic<int64_t> m_llNextRequestPos = -1;
    std::atomic<int64_t> m_llSourceReadPos = -1;
    // The source frame where the block that the straight path has served in part began, or -1 between blocks.
    int64_t m_llPartBlockStart = -1;
    std::atomic<int64_t> m_llStretchNextPos = -1;
    std::atomic<int64_t> m_llAdjustNextPos = -1;
    Carry m_StretchCarry;
    Carry m_AdjustCarry;

    SpatialAudioWrapper m_spatial;
    zorvane::SpatialAudioPosition m_spatialPosition;
    float m_fSpatialGain = 0.0f;

    // The waveform that plays, the untouched copy a remix keeps, and which of the two carries the remix.
    WaveFormRef m_pWaveForm;
    WaveFormRef m_pAlternate;
    CWaveForm* m_pRemixWaveForm = nullptr;

    mutable CriticalSection m_csClip;  // guards the idle flag and the writing of the trims
    bool m_bIdle = false;
    struct CellRelease {
        void operator()(PlacementCell* cell) const { PlacementCell::Free(cell); }
    };
    // The start and the sequence of the trims; the other trims, under the same sequence.
    const std::unique_ptr<PlacementCell, CellRelease> m_cell{PlacementCell::Make()};
    struct {
        std::atomic<int64_t> in = 0;
        std::atomic<int64_t> out = 0;
        std::atomic<int64_t> in1X = 0;
        std::atomic<int64_t> out1X = 0;
    } m_trims;
    std::atomic<uint64_t> m_placementVersion = 0;
    std::atomic<std::atomic<uint64_t>*> m_owner = nullptr;
    std::atomic<int64_t> m_llRangeStart = -1;
    std::atomic<int64_t> m_llRangeEnd = -1;

    std::atomic<uint32_t> m_nTrackId;
    std::atomic<int32_t> m_nRef = 0;
    std::atomic<bool> m_bOnTrack = false;
    std::atomic<bool> m_bRecord;
    std::atomic<int32_t> m_nFrontOverlapId = -1;
    std::atomic<int32_t> m_nEndOverlapId = -1;

    // Engine thread only.
    VolumeKeyFrames m_volumeResult;
    BalanceFrames m_balanceResult;
    WavListVector m_channelLists;
    WAVEFORMATEXTENSIBLE m_savedFormat{};
    int32_t m_savedBits = 0;
    bool m_savedSpatialAudio = false;
    VolumeKeyFrames m_savedVolume;
    BalanceFrames m_savedBalance;
    int64_t m_llSampleCount = 0;
    ClipTrims m_restoreTrims;
    ClipTrims m_trainedTrims;
    std::optional<int32_t> m_heldVideoSubType;
    EffectList m_effectSnapshot;
    bool m_bRemixStateStored = false;  // since the remix was last left
    std::vector<uint8_t> m_profile;

    // The remix, guarded by m_csRemix.
    mutable CriticalSection m_csRemix;
    std::vector<RemixRegion> m_regions;
    std::vector<RemixRegion> m_retimed;
    int64_t m_llRemixedTotalSamples = 0;
    bool m_bFit = false;
    std::optional<std::vector<std::pair<int64_t, int64_t>>> m_segments;
    std::atomic<uint32_t> m_nWorkMode = REMIX_WORK_MODE_NONE;

    // The work buffers of rendering, kept from call to call while the clip plays, and the ring, made by its first
    // render.
    PlanarBuffer m_SourceBuffers;
    PlanarBuffer m_OutputBuffers;
    PlanarBuffer m_Temporaries;
    PlanarBuffer m_StageInput;
    PlanarBuffer m_StageOutput;
    PlanarBuffer m_SpatialOutput;
    std::unique_ptr<CPlanarRingBuffer> m_pRingBuffer;
};

/// A clip as an element of a track, with its times as frames at the clip's output rate.
class CTrackObj {
public:
    explicit CTrackObj(CWaveFormObj* clip) : m_pClip(clip) {}
    CWaveFormObj* Clip() const { return m_pClip; }

    int64_t GetObjPosition() const;
    int64_t GetObjTotalSample() const;
    int64_t GetTrimInPosition() const;
    /// The last frame that the clip plays: the one before its trim-out, and at most the clip's total / ratio − 1.
    int64_t GetLastFramePosition() const;
    HRESULT FillBuffer(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* bytesOut,
                       const MasterKeyFrameMode* mode, uint32_t selector) const;

private:
    uint32_t Rate() const;

    CWaveFormObj* m_pClip;
};

/// The DSP manager that every clip uses, made on first use. Throws std::bad_alloc when it or the effect cannot be
/// made.
std::unique_ptr<IDSPInstance> CreateClipDSPInstance(uint32_t dspId);
/// Forgets the manager, so that the next instance comes from the component table as it is then.
void ResetClipDSPManager();

}  // namespace brevasco
