/// The engine, as a host sees it.
#pragma once

#include <brevasco/Commands.h>
#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/ExportSetting.h>
#include <brevasco/KeyFrame.h>
#include <brevasco/MixEditRecords.h>
#include <brevasco/Notifications.h>
#include <brevasco/Queries.h>
#include <brevasco/QueryRecords.h>
#include <brevasco/Recording.h>
#include <brevasco/Result.h>
#include <brevasco/TrackUpdateInfo.h>
#include <brevasco/WaveFormRecords.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/Window.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/PlaybackCommands.h>
#include <brevasco/commands/PluginCommands.h>
#include <brevasco/commands/ProjectCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <brevasco/commands/TransitionCommands.h>
#include <brevasco/commands/WaveCommands.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace brevasco {

class IWaveForm;
struct SpectralMaskRecord;

/// A host makes one engine, registers its callbacks, calls InitEffectManager, and from then on sends commands and
/// queries. The thread that made it is the engine's thread: call it there, or at least from one thread at a time,
/// unless a method says otherwise.
///
/// Positions and lengths are sample frames, and times are 100 ns units. A pointer handed out carries no reference
/// unless the method says so. A null argument or an index out of range gives the method's failure result and changes
/// nothing. No method throws. The object is also the IAudioKernel that playback reads; use dynamic_cast.
class BREVASCO_INTERFACE IBrevasco {
public:
    virtual ~IBrevasco() = default;

    // ---- Commands, queries and callbacks ----

    /// Runs one of <brevasco/Commands.h>.
    virtual bool ProcessCommand(int32_t command, void* record) = 0;
    /// Answers one of <brevasco/Queries.h>.
    virtual bool QueryInfo(int32_t query, int32_t index, void* out) = 0;
    /// Null turns the channel off. A message already on its way may still reach the old function. Always true.
    virtual bool SetNotifyCallback(BV_NOTIFY_CALLBACK callback, void* context) = 0;
    /// Chooses the existing folder in which cache files are made from now on. They hold all audio being edited, and an
    /// ordinary project file only refers to them, so use a lasting folder. A relative folder is taken from the working
    /// folder at the call. False, with the old folder kept, for anything else or a path that does not fit MAX_PATH
    /// with its final '/'.
    virtual bool SetTempFolder(const wchar_t* folder) = 0;
    /// Fills MAX_PATH characters with the folder, which ends in '/', and returns `buffer`.
    virtual wchar_t* GetTempFolder(wchar_t* buffer) = 0;

    // ---- Built-in effects ----
    // An `instance` of null means the current effect. Without a manager or an instance the result is E_UNEXPECTED.

    /// Call once, before any effect, playback or export.
    virtual HRESULT InitEffectManager() = 0;
    virtual HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) = 0;
    virtual HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) = 0;
    /// An instance of the host's own, or null. Give it back with ReleaseDSPInstance, which also clears the pointer.
    virtual IDSPInstance* CreateDSPInstance(uint32_t dspId) = 0;
    virtual void ReleaseDSPInstance(IDSPInstance** instance) = 0;
    virtual HRESULT GetParamNumber(IDSPInstance* instance, uint32_t* count) = 0;
    virtual HRESULT GetParamInfo(IDSPInstance* instance, uint32_t index, DSPParamInfo* info) = 0;
    /// `value` has the parameter's type. Both are safe during a preview.
    virtual HRESULT GetParamValue(IDSPInstance* instance, uint32_t index, void* value) = 0;
    virtual HRESULT SetParamValue(IDSPInstance* instance, uint32_t index, const void* value) = 0;
    /// The channel count and rate that the effect works at. BV_CMD_APPLY_DSP runs the current effect at the format
    /// given here: give it the waveform's before that command on a waveform that is not stereo at 44,100 Hz.
    virtual HRESULT SetInputType(IDSPInstance* instance, const WAVEFORMATEX* format) = 0;
    /// Replaces the current effect, which the effect commands and the preview run, by a new instance for stereo at
    /// 44,100 Hz. DSP_ID_NONE and a failure leave none. Safe during a preview.
    virtual HRESULT SelectDSP(uint32_t dspId) = 0;
    virtual void GetCurrentDSPId(uint32_t* dspId) = 0;
    virtual void ReleaseCurrentDSP() = 0;

    // ---- The plug-in list ----

    virtual uint32_t GetPluginCount() = 0;
    /// E_INVALIDARG for an index outside the list.
    virtual HRESULT GetPluginEntry(uint32_t index, VstPluginEntry* entry) = 0;

    // ---- Host values ----

    /// Kept for BV_QUERY_CLIENT_HANDLE and never followed. Null leaves the old value.
    virtual void SetClientHandle(void* handle) = 0;
    /// Null turns the channel off.
    virtual void SetProgressCallback(BV_NOTIFY_CALLBACK callback, void* context) = 0;

    // ---- Plug-ins ----
    // Most of these work on the host object chosen with SelectPluginInstance, and fail without one.

    /// Appends every plug-in in the folder and its subfolders to the list. Closes the open plug-in.
    virtual HRESULT ScanPluginFolder(const wchar_t* folder) = 0;
    /// Appends the plug-ins that the file names, skipping those that do not open. 5 when it cannot be read.
    virtual HRESULT LoadPluginList(const wchar_t* path) = 0;
    /// One path per line, as UTF-16. 5 when the file cannot be made.
    virtual HRESULT SavePluginList(const wchar_t* path) = 0;
    /// Fills the three names and leaves the path.
    virtual HRESULT GetOpenPluginNames(VstPluginEntry* entry) = 0;
    /// `index` is optional. 1 when the path is listed already, E_INVALIDARG when it does not exist.
    virtual HRESULT AddPluginEntry(const VstPluginEntry* entry, uint32_t* index) = 0;
    /// 0 for a plug-in with an editor, 2 for one without, 1 when it was open already.
    virtual HRESULT OpenPlugin(const wchar_t* path) = 0;
    virtual HRESULT ClosePlugin() = 0;
    virtual HRESULT SetPluginParentWindow(WindowId window) = 0;
    /// Opens the editor only to measure it.
    virtual HRESULT GetPluginEditorRect(WindowRect* rect) = 0;
    /// Opens it inside the parent window and gives its size. E_BV_PLUGIN_EDITOR_FAILED when there is none.
    virtual HRESULT OpenPluginEditor(WindowRect* rect) = 0;
    virtual HRESULT ClosePluginEditor() = 0;
    /// Opens the editor in `parent` and moves it into place, centred when the area is narrower than 491 pixels. Does
    /// nothing when `parent` has a child already, unless forced.
    virtual void PlacePluginEditor(WindowId parent, const PluginEditorPlacement* placement, bool force,
                                   float scale) = 0;
    /// Sets parameter nIndex to fValue and fills in the texts.
    virtual HRESULT SetPluginParameter(VstParamInfo* info) = 0;
    /// The same on the waveform's own instance of the plug-in.
    virtual HRESULT SetPluginParameterEx(IWaveForm* waveForm, VstParamInfo* info, const wchar_t* path) = 0;
    /// Fills in the value and the texts of parameter nIndex.
    virtual HRESULT GetPluginParameter(VstParamInfo* info) = 0;
    virtual HRESULT GetPluginState(VstPluginState* state) = 0;
    /// These two load the plug-in on their own and append to the vector; the second gives inputs, then outputs.
    virtual HRESULT GetVSTDefaultParams(const wchar_t* path, std::vector<float>* values) = 0;
    virtual HRESULT GetVSTChannelCounts(const wchar_t* path, std::vector<uint32_t>* counts) = 0;
    /// These two are false unless the open plug-in is the surround panner. Directions and spread run from 0 to 1; a
    /// direction of 0.5 is the front.
    virtual bool SetSurroundPannerValue(int32_t parameter, int32_t unused, float value) = 0;
    virtual bool SetSurroundPannerPosition(float startDirection, float endDirection, float spread, uint32_t value1,
                                           uint8_t value2, uint32_t value3, int64_t value4, int64_t value5) = 0;

    // ---- Playback modes ----
    // A change during playback is heard at once.

    /// Whether a preview passes the current effect. With `apply` the audio already buffered is dropped.
    virtual void SetPlayingEffect(bool on, bool apply) = 0;
    /// Swaps the processed and the unprocessed audio of the held record in the current waveform.
    virtual void SetCompareUnprocessed(bool unprocessed) = 0;
    /// Moves playback to the matching place of the held waveform, or back to the current one.
    virtual void SetPlayHeldWaveForm(bool held) = 0;
    /// While set, waveform playback reads nothing.
    virtual void SetPreviewOptionC(bool on) = 0;
    /// Whether waveform playback jumps over the regions of IWaveForm::SetRegionList.
    virtual void SetSkipRegions(bool skip) = 0;
    /// The current effect's share of the output, 0 to 1. It counts while SetProcessFlag is on.
    virtual void SetProcessParam(float wet) = 0;
    virtual void SetProcessFlag(bool on) = 0;
    /// Fits the effect chain of every clip to a channel count, or with `reconfigure` sets each up anew.
    virtual HRESULT UpdateWaveObjEffects(uint32_t channels, bool reconfigure) = 0;
    /// Double speed, forwards or backwards. Both need a running playback unless forced.
    virtual void SetFastForward(bool on, bool force) = 0;
    virtual void SetRewind(bool on, bool force) = 0;
    /// Always true.
    virtual bool SetPlayRepeat(bool repeat) = 0;

    // ---- Plug-in instances ----
    // `kind` is a BV_PLUGIN_OWNER.

    /// E_INVALIDARG for an index outside the plug-in list.
    virtual HRESULT RemovePluginEntry(uint32_t index) = 0;
    /// Makes the owner's instance of the plug-in the host object, loading it if need be. Returns whether there is one.
    virtual bool SelectPluginInstance(void* owner, int32_t kind, const wchar_t* path) = 0;
    virtual bool ReleasePluginInstance(void* owner, int32_t kind, const wchar_t* path) = 0;
    /// Only for a waveform.
    virtual bool HasPluginInstance(void* owner, int32_t kind, const wchar_t* path) = 0;
    /// IDSPInstance::ProcessCustom of the current effect; 0 without one or without a buffer.
    virtual int32_t ProcessCurrentDSP(void* buffer, uint32_t first, uint32_t second, uint32_t third) = 0;

    // ---- Surround ----

    /// The levels for a source at (x right, z front): one row per output channel.
    virtual bool CalculateSpatialMatrix(uint32_t sourceChannels, uint32_t outputChannels, float x, float z,
                                        std::vector<std::vector<float>>* matrix) = 0;
    /// Makes a history step of a change that the host made with IWaveTrack::SetPanner.
    virtual bool RecordPannerChange(int32_t trackId, const TrackPanner& before, const TrackPanner& after) = 0;
    /// These two drop all steps of their kind from the mix history, for a change between stereo and surround.
    virtual bool RemoveBalanceEditRecords() = 0;
    virtual bool RemovePannerEditRecords() = 0;
    /// True when the project was opened with surround content and the mix still has more than 2 channels.
    virtual bool IsSurroundEnabled() = 0;
    /// The host's own; cleared when a project is opened or all tracks are closed.
    virtual void SetProjectFlag(bool flag) = 0;
    virtual bool GetProjectFlag() = 0;
    /// With `channels` above 0 the tracks are mixed with that many and then converted to the mix format.
    virtual void SetOutputChannels(int32_t channels, int32_t surroundMode) = 0;

    // ---- Spectral editing of the current waveform ----

    /// From 1 to 3. This and the next two are false for a value out of range.
    virtual bool SetSpectralLevel(int32_t level) = 0;
    /// 0 or 1.
    virtual bool SetSpectralSwitch(int32_t on) = 0;
    /// From 0 to 2.
    virtual bool SetSpectralAmount(float amount) = 0;
    /// The operation that a spectral edit performs.
    virtual bool SetSpectralKind(int32_t kind) = 0;
    virtual int32_t GetSpectralKind() = 0;
    /// Grows a selection from a point of the spectrogram.
    virtual bool ProcessSpectralSelection(SpectralMaskRecord* record) = 0;
    /// While mode A or B is 1, a preview plays the spectral edit. Returns whether `mode` is not 0.
    virtual bool SetSpectralModeA(int32_t mode) = 0;
    virtual int32_t GetSpectralModeA() = 0;
    virtual bool SetSpectralModeB(int32_t mode) = 0;
    /// Copies the selection that the preview plays, with its mask.
    virtual bool SetSpectralParams(const SpectralMaskRecord* record) = 0;
    virtual bool HasSpectralEngine() = 0;

    // ---- Several ranges of the current waveform at once ----

    /// Writes the copied ranges from `position` on, with their gaps. One history step.
    virtual void PasteRangeList(int64_t position) = 0;
    /// Removes `ranges`, which lie within `span`, as one history step. `cacheId` comes back in BV_NOTIFY_WAVE_ID_LIST.
    /// This and the next empty the vector.
    virtual bool DeleteRanges(const SampleRange* span, std::vector<SampleRange>& ranges, int32_t cacheId,
                              bool copyFirst) = 0;
    virtual bool CopyRangesToRangeList(std::vector<SampleRange>& ranges) = 0;

    // ---- Video ----

    /// The video that goes with later previews and mix playback; empty for none. Null changes nothing.
    virtual void SetPlaybackFile(const wchar_t* path) = 0;
    /// These three are only stored: the host fetches the frames and draws them itself.
    virtual void SetVideoSwitch(uint8_t value) = 0;
    virtual void SetVideoWindow(WindowId window, const WindowRect* rect) = 0;
    virtual void SetFrameRate(float framesPerSecond) = 0;
    /// Scales a picture of the playback's video: with `mode` 0 the one at that time, otherwise the one at the play
    /// position.
    virtual bool GetVideoFrameBitmap(VideoFrame* frame, uint32_t width, uint32_t height, uint32_t mode,
                                     uint32_t milliseconds) = 0;
    /// Saves the file's first picture.
    virtual bool GetVideoThumbnail(const wchar_t* mediaPath, int32_t width, int32_t height,
                                   const wchar_t* jpegPath) = 0;

    // ---- The view into a 360-degree video ----
    // Angles are degrees; yaw turns right and pitch up.

    virtual void Enable360View(bool on) = 0;
    virtual bool Is360ViewActive() = 0;
    /// From 30 to 120.
    virtual void Set360ViewParam(int32_t fieldOfView) = 0;
    /// These three begin, continue and end a drag.
    virtual void Set360ViewParams1(float yaw, float pitch) = 0;
    virtual void Set360ViewParams2(float yaw, float pitch) = 0;
    virtual void Set360ViewParams3(float yaw, float pitch) = 0;
    virtual void AdjustViewYaw(float step) = 0;
    /// A step that would pass 90 degrees is ignored.
    virtual void AdjustViewPitch(float step) = 0;
    /// Restores the first view.
    virtual void Update360View() = 0;
    /// Draws that view of the current picture, in the pixel order of VideoFrame.
    virtual bool Render360Frame(void* pixels, uint32_t width, uint32_t height, uint32_t rowBytes, float yaw,
                                float unused, float pitch, float fieldOfView) = 0;

    // ---- Questions about media files ----

    /// Marks the file (1) or unmarks it, without rewriting it, and updates the waveforms made from it.
    virtual void TagVideoAs360Format(uint32_t flag, const wchar_t* path) = 0;
    /// These three are also false for a file that cannot be read.
    virtual bool HasVideoStream(const wchar_t* path) = 0;
    virtual bool Is360VideoFile(const wchar_t* path) = 0;
    virtual bool IsSpatialAudioFile(const wchar_t* path) = 0;

    // ---- Codec preview: playback that sounds as an export would ----

    virtual bool EnableCodecPreview(bool enable) = 0;
    virtual bool IsInCodecPreview() = 0;
    virtual bool IsPreviewSwitching() = 0;
    virtual bool HasPreviewProfile() = 0;
    virtual bool SetPreviewProfile(const ExportSetting* setting) = 0;
    /// Call on BV_NOTIFY_PREVIEW_STATE_5; it may be called from inside the callback.
    virtual bool EnterCodecPreviewMode() = 0;
    /// Call on BV_NOTIFY_PREVIEW_STATE_4, to carry out what was asked for during the switch. Always false.
    virtual bool LoadTempPreviewProfile() = 0;
    virtual bool IsCodecPreviewReady() = 0;
    /// True from the start of an audio or video export until its last notification. Any thread.
    virtual bool IsExportRunning() = 0;

    // ---- Recording ----
    // A recording is named by the `path` of its RecordStartParam.

    /// Looks for input devices again.
    virtual void ForwardRecorder0(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    virtual HRESULT ForwardRecorder1(uint32_t* deviceCount, uint32_t unused1, uint32_t unused2) = 0;
    virtual HRESULT ForwardRecorder2(RecordDeviceInfo* info, uint32_t device, uint32_t unused) = 0;
    /// S_OK when the device has that many channels.
    virtual HRESULT ForwardRecorder12(uint32_t unused, const RecordStartParam* param) = 0;
    /// The built-in recorder has no such operations.
    virtual HRESULT ForwardRecorder13(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    virtual HRESULT ForwardRecorder14(uint32_t unused1, uint32_t unused2, uint32_t unused3) = 0;
    /// Starts recording one waveform. After StopWaveRecord, keep it with AdoptRecordWaveForm or CommitPunchInRecording.
    /// The take records the channels of the first entry of `pTracks`; later entries are checked as it is (a channel
    /// count that the entry's record channels cannot feed is E_INVALIDARG) and otherwise not used. Without an entry
    /// the answer is E_INVALIDARG.
    virtual HRESULT StartRecordWithFormat(const RecordStartParam* param) = 0;
    virtual HRESULT InterruptWaveRecord() = 0;
    virtual HRESULT StopWaveRecord() = 0;
    /// E_FAIL, leaving the record as it was, for a path without a recording that started (after a failed start, say,
    /// or once the take has been adopted or committed).
    virtual HRESULT GetRecordFormat(const wchar_t* path, RecordedFormat* format) = 0;
    /// The growing waveform of a wave-editor take. E_FAIL, with `*waveForm` null, for a path without one.
    virtual HRESULT GetRecordWaveForm(const wchar_t* path, IWaveForm** waveForm) = 0;
    /// The waveform of the project's video, or null. E_UNEXPECTED for a null pointer.
    virtual HRESULT GetVideoTrack(IWaveForm** waveForm) = 0;
    /// Writes the recording over the current waveform from frame `start`. One history step. E_FAIL, changing nothing,
    /// when no wave-editor take has started.
    virtual HRESULT CommitPunchInRecording(int64_t start) = 0;
    /// Opens the recording as entry 0 and makes it current. E_FAIL, opening nothing, when no wave-editor take has
    /// started.
    virtual HRESULT AdoptRecordWaveForm() = 0;
    /// Lets the waveform grow to the count of BV_NOTIFY_RECORD_SAMPLES. Set `reopen` once the recording has ended.
    virtual HRESULT UpdateRecordWaveFormLength(const wchar_t* path, int64_t frames, bool reopen) = 0;
    /// A WAV file that also receives what the track records. Fails when the track has one already. The file is made
    /// when the recording starts and is never written over: when it exists already, the next start fails with
    /// E_FILE_EXISTS.
    virtual HRESULT SetRecordFilePath(int32_t trackId, const wchar_t* path) = 0;
    virtual HRESULT RemoveRecordFilePath(int32_t trackId) = 0;
    /// Starts recording one clip per track entry.
    virtual HRESULT StartRecordWithFormatEx(const RecordStartParam* param) = 0;
    /// The same in the format used last.
    virtual HRESULT StartRecord(const RecordStartParam* param) = 0;
    /// Ends the capture; FinishRecordWaveObjs must follow.
    virtual HRESULT InterruptMixRecord() = 0;
    /// Ends the capture and finishes the clips.
    virtual HRESULT StopMixRecord() = 0;
    /// The growing clip of the track. E_FAIL, with `*clip` null, when the recording has none for it (after a failed
    /// start, say).
    virtual HRESULT GetRecordWaveObj(const wchar_t* path, uint32_t trackId, IWaveFormObj** clip) = 0;
    /// As UpdateRecordWaveFormLength, for the clips.
    virtual HRESULT UpdateRecordWaveObjsLength(const wchar_t* path, int64_t frames, bool reopen) = 0;
    /// Gives all clips and WAV files the length of the longest.
    virtual HRESULT FinishRecordWaveObjs() = 0;
    /// Puts the track's growing clip on the track, without a history step. Fails, leaving the clip null, when there
    /// is nothing to place: no such track, or no clip of a recording that started (after a failed start, say).
    virtual HRESULT AddRecordWaveObjToTrack(const wchar_t* path, const AddWaveObjInfo* placement) = 0;
    /// Makes the history step for it.
    virtual HRESULT RecordWaveObjAdded(IWaveFormObj* clip, const AddWaveObjInfo* placement) = 0;
    /// Does nothing.
    virtual HRESULT ForwardRecorder16() = 0;

    // ---- What the last PlaceWaveFormObjOverwrite added, removed and trimmed; valid until the next one ----

    virtual const std::vector<IWaveFormObj*>* GetLastAddedObjs() = 0;
    virtual const std::vector<IWaveFormObj*>* GetLastRemovedObjs() = 0;
    virtual const std::vector<TrimInfo*>* GetLastTrimInfos() = 0;

    // ---- Bookmarks ----
    // `kind` is a BV_BOOKMARK_KIND. Each change is one step of that owner's history.

    /// Sorted by time; null when there is no such list.
    virtual const std::vector<WaveBookmark>* GetBookmarkList(int32_t kind) = 0;
    /// S_FALSE when the list is full or has a bookmark at that time.
    virtual HRESULT AddBookmark(WaveBookmark* bookmark, int32_t kind) = 0;
    virtual HRESULT ModifyBookmark(int32_t index, const WaveBookmark* bookmark, int32_t kind) = 0;
    /// The indices are ascending.
    virtual HRESULT RemoveBookmarks(const int32_t* indices, uint32_t count, int32_t kind) = 0;

    // ---- Plain values ----

    /// The current waveform's fade-in or fade-out, which DSP_ID_FADE applies.
    virtual void SetFileRegion(const FileRegion& region, bool fadeIn) = 0;
    /// These three only keep a value for the host.
    virtual void SetHostValue(uint32_t value) = 0;
    virtual uint32_t GetHostValue() = 0;
    virtual void SetHostValue64(uint64_t value) = 0;
    /// The trim and length (100 ns) of the video that goes with the mix. BV_TIME_NOT_GIVEN in either end means no trim.
    virtual void SetMixVideoRange(int64_t start, int64_t end, int64_t length) = 0;
    /// As MediaFileInfo::dwVideoRotation.
    virtual void SetMixVideoRotation(uint32_t code) = 0;
    virtual void SetMix360Flag(uint32_t flag) = 0;
    virtual uint32_t GetMix360Flag() = 0;
    virtual void SetMixVideoSize(uint32_t width, uint32_t height) = 0;
    /// Handed to the envelope stage while a waveform is exported.
    virtual void SetEffectPreviewFlag(uint32_t flag) = 0;

    // ---- Several clips at once ----
    // Each is one step of the mix history unless noted. A move or placement that would put a clip before the mix's
    // start is E_INVALIDARG and moves nothing.

    virtual HRESULT DeleteWaveFormObjGroup(const std::vector<WaveObjOnTrack*>* clips) = 0;
    /// Moves clips over what lies at their targets. `placeOnly` is for clips that leave no track; with `useDragLists`
    /// the step takes in what the calls of PlaceWaveFormObjOverwrite before it changed.
    virtual HRESULT MoveWaveFormObjGroup(const std::vector<PlaceInfo*>* moves, bool placeOnly, bool useDragLists) = 0;
    /// As above with one offset for all, keeping the transitions that still hold. Hold a reference to each clip.
    virtual HRESULT WaveformObjGroupOverwrite(WaveObjGroupInfo* group) = 0;
    /// Runs the current effect over the sources of all the clips together: one pass to analyse, one to write.
    virtual HRESULT ApplyDSPToWaveFormObjs(const std::vector<WaveObjOnTrack*>* clips) = 0;
    /// Lines a re-recorded take up with its guide. Reports progress and can be cancelled.
    virtual HRESULT LoadAuDialogRep(const DialogRepairParam* param) = 0;
    /// One placement during a drag; MoveWaveFormObjGroup records it.
    virtual HRESULT PlaceWaveFormObjOverwrite(const PlaceInfo* placement) = 0;
    /// As ApplyDSPToWaveFormObjs for the tracks of a disc, without a history step.
    virtual HRESULT ApplyDSPToBurnList(const std::vector<BurnEntry*>* entries) = 0;

    // ---- Transitions ----

    /// These two are false when the track has no such overlap.
    virtual bool GetOverlapClips(int32_t trackId, int32_t overlapId, IWaveFormObj** front, IWaveFormObj** end) = 0;
    virtual bool GetOverlapSettings(int32_t trackId, int32_t overlapId, AuTranConfig* settings) = 0;
    /// Measures the tempo of both clips of an overlap that is about to be made.
    virtual bool AnalyzeTransitionClip(const TransitionAnalysisParam* param, uint32_t* frontBPM, uint32_t* endBPM) = 0;
    /// Remembers what a previewed transition command will change. `mode` is a BV_CLIP_SOURCE.
    virtual bool BeginTransitionPreview(int32_t mode, int32_t waveIndex, int32_t trackId, int32_t previewTrackId,
                                        IWaveFormObj* clip, bool overlapsOnly) = 0;
    /// Puts that back. True when there was nothing to restore.
    virtual bool RestoreTransitionPreview(bool endPreview) = 0;
    virtual IWaveFormObj* GetTransitionPreviewClip() = 0;

    // ---- Further questions and settings ----

    /// A track's levels up to that frame of the mix, for its meter; `mode` is a MeterMode. Zeros for an unknown track.
    /// Any thread.
    virtual ChannelPeaks GetTrackSampleInfo(int32_t trackId, int64_t position, int32_t mode) = 0;
    /// Opens or creates the database of the cache files that saved projects use. The engine deletes all its other cache
    /// files when it is released.
    virtual void LoadCacheDatabase(const wchar_t* path) = 0;
    virtual bool IsPlayingEffect() = 0;
    virtual bool GetPreviewOptionC() = 0;
    virtual float GetProcessParam() = 0;
    virtual bool GetProcessFlag() = 0;
    /// The video codec of the file imported last; 0 or 255 for none.
    virtual uint32_t GetLoadedVideoSubType() = 0;
    /// Does nothing.
    virtual void Reserved174() = 0;
    /// A copy with the envelopes and the effect chain, which shares the cache files, sends no notifications and is the
    /// host's to Release. Null for a waveform without a source path.
    virtual IWaveForm* DuplicateWaveForm(IWaveForm* source) = 0;
    /// These two bracket changes to the current waveform's effect chain and make them one history step; `range` is what
    /// undo and redo report as changed.
    virtual void BeginEffectChainEdit() = 0;
    virtual void RecordEffectChainEdit(const SampleRange* range) = 0;

    // ---- Baking effects into clips ----

    virtual bool AddMixBakingTask(IWaveFormObj* clip, uint32_t dspId, const std::vector<DSPParamRecord>& params,
                                  uint8_t mode) = 0;
    /// Runs all tasks on the caller's thread; BV_CMD_SET_MIX_BAKING_FLAG cancels.
    virtual bool ProcessMixBakingTasks() = 0;
    /// Always false.
    virtual bool ClearMixBakingTasks() = 0;
    /// From 0 to 1. Any thread.
    virtual float GetMixBakingProgress() = 0;
    /// Whether the clip's transitions leave room to return to its saved length and trims.
    virtual bool IsCanJumpToEditRecord(IWaveFormObj* clip) = 0;

    // ---- Values that projects store ----

    /// The outside plug-ins that an old project named; the set belongs to the engine.
    virtual bool GetProjectPluginPaths(const std::set<std::wstring>** paths) = 0;
    /// Values of the host's own for one effect. Reading is false when none were stored.
    virtual bool SetEffectCustomSetting(int32_t dspId, const std::vector<uint32_t>* values) = 0;
    virtual bool GetEffectCustomSetting(int32_t dspId, std::vector<uint32_t>* values) = 0;
    /// Also resets the counter below.
    virtual bool ClearEffectCustomSettings() = 0;
    /// Dialogue repair numbers its results from the start again.
    virtual void ResetAlignCounter() = 0;
    /// These four read what SetBurnList or a project set, and answer false, 0 or null without a list.
    virtual bool GetBurnListInfo(bool* normalize, bool* hasGap, uint32_t* gapTime) = 0;
    virtual uint32_t GetBurnFileCount() = 0;
    virtual IWaveForm* GetBurnFile(int32_t index) = 0;
    /// `path` has room for MAX_PATH characters.
    virtual bool GetBurnFileName(int32_t index, wchar_t* path) = 0;

    // ---- What the current de-noise effect has learned ----

    /// Of DSP_ID_AUTO_DENOISE or DSP_ID_EFFECT_PROFILE; 0 for any other effect. It sizes the buffer of the next call.
    virtual uint32_t GetDeNoiseLevelCurveSize() = 0;
    virtual bool GetDeNoiseLevelCurve(void* curve) = 0;
    /// Of DSP_ID_DENOISE: one noise spectrum per channel. A failure leaves the vector as it was.
    virtual bool GetDeNoiseProfile(std::vector<std::vector<float>>* profile) = 0;

    // ---- More values that projects store ----

    virtual bool SetMixerPanelMap(const MixerPanelMap* panels) = 0;
    /// The engine's own map, valid as long as the engine.
    virtual bool GetMixerPanelMap(MixerPanelMap** panels) = 0;
    virtual void SetVideoTrackExist(bool exists) = 0;
    virtual bool GetVideoTrackExist() = 0;
    /// The tracks of an audio disc, in order; null for none.
    virtual bool SetBurnList(bool normalize, bool hasGap, uint32_t gapTime, const std::vector<BurnEntry*>* entries) = 0;
    /// What the last project export wrote.
    virtual bool GetExportProjectInfo(ExportProjectInfo* info) = 0;

    // ---- Import and output device ----

    /// Lets the import go on after BV_NOTIFY_IMPORT_MEDIA_INFO; send BV_CMD_SET_CANCEL first to abort it. From any
    /// thread or from inside that callback. False when no import waits.
    virtual bool ContinueImport() = 0;
    virtual bool SetHardwareDecode(bool enable) = 0;
    /// Goes back to the default device.
    virtual bool ResetAudioOutputDevice() = 0;
    /// A playback device's name, in any letter case; an unknown one changes nothing.
    virtual void SetAudioOutputDevice(const wchar_t* name) = 0;

    // ---- A clip's source audio ----
    // Each is one step of the mix history.

    /// Removes the frames `first` to `last`.
    virtual bool DeleteWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) = 0;
    /// Keeps only those frames.
    virtual bool CutWaveFormObjRange(IWaveFormObj* clip, int64_t first, int64_t last) = 0;

    // ---- Further playback settings ----

    /// Frames that mix playback jumps over; -1 for none.
    virtual void SetPlayRegion(int64_t start, int64_t end) = 0;
    /// Whether the clip plays through its current effect. Safe during playback.
    virtual void SetClipApplyDSP(IWaveFormObj* clip, bool apply) = 0;
    virtual bool IsClipDSPApplied(IWaveFormObj* clip) = 0;
    /// The value of BV_CMD_SET_CANCEL. Any thread.
    virtual bool GetCancelFlag() = 0;
    /// Adds the clicks to playback.
    virtual void EnableMetronome(bool on) = 0;
    /// 0 is silent.
    virtual void SetMetronomeTempo(uint32_t beatsPerMinute) = 0;
    virtual bool IsAnyTrackSolo() = 0;

    // ---- A result that is held until the user accepts or discards it ----

    virtual bool ReleaseHeldRecord() = 0;
    /// Makes it a step of the current waveform's history. False when there is none.
    virtual bool CommitHeldRecord() = 0;
    /// Discards the result of BV_CMD_APPLY_DSP_NEW_WAVE or BV_CMD_PITCH_BENDER.
    virtual bool ReleaseHeldWaveForm() = 0;
    /// Makes it the content of the current waveform, as one history step. False when there is none.
    virtual bool ApplyHeldWaveForm() = 0;
    /// The processed range, with its length before and after.
    virtual bool GetHeldRange(int64_t* start, int64_t* length, int64_t* newLength) = 0;

    // ---- Dragging key frames ----
    // Every step is heard at once; the last makes the whole drag one history step.

    /// Moves all volume key frames of each track by the change of its volume.
    virtual bool SetTrackVolumes(const std::vector<KeyFrameDragInfo*>* drags) = 0;
    /// With `multitrack` the key frames are the clip's, or for null the master track's; otherwise the current
    /// waveform's.
    virtual bool SetVolumeKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip,
                                    const std::vector<int32_t>& indices, bool multitrack) = 0;
    virtual bool SetBalanceKeyFrames(const KeyFrameDragInfo* drag, IWaveFormObj* clip,
                                     const std::vector<int32_t>& indices, bool multitrack) = 0;
    /// These two bracket any changes to the envelopes of whole tracks and make them one history step. nMode chooses the
    /// envelope: KEY_FRAME_MODE_RECORD_VOLUME or KEY_FRAME_MODE_RECORD_BALANCE.
    virtual bool BackupKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) = 0;
    virtual bool AdjustKeyFrames(const std::vector<MasterKeyFrameMode*>* tracks) = 0;

    // ---- Track groups ----

    virtual bool SetTrackGroupList(const std::vector<TrackGroupEntry>& groups, bool undoable) = 0;
    /// In the order of their ids.
    virtual bool GetTrackGroups(std::vector<TrackGroupEntry>& groups) = 0;
    /// Removes the track from the first group that holds it. This and the next two make no history step.
    virtual void RemoveFromTrackGroups(int32_t trackId) = 0;
    virtual bool RemoveFromTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) = 0;
    virtual bool AddToTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) = 0;

    // ---- All clips ----

    /// Whether any clip has 6 or more channels.
    virtual bool HasMultiChannelClip() = 0;
    /// Whether any clip is a spatial recording.
    virtual bool HasMarkedClip() = 0;
    /// Frees what the clips set up for playback; the next one makes it again.
    virtual void ReleaseTrackRenderDSPs() = 0;

    // ---- The held waveform's time line ----

    /// Null when there is none.
    virtual IWaveForm* GetHeldWaveForm() = 0;
    /// Where a frame of the current waveform lies in the pitch-bent one, and the speed there.
    virtual bool ReadCurveFile(int64_t position, int64_t* mapped, float* ratio) = 0;
    /// These three give the held waveform the current one's envelopes and effect chain, moved accordingly.
    virtual void MapHeldVolumeKeys() = 0;
    virtual void MapHeldBalanceKeys() = 0;
    virtual void MapHeldEffectChain() = 0;

    // ---- Remixing a clip ----
    // The master track follows the new length of the mix.

    /// IWaveFormObj::UpdateRemixRegions, for a clip in work mode 3. Safe during playback. After SetClipEnableRemix
    /// a host calls it with `refetch` and `force` set, which fills the clip's list of regions.
    virtual void UpdateClipRemixRegions(IWaveFormObj* clip, bool refetch, bool force) = 0;
    /// In work mode 3 this alone leaves the clip's list of regions empty: follow it with
    /// UpdateClipRemixRegions(clip, true, true).
    virtual void SetClipEnableRemix(IWaveFormObj* clip, bool fit) = 0;
    virtual void RestoreClipTrim(IWaveFormObj* clip) = 0;
    /// Leaves the clip without a current effect.
    virtual void ResetClipDSP(IWaveFormObj* clip) = 0;
};

extern "C" {

/// Makes the engine, of which a process has one at a time. Null when memory runs out.
BREVASCO_INTERFACE IBrevasco* AllocateBrevascoClient();

/// Ends playback, export and recording, frees all that the engine owns, and deletes the cache files that no project
/// needs. No callback runs after it has returned. Not from inside a callback, nor while a command runs. Null is
/// ignored.
BREVASCO_INTERFACE void ReleaseBrevascoClient(IBrevasco* engine);
}

}  // namespace brevasco
