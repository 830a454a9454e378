/// The engine object. This header is its table of contents: each group of methods names the file that defines it.
/// IBrevasco documents the overrides.
#pragma once

#include <brevasco/IAudioKernel.h>
#include <brevasco/IBrevasco.h>

#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/EngineServices.h"
#include "core/Lock.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

class CGOperationHelper;
class ChannelCacheWriter;
class CQuarnelWrapper;
class CSingleFileTranscoderWrapper;
class CWaveForm;
class CWaveFormObj;
class CWaveTrack;
struct CacheFileRecord;
struct ChannelListRange;
struct ChannelCacheBuildState;
struct ChannelListSet;
struct ConvertedChannels;
struct ConverterStage;
struct DSPBufferSizes;
struct KeyFrameUpdateInfo;
struct MasterEffectListEntry;
struct MixEditNode;
struct WaveEditNode;

struct ArrangementState;
struct BakingState;
struct CacheState;
struct DspState;
struct EffectWriterState;
class FullDiskStop;
struct OutputChunk;
class IZVAuTran;
struct HeldState;
struct HostState;
struct MediaState;
struct MetronomeState;
struct RecordClip;
struct MixHistoryState;
struct PlacementState;
struct PlaybackState;
struct PluginState;
struct ProjectState;
struct RecordingState;
struct RenderState;
struct RepairState;
struct SpectralState;
struct SpectralEditParams;
class SpectralEngineWrapper;
struct TrackState;
struct WaveClipboardState;
struct WaveEditorState;

/// What a change of the track map, the mix format or the play waveform holds.
struct MixLock {
    AutoLock playback;
    AutoLock trackMap;
};

/// The order of locks is: the media engine's transport lock (taken by CQuarnelWrapper's set-up and transport calls),
/// m_csPlayback, m_csTrackMap, m_csSelectDSP, m_csParam, then those of tracks, clips and waveforms.
///
/// ProcessCommand and QueryInfo catch what their handlers throw. Every other override that can throw, if only
/// std::bad_alloc, ends in a handler from "kernel/ExceptionBarrier.h".
class CBrevasco final : public IBrevasco, public IAudioKernel, public IEngineServices {
public:
    CBrevasco();
    ~CBrevasco() override;

    // ======== The host ========

    // editing/CommandDispatcher.cpp
    bool ProcessCommand(int32_t command, void* record) override;

    // kernel/Queries.cpp
    bool QueryInfo(int32_t query, int32_t index, void* out) override;
    bool QueryPlayPosition(bool ofMix, int64_t& time);
    bool QueryPlayLevels(ChannelPeaks& peaks);

    // kernel/HostChannels.cpp
    bool SetNotifyCallback(BV_NOTIFY_CALLBACK callback, void* context) override;
    bool SetTempFolder(const wchar_t* folder) override;
    wchar_t* GetTempFolder(wchar_t* buffer) override;
    void SetClientHandle(void* handle) override;
    void SetProgressCallback(BV_NOTIFY_CALLBACK callback, void* context) override;
    bool GetCancelFlag() override;
    /// On the notification channel. Hold no lock that the host's handler might need. Any thread, as are the next two.
    void NotifyHost(uint32_t message, intptr_t value = 0) override;
    /// On the progress channel. False when it has no function.
    bool NotifyProgress(uint32_t message, intptr_t value = 0);
    /// Stores the value for BV_QUERY_PROCESS_PROGRESS and sends BV_NOTIFY_PROGRESS when the value changed.
    void ReportProgress(int32_t percent);
    /// Makes the next ReportProgress send its value whatever it is: an operation begins.
    void StartProgress();
    /// The notification function of every waveform that the engine makes.
    static void ForwardHostNotification(uint32_t message, void* engine, intptr_t value);
    std::wstring TempFolder() const override;

    // kernel/HostSettings.cpp
    void SetPlaybackFile(const wchar_t* path) override;
    bool IsExportRunning() override;
    HRESULT GetVideoTrack(IWaveForm** waveForm) override;
    void SetFileRegion(const FileRegion& region, bool fadeIn) override;
    void SetHostValue(uint32_t value) override;
    uint32_t GetHostValue() override;
    void SetHostValue64(uint64_t value) override;
    void SetMixVideoRange(int64_t start, int64_t end, int64_t length) override;
    void SetMixVideoRotation(uint32_t code) override;
    void SetMix360Flag(uint32_t flag) override;
    uint32_t GetMix360Flag() override;
    void SetMixVideoSize(uint32_t width, uint32_t height) override;
    void SetEffectPreviewFlag(uint32_t flag) override;
    uint32_t GetLoadedVideoSubType() override;
    void Reserved174() override;
    bool GetProjectPluginPaths(const std::set<std::wstring>** paths) override;
    void ResetAlignCounter() override;
    bool SetMixerPanelMap(const MixerPanelMap* panels) override;
    bool GetMixerPanelMap(MixerPanelMap** panels) override;
    void SetVideoTrackExist(bool exists) override;
    bool GetVideoTrackExist() override;
    bool SetHardwareDecode(bool enable) override;
    bool ResetAudioOutputDevice() override;
    void SetAudioOutputDevice(const wchar_t* name) override;
    /// These two make their object on first use, but only on the thread that made the engine; else they give null.
    CQuarnelWrapper* Quarnel() const;
    CSingleFileTranscoderWrapper* Transcoder() const;

    // ======== Cache files ========

    // kernel/cache/CacheFiles.cpp
    void LoadCacheDatabase(const wchar_t* path) override;
    /// Any thread.
    void AddCacheFile(const std::wstring& path, bool unique = false) override;
    /// Lists the files of `files` as cache files, then commits them, so that they outlive the writer.
    void CommitCacheFiles(ChannelCacheWriter& files);
    /// Deletes a cache file that this engine made and nothing uses any more, with its peak file, and takes it off the
    /// list.
    void RemoveCacheFile(const std::wstring& path);
    /// Saves the files that a saved or opened project names from deletion at shut-down: through the database or,
    /// failing that, by name. The result is the database's. With `addOnly` the database keeps the files that it
    /// lists for the project already. With `letGoOfOld` (a save), the files that the project listed before and that
    /// no project lists any more are deleted at shut-down as well, as far as they are cache files of this engine's
    /// temporary folders and still nobody lists them then.
    HRESULT KeepProjectCacheFiles(std::span<const CacheFileRecord> files, const std::wstring& projectPath,
                                  bool addOnly = false, bool letGoOfOld = false);
    void FreeCacheFile();
    /// Extends a plain WAV file with silence. Leaves any other file as it is.
    virtual void AppendSlienceDataToWavFile(const std::wstring& path, int64_t duration);

    // ======== Effect instances ========

    // kernel/EffectInstances.cpp
    HRESULT InitEffectManager() override;
    HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) override;
    HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) override;
    IDSPInstance* CreateDSPInstance(uint32_t dspId) override;
    void ReleaseDSPInstance(IDSPInstance** instance) override;
    HRESULT GetParamNumber(IDSPInstance* instance, uint32_t* count) override;
    HRESULT GetParamInfo(IDSPInstance* instance, uint32_t index, DSPParamInfo* info) override;
    HRESULT GetParamValue(IDSPInstance* instance, uint32_t index, void* value) override;
    HRESULT SetParamValue(IDSPInstance* instance, uint32_t index, const void* value) override;
    HRESULT SetInputType(IDSPInstance* instance, const WAVEFORMATEX* format) override;
    HRESULT SelectDSP(uint32_t dspId) override;
    void GetCurrentDSPId(uint32_t* dspId) override;
    void ReleaseCurrentDSP() override;
    int32_t ProcessCurrentDSP(void* buffer, uint32_t first, uint32_t second, uint32_t third) override;
    bool SetEffectCustomSetting(int32_t dspId, const std::vector<uint32_t>* values) override;
    bool GetEffectCustomSetting(int32_t dspId, std::vector<uint32_t>* values) override;
    bool ClearEffectCustomSettings() override;
    uint32_t GetDeNoiseLevelCurveSize() override;
    bool GetDeNoiseLevelCurve(void* curve) override;
    bool GetDeNoiseProfile(std::vector<std::vector<float>>* profile) override;
    bool IsClipDSPApplied(IWaveFormObj* clip) override;

    // ======== Open waveforms ========

    // editing/wave/Import.cpp
    bool ContinueImport() override;
    bool BVProcessAddAudioFile(const AddAudioFileInfo& info);

    // kernel/media/MediaTags.cpp
    void GetMediaAttribute(const wchar_t* path, WaveFormTagInfo* tags);
    /// `out` holds 520 characters; false when the file has no such property.
    bool GetMediaProperty(const wchar_t* path, const wchar_t* canonicalName, wchar_t* out);

    // editing/wave/OpenWaveForms.cpp
    bool BVProcessCloseWave(const int32_t& index);
    bool BVProcessSetCurrentWaveFromObj(const WaveObjRef& clip);
    bool BVProcessNewWaveFromObj(const WaveObjRef& clip);
    bool BVProcessRemoveOpenWave(const int32_t& index);
    bool BVProcessNewWave(const NewWaveInfo& info);
    /// Null when there is none; likewise the next.
    CWaveForm* CurrentWaveForm() const;
    CWaveForm* OpenWaveForm(int64_t index) const;
    uint32_t ChannelSelection() const;
    /// In the current waveform. `index` is optional, and -1 after a miss.
    bool FindChannelByType(uint32_t channelType, int32_t* index) const;
    /// Null changes nothing. Takes LockMix().
    void SetPlayWaveForm(CWaveForm* waveForm);
    /// Call before letting go of a waveform: it stops being the current and the play waveform, and its playback or
    /// export ends. Not under m_csPlayback.
    void ForgetWaveForm(CWaveForm* waveForm);

    // editing/wave/WaveFormMaking.cpp
    IWaveForm* DuplicateWaveForm(IWaveForm* source) override;
    /// An empty waveform that reports to the host.
    WaveFormRef NewWaveForm();
    /// One with the source's path, format and length, but without audio or key frames. Null for null.
    WaveFormRef CreateWaveForm(CWaveForm* source);
    /// Gives the empty channels the audio of the waveform's listed cache files. False when it ends up without any.
    bool CreateWaveFormFromCacheFile(CWaveForm* waveForm);
    /// Fills the step that replaces `range` of the current waveform's selected channels by `files`, one for each of
    /// them, and lists the files. A failure leaves `node` as it was.
    HRESULT CreateRenderEditNode(WaveEditNode& node, SampleRange range, int64_t newLength,
                                 std::span<const std::wstring> files);
    /// Of the current waveform.
    void GetCurrentEffectListHistory(std::vector<MasterEffectListEntry>* effects);
    void SetCurrentEffectListHistory(const std::vector<MasterEffectListEntry>* effects);

    // ======== The wave editor ========

    // editing/wave/RangeEditing.cpp
    bool BVProcessCopyRange(const SampleRange& range);
    bool BVProcessCutRange(const SampleRange& range, bool cut, bool notify);
    bool BVProcessPasteRange(const SampleRange& range);
    bool BVProcessCropRange(const SampleRange& range);

    // editing/wave/MultiRangeEditing.cpp
    void PasteRangeList(int64_t position) override;
    bool DeleteRanges(const SampleRange* span, std::vector<SampleRange>& ranges, int32_t cacheId,
                      bool copyFirst) override;
    bool CopyRangesToRangeList(std::vector<SampleRange>& ranges) override;

    // editing/wave/Conversion.cpp
    bool BVProcessConvert(const ConvertInfo& info);

    // editing/wave/ConversionWorkers.cpp
    // Each converts the whole current waveform into new files. A failure or a cancel (E_ABORT) leaves no file. A
    // request that the worker does not serve writes nothing and gives S_OK.
    HRESULT ConvertAllChannels(uint32_t rate, uint32_t bits, uint32_t channels, ConvertedChannels& out);
    /// More channels at the same rate, through the up-mixer in `surroundMode`.
    HRESULT ConvertExpandChannels(uint32_t rate, uint32_t channels, int32_t surroundMode, ConvertedChannels& out);
    HRESULT ConvertExpandChannelsResample(uint32_t rate, uint32_t bits, uint32_t channels, int32_t surroundMode,
                                          ConvertedChannels& out);

    // editing/wave/ResampledCache.cpp
    // Bring copied audio to the rate of `target` in new files. S_FALSE, with `out` untouched, at the same rate.
    /// The wave clipboard with `useClipboard`; otherwise the channel-cache build set.
    HRESULT MatchWaveClipboardRate(ChannelListSet* out, CWaveForm* target, bool useClipboard);
    /// The channel cache that command 92 took, brought to the target's rate into `out`; S_FALSE when the rates match.
    HRESULT ResampleChannelCacheBuild(ChannelCacheBuildState& out, CWaveForm* target);
    /// Appends one entry per range of the range list, which `useRangeList` must select; a failure keeps the entries
    /// of the ranges before it. The entries' lists are the caller's.
    HRESULT WriteChannelCacheAndPeaks(std::vector<ChannelListRange>* out, CWaveForm* target, bool useRangeList);

    // editing/wave/EffectChainEdit.cpp
    void BeginEffectChainEdit() override;

    // editing/wave/WaveHistory.cpp
    void RecordEffectChainEdit(const SampleRange* range) override;
    bool BVProcessUndoWave();
    bool BVProcessRedoWave();
    /// Applies a step to the current waveform and tells the host.
    bool ProcessEditNode(WaveEditNode* node, bool undo);

    // editing/wave/ClipEditCommit.cpp
    bool BVProcessCommitWaveObjEdit(const CommitWaveObjEditInfo& info);
    bool BVProcessWaveObjDataOperation(const WaveObjRef& clip);

    // ======== Playback and audio export ========

    // kernel/playback/PullInterface.cpp
    int32_t GetStreamConstant() override;
    HRESULT ReadAudioData(uint8_t* buffer, int32_t* byteCount, int64_t* mediaStart, int64_t* mediaEnd,
                          int64_t* presentationStart, int64_t* presentationEnd) override;
    int64_t GetDuration() override;
    HRESULT GetMediaFormat(WAVEFORMATEXTENSIBLE* format) override;
    HRESULT putStart(const int64_t* startTime) override;
    HRESULT putStop() override;

    // kernel/playback/StreamCallbacks.cpp
    // Registered by the play and export commands with the media-engine wrapper, which calls them with the engine as
    // context: for each block while ReadAudioData runs, and once with `endOfStream` on the wrapper's event thread.
    static HRESULT WaveStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                      bool endOfStream, void* engine);
    static HRESULT MixStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                     bool endOfStream, void* engine);
    static HRESULT MetronomeStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                           bool endOfStream, void* engine);
    /// Renders the mix from the play position; kEndOfRange once the range is read and delivered. Under m_csPlayback.
    HRESULT MixRender(std::span<float* const> out, int32_t bytesWanted, int32_t* bytesProduced);
    /// Reads the play waveform with its envelopes from the play position, jumping over the regions of its region
    /// list; kEndOfRange once the range is read. Under m_csPlayback.
    HRESULT ReadSkippingRegions(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced);
    /// Ends a stream: says so to the host or, repeating, starts the range again. Holds no engine lock.
    HRESULT OnEndOfStream(bool mix);
    /// The message callback of an export: clears the export flags at its end and passes the code on.
    static HRESULT RelayEngineEvent(uint32_t code, void* engine);

    // kernel/playback/PlayCommands.cpp
    bool BVProcessPlayWave(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool repeat);
    bool BVProcessPlayMix(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool repeat, bool playNow,
                          uint32_t engineMode, bool streamOption);
    bool BVProcessPreview(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool plugin, bool repeat,
                          bool playNow, uint32_t engineMode);
    bool BVProcessPlayMetronome(int64_t end);
    bool BVProcessStopPlayback();
    bool BVProcessPausePlayback();
    bool BVProcessSetPlayPosition(int64_t time);
    bool BVProcessSetEngineStreamRange(const PlayEngineRangeInfo& info);
    /// Whether the stream that is set up, playing or being exported reads the play waveform.
    bool IsStreamingPlayWaveForm() const;
    /// Lets every spatial clip of the mix render its source anew; false when one of them could not.
    bool ResetSpatialClips();

    // kernel/playback/ExportCommands.cpp
    bool BVProcessSetMixOutputFormat(const MixOutputFormat& format);
    bool BVProcessSetWaveOutputFormat(const WaveOutputFormat& format);
    bool BVProcessExportWaveAudio(const ExportSetting& setting);
    bool BVProcessExportMixAudio(const ExportSetting& setting);
    /// The stream of an export, up to the call that hands it to the media engine. False when it is refused.
    bool SetUpWaveExport(const ExportSetting& setting, bool video);
    bool SetUpMixExport(const ExportSetting& setting, bool video);
    /// Sets up an audio export's stream with `setUp` and hands it to the media engine to encode.
    bool StartAudioExport(const ExportSetting& setting, bool (CBrevasco::*setUp)(const ExportSetting&, bool));
    bool BVProcessHaltEngine();

    // kernel/playback/RenderStages.cpp
    HRESULT InitMixBuffers(bool mix);
    HRESULT InitProcessBuffers();
    /// A null `input` is the play waveform's format; likewise in the next.
    bool InitWavePlaybackConverter(ConverterStage& stage, uint32_t channels, uint32_t rate,
                                   const WAVEFORMATEXTENSIBLE* input);
    bool InitQXSurround(uint32_t channels, uint32_t rate, int32_t mode, const WAVEFORMATEXTENSIBLE* input);
    /// The surround effect from `input` to `channels` in `stage`, touching nothing else; emptied on failure.
    bool BuildSurroundStage(ConverterStage& stage, uint32_t channels, int32_t mode, const WAVEFORMATEXTENSIBLE& input);
    HRESULT SetSpeedDSPInputType();
    HRESULT SetSpeedDSPInputTypeForWave();
    HRESULT BeginProcessAllTracks(const MixOutputFormat& format, int32_t mode);

    /// `kind` is a BV_EFFECT_KIND. Sizes for the current waveform or, unless `useCurrentWave`, the play waveform.
    HRESULT GetDSPBufferSize(DSPBufferSizes& sizes, uint32_t kind, bool useCurrentWave);
    /// GetDSPBufferSize's work, writing `sizes` without m_csPlayback.
    HRESULT MeasureDSPBufferSize(DSPBufferSizes& sizes, uint32_t kind, bool useCurrentWave);
    /// The open plug-in's channels and a chunk of kPluginChunkBytes; also gives it the rate and resumes it.
    HRESULT GetPluginBufferSize(DSPBufferSizes& sizes, CWaveForm* wave);
    static constexpr int32_t kPluginChunkBytes = 28'000;
    /// Makes the converter from the float `input` to the samples of `stream`: integers are limited to full scale,
    /// floats are not.
    bool InitPlaybackConverter(const WAVEFORMATEXTENSIBLE& input, const WAVEFORMATEXTENSIBLE& stream);

    // kernel/playback/EffectBlock.cpp
    /// Fills `out` from the play position through the current effect, the waveform's chain and envelopes, the speed
    /// effect and the converters. kEndOfRange at the end of the range. Under m_csPlayback.
    HRESULT ReadEffectPreview(std::span<float* const> out, int32_t bytesWanted, int32_t* bytesProduced);
    /// Tells `dsp`, through its end-of-range parameter if effect `id` has one, whether a block ends its range.
    /// Under m_csSelectDSP.
    void SetEndOfRangeFlag(IDSPInstance* dsp, uint32_t id, bool set);
    /// Takes what the current effect still holds into the carry-over, once the preview no longer runs it.
    HRESULT DrainPreviewEffect(size_t channels, size_t blockFrames, bool converting);
    /// Reads one block into `in` and runs it through the current effect. Byte counts cover all planes. Frames from
    /// `readEnd` on are read as silence.
    HRESULT ProcessDSPBlock(int64_t start, std::span<float* const> in, int32_t bytes, std::span<float* const> out,
                            int32_t& produced, CWaveForm* waveForm, bool reverse, uint32_t channelSelector,
                            int64_t readEnd = std::numeric_limits<int64_t>::max());
    virtual HRESULT ApplyFadeToBlock(int64_t position, std::span<const float* const> in, int32_t bytes,
                                     std::span<float* const> out, int32_t* produced, CWaveForm* waveForm);

    // kernel/plugins/PluginChunk.cpp
    /// ProcessDSPBlock through the open plug-in: at most its first two inputs are read (only the selected channel
    /// when one is), at most two of its outputs reach `out`, the others stay silent. `produced` is `bytes`. Needs the
    /// plug-in planes of InitProcessBuffers. With `reverse` the plug-in gets the chunk last frame first. Frames from
    /// `readEnd` on are read as silence.
    HRESULT ProcessVstPluginChunk(int64_t start, int32_t bytes, std::span<float* const> out, int32_t& produced,
                                  CWaveForm* waveForm, bool reverse = false,
                                  int64_t readEnd = std::numeric_limits<int64_t>::max());

    // ======== Playback modes ========

    // kernel/playback/PlaybackOptions.cpp
    void SetPreviewOptionC(bool on) override;
    void SetSkipRegions(bool skip) override;
    void SetProcessParam(float wet) override;
    void SetProcessFlag(bool on) override;
    bool SetPlayRepeat(bool repeat) override;
    bool IsSurroundEnabled() override;
    void SetProjectFlag(bool flag) override;
    bool GetProjectFlag() override;
    void SetOutputChannels(int32_t channels, int32_t surroundMode) override;
    bool SetSpectralLevel(int32_t level) override;
    bool SetSpectralSwitch(int32_t on) override;
    bool SetSpectralAmount(float amount) override;
    bool SetSpectralKind(int32_t kind) override;
    int32_t GetSpectralKind() override;
    bool SetSpectralModeA(int32_t mode) override;
    int32_t GetSpectralModeA() override;
    bool SetSpectralModeB(int32_t mode) override;
    bool IsPlayingEffect() override;
    bool GetPreviewOptionC() override;
    float GetProcessParam() override;
    bool GetProcessFlag() override;
    void SetPlayRegion(int64_t start, int64_t end) override;

    // kernel/playback/PlaybackModes.cpp
    void SetPlayingEffect(bool on, bool apply) override;
    void SetCompareUnprocessed(bool unprocessed) override;
    void SetPlayHeldWaveForm(bool held) override;
    void SetFastForward(bool on, bool force) override;
    void SetRewind(bool on, bool force) override;
    void SetClipApplyDSP(IWaveFormObj* clip, bool apply) override;
    void UpdateClipRemixRegions(IWaveFormObj* clip, bool refetch, bool force) override;
    void SetClipEnableRemix(IWaveFormObj* clip, bool fit) override;
    void RestoreClipTrim(IWaveFormObj* clip) override;
    void ResetClipDSP(IWaveFormObj* clip) override;
    /// The last frame of the stream that previews [playStart, last]: later when the speed effect slows it down.
    int64_t PreviewStreamLast(int64_t playStart, int64_t last);

    // ======== Tracks and clips ========

    // editing/mix/MixOverview.cpp
    HRESULT UpdateWaveObjEffects(uint32_t channels, bool reconfigure) override;
    bool RecordPannerChange(int32_t trackId, const TrackPanner& before, const TrackPanner& after) override;
    ChannelPeaks GetTrackSampleInfo(int32_t trackId, int64_t position, int32_t mode) override;
    bool IsAnyTrackSolo() override;
    bool HasMultiChannelClip() override;
    bool HasMarkedClip() override;
    void ReleaseTrackRenderDSPs() override;
    uint32_t MasterChannelCount() const override;
    /// Keeps the mix from rendering and other threads out of the track map.
    [[nodiscard]] MixLock LockMix();
    /// Null when there is none.
    CWaveTrack* FindTrack(int64_t id) const;
    /// The end of the longest track that is heard, in 100 ns units.
    int64_t GetProjectLength();
    /// Fits the clips that play the waveform, by default the current one, to its new length.
    void UpdateTracksForWaveForm(CWaveForm* waveForm = nullptr);
    /// Leaves in the track map only the tracks of the display order, and forgets that order and all alternatives.
    void ClearTracks();

    // editing/mix/TrackCommands.cpp
    bool BVProcessAddTrack(const AddTrackInfo& info);
    bool BVProcessSetTrackMute(const TrackFlagInfo& info);
    bool BVProcessSetTrackSolo(const TrackFlagInfo& info);
    bool BVProcessSetTrackVolume(const TrackVolumeInfo& info);
    bool BVProcessCloseAllTracks();

    // editing/mix/ClipCommands.cpp
    bool BVProcessAddWaveObj(const AddWaveObjInfo& info);
    bool BVProcessRemoveWaveObj(const WaveObjOnTrack& clip, bool cut);
    bool BVProcessMoveWaveObj(const MoveWaveObjInfo& info);
    bool BVProcessCopyWaveObj(const WaveObjOnTrack& clip);
    bool BVProcessPasteWaveObj(const PasteWaveObjInfo& info);
    bool BVProcessSetTimeStretchRatio(const TimeStretchInfo& info);
    bool BVProcessDeleteWaveObjFromTrack(const WaveObjOnTrack& clip);
    /// Makes a clip that changes track follow the two tracks' volumes. `states` is optional.
    HRESULT UpdateWaveObjKeyFrameForTrackChange(int32_t fromTrackId, int32_t toTrackId, CWaveFormObj* clip,
                                                std::vector<KeyFrameUpdateInfo>* states);

    // editing/mix/SplitAndTrim.cpp
    bool BVProcessTrimWaveObj(const TrimWaveObjInfo& info);
    bool BVProcessSplitTrimWaveObj(SplitTrimWaveObjInfo& info);
    bool BVProcessInsertEmptyDuration(InsertEmptyDurationInfo& info);
    bool BVProcessSplitWaveObj(SplitWaveObjInfo& info);

    // ======== The mix history ========

    // editing/history/MixHistory.cpp
    bool RemoveBalanceEditRecords() override;
    bool RemovePannerEditRecords() override;
    bool IsCanJumpToEditRecord(IWaveFormObj* clip) override;
    bool BVProcessUndoMix(bool discard);
    bool BVProcessRedoMix();
    bool CanUndoMix() const;
    bool CanRedoMix() const;
    /// Of the current record; false without one.
    bool GetMixUndoType(uint32_t& type) const;
    virtual bool IsProjectModified() const;
    bool AddMixEditNode(MixEditNode&& node);
    bool ProcessMixEditNode(MixEditNode* node, bool undo, bool discard);
    /// Erases the records that hold a clip of a waveform that is being closed.
    void RemoveMixEditNodesOf(CWaveForm* waveForm);
    void ClearMixHistory();
    /// Sends BV_NOTIFY_TRACK_UPDATE with a view of the record that is valid during the call.
    void NotifyTrackUpdate(const MixEditNode& node, bool undo);
    /// These three do nothing for null. AddRef and Release take and give back the record's clip references; Free
    /// gives back all that a record of the history holds, and leaves its pointers null.
    void RetainMixEditNode(MixEditNode* node);
    void ReleaseMixEditNode(MixEditNode* node);
    void FreeMixEditNode(MixEditNode* node);
    /// Frees the records that could be redone.
    void DropMixRedoTail();
    /// For the project writer, after a successful save.
    void MarkMixHistorySaved();

    // editing/history/MixReplay.cpp
    /// Applies one direction of a record. False when the action fails, which leaves what it changed so far and
    /// skips the common end; otherwise `result` is the action's result.
    bool ApplyMixEditNode(MixEditNode& node, bool undo, bool& result);

    // editing/history/SettingReplay.cpp
    /// The types of envelopes, effect chains, bookmarks and panners, which ApplySettingEditNode applies as
    /// ApplyMixEditNode does the others.
    static bool IsSettingEditType(uint32_t type);
    bool ApplySettingEditNode(MixEditNode& node, bool undo, bool& result);

    // editing/history/MasterState.cpp
    /// Fits the master track to the length of the mix, keeping both states in the record.
    bool SaveMasterStateToEditNode(MixEditNode& node);
    void RestoreMasterTrackState(const MixEditNode& node, bool undo);

    // editing/history/AppCommandMap.cpp
    void SetupAppCommandMap();
    /// Runs a command that has a prototype in the command map. False for any other id.
    bool RunAppCommand(int32_t command, void* record);
    void FreeAppCommandMap();

    // ======== Transitions and overwriting ========

    // editing/placement/Transitions.cpp
    bool GetOverlapClips(int32_t trackId, int32_t overlapId, IWaveFormObj** front, IWaveFormObj** end) override;
    bool GetOverlapSettings(int32_t trackId, int32_t overlapId, AuTranConfig* settings) override;
    bool AnalyzeTransitionClip(const TransitionAnalysisParam* param, uint32_t* frontBPM, uint32_t* endBPM) override;
    bool BeginTransitionPreview(int32_t mode, int32_t waveIndex, int32_t trackId, int32_t previewTrackId,
                                IWaveFormObj* clip, bool overlapsOnly) override;
    bool RestoreTransitionPreview(bool endPreview) override;
    IWaveFormObj* GetTransitionPreviewClip() override;
    bool BVProcessMoveAddWaveObj4Transition(TransitionMoveInfo& info);
    bool BVProcessEditOverlap(const OverlapEditInfo& info);
    bool BVProcessRemoveTransition(const WaveObjEdgeStretchInfo& info);
    /// Ends the transition preview; with `restore` its step in force is put back first. A clip made for the preview
    /// and placed by no commit is deleted.
    void EndTransitionPreview(bool restore);
    /// Feeds the transition's analysis range of one side of `clip` to it; the code of its tempo, or 6 without clip or
    /// instance, or 2 when processing cannot be prepared.
    int32_t RenderClipForAnalysis(CWaveFormObj* clip, uint32_t side, const std::shared_ptr<IZVAuTran>& transition,
                                  float& value);

    // editing/placement/Overwrite.cpp
    const std::vector<IWaveFormObj*>* GetLastAddedObjs() override;
    const std::vector<IWaveFormObj*>* GetLastRemovedObjs() override;
    const std::vector<TrimInfo*>* GetLastTrimInfos() override;
    HRESULT MoveWaveFormObjGroup(const std::vector<PlaceInfo*>* moves, bool placeOnly, bool useDragLists) override;
    HRESULT PlaceWaveFormObjOverwrite(const PlaceInfo* placement) override;

    /// Ends a drag in overwrite mode without a record: the mix that it changed is being replaced.
    void ForgetPlacements();

    // editing/placement/GroupOverwrite.cpp
    HRESULT WaveformObjGroupOverwrite(WaveObjGroupInfo* group) override;
    /// Places one run of clips, already off their tracks, on track `trackId`; false leaves what it did.
    bool WaveObjLstOverwrite(bool keepOuter, int32_t trackId, const std::vector<CWaveFormObj*>& run, int64_t offset,
                             const std::shared_ptr<CGOperationHelper>& helper);

    // editing/placement/ClipDeletion.cpp
    HRESULT DeleteWaveFormObjGroup(const std::vector<WaveObjOnTrack*>* clips) override;
    bool DeleteWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) override;
    bool CutWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) override;

    // ======== Key frames, bookmarks and groups ========

    // editing/mix/KeyFrameCommands.cpp
    bool BVProcessAddVolumeKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessModifyVolumeKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessDeleteVolumeKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessReplaceVolumeKeyFrames(const KeyFrameEditInfo& info);
    bool BVProcessVolumeKeyFramesChanged(const KeyFrameEditInfo& info);
    bool BVProcessAddBalanceKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessModifyBalanceKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessDeleteBalanceKeyFrame(const KeyFrameEditInfo& info);
    bool BVProcessReplaceBalanceKeyFrames(const KeyFrameEditInfo& info);
    bool BVProcessBalanceKeyFramesChanged(const KeyFrameEditInfo& info);
    bool BVProcessSetTrackKeyFrameMode(const MasterKeyFrameMode& mode);
    bool BVProcessBackupKeyFrames(const MasterKeyFrameMode& mode);
    bool BVProcessCommitKeyFrames(const MasterKeyFrameMode& mode);

    // editing/mix/KeyFrameDrag.cpp
    bool SetTrackVolumes(const std::vector<KeyFrameDragInfo*>* drags) override;
    bool SetVolumeKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip, const std::vector<int32_t>& indices,
                            bool multitrack) override;
    bool SetBalanceKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip, const std::vector<int32_t>& indices,
                             bool multitrack) override;
    bool BackupKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) override;
    bool AdjustKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) override;

    // editing/mix/EffectChainRecord.cpp
    bool BVProcessRecordEffectChain(const EffectChainRecordParam& param);

    // editing/mix/Bookmarks.cpp
    const std::vector<WaveBookmark>* GetBookmarkList(int32_t kind) override;
    HRESULT AddBookmark(WaveBookmark* bookmark, int32_t kind) override;
    HRESULT ModifyBookmark(int32_t index, const WaveBookmark* bookmark, int32_t kind) override;
    HRESULT RemoveBookmarks(const int32_t* indices, uint32_t count, int32_t kind) override;

    // editing/mix/TrackGroups.cpp
    bool SetTrackGroupList(const std::vector<TrackGroupEntry>& groups, bool undoable) override;
    bool GetTrackGroups(std::vector<TrackGroupEntry>& groups) override;
    void RemoveFromTrackGroups(int32_t trackId) override;
    bool RemoveFromTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) override;
    bool AddToTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) override;
    /// Replaces every group, without a history step.
    void BVProcessSetTrackGroupList(const std::vector<TrackGroupEntry>& groups);

    // editing/history/GroupCommands.cpp
    /// Enters the registered commands of hiding tracks and of replacing the groups.
    void SetupGroupCommands();

    // ======== Applying effects ========

    // editing/effects/ApplyEffect.cpp
    bool BVProcessApplyDSP(const ApplyDSPParam& param);
    /// Raises or lowers the last-chunk parameter of the current effect, when effect `id` has one.
    void SetLastChunkParam(uint32_t id, bool last);

    // editing/effects/OutputChunks.cpp
    /// Starts the writer of the output files for chunks of `frameChannels` interleaved channels, writing the channel
    /// that the selection names or, with kAllChannels, every one. False while a writer runs or when its files cannot
    /// be made; then the writer stop flag is set.
    bool StartSampleFileWriter(uint32_t frameChannels);
    /// Drops every queued chunk. Only while no writer runs.
    void FreeOutputChunkList();
    /// Copies the queued chunks of the current waveform's frames into the channels' buffers, at most `limit` bytes
    /// each, and empties the queue: the bytes per channel, or E_UNEXPECTED without buffers. Only while no writer runs.
    int32_t ReadOutputChunkList(std::span<float* const> buffers, int32_t limit);

    // editing/effects/RenderEffect.cpp
    bool BVProcessApplyDSPToNewWave(const SampleRange& range);
    bool BVProcessRenderEffect(const SampleRange& range);
    /// One pass of the current effect over [first, last] of the current waveform, every channel on its own as mono:
    /// pass 0 analyses and keeps nothing; pass 1 writes new cache files, replaces the range by them and records a
    /// BV_EDIT_RENDER_EFFECT step. A failure or a cancel leaves waveform, history and folder as they were.
    HRESULT RenderEffectPass(uint32_t pass, int64_t first, int64_t last);
    bool RenderEffectToCache(uint32_t pass, int64_t first, int64_t last);

    // editing/effects/EffectPasses.cpp
    bool BVProcessDSPPass(const SampleRange& range);
    bool BVProcessDSPPassPrepared(const SampleRange& range);
    bool BVProcessDSPPassSettings(const DSPPassSettingsParam& param);
    bool BVProcessDSPPassFlagged(const SampleRange& range);

    // editing/effects/BakeEffectList.cpp
    /// Sorts the ranges and appends them to `out`, merged where they share a frame; an empty list appends nothing.
    static int32_t MergeRanges(std::vector<SampleRange> ranges, std::vector<SampleRange>& out);
    /// Where the waveform's envelopes or the valid units of its effect tracks (not those in effect mode) act, and
    /// where the units alone act: each merged, appended to the outputs.
    static void GetEffectListRanges(CWaveForm& wave, std::vector<SampleRange>& all, std::vector<SampleRange>& units);
    bool BVProcessApplyEditBakingEffectList(const BakeEffectListParam& param);
    bool BVProcessApplyEditBakingEffectMulRange(const std::vector<SampleRange>& ranges);

    // editing/effects/MixBaking.cpp
    bool AddMixBakingTask(IWaveFormObj* clip, uint32_t dspId, const std::vector<DSPParamRecord>& params,
                          uint8_t mode) override;
    bool ProcessMixBakingTasks() override;
    bool ClearMixBakingTasks() override;
    float GetMixBakingProgress() override;
    /// Any thread.
    void SetMixBakingCancel(bool cancel);

    // editing/effects/WholeWaveFormEffect.cpp
    /// One pass of the current effect over all channels of the waveforms, `total` being their frames together. The
    /// write pass renders every waveform before it replaces any; with `record` it fills item i of the node's items
    /// with waveform i's old and new lists. False, with nothing changed, on any failure or a cancel. The analysis
    /// pass sets `selection` to the effect's selection count; the write pass, like every block, fails when another
    /// effect has been selected since.
    bool ApplyDSPToRegionByChannel(uint32_t pass, int64_t total, const std::vector<CWaveForm*>& waves,
                                   MixEditNode* node, bool record, uint64_t& selection);
    HRESULT ApplyDSPToWaveFormObjs(const std::vector<WaveObjOnTrack*>* clips) override;
    HRESULT ApplyDSPToBurnList(const std::vector<BurnEntry*>* entries) override;

    // editing/effects/HeldResult.cpp
    /// Keeps `held` as the processed copy of [start, start + length) of the current waveform, in place of the last
    /// one, which stops being played first.
    void SetHeldWaveForm(WaveFormRef held, int64_t start, int64_t length);
    bool ReleaseHeldRecord() override;
    bool CommitHeldRecord() override;
    bool ReleaseHeldWaveForm() override;
    bool ApplyHeldWaveForm() override;
    bool GetHeldRange(int64_t* start, int64_t* length, int64_t* newLength) override;
    IWaveForm* GetHeldWaveForm() override;
    void MapHeldVolumeKeys() override;
    void MapHeldBalanceKeys() override;
    void MapHeldEffectChain() override;

    // editing/effects/BurnList.cpp
    bool GetBurnListInfo(bool* normalize, bool* hasGap, uint32_t* gapTime) override;
    uint32_t GetBurnFileCount() override;
    IWaveForm* GetBurnFile(int32_t index) override;
    bool GetBurnFileName(int32_t index, wchar_t* path) override;
    bool SetBurnList(bool normalize, bool hasGap, uint32_t gapTime, const std::vector<BurnEntry*>* entries) override;

    // ======== Plug-ins ========

    // kernel/plugins/PluginList.cpp
    uint32_t GetPluginCount() override;
    HRESULT GetPluginEntry(uint32_t index, VstPluginEntry* entry) override;
    HRESULT ScanPluginFolder(const wchar_t* folder) override;
    HRESULT LoadPluginList(const wchar_t* path) override;
    HRESULT SavePluginList(const wchar_t* path) override;
    HRESULT AddPluginEntry(const VstPluginEntry* entry, uint32_t* index) override;
    HRESULT RemovePluginEntry(uint32_t index) override;

    // kernel/plugins/PluginHosting.cpp
    HRESULT GetOpenPluginNames(VstPluginEntry* entry) override;
    HRESULT OpenPlugin(const wchar_t* path) override;
    HRESULT ClosePlugin() override;
    HRESULT SetPluginParentWindow(WindowId window) override;
    HRESULT GetPluginEditorRect(WindowRect* rect) override;
    HRESULT OpenPluginEditor(WindowRect* rect) override;
    HRESULT ClosePluginEditor() override;
    void PlacePluginEditor(WindowId parent, const PluginEditorPlacement* placement, bool force, float scale) override;
    HRESULT SetPluginParameter(VstParamInfo* info) override;
    HRESULT SetPluginParameterEx(IWaveForm* waveForm, VstParamInfo* info, const wchar_t* path) override;
    HRESULT GetPluginParameter(VstParamInfo* info) override;
    HRESULT GetPluginState(VstPluginState* state) override;
    HRESULT GetVSTDefaultParams(const wchar_t* path, std::vector<float>* values) override;
    HRESULT GetVSTChannelCounts(const wchar_t* path, std::vector<uint32_t>* counts) override;
    bool SelectPluginInstance(void* owner, int32_t kind, const wchar_t* path) override;
    bool ReleasePluginInstance(void* owner, int32_t kind, const wchar_t* path) override;
    bool HasPluginInstance(void* owner, int32_t kind, const wchar_t* path) override;
    bool BVProcessOpenVstPluginEntry(const wchar_t* path);
    bool VerifyVstPlugin(const wchar_t* path);
    bool BVProcessOpenVstPlugin(const OpenVstPluginInfo& info);
    bool BVProcessCloseVstPlugin();
    /// The file's MD5 digest as 32 lower-case hexadecimal characters; false, with `md5` untouched, when the file
    /// cannot be read.
    bool GetMD5(const wchar_t* path, std::wstring& md5);

    // kernel/plugins/SurroundPanning.cpp
    bool SetSurroundPannerValue(int32_t parameter, int32_t unused, float value) override;
    bool SetSurroundPannerPosition(float startDirection, float endDirection, float spread, uint32_t value1,
                                   uint8_t value2, uint32_t value3, int64_t value4, int64_t value5) override;
    bool CalculateSpatialMatrix(uint32_t sourceChannels, uint32_t outputChannels, float x, float z,
                                std::vector<std::vector<float>>* matrix) override;

    // ======== Repair and retiming ========

    // editing/repair/SpectralEditing.cpp
    bool ProcessSpectralSelection(SpectralMaskRecord* record) override;
    bool SetSpectralParams(const SpectralMaskRecord* record) override;
    bool HasSpectralEngine() override;
    /// The bridge to the spectral engine, made on first use on the engine's own thread; null elsewhere before that.
    SpectralEngineWrapper* SpectralEngine();
    bool GetSpectralInstance(void** instance);
    /// One block of a preview while a spectral mode is set. `produced` is in bytes over all planes.
    HRESULT RenderSpectralPreview(int64_t position, int64_t frames, std::span<float* const> out, int32_t& produced,
                                  CWaveForm* waveForm);

    // editing/repair/ChannelCache.cpp
    HRESULT BVProcessMapChannelCache(SpectralMaskRecord& record);
    HRESULT BVProcessBuildChannelCache(SpectralMaskRecord& record);

    // editing/repair/SpectralRender.cpp
    bool BVProcessRenderMixIntoWave(SpectralMaskRecord& record);
    /// Renders the record's edit range through the spectral engine into new cache files and records one step.
    bool RenderSpectralIntoWaveForm(SpectralMaskRecord& record, SampleRange report);
    /// The producer of that render: aligns the record's range and hands its blocks to the writer, which it starts
    /// with the first one (`started`) and has written everything when this returns. `totalBytes` grows by each block.
    /// A full disk stops the render through `stop`.
    HRESULT RenderSpectralToEffectFiles(SpectralMaskRecord& record, bool& started, int64_t& totalBytes,
                                        FullDiskStop& stop);
    /// Edits `frames` frames of the record's edit range of the selected channel, or of every channel, into `buffers`;
    /// `produced` is in bytes over all of them. E_FAIL when the engine is missing or refuses, or gives a short block.
    /// The blocks of the playback preview continue each other, apart from those of a render that may run beside them.
    HRESULT ApplySpectralEngine(SpectralMaskRecord& record, const SpectralEditParams& params,
                                std::span<float* const> buffers, int64_t frames, int64_t& produced, CWaveForm& wave,
                                bool preview = false);

    // editing/repair/PitchBender.cpp
    bool BVProcessPitchBender(const PitchBenderParam& param);

    // editing/repair/CurveFile.cpp
    bool ReadCurveFile(int64_t position, int64_t* mapped, float* ratio) override;
    /// The inverse of ReadCurveFile. Both take the held range's lock, after m_csPlayback when they take that.
    bool MapHeldPositionBack(int64_t position, int64_t* mapped, float* ratio);

    // editing/repair/DialogRepair.cpp
    HRESULT LoadAuDialogRep(const DialogRepairParam* param) override;
    /// Any thread.
    void CancelDialogRepair();

    // editing/repair/ClipTraining.cpp
    bool BVProcessAudioRemixTrain(const WaveObjRef& clip);
    bool BVProcessDeNoiseTrainWaveObj(const WaveObjRef& clip);
    /// The remix progress thread: maps the analysis's progress onto 70 to 100 percent and passes a cancel on to it,
    /// until 100 percent, a cancel, a clip without effect or the stop request. Returns 1, or 0 without an engine.
    static uint32_t GetRemixEndProcProgress(CBrevasco* engine, CWaveFormObj* clip);
    /// Tells the remix progress thread to stop and joins it.
    void StopRemixProgress();

    // editing/repair/RenderClip.cpp
    bool BVProcessRenderWaveObjsToCache(const WaveObjRef& clip);

    // ======== Recording and the metronome ========

    // kernel/recording/Recording.cpp
    void ForwardRecorder0(uint32_t unused1, uint32_t unused2, uint32_t unused3) override;
    HRESULT ForwardRecorder1(uint32_t* deviceCount, uint32_t unused1, uint32_t unused2) override;
    HRESULT ForwardRecorder2(RecordDeviceInfo* info, uint32_t device, uint32_t unused) override;
    HRESULT ForwardRecorder12(uint32_t unused, const RecordStartParam* param) override;
    HRESULT ForwardRecorder13(uint32_t unused1, uint32_t unused2, uint32_t unused3) override;
    HRESULT ForwardRecorder14(uint32_t unused1, uint32_t unused2, uint32_t unused3) override;
    HRESULT StartRecordWithFormat(const RecordStartParam* param) override;
    HRESULT InterruptWaveRecord() override;
    HRESULT StopWaveRecord() override;
    HRESULT GetRecordFormat(const wchar_t* path, RecordedFormat* format) override;
    HRESULT GetRecordWaveForm(const wchar_t* path, IWaveForm** waveForm) override;
    HRESULT CommitPunchInRecording(int64_t start) override;
    HRESULT AdoptRecordWaveForm() override;
    HRESULT UpdateRecordWaveFormLength(const wchar_t* path, int64_t frames, bool reopen) override;
    HRESULT SetRecordFilePath(int32_t trackId, const wchar_t* path) override;
    HRESULT RemoveRecordFilePath(int32_t trackId) override;
    HRESULT StartRecordWithFormatEx(const RecordStartParam* param) override;
    HRESULT StartRecord(const RecordStartParam* param) override;
    HRESULT InterruptMixRecord() override;
    HRESULT StopMixRecord() override;
    HRESULT GetRecordWaveObj(const wchar_t* path, uint32_t trackId, IWaveFormObj** clip) override;
    HRESULT UpdateRecordWaveObjsLength(const wchar_t* path, int64_t frames, bool reopen) override;
    HRESULT FinishRecordWaveObjs() override;
    HRESULT AddRecordWaveObjToTrack(const wchar_t* path, const AddWaveObjInfo* placement) override;
    HRESULT RecordWaveObjAdded(IWaveFormObj* clip, const AddWaveObjInfo* placement) override;
    HRESULT ForwardRecorder16() override;
    void LoadRecorder();
    /// Ends any recording and joins the recorder's thread.
    void ReleaseRecorder();
    /// The recorder's events, on its writing thread.
    static int32_t OnRecorderEvent(int32_t kind, uint64_t event, const void* data, void* context);
    /// The three start slots; `kind` tells them apart.
    HRESULT StartRecording(const RecordStartParam* param, int kind);
    HRESULT CreateRecordWaveForm(const RecordStartParam& param, const RecordedFormat& reported, WaveFormRef& created);
    HRESULT CreateRecordWaveFormObj(const RecordStartParam& param, const RecordedFormat& reported,
                                    std::vector<RecordClip>& clips);

    // kernel/playback/Metronome.cpp
    void EnableMetronome(bool on) override;
    void SetMetronomeTempo(uint32_t beatsPerMinute) override;
    /// Loads the click unless that has been tried.
    bool BuildMetronomeClick();
    /// Overwrites the planes with the clicks of that span.
    bool MixMetronomeClicks(int64_t start, int64_t frames, uint32_t rate, std::span<float* const> planes);
    /// Adds the clicks of the next frames of waveform playback to the block, clamped to full scale. A click that
    /// cannot be rendered leaves the block as it is. Under m_csPlayback.
    void OverlayMetronome(std::span<float* const> planes, int32_t bytesProduced);

    // ======== Video and media files ========

    // kernel/video/VideoView.cpp
    void SetVideoSwitch(uint8_t value) override;
    void SetVideoWindow(WindowId window, const WindowRect* rect) override;
    void SetFrameRate(float framesPerSecond) override;
    bool GetVideoFrameBitmap(VideoFrame* frame, uint32_t width, uint32_t height, uint32_t mode,
                             uint32_t milliseconds) override;
    void Enable360View(bool on) override;
    bool Is360ViewActive() override;
    void Set360ViewParam(int32_t fieldOfView) override;
    void Set360ViewParams1(float yaw, float pitch) override;
    void Set360ViewParams2(float yaw, float pitch) override;
    void Set360ViewParams3(float yaw, float pitch) override;
    void AdjustViewYaw(float step) override;
    void AdjustViewPitch(float step) override;
    void Update360View() override;
    bool Render360Frame(void* pixels, uint32_t width, uint32_t height, uint32_t rowBytes, float yaw, float unused,
                        float pitch, float fieldOfView) override;

    // kernel/video/CodecPreview.cpp
    bool EnableCodecPreview(bool enable) override;
    bool IsInCodecPreview() override;
    bool IsPreviewSwitching() override;
    bool HasPreviewProfile() override;
    bool SetPreviewProfile(const ExportSetting* setting) override;
    bool EnterCodecPreviewMode() override;
    bool LoadTempPreviewProfile() override;
    bool IsCodecPreviewReady() override;

    // kernel/video/VideoExport.cpp
    bool BVProcessExportVideo(const ExportSetting& setting);
    bool BVProcessExportVideoEx(const ExportSetting& setting);

    // kernel/video/MediaQuestions.cpp
    bool GetVideoThumbnail(const wchar_t* mediaPath, int32_t width, int32_t height, const wchar_t* jpegPath) override;
    void TagVideoAs360Format(uint32_t flag, const wchar_t* path) override;
    bool HasVideoStream(const wchar_t* path) override;
    bool Is360VideoFile(const wchar_t* path) override;
    bool IsSpatialAudioFile(const wchar_t* path) override;

    // ======== Projects ========

    // project/SaveProject.cpp
    /// Command 5: an exported project is written as one only into the folder of the last finished export that
    /// packed every cache file; otherwise as an ordinary project, and the record's `ExportPrj` is cleared.
    bool BVProcessSaveProject(ProjectFileInfo& info);
    /// Writes the whole project beside `projectFile` and renames it over it, so a failure leaves the old file whole.
    /// Only then is the project marked as saved and its cache files kept. False when any part could not be written.
    /// With `ExportPrj`, writes the exported form from the export file collector and the temporary-file map.
    bool SaveProject(ProjectFileInfo& info);

    // project/OpenProject.cpp
    /// Command 3. Nothing changes unless the file is a whole project file of this application; then the mix, its
    /// history and the stored settings are replaced by the file's, and its waveforms join the open ones. What could
    /// not be read is dropped and sets the missing-media flag. Fills `ExportPrj` and `Version`.
    bool OpenProject(ProjectFileInfo& info);
    /// Command 2: for an exported project, decodes the copied sources again into the pack files that it lists.
    /// Only names that an export writes are followed. True once the header is accepted; fills `ExportPrj` and
    /// `Version`.
    bool LoadReconstructTempList(ProjectFileInfo& info);

    // editing/wave/CacheRebuild.cpp
    /// Decodes [trimIn, trimOut] (100 ns) of a media file into one cache file per channel index of `targets` (0 to
    /// 7; other indices are ignored). Channels that nobody asked for go to temporary files. Existing targets are
    /// replaced, never truncated; a failure leaves none of the targets.
    HRESULT DumpClipRawData(const std::wstring& source, int64_t trimIn, int64_t trimOut,
                            std::map<int32_t, std::wstring> targets);

    // project/ExportProject.cpp
    bool GetExportProjectInfo(ExportProjectInfo* info) override;
    bool BVProcessExportProject(ProjectFileInfo& info);
    HRESULT EvaluateProjectInfo(ExportProjectInfo& info);
    /// Any thread.
    void SetProjectExportCancel(bool cancel);

    // ======== State ========
    // Never null. Each struct has a header of its own, beside the files that use it most, which says what guards it.
    // They are destroyed from the last to the first, so that cache files are closed before the list of them goes.

    const std::unique_ptr<HostState> m_host;                    // kernel/
    const std::unique_ptr<CacheState> m_cache;                  // kernel/cache/
    const std::unique_ptr<PlaybackState> m_play;                // kernel/playback/
    const std::unique_ptr<MediaState> m_media;                  // kernel/
    const std::unique_ptr<DspState> m_dsp;                      // kernel/
    const std::unique_ptr<RenderState> m_render;                // kernel/playback/
    const std::unique_ptr<PluginState> m_plugins;               // kernel/plugins/
    const std::unique_ptr<SpectralState> m_spectral;            // editing/repair/
    const std::unique_ptr<RepairState> m_repair;                // editing/repair/
    const std::unique_ptr<TrackState> m_tracks;                 // editing/mix/
    const std::unique_ptr<ArrangementState> m_arrangement;      // editing/mix/
    const std::unique_ptr<MixHistoryState> m_history;           // editing/history/
    const std::unique_ptr<WaveEditorState> m_waves;             // editing/wave/
    const std::unique_ptr<WaveClipboardState> m_waveClipboard;  // editing/wave/
    const std::unique_ptr<PlacementState> m_placement;          // editing/placement/
    const std::unique_ptr<BakingState> m_baking;                // editing/effects/
    const std::unique_ptr<HeldState> m_held;                    // editing/effects/
    const std::unique_ptr<EffectWriterState> m_effectWriter;    // editing/effects/
    const std::unique_ptr<MetronomeState> m_metronome;          // kernel/playback/
    const std::unique_ptr<RecordingState> m_recording;          // kernel/recording/
    const std::unique_ptr<ProjectState> m_project;              // project/
};

}  // namespace brevasco
