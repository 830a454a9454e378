#pragma once

#include <brevasco/MediaInfo.h>
#include <brevasco/WaveForm.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>

#include "core/storage/VirtualWavList.h"
#include "model/chain/EffectChainOwner.h"
#include "model/envelope/Envelope.h"
#include "model/waveform/PlacementEpoch.h"
#include "model/waveform/SubSamplePeakCache.h"
#include "model/waveform/WaveEditNode.h"

namespace brevasco {

namespace RuntimeEffectProcessor {
struct EffectSegment;
}

/// Receives BV_NOTIFY_WAVE_HISTORY_CHANGED (value 0) and BV_NOTIFY_WAVE_ID_LIST (a WaveIdList that it must delete).
using BV_WAVEFORM_NOTIFY_CALLBACK = void (*)(uint32_t message, void* context, intptr_t value);

/// The format of a waveform and of the file it came from.
struct WaveFormFormat {
    uint32_t audioSubType = UINT32_MAX;
    int64_t duration = 0;  // 100 ns units; Init stores it as given
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t originalBitsPerSample = 0;
    uint32_t originalChannels = 0;
    uint32_t originalSampleRate = 0;
    uint32_t originalChannelMask = 0;
    uint32_t channelMask = 0;
};

/// The cache file into which one channel of the source was decoded.
struct ChannelPathEntry {
    uint32_t channelType = 0;
    std::wstring path;
};

/// How far region playback has come. The playback thread advances it.
struct RegionCursor {
    std::atomic<uint32_t> next = 0;           // index into the region list
    std::atomic<int64_t> skippedSamples = 0;  // frames passed over so far
};

/// The modes of CWaveForm::FillBuffer.
enum FillMode : uint32_t {
    kFillOneChannel = 1,   // the selected channel, into the first buffer
    kFillPlanes = 2,       // channel i into buffer i; channels that are not selected give silence
    kFillWholePlanes = 3,  // as kFillPlanes, and each buffer is silent past what is read, to its full length
};

/// The audio of one source file. IWaveForm describes the overridden methods. Hold one through a WaveFormRef.
///
/// It is edited on the engine's thread. The mix threads may read samples, envelopes and the chain meanwhile, but the
/// audio and the format change only while it is not being played.
class CWaveForm final : public EffectChainOwner<IWaveForm> {
public:
    /// Starts with one reference, eight empty channel lists and no effect chain.
    CWaveForm();
    ~CWaveForm() override;

    int32_t AddRef() override;
    int32_t Release() override;

    // ---- Set-up: Init, then fill the channel lists, then SetLength, ResetView and ResetKeyFrames ----

    /// Sets the format and starts an empty effect chain. Audio, totals and view stay. A record that is null keeps its
    /// present value. False, with nothing changed, for a channel count outside 0..8.
    bool Init(const WaveFormFormat& format, const WaveFormTagInfo* tags = nullptr,
              const WaveFormMediaInfo* mediaInfo = nullptr, const SpatialAudioInfo* spatialInfo = nullptr);
    /// Takes the path, the format and metadata (through Init), both totals and the view of another waveform.
    void InitLike(const CWaveForm& source);
    void SetNotifyCallback(BV_WAVEFORM_NOTIFY_CALLBACK function, void* context);
    /// `channel` is 0 to 7. List i starts with the speaker bit 1 << i, which an assignment to the list replaces.
    CVirtualWavList& GetChannelList(size_t channel) { return m_lists.at(channel); }
    const CVirtualWavList& GetChannelList(size_t channel) const { return m_lists.at(channel); }
    /// Sets the total and the duration that follows from it. The caller has given the lists that length.
    void SetLength(int64_t totalSamples);
    void SetDuration(int64_t duration) {
        m_duration = duration;
        NoteLengthChange();
    }
    void SetOriginalTotalSample(int64_t totalSamples) { m_originalTotal = totalSamples; }
    /// Shows the times from 0 to the duration.
    void ResetView();
    /// Makes both envelopes neutral: one frame at the start and one at the end.
    void ResetKeyFrames();

    // ---- Format and metadata ----

    std::wstring GetFilePath() const override { return m_path; }
    HRESULT SetFilePath(std::wstring path) override;
    int64_t GetDuration() const override { return m_duration; }
    int64_t GetTotalSample() const override { return m_total; }
    uint32_t GetSampleRate() const override { return m_format.sampleRate; }
    uint32_t GetBPS() const override { return static_cast<uint32_t>(m_format.bitsPerSample); }
    uint32_t GetFloatBPS() const override { return 32; }
    int32_t GetChannelCount() const override { return m_format.channels; }
    int64_t GetOriginalTotalSample() const override { return m_originalTotal; }
    uint32_t GetOriginalBPS() const override { return m_format.originalBitsPerSample; }
    uint32_t GetOriginalSampleRate() const override { return m_format.originalSampleRate; }
    uint32_t GetOriginalChannel() const override { return m_format.originalChannels; }
    uint32_t GetOriginalChannelMask() const override { return m_format.originalChannelMask; }
    uint32_t GetChannelMask() const override { return m_format.channelMask; }
    uint32_t GetAudioSubType() const override { return m_format.audioSubType; }
    uint32_t GetBlockAlign() const override { return static_cast<uint32_t>(m_format.channels * sizeof(float)); }
    uint32_t GetSourceBytesPerFrame() const { return GetBPS() / 8 * static_cast<uint32_t>(m_format.channels); }
    /// With the present duration.
    WaveFormFormat GetFormat() const;
    const WAVEFORMATEXTENSIBLE* GetWaveFormat() const override { return &m_waveFormat; }
    uint32_t GetChannelType(int32_t channel) const override;
    /// 0 beyond the channel count.
    std::array<uint32_t, kMaxChannels> GetChannelTypes() const;
    bool FindChannelByType(uint32_t type, int32_t* index) const override;
    WaveViewRange* GetViewRange() override { return &m_view; }
    WaveFormTagInfo* GetTagInfo() override { return &m_tags; }
    /// The tags as Init got them, which is what copies of the waveform start with.
    const WaveFormTagInfo& GetSourceTagInfo() const { return m_sourceTags; }
    WaveFormMediaInfo* GetMediaInfo() override { return &m_mediaInfo; }
    bool GetMediaSpatialAudioFlag() const override { return m_mediaInfo.bSpatialAudio; }
    const SpatialAudioInfo& GetSpatialAudioInfo() const { return m_spatialInfo; }
    std::vector<ChannelPathEntry>& GetChannelPaths() { return m_channelPaths; }
    const std::vector<ChannelPathEntry>& GetChannelPaths() const { return m_channelPaths; }
    void SetUserValue(int32_t value) override;
    int32_t GetUserValue() const override { return m_userValue; }
    bool HasUserValue() const override { return m_userValue >= 0; }
    bool GetExtraFlag() const override { return m_extraFlag; }
    void SetExtraFlag(bool flag) override { m_extraFlag = flag; }

    // ---- Reading (Reading.cpp). Nothing is allocated. ----

    float GetSample(int64_t position, int32_t channel, bool applyVolume) override;
    void GetSamples(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                    bool applyVolume) override;
    void GetSamples16(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                      bool applyVolume) override;
    void GetPeak(int32_t channel, int64_t first, int64_t last, float* minimum, float* maximum,
                 float samplesPerPixel) override;
    /// Reads bytes / (4 × buffers) frames. `selector` is kAllChannels or one speaker bit. With kFillPlanes the read is
    /// cut at the end. S_FALSE when `*bytesRead` is less than `bytes`; E_FAIL for a start outside the waveform.
    HRESULT FillBuffer(std::span<float* const> buffers, int64_t start, uint32_t bytes, uint32_t* bytesRead,
                       uint32_t selector, uint32_t mode) const;
    /// FillBuffer with kFillPlanes, then both envelopes. The effect chain does not run.
    HRESULT FillBufferWithKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes, uint32_t* bytesRead,
                                   uint32_t selector) const;
    HRESULT FillEffectBufferWithKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes, float* peaks,
                                         uint32_t mode, bool skipVolume) override;

    // ---- Editing the audio (SampleEditing.cpp) ----
    // These move segments and copy no samples. False means that nothing has changed. The lists stay the caller's, but
    // smoothing changes their ends in place. Envelopes, effect units, fades and the history are left to the caller.

    /// Cuts `first` to `last`, limited to the waveform, and appends the pieces to `cut`, whose entries may be null.
    /// With one speaker bit as the mask, that channel's range becomes silence and its pieces go to entry 0.
    bool CutWaveData(int64_t first, int64_t last, WavListView cut, uint32_t channelMask);
    /// Inserts `count` frames, the length of each list. The mask must be kAllChannels.
    bool InsertData(int64_t position, int64_t count, WavListView lists, uint32_t channelMask, bool smooth);
    /// Replaces `removeCount` frames by `insertCount`, channel i taking list i. When the mask leaves channels out and
    /// the counts differ, the channels meet again right after the range: `pad` puts silence there into the shorter
    /// ones; otherwise the longer ones lose the frames there, or the end of the new frames where nothing follows.
    bool RemoveData(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists, uint32_t channelMask,
                    bool pad, bool smooth);
    /// As RemoveData with padding and smoothing, for what an effect made: an end of it that is silent keeps its
    /// silence, so that a fade from or to nothing has no burst of the audio it replaced. So does an end that `silent`
    /// names.
    bool PutEffectOutput(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists,
                         uint32_t channelMask, SilentEnds silent = {});
    /// As RemoveData, but with one list per selected channel. With the mask kAllChannels each end of the new frames
    /// fades in from the audio that it replaces, as an effect's output does.
    bool ReplaceRange(int64_t start, int64_t removeCount, int64_t insertCount, WavListView lists, uint32_t channelMask,
                      bool pad);
    /// Exchanges all channel lists, with their speaker bits. The total is ResetFormat's or ReconfigByConvert's to set.
    bool ReplaceData(WavListView lists);
    /// Follows a growing recording (see CVirtualWavList::UpdateLength), and shows all of it.
    bool SetTotalSample(int64_t totalSamples, bool reopen);
    /// For undoing and redoing a conversion. Stops the pass that computes effect peaks, and waits for it.
    bool ResetFormat(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                     int64_t totalSamples, bool spatialAudio);
    /// For the conversion itself: also adapts the effect chain and the envelopes.
    bool ReconfigByConvert(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                           int64_t newTotal, int64_t oldTotal, std::span<const uint32_t, kMaxChannels> channelTypes,
                           bool spatialAudio);

    // ---- History (History.cpp) ----

    /// Discards the steps that were undone and those beyond the limit, appends this one and tells the host.
    void AddEditNode(WaveEditNode&& step);
    /// Discards one step, such as that of a cancelled run which has been undone, and reports its id.
    void ReleaseEditNodeCaches(int32_t index);
    /// Forgets every step without telling the host.
    void ClearEditHistory();
    int32_t GetEditNodeCount() const { return static_cast<int32_t>(m_history.size()); }
    /// Null outside the history. Valid until the history next changes.
    WaveEditNode* GetEditNode(int32_t index);
    int32_t GetEditNodeIndex() const override { return m_editIndex; }
    /// False unless the index is -1 or that of a step.
    bool SetEditNodeIndex(int32_t index);
    bool GetUndoCommandID(uint32_t* commandId) const override;
    bool GetRedoCommandID(uint32_t* commandId) const override;
    bool IsDirty() const override { return m_dirty || m_editIndex != -1; }
    void SetDirty(bool dirty) override { m_dirty = dirty; }

    // ---- Bookmarks, fades and regions (Marks.cpp) ----

    std::vector<WaveBookmark>* GetBookmarkList() override { return &m_bookmarks; }
    bool AddBookmark(WaveBookmark* bookmark) override;
    bool DeleteBookmark(int32_t index) override;
    /// One step for all. The indices may be in any order and repeat; one outside the list refuses the call.
    bool DeleteBookmarks(const int32_t* indices, uint32_t count);
    bool ModifyBookmark(int32_t index, const WaveBookmark* bookmark);
    bool CopyBookmark(std::vector<WaveBookmark>* out) const;
    /// Replays a bookmark step. `mode` is its edit type: add the list, remove it, or put its first entry at `index`.
    bool OffsetBookmark(uint32_t mode, const std::vector<WaveBookmark>* list, int32_t index);
    FileRegion* GetFileRegions() override { return m_fileRegions.data(); }
    /// Moves the fades. kFollowDelete: `a` to `b` were deleted. kFollowInsert: `b` frames were inserted at `a`.
    bool OffsetFileRegions(int32_t mode, int64_t a, int64_t b);
    void SetRegionList(const std::vector<SampleRange>* regions) override;
    /// Any thread.
    std::vector<SampleRange> GetRegionList() const override;
    void ClearRegionList() override;
    RegionCursor& GetRegionCursor() { return m_regionCursor; }
    HRESULT CheckRangeOverlap(bool* overlaps, int64_t start, int64_t end,
                              const std::vector<SampleRange>& ranges) const override;

    // ---- Envelopes (KeyFrames.cpp). `which` is kSnapshotCopy or kDragCopy. ----

    Envelopes& GetEnvelopes() { return m_envelopes; }
    const Envelopes& GetEnvelopes() const { return m_envelopes; }
    /// Puts the last frame of both envelopes at the end. Call it after every change of the length, once the other
    /// frames have been moved.
    void MoveLastKeyFramesToEnd();

    const VolumeKeyFrames* GetKeyFrameList(int32_t which) override;
    bool InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool noRecord) override;
    bool SetKeyFrame(int32_t index, CVolumeKeyFrame& frame, bool record) override;
    bool DeleteKeyFrame(int32_t index, const CVolumeKeyFrame& frame) override;
    bool ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& previous) override;
    bool ClearKeyFrame(bool record) override;
    const VolumeKeyFrames* GetStoredKeyFrame(bool which) const override { return &m_envelopes.volume.Stored(which); }
    bool IsKeyFrameChanged() const override { return m_envelopes.volume.IsChanged(); }
    bool GetVolumeRanges(std::vector<SampleRange>& ranges) const override;
    bool UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;
    bool UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) override;
    float EvalKeyFrame(int64_t position) const override { return m_envelopes.volume.Evaluate(position); }
    bool StoreKeyFrame(bool which);
    bool RestoreKeyFrame(bool which);
    bool ClearStoredKeyFrame(bool which);
    /// Appends; a null list is ignored.
    void CopyKeyFrame(VolumeKeyFrames* list) const;
    /// False for a null list.
    bool UpdateKeyFrameList(const VolumeKeyFrames* list);
    /// See Envelope::Follow.
    bool OffsetKeyFrame(int32_t mode, int64_t a, int64_t b, VolumeKeyFrames* saved, int64_t c);

    const BalanceFrames* GetBalanceFrameList(int32_t which) override;
    bool InsertBalanceFrame(int32_t index, CBalanceFrame& frame, bool noRecord) override;
    bool SetBalanceFrame(int32_t index, CBalanceFrame& frame, bool record) override;
    bool DeleteBalanceFrame(int32_t index, const CBalanceFrame& frame) override;
    bool ModifyBalanceFrame(int32_t index, const CBalanceFrame& previous) override;
    bool ClearBalanceFrame(bool record) override;
    const BalanceFrames* GetStoredBalanceFrame(bool which) const override { return &m_envelopes.balance.Stored(which); }
    bool IsBalanceFrameChanged() const override { return m_envelopes.balance.IsChanged(); }
    bool GetBalanceRanges(std::vector<SampleRange>& ranges) const override;
    bool UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;
    float EvalBalanceFrame(int64_t position) const override { return m_envelopes.balance.Evaluate(position); }
    bool StoreBalanceFrame(bool which);
    bool RestoreBalanceFrame(bool which);
    bool ClearStoredBalanceFrame(bool which);
    void CopyBalanceFrame(BalanceFrames* list) const;
    bool UpdateBalanceFrameList(const BalanceFrames* list);
    bool OffsetBalanceFrame(int32_t mode, int64_t a, int64_t b, BalanceFrames* saved, int64_t c);

    // ---- Effect chain (Effects.cpp; see also EffectChainOwner) ----

    int32_t GetTrackIndexByDSPID(uint32_t dspId) const override { return m_chain.GetTrackIndexByDSPID(dspId); }
    bool RemoveTrack(uint32_t track, bool retire) override { return m_chain.RemoveTrack(track, retire); }
    bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                    const EffectCustomSetting& custom, uint32_t channelMask) override;
    bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                    EffectCustomSetting* custom, uint32_t* channelMask) const override;
    bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                           const EffectCustomSetting& custom, uint32_t channelMask) override;
    bool SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) override;
    bool HasSpecialHandlingTrack() const override;
    double GetAdjustLengthRatio() const override;
    void SetAdjustLengthRatio(double ratio) override;
    HRESULT ReleaseRetiredVSTInstances() override;
    bool SetPreviewEffect(uint32_t track) override;
    bool AddPreviewDSPUnit(const PreviewUnitRecord& unit, uint32_t paramCount,
                           const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom) override;
    bool AddPreviewVSTUnit(const PreviewUnitRecord& unit, const std::vector<float>& params,
                           const EffectCustomSetting& custom) override;
    bool ClearPreviewEffect() override;

    /// Resets the effects before a run: those that are played, or those that compute effect peaks.
    HRESULT BeginProcess();
    /// Lets the effects give back what they hold while they run, once the waveform has played; they start afresh.
    void ReleaseEffectState();
    HRESULT BeginPreviewProcess();
    HRESULT ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                        std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                        float pannerValue) override;
    bool NeedReconfig() const;
    /// Whether ProcessData with the effect-mode tracks, in place, leaves `inputBytes` from `start` as they are.
    bool EffectsPassUnchanged(int64_t start, uint32_t inputBytes) const;
    HRESULT ReconfigEffects(bool forMixer);
    HRESULT UpdateEffectByChannel(uint32_t channels, bool forMixer);
    HRESULT GetEffectOutputFormat(WAVEFORMATEXTENSIBLE* format) const;

    /// A null snapshot is logged and changes nothing.
    void GetCurrentEffectListHistory(EffectList* snapshot) const;
    void SetCurrentEffectListHistory(const EffectList* snapshot);
    /// The snapshot that a clip keeps while it is remixed.
    const EffectList& GetStoredEffectList() const { return m_storedEffects; }
    bool StoreEffectList();
    bool RestoreEffectList();
    bool ClearStoredEffectList();
    /// Moves the units after the audio has changed, appending snapshots to `before` and `after` where given.
    ///   kFollowDelete   `start` to `endOrLength` were deleted       (only when the mask is kAllChannels)
    ///   kFollowInsert   `endOrLength` frames were inserted          (only when the mask is kAllChannels)
    ///   kFollowStretch  `endOrLength` frames became `newLength`
    ///   kFollowShift    `newLength` frames were inserted
    bool UpdateEffectUnits(int32_t mode, int64_t start, int64_t endOrLength, EffectList* before, EffectList* after,
                           uint32_t channelMask, int64_t newLength);

    // ---- Effect peaks (SubSamplePeaks.cpp) ----

    HRESULT ProcessCurrViewSubEffect(uint32_t pixels, uint32_t track, uint32_t unit, int32_t points) override;
    HRESULT ProcessTotalSubSampleEffect(int32_t pixels, bool withPreview) override;
    void CancelSubSampleEffect(bool resetSecondStep) override;
    bool IsSubSampleEffectCancelled() const override { return m_subSampleCancelled; }
    HRESULT ResetSubSampleCache(uint32_t cache) override;
    HRESULT GetSubSamplePeak(int32_t pixel, int32_t channel, float* minimum, float* maximum,
                             uint32_t cache) const override;
    void CommitSubSampleCache() override;
    /// Stores the extremes of each run of `samplesPerPeak` samples. E_ABORT when the second step has been cancelled.
    HRESULT CalcSubSampleEffectPeak(std::span<float* const> buffers, int64_t samplesPerPeak, int32_t firstPeak,
                                    int32_t peakCount, uint32_t cache);
    HRESULT CalcSubSampleEffectPeak_SingleChannel(std::span<float* const> buffers, int64_t samplesPerPeak,
                                                  int32_t firstPeak, int32_t peakCount, uint32_t cache,
                                                  int32_t channel);

private:
    friend bool CopyWaveForm(CWaveForm* destination, const CWaveForm* source, bool full);
    friend class WaveFormRef;
    struct Replacement;
    struct KeyFrameOps;
    struct SubSampleView;
    struct SubSampleChunk;

    void NoteLengthChange() const {
        if (!m_unshared)
            NoteSourceLengthChange();
    }
    bool HasChannel(int32_t channel) const { return channel >= 0 && channel < m_format.channels; }
    bool Replace(const Replacement& replacement);
    std::unique_lock<std::mutex> StopSubSamplePass();
    void SetFormat(int32_t channels, int32_t sampleRate, int32_t bitsPerSample, uint32_t channelMask,
                   int64_t totalSamples, bool spatialAudio);
    void ReportDiscardedIds(WaveIdList ids) const;
    void ResetEffectFormat();
    void ConvertEffects(uint32_t channelMask, int64_t newTotal, int64_t oldTotal,
                        std::span<const uint32_t, kMaxChannels> channelTypes);
    /// Reads up to the end of the audio, and repeats the last sample for the rest.
    void ReadForPeaks(int32_t channel, int64_t position, int64_t count, float* out) const;
    void GatherPixel(const SubSampleChunk& chunk, int64_t first, int64_t last, int32_t rowA, float spp,
                     std::span<float* const> input, int64_t offset) const;
    HRESULT ProcessSubSampleEffect(const SubSampleChunk& chunk,
                                   const std::deque<RuntimeEffectProcessor::EffectSegment>& segments,
                                   std::span<float* const> input, std::span<float* const> output,
                                   int64_t* processedBytes);
    HRESULT StorePeaks(const float* samples, int64_t samplesPerPeak, int32_t firstPeak, int32_t peakCount,
                       uint32_t cache, int32_t channel);

    std::atomic<int32_t> m_references = 1;
    BV_WAVEFORM_NOTIFY_CALLBACK m_notify = nullptr;
    void* m_notifyContext = nullptr;

    // Each list that carries a channel holds m_total frames. The lists and the envelopes lock themselves;
    // m_sampleLock makes an edit of several lists one change for a reader of a block, which playback is.
    std::array<CVirtualWavList, kMaxChannels> m_lists;
    mutable std::mutex m_sampleLock;  // held while the lists and their length change, and while a block is read
    std::atomic<int64_t> m_total = 0;
    std::atomic<int64_t> m_duration = 0;
    bool m_unshared = false;  // while a copy is made that nothing plays yet
    Envelopes m_envelopes;

    std::mutex m_mainLock;    // around the preview effect, which the effect peaks read
    std::mutex m_formatLock;  // held for a format change, and for the whole second pass of the effect peaks
    WaveFormFormat m_format;  // its duration is not kept up
    WAVEFORMATEXTENSIBLE m_waveFormat;
    std::atomic<bool> m_subSampleCancelled = false;
    std::array<SubSamplePeakCache, 3> m_peakCaches;  // by SUB_SAMPLE_CACHE_ value

    mutable std::mutex m_regionLock;
    std::vector<SampleRange> m_regions;  // guarded by m_regionLock
    RegionCursor m_regionCursor;

    // Engine thread only.
    std::wstring m_path;
    std::vector<ChannelPathEntry> m_channelPaths;
    int64_t m_originalTotal = 0;
    WaveViewRange m_view;
    WaveFormTagInfo m_tags;
    WaveFormTagInfo m_sourceTags;
    WaveFormMediaInfo m_mediaInfo;
    SpatialAudioInfo m_spatialInfo;
    std::array<FileRegion, 2> m_fileRegions;
    std::vector<WaveBookmark> m_bookmarks;
    std::deque<WaveEditNode> m_history;
    int32_t m_editIndex = -1;
    VolumeKeyFrames m_volumeResult;
    BalanceFrames m_balanceResult;
    EffectList m_storedEffects;
    double m_adjustLengthRatio = 1.0;
    int32_t m_userValue = -1;
    bool m_extraFlag = false;
    bool m_dirty = false;
};

/// Makes `destination` a copy that shares the source's cache files; bookmarks and history are not copied. With `full`
/// it also gets the envelopes and the effect chain, otherwise neutral envelopes. False, with nothing changed, for a
/// source without a path.
bool CopyWaveForm(CWaveForm* destination, const CWaveForm* source, bool full);

}  // namespace brevasco
