// The host's numbered commands: each id reaches its handler, runs as a registered command, or is refused.
#include <bit>
#include <cwchar>

#include "core/Log.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// The id of BV_CMD_PLAY_METRONOME, the last case of the switch. The static_assert in the default
// branch compares the two, so renumbering that command without changing this value stops the
// build.
constexpr int32_t kLastSwitchCommand = 132;

/// What a handler answers, and whether the End line is written.
struct Outcome {
    bool result = false;
    // Affects the log only; the host receives nothing but `result`.
    bool logEnd = true;
};

// A null record leaves a Begin line in the log without its End, whereas an id without a case gets
// both lines.
constexpr Outcome kMissingRecord{false, false};

/// Runs `handler` with the record of type `Record`, or refuses a missing one.
template <class Record, class Handler>
Outcome With(void* record, Handler handler) {
    // Null is the only mistake caught here. The cast relies on the host sending the record type
    // that belongs to the id, because a void pointer carries no type to check.
    if (!record)
        return kMissingRecord;
    // The handler works on the host's own record, so whatever it writes there is visible to the
    // caller afterwards. Its answer is cast to bool: a handler with an HRESULT has to pass it
    // through SUCCEEDED first, since S_OK is 0 and would turn into false.
    return {static_cast<bool>(handler(*static_cast<Record*>(record))), true};
}

/// Gives a project folder its final '/', unless it is empty. False when there is no room for it.
bool AddFolderSeparator(ProjectFileInfo& info) {
    // The search stops at MAX_PATH, so a text without a terminator gives exactly that length and
    // is refused below, whether or not its last character is '/'. An empty folder has length 0 and
    // succeeds unchanged.
    const size_t length = wcsnlen(info.projectFolder, MAX_PATH);
    if (length == 0 || info.projectFolder[length - 1] == L'/')
        return length < MAX_PATH;
    // Both the '/' and a new terminator have to fit. The longest folder that can still be extended
    // has MAX_PATH - 2 characters: the '/' goes to index MAX_PATH - 2 and the terminator to
    // MAX_PATH - 1, the last one.
    if (length + 1 >= MAX_PATH)
        return false;
    // This changes the record in place. A folder "/a/b" of length 4 gets its '/' at index 4 and
    // the terminator at 5; a second call with the same record finds the '/' and adds nothing.
    info.projectFolder[length] = L'/';
    info.projectFolder[length + 1] = L'\0';
    return true;
}

}  // namespace

// The try covers the whole body, so an exception from a registered command or from a handler ends
// in the catch at the bottom. Locals such as a MixLock are already destroyed when that catch runs,
// so it does not hold the lock.
bool CBrevasco::ProcessCommand(int32_t command, void* record) try {
    DebugLogW(L"ProcessCommand ID: %d Begin", command);
    // A new command's progress starts afresh; the two flags may come while another command runs.
    if (command != BV_CMD_SET_CANCEL && command != BV_CMD_SET_MIX_BAKING_FLAG)
        StartProgress();
    // Registered commands come first, and an id handled there never reaches the switch. A false
    // answer, whatever its cause, goes on to the switch, where an id without a case is answered
    // with false as well.
    if (RunAppCommand(command, record)) {
        DebugLogW(L"ProcessCommand ID: %d End", command);
        return true;
    }

    Outcome outcome;
    // Each case has to set `outcome`; one that forgot to would report a failure, since `result`
    // starts as false.
    switch (command) {
        case BV_CMD_ADD_AUDIO_FILE:
            outcome = With<AddAudioFileInfo>(record, [&](auto& info) { return BVProcessAddAudioFile(info); });
            break;
        case BV_CMD_CLOSE_WAVE:
            // The record is the index itself, an int32_t, and not a structure around it.
            outcome = With<int32_t>(record, [&](auto& index) { return BVProcessCloseWave(index); });
            break;
        case BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST:
            // The && stops at a folder that has no room for its '/', so the project function runs
            // only with a folder that is empty or ends in '/'. The other three project commands
            // below follow the same pattern.
            outcome = With<ProjectFileInfo>(
                record, [&](auto& info) { return AddFolderSeparator(info) && LoadReconstructTempList(info); });
            break;
        case BV_CMD_OPEN_PROJECT:
            outcome = With<ProjectFileInfo>(record,
                                            [&](auto& info) { return AddFolderSeparator(info) && OpenProject(info); });
            break;
        case BV_CMD_NOP:
        case BV_CMD_NOP_CHECK_PARAM:
            // Does no work, but still tells a present record from a missing one: the first
            // succeeds, the second is refused like everywhere else.
            outcome = record ? Outcome{true, true} : kMissingRecord;
            break;
        case BV_CMD_SAVE_PROJECT:
            outcome = With<ProjectFileInfo>(
                record, [&](auto& info) { return AddFolderSeparator(info) && BVProcessSaveProject(info); });
            break;
        case BV_CMD_EXPORT_PROJECT:
            outcome = With<ProjectFileInfo>(record, [&](auto& info) {
                // Set in the host's record before the folder is checked, so the flag stays set
                // there even when the export is refused.
                info.ExportPrj = true;
                return AddFolderSeparator(info) && BVProcessExportProject(info);
            });
            break;
        case BV_CMD_WAVE_CUT:
            // Cut and delete share one function. The second argument is the only difference
            // between them: true for a cut, false for a delete.
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessCutRange(range, true, true); });
            break;
        case BV_CMD_WAVE_DELETE:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessCutRange(range, false, true); });
            break;
        case BV_CMD_WAVE_PASTE:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessPasteRange(range); });
            break;
        case BV_CMD_CONVERT:
            outcome = With<ConvertInfo>(record, [&](auto& info) { return BVProcessConvert(info); });
            break;
        case BV_CMD_RENDER_EFFECT:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessRenderEffect(range); });
            break;
        case BV_CMD_WAVE_COPY:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessCopyRange(range); });
            break;
        case BV_CMD_WAVE_CROP:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessCropRange(range); });
            break;
        case BV_CMD_APPLY_DSP:
            // Runs before With looks at the record, so the progress drops to 0 even when a null
            // record is then refused. The other cases that begin with this line behave alike.
            m_host->m_nProgress = 0;
            outcome = With<ApplyDSPParam>(record, [&](auto& param) { return BVProcessApplyDSP(param); });
            break;
        case BV_CMD_APPLY_EDIT_BAKING_EFFECT_MUL_RANGE:
            m_host->m_nProgress = 0;
            // The record is a std::vector and not a plain structure, so the host has to be built
            // with a compatible standard library for its layout to match.
            outcome = With<std::vector<SampleRange>>(
                record, [&](auto& ranges) { return BVProcessApplyEditBakingEffectMulRange(ranges); });
            break;
        case BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST:
            outcome = With<BakeEffectListParam>(record,
                                                [&](auto& param) { return BVProcessApplyEditBakingEffectList(param); });
            break;
        case BV_CMD_RECORD_EFFECT_CHAIN:
            outcome =
                With<EffectChainRecordParam>(record, [&](auto& param) { return BVProcessRecordEffectChain(param); });
            break;
        case BV_CMD_APPLY_DSP_NEW_WAVE:
            m_host->m_nProgress = 0;
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessApplyDSPToNewWave(range); });
            break;
        case BV_CMD_PITCH_BENDER:
            m_host->m_nProgress = 0;
            outcome = With<PitchBenderParam>(record, [&](auto& param) { return BVProcessPitchBender(param); });
            break;
        case BV_CMD_SET_CANCEL:
            // One byte, where any value but 0 cancels. A 0 is passed on as well, to take back an
            // earlier cancel in the host state, the transcoder and the project export; without
            // that step the old request would stay set there.
            outcome = With<uint8_t>(record, [&](uint8_t& flag) {
                const bool cancel = flag != 0;
                m_host->m_bCancel = cancel;
                // There may be no transcoder yet, in which case there is nothing to tell and the
                // command still succeeds.
                if (CSingleFileTranscoderWrapper* transcoder = m_media->transcoder.Existing())
                    transcoder->SetCancel(cancel);
                SetProjectExportCancel(cancel);
                // Works in one direction only: a flag of 0 leaves the dialog repair alone.
                if (cancel)
                    CancelDialogRepair();
                return true;
            });
            break;
        case BV_CMD_PLAY_WAVE_TO_END: {
            // Checked by hand instead of through With, because the end of the range comes from the
            // waveform and not from the record.
            if (!record) {
                outcome = kMissingRecord;
                break;
            }
            int64_t last = -1;
            {
                // The pointer and the length behind it are read under one lock, since the null
                // branch of BV_CMD_SET_PLAY_WAVE clears the pointer under the same lock. The inner
                // braces release it before playback is started.
                const MixLock lock = LockMix();
                if (CWaveForm* wave = m_play->m_pPlayWaveForm)
                    last = wave->GetTotalSample() - 1;
            }
            // Covers two cases at once: no waveform leaves -1, and a waveform of 0 samples gives 0
            // - 1 = -1. With 1,000 samples the last one is 999, and playback goes ahead.
            if (last < 0) {
                outcome = {false, false};
                break;
            }
            const int64_t start = static_cast<PlayStartInfo*>(record)->llStart;
            // The start is passed twice, as the beginning of the range and as the place where
            // playback begins. The end is the index of the last sample, not a count.
            outcome = {BVProcessPlayWave(start, start, last, false), true};
            break;
        }
        case BV_CMD_PLAY_WAVE_EX:
            // Takes the mix record although it plays a waveform, and reads just three of its
            // fields. Unlike the other two wave commands, it can begin playing at a point apart
            // from the start of the range.
            outcome = With<PlayMixInfo>(record, [&](auto& info) {
                return BVProcessPlayWave(info.llRangeStart, info.llPlayStart, info.llRangeEnd, true);
            });
            break;
        case BV_CMD_PLAY_WAVE_RANGE:
            outcome = With<PlayRangeInfo>(
                record, [&](auto& info) { return BVProcessPlayWave(info.llStart, info.llStart, info.llEnd, false); });
            break;
        case BV_CMD_STOP_PLAYBACK:
        // Wave and mix playback are stopped by the same call, so either id ends whichever is
        // running. The pause commands below are paired in the same way. None of the four looks at
        // its record.
        case BV_CMD_STOP_MIX_PLAYBACK:
            outcome = {BVProcessStopPlayback(), true};
            break;
        case BV_CMD_PAUSE_PLAYBACK:
        case BV_CMD_PAUSE_MIX_PLAYBACK:
            outcome = {BVProcessPausePlayback(), true};
            break;
        case BV_CMD_WAVE_UNDO:
            outcome = {BVProcessUndoWave(), true};
            break;
        case BV_CMD_WAVE_REDO:
            outcome = {BVProcessRedoWave(), true};
            break;
        case BV_CMD_MIX_UNDO:
            outcome = {BVProcessUndoMix(false), true};
            break;
        case BV_CMD_MIX_REDO:
            outcome = {BVProcessRedoMix(), true};
            break;
        // The record is optional here, unlike in most cases. Null answers true without undoing
        // anything, a byte of 0 does the same as BV_CMD_MIX_UNDO, and any other value passes true
        // to BVProcessUndoMix.
        case BV_CMD_MIX_UNDO_DISCARD:
            outcome =
                record ? Outcome{BVProcessUndoMix(*static_cast<uint8_t*>(record) != 0), true} : Outcome{true, true};
            break;
        case BV_CMD_EXPORT_WAVE_AUDIO:
            outcome = With<ExportSetting>(record, [&](auto& setting) { return BVProcessExportWaveAudio(setting); });
            break;
        case BV_CMD_EXPORT_VIDEO:
            outcome = With<ExportSetting>(record, [&](auto& setting) { return BVProcessExportVideo(setting); });
            break;
        case BV_CMD_EXPORT_VIDEO_EX:
            outcome = With<ExportSetting>(record, [&](auto& setting) { return BVProcessExportVideoEx(setting); });
            break;
        case BV_CMD_HALT_ENGINE:
            outcome = {BVProcessHaltEngine(), true};
            break;
        case BV_CMD_SET_PLAY_POSITION:
            // The answer is true whenever a record is present, because nothing that the call
            // returns is looked at.
            outcome = With<int64_t>(record, [&](int64_t& time) {
                BVProcessSetPlayPosition(time);
                return true;
            });
            break;
        case BV_CMD_PREVIEW:
            outcome = With<PreviewInfo>(record, [&](auto& info) {
                // BVProcessPreview does not get these three values as arguments, so they are
                // stored in the playback state before the call. They keep their new values even if
                // the preview then fails.
                m_play->m_bPreviewBeyondRange = info.bOpenRange != 0;
                m_play->m_llSelStart = info.llSecondStart;
                m_play->m_llSelEnd = info.llSecondEnd;
                return BVProcessPreview(info.llRangeStart, info.llPlayStart, info.llRangeEnd, info.bPlugin != 0, false,
                                        info.bPlayNow != 0, static_cast<uint32_t>(info.nEngineMode));
            });
            break;
        case BV_CMD_PREVIEW_DEFAULT:
            // The short form of BV_CMD_PREVIEW: the previewed range doubles as the selection, and
            // the last three arguments are fixed instead of read from the record. The fifth
            // argument is true here and false there.
            outcome = With<PreviewDefaultInfo>(record, [&](auto& info) {
                m_play->m_bPreviewBeyondRange = info.bOpenRange != 0;
                m_play->m_llSelStart = info.llStart;
                m_play->m_llSelEnd = info.llEnd;
                return BVProcessPreview(info.llStart, info.llPlayStart, info.llEnd, info.bPlugin != 0, true, true, 0);
            });
            break;
        case BV_CMD_SET_CHANNEL_SELECTION:
            outcome = With<ChannelSelectionInfo>(record, [&](auto& info) {
                // Every channel, or the bit of one; of one that the current waveform has, while there is one.
                const uint32_t selection = info.nChannelSelection;
                // A selection of 0 has no bit set and is refused. 4 passes this test, while 3 has
                // two bits and passes only if it equals kAllChannels.
                if (selection != kAllChannels && !std::has_single_bit(selection))
                    return false;
                // Without a current waveform the single bit is accepted unchecked. With one, a
                // selection of 4 needs a channel whose type is exactly 4, otherwise the command
                // fails.
                if (const CWaveForm* wave = CurrentWaveForm(); wave && selection != kAllChannels) {
                    bool found = false;
                    for (int32_t c = 0; c < wave->GetChannelCount(); ++c)
                        found = found || wave->GetChannelType(c) == selection;
                    if (!found)
                        return false;
                }
                // Reached only after both tests, so a refused command leaves the earlier selection
                // in force.
                m_waves->m_nChannelSelection = selection;
                return true;
            });
            break;
        case BV_CMD_ADD_TRACK:
            outcome = With<AddTrackInfo>(record, [&](auto& info) { return BVProcessAddTrack(info); });
            break;
        case BV_CMD_ADD_WAVE_OBJ:
            outcome = With<AddWaveObjInfo>(record, [&](auto& info) { return BVProcessAddWaveObj(info); });
            break;
        case BV_CMD_CUT_WAVE_OBJ:
            // Cut and delete share this function too: true here for the cut, false below for the
            // delete.
            outcome = With<WaveObjOnTrack>(record, [&](auto& clip) { return BVProcessRemoveWaveObj(clip, true); });
            break;
        case BV_CMD_MOVE_WAVE_OBJ:
            outcome = With<MoveWaveObjInfo>(record, [&](auto& info) { return BVProcessMoveWaveObj(info); });
            break;
        case BV_CMD_DELETE_WAVE_OBJ:
            outcome = With<WaveObjOnTrack>(record, [&](auto& clip) { return BVProcessRemoveWaveObj(clip, false); });
            break;
        case BV_CMD_COPY_WAVE_OBJ:
            outcome = With<WaveObjOnTrack>(record, [&](auto& clip) { return BVProcessCopyWaveObj(clip); });
            break;
        case BV_CMD_PASTE_WAVE_OBJ:
            outcome = With<PasteWaveObjInfo>(record, [&](auto& info) { return BVProcessPasteWaveObj(info); });
            break;
        case BV_CMD_ADD_VOLUME_KEY_FRAME:
            // The volume and balance key frame commands all take the same record type, so a
            // mixed-up id is not noticed by the cast; the id alone decides which curve is edited
            // and how.
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessAddVolumeKeyFrame(info); });
            break;
        case BV_CMD_MODIFY_VOLUME_KEY_FRAME:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessModifyVolumeKeyFrame(info); });
            break;
        case BV_CMD_DELETE_VOLUME_KEY_FRAME:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessDeleteVolumeKeyFrame(info); });
            break;
        case BV_CMD_REPLACE_VOLUME_KEY_FRAMES:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessReplaceVolumeKeyFrames(info); });
            break;
        case BV_CMD_VOLUME_KEY_FRAMES_CHANGED:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessVolumeKeyFramesChanged(info); });
            break;
        case BV_CMD_ADD_BALANCE_KEY_FRAME:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessAddBalanceKeyFrame(info); });
            break;
        case BV_CMD_DELETE_BALANCE_KEY_FRAME:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessDeleteBalanceKeyFrame(info); });
            break;
        case BV_CMD_REPLACE_BALANCE_KEY_FRAMES:
            outcome =
                With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessReplaceBalanceKeyFrames(info); });
            break;
        case BV_CMD_MODIFY_BALANCE_KEY_FRAME:
            outcome = With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessModifyBalanceKeyFrame(info); });
            break;
        case BV_CMD_SET_TIME_STRETCH_RATIO:
            outcome = With<TimeStretchInfo>(record, [&](auto& info) { return BVProcessSetTimeStretchRatio(info); });
            break;
        case BV_CMD_BALANCE_KEY_FRAMES_CHANGED:
            outcome =
                With<KeyFrameEditInfo>(record, [&](auto& info) { return BVProcessBalanceKeyFramesChanged(info); });
            break;
        case BV_CMD_TRIM_WAVE_OBJ:
            outcome = With<TrimWaveObjInfo>(record, [&](auto& info) { return BVProcessTrimWaveObj(info); });
            break;
        case BV_CMD_SET_TRACK_MUTE:
            outcome = With<TrackFlagInfo>(record, [&](auto& info) { return BVProcessSetTrackMute(info); });
            break;
        // The void pointer has to be cast back to IWaveForm first, the type that the host passed,
        // and only then to CWaveForm. A direct cast would skip any pointer adjustment between base
        // and derived class. Null survives both casts. Only the pointer is stored here, so the
        // waveform has to outlive its use as the current one.
        case BV_CMD_SET_CURRENT_WAVE:
            // The parameter is the waveform itself, and null clears the choice.
            m_waves->m_pCurWaveForm = static_cast<CWaveForm*>(static_cast<IWaveForm*>(record));
            outcome = {true, true};
            break;
        case BV_CMD_PLAY_MIX:
            outcome = With<PlayMixInfo>(record, [&](auto& info) {
                // The selection travels through the playback state because BVProcessPlayMix has no
                // arguments for it, so it is stored before playback starts.
                m_play->m_llSelStart = info.llSecondStart;
                m_play->m_llSelEnd = info.llSecondEnd;
                return BVProcessPlayMix(info.llRangeStart, info.llPlayStart, info.llRangeEnd, false, info.bPlayNow != 0,
                                        static_cast<uint32_t>(info.nEngineMode), info.nStreamOption != 0);
            });
            break;
        case BV_CMD_PLAY_MIX_EX:
            // Uses the record of BV_CMD_PLAY_MIX but ignores its bPlayNow, nEngineMode and
            // nStreamOption: those arguments are fixed to true, 0 and false. The fourth argument
            // is true here and false for the other two mix commands.
            outcome = With<PlayMixInfo>(record, [&](auto& info) {
                m_play->m_llSelStart = info.llSecondStart;
                m_play->m_llSelEnd = info.llSecondEnd;
                return BVProcessPlayMix(info.llRangeStart, info.llPlayStart, info.llRangeEnd, true, true, 0, false);
            });
            break;
        case BV_CMD_PLAY_MIX_RANGE:
            // Leaves m_llSelStart and m_llSelEnd as an earlier command set them, since this
            // smaller record is used for the range alone.
            outcome = With<PlayRangeInfo>(record, [&](auto& info) {
                return BVProcessPlayMix(info.llStart, info.llStart, info.llEnd, false, true, 0, false);
            });
            break;
        case BV_CMD_EXPORT_MIX_AUDIO:
            outcome = With<ExportSetting>(record, [&](auto& setting) { return BVProcessExportMixAudio(setting); });
            break;
        case BV_CMD_SET_PLAY_WAVE:
            // The parameter is the waveform itself, and null leaves playback without a waveform.
            if (record) {
                // The same two casts as for BV_CMD_SET_CURRENT_WAVE, and for the same reason.
                SetPlayWaveForm(static_cast<CWaveForm*>(static_cast<IWaveForm*>(record)));
            } else {
                // Clearing the pointer takes the mix lock, so that BV_CMD_PLAY_WAVE_TO_END cannot
                // see the pointer change between its null check and its use.
                const MixLock lock = LockMix();
                m_play->m_pPlayWaveForm = nullptr;
            }
            outcome = {true, true};
            break;
        case BV_CMD_SET_TRACK_SOLO:
            outcome = With<TrackFlagInfo>(record, [&](auto& info) { return BVProcessSetTrackSolo(info); });
            break;
        case BV_CMD_SET_TRACK_VOLUME:
            outcome = With<TrackVolumeInfo>(record, [&](auto& info) { return BVProcessSetTrackVolume(info); });
            break;
        case BV_CMD_DSP_PASS_PREPARED:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessDSPPassPrepared(range); });
            break;
        case BV_CMD_DENOISE_TRAIN_WAVE_OBJ:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessDeNoiseTrainWaveObj(clip); });
            break;
        case BV_CMD_SPLIT_TRIM_WAVE_OBJ:
            outcome = With<SplitTrimWaveObjInfo>(record, [&](auto& info) { return BVProcessSplitTrimWaveObj(info); });
            break;
        case BV_CMD_INSERT_EMPTY_DURATION:
            outcome =
                With<InsertEmptyDurationInfo>(record, [&](auto& info) { return BVProcessInsertEmptyDuration(info); });
            break;
        case BV_CMD_SPLIT_WAVE_OBJ:
            outcome = With<SplitWaveObjInfo>(record, [&](auto& info) { return BVProcessSplitWaveObj(info); });
            break;
        case BV_CMD_RENDER_MIX_INTO_WAVE:
            outcome = With<SpectralMaskRecord>(record, [&](auto& mask) { return BVProcessRenderMixIntoWave(mask); });
            break;
        case BV_CMD_SET_CURRENT_WAVE_FROM_OBJ:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessSetCurrentWaveFromObj(clip); });
            break;
        case BV_CMD_NEW_WAVE_FROM_OBJ:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessNewWaveFromObj(clip); });
            break;
        case BV_CMD_REMOVE_OPEN_WAVE:
            outcome = With<int32_t>(record, [&](auto& index) { return BVProcessRemoveOpenWave(index); });
            break;
        case BV_CMD_WAVE_OBJ_DATA_OPERATION:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessWaveObjDataOperation(clip); });
            break;
        case BV_CMD_COMMIT_WAVE_OBJ_EDIT:
            outcome = With<CommitWaveObjEditInfo>(record, [&](auto& info) { return BVProcessCommitWaveObjEdit(info); });
            break;
        case BV_CMD_MAP_CHANNEL_CACHE:
            // The function answers with an HRESULT, where success is 0. Without SUCCEEDED the cast
            // in With would report success as false and failure as true. The next case needs it
            // for the same reason.
            outcome =
                With<SpectralMaskRecord>(record, [&](auto& mask) { return SUCCEEDED(BVProcessMapChannelCache(mask)); });
            break;
        case BV_CMD_BUILD_CHANNEL_CACHE:
            outcome = With<SpectralMaskRecord>(record,
                                               [&](auto& mask) { return SUCCEEDED(BVProcessBuildChannelCache(mask)); });
            break;
        case BV_CMD_OPEN_VST_PLUGIN_ENTRY:
            // The record is the text of the path itself, not a pointer to one. With hands over a
            // reference to the first character, and its address is again the start of the whole
            // text. The next case does the same.
            outcome = With<wchar_t>(record, [&](wchar_t& path) { return BVProcessOpenVstPluginEntry(&path); });
            break;
        case BV_CMD_VERIFY_VST_PLUGIN:
            outcome = With<wchar_t>(record, [&](wchar_t& path) { return VerifyVstPlugin(&path); });
            break;
        case BV_CMD_OPEN_VST_PLUGIN:
            outcome = With<OpenVstPluginInfo>(record, [&](auto& info) { return BVProcessOpenVstPlugin(info); });
            break;
        case BV_CMD_CLOSE_VST_PLUGIN:
            outcome = {BVProcessCloseVstPlugin(), true};
            break;
        case BV_CMD_SET_MIX_OUTPUT_FORMAT:
            outcome = With<MixOutputFormat>(record, [&](auto& format) { return BVProcessSetMixOutputFormat(format); });
            break;
        case BV_CMD_SET_EXPORT_FORMAT:
            outcome = With<MixOutputFormat>(record, [&](auto& format) {
                // The format is copied, so the host may release its record after the call. Nothing
                // is checked here, and a present record always succeeds.
                m_media->m_ExportFormat = format;
                return true;
            });
            break;
        case BV_CMD_SET_WAVE_OUTPUT_FORMAT:
            outcome =
                With<WaveOutputFormat>(record, [&](auto& format) { return BVProcessSetWaveOutputFormat(format); });
            break;
        case BV_CMD_NEW_WAVE:
            outcome = With<NewWaveInfo>(record, [&](auto& info) { return BVProcessNewWave(info); });
            break;
        case BV_CMD_CLOSE_ALL_TRACKS:
            outcome = {BVProcessCloseAllTracks(), true};
            break;
        case BV_CMD_SET_ENGINE_STREAM_RANGE:
            outcome =
                With<PlayEngineRangeInfo>(record, [&](auto& info) { return BVProcessSetEngineStreamRange(info); });
            break;
        case BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION:
            outcome =
                With<TransitionMoveInfo>(record, [&](auto& info) { return BVProcessMoveAddWaveObj4Transition(info); });
            break;
        case BV_CMD_EDIT_OVERLAP:
            outcome = With<OverlapEditInfo>(record, [&](auto& info) { return BVProcessEditOverlap(info); });
            break;
        case BV_CMD_DSP_PASS:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessDSPPass(range); });
            break;
        case BV_CMD_REMOVE_TRANSITION:
            outcome = With<WaveObjEdgeStretchInfo>(record, [&](auto& info) { return BVProcessRemoveTransition(info); });
            break;
        case BV_CMD_SET_MIX_BAKING_FLAG:
            outcome = With<uint8_t>(record, [&](uint8_t& flag) {
                // A byte of 0 withdraws the cancel and any other value requests it. This id is
                // left out of the StartProgress call above, so the progress of a running command
                // is not reset by it.
                SetMixBakingCancel(flag != 0);
                return true;
            });
            break;
        case BV_CMD_DSP_PASS_SETTINGS:
            outcome = With<DSPPassSettingsParam>(record, [&](auto& param) { return BVProcessDSPPassSettings(param); });
            break;
        case BV_CMD_DSP_PASS_FLAGGED:
            outcome = With<SampleRange>(record, [&](auto& range) { return BVProcessDSPPassFlagged(range); });
            break;
        case BV_CMD_AUDIO_REMIX_TRAIN:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessAudioRemixTrain(clip); });
            break;
        case BV_CMD_RENDER_WAVE_OBJS_TO_CACHE:
            outcome = With<WaveObjRef>(record, [&](auto& clip) { return BVProcessRenderWaveObjsToCache(clip); });
            break;
        case BV_CMD_SET_TRACK_KEY_FRAME_MODE:
            outcome = With<MasterKeyFrameMode>(record, [&](auto& mode) { return BVProcessSetTrackKeyFrameMode(mode); });
            break;
        case BV_CMD_KEY_FRAME_SESSION:
            outcome = With<MasterKeyFrameMode>(record, [&](auto& mode) {
                // Despite its name, nReserved selects the step: 1 backs up the key frames and 2
                // commits them. Any other value succeeds without doing anything, so a wrong number
                // is not reported to the host.
                switch (mode.nReserved) {
                    case 1:
                        return BVProcessBackupKeyFrames(mode);
                    case 2:
                        return BVProcessCommitKeyFrames(mode);
                    default:
                        return true;
                }
            });
            break;
        case BV_CMD_DELETE_WAVE_OBJ_FROM_TRACK:
            outcome = With<WaveObjOnTrack>(record, [&](auto& clip) { return BVProcessDeleteWaveObjFromTrack(clip); });
            break;
        case BV_CMD_PLAY_METRONOME:
            // Borrows the preview record and reads only llSecondEnd; the other fields have no
            // effect here.
            outcome = With<PreviewInfo>(record, [&](auto& info) { return BVProcessPlayMetronome(info.llSecondEnd); });
            break;
        default:
            // Ids without a case, and those outside 0 to kLastSwitchCommand.
            static_assert(kLastSwitchCommand == BV_CMD_PLAY_METRONOME);
            // An unknown id counts as a failure, but its End line is still written, which tells it
            // apart in the log from a refused null record.
            outcome = {false, true};
            break;
    }
    if (outcome.logEnd)
        DebugLogW(L"ProcessCommand ID: %d End", command);
    return outcome.result;
} catch (...) {
    // The value returned here becomes the answer to the host. The switch was left early, so no End
    // line is written by this function for the command.
    return AfterException(false);
}

}  // namespace brevasco
