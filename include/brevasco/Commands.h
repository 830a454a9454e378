// The commands of IBrevasco::ProcessCommand.
//
// Each command names its parameter record (declared in the headers under <brevasco/commands/>). The record
// belongs to the host and is read during the call only. A command that has a record answers false, with
// nothing changed, when it is given none; so does an id that is not listed here. Unless an entry says
// otherwise the result is true on success and false on a refusal or failure.
//
// Positions and lengths are sample frames, times are 100 ns units, and ranges include their last frame.
// Commands run on the caller's thread, one at a time. Long ones report BV_NOTIFY_PROGRESS and stop at the next
// block after BV_CMD_SET_CANCEL, the one command that may be sent while another is running.
#pragma once

#include <cstdint>

namespace brevasco {

enum BV_COMMAND : int32_t {
    // ---- Open waveforms ----

    /// AddAudioFileInfo. Decodes a media file of 1, 2, 4, 6 or 8 channels into a new open waveform, which
    /// becomes the current one. Sends BV_NOTIFY_IMPORT_BEGIN and BV_NOTIFY_IMPORT_MEDIA_INFO, waits without a
    /// time limit for IBrevasco::ContinueImport, then sends BV_NOTIFY_DECODE_BEGIN and BV_NOTIFY_DECODE_END.
    /// A host that imports on another thread must first send BV_QUERY_PROGRESS_PERCENT on the thread that
    /// created the engine. Cannot be undone.
    BV_CMD_ADD_AUDIO_FILE = 0,
    /// int32_t index. Closes that open waveform; its playback stops first.
    BV_CMD_CLOSE_WAVE = 1,
    /// The parameter is the IWaveForm itself, or null for none; no reference is taken. Chooses the waveform
    /// that the wave editor's commands act on. Always true.
    BV_CMD_SET_CURRENT_WAVE = 70,
    /// The parameter is the IWaveForm itself, or null for none; no reference is taken. Chooses the waveform
    /// that waveform playback and previews read. Always true.
    BV_CMD_SET_PLAY_WAVE = 78,
    /// WaveObjRef. Opens the clip's own waveform as entry 0 and makes it current, so that wave edits change the
    /// clip. End with BV_CMD_COMMIT_WAVE_OBJ_EDIT or BV_CMD_WAVE_OBJ_DATA_OPERATION.
    BV_CMD_SET_CURRENT_WAVE_FROM_OBJ = 87,
    /// WaveObjRef. Opens a copy of the clip's waveform as entry 0; the current waveform stays.
    BV_CMD_NEW_WAVE_FROM_OBJ = 88,
    /// int32_t index. Takes that entry off the list of open waveforms and hands its reference to the host.
    BV_CMD_REMOVE_OPEN_WAVE = 89,
    /// NewWaveInfo. Opens an empty waveform as entry 0; the current waveform stays.
    BV_CMD_NEW_WAVE = 102,

    // ---- Projects ----

    /// ProjectFileInfo. Decodes again the cache files that an exported project lists; send it before
    /// BV_CMD_OPEN_PROJECT.
    BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST = 2,
    /// ProjectFileInfo, whose ExportPrj and Version are filled in. See also BV_QUERY_MIX_ENGINE_SETUP.
    BV_CMD_OPEN_PROJECT = 3,
    /// ProjectFileInfo.
    BV_CMD_SAVE_PROJECT = 5,
    /// ProjectFileInfo. Saves the project into its folder together with its media. Sends
    /// BV_NOTIFY_EXPORT_PROGRESS and, on failure, BV_NOTIFY_EXPORT_ERROR.
    BV_CMD_EXPORT_PROJECT = 6,

    // ---- Editing the current waveform ----
    // These act on the selected channels. An edit is one step of the waveform's own history: it sends
    // BV_NOTIFY_WAVE_HISTORY_CHANGED, and BV_NOTIFY_WAVE_CHANGED names the samples to redraw.

    /// SampleRange. Copies the range to the wave clipboard and removes it. A range longer than the waveform is refused;
    /// one that only runs past its end stops there.
    BV_CMD_WAVE_CUT = 13,
    /// SampleRange. Removes the range; with one channel selected it is silenced instead. Ranges as for BV_CMD_WAVE_CUT.
    BV_CMD_WAVE_DELETE = 14,
    /// SampleRange. Inserts the wave clipboard at a point, or replaces a range with it.
    BV_CMD_WAVE_PASTE = 15,
    /// ConvertInfo. Changes channel count, rate and nominal bit depth: 8, 16, 24 or 32 bits, the widths that an
    /// export at the waveform's own format writes; any other is refused. Sends BV_NOTIFY_PROCESS_BEGIN and
    /// BV_NOTIFY_PROCESS_END.
    BV_CMD_CONVERT = 16,
    /// SampleRange. Copies the range to the wave clipboard; no history step.
    BV_CMD_WAVE_COPY = 18,
    /// SampleRange. Removes everything outside the range.
    BV_CMD_WAVE_CROP = 19,
    /// No record. False when there is nothing to undo. Sends BV_NOTIFY_WAVE_CHANGED but no
    /// BV_NOTIFY_WAVE_HISTORY_CHANGED: the history keeps its steps, and only its current one moves.
    BV_CMD_WAVE_UNDO = 35,
    /// No record. False when there is nothing to redo. Sends what BV_CMD_WAVE_UNDO sends.
    BV_CMD_WAVE_REDO = 36,
    /// ChannelSelectionInfo. Chooses the channel that edits act on and that waveform playback solos: kAllChannels or
    /// the bit 1 << k of channel k. Any other mask is refused, as is the bit of a channel that the current waveform
    /// lacks.
    BV_CMD_SET_CHANNEL_SELECTION = 47,

    // ---- Effects on the current waveform ----
    // "The current effect" is the one chosen with IBrevasco::SelectDSP.

    /// SampleRange. Runs an effect that analyses before it writes (two passes per channel). One history step; sends
    /// BV_NOTIFY_WAVE_CHANGED for the range.
    BV_CMD_RENDER_EFFECT = 17,
    /// ApplyDSPParam. Runs the current effect or the open plug-in over a selection. One history step; sends
    /// BV_NOTIFY_PROCESS_END and BV_NOTIFY_WAVE_CHANGED. The current effect's input type is the host's to set: it
    /// stays as IBrevasco::SelectDSP made it, stereo at 44,100 Hz, until IBrevasco::SetInputType gives it the
    /// waveform's format. An effect that takes a set channel count fails with E_INVALIDARG on another one (a fade,
    /// which works on any count, does not), and at another rate the effect works as at its own.
    BV_CMD_APPLY_DSP = 22,
    /// std::vector<SampleRange>. Runs the current effect over several ranges as one history step.
    BV_CMD_APPLY_EDIT_BAKING_EFFECT_MUL_RANGE = 23,
    /// BakeEffectListParam. Turns the waveform's effect chain and envelopes into audio. One history step; sends
    /// BV_NOTIFY_PROCESS_END. True also when there is nothing to bake.
    BV_CMD_APPLY_EDIT_BAKING_EFFECT_LIST = 24,
    /// SampleRange. Leaves a processed copy as the held waveform (IBrevasco::GetHeldWaveForm); no history step.
    BV_CMD_APPLY_DSP_NEW_WAVE = 27,
    /// PitchBenderParam. Leaves a pitch-bent copy as the held waveform; no history step. It runs the current effect,
    /// which must be the pitch bender: IBrevasco::SelectDSP(DSP_ID_PITCH_BENDER) first. With none, or another effect,
    /// it answers false and leaves that effect as it was.
    BV_CMD_PITCH_BENDER = 28,
    /// SampleRange. As BV_CMD_DSP_PASS, after preparing the effect anew for the waveform's format.
    BV_CMD_DSP_PASS_PREPARED = 81,
    /// SampleRange. Feeds the range to the current effect and drops the output, so that the effect can measure
    /// or learn; read the outcome through its parameters. Changes no audio.
    BV_CMD_DSP_PASS = 116,
    /// DSPPassSettingsParam. As BV_CMD_DSP_PASS, handing the effect two values first (parameters 2 and 3, with
    /// parameter 1 raised unless bSettings) and raising parameter 9 before the last block: the pass that trains
    /// noise reduction (DSP 26).
    BV_CMD_DSP_PASS_SETTINGS = 121,
    /// SampleRange. As BV_CMD_DSP_PASS, for an effect that must be told which block is the last by parameter 3 (a
    /// byte), which it raises before that block and lowers after. On an effect whose parameter 3 is something else
    /// it sets that parameter all the same: pick the pass whose parameters the effect has.
    BV_CMD_DSP_PASS_FLAGGED = 122,

    // ---- Spectral editing of the current waveform ----

    /// SpectralMaskRecord. Renders the spectral edit into the waveform. One history step.
    BV_CMD_RENDER_MIX_INTO_WAVE = 86,
    /// SpectralMaskRecord. Copies a spectral region to the engine's spectral clipboard.
    BV_CMD_MAP_CHANNEL_CACHE = 92,
    /// SpectralMaskRecord. Pastes the spectral clipboard. One history step.
    BV_CMD_BUILD_CHANNEL_CACHE = 93,

    // ---- Cancelling ----

    /// One byte; non-zero cancels the running operation. May come from any thread or from a callback. The flag
    /// stays as set: clear it with a zero byte before the next long operation. A full disk stops an operation as a
    /// cancel does, and leaves the flag as it was.
    BV_CMD_SET_CANCEL = 29,
    /// One byte; the same for IBrevasco::ProcessMixBakingTasks.
    BV_CMD_SET_MIX_BAKING_FLAG = 120,

    // ---- Playback ----
    // IBrevasco::InitEffectManager must have been called. A play command returns at once, and false while
    // something plays. The end of the range sends BV_NOTIFY_PLAY_END, each repeat BV_NOTIFY_PLAY_LOOPED.

    /// PlayStartInfo. Plays the play waveform from there to its end.
    BV_CMD_PLAY_WAVE_TO_END = 30,
    /// PlayMixInfo (range and play start only). Repeats a range of the play waveform.
    BV_CMD_PLAY_WAVE_EX = 31,
    /// PlayRangeInfo. Plays a range of the play waveform once.
    BV_CMD_PLAY_WAVE_RANGE = 32,
    /// No record. Always true.
    BV_CMD_STOP_PLAYBACK = 33,
    /// No record. Always true; a play command of the same kind resumes.
    BV_CMD_PAUSE_PLAYBACK = 34,
    /// int64_t time. Seeks. Always true.
    BV_CMD_SET_PLAY_POSITION = 44,
    /// PreviewInfo. Plays the play waveform through the current effect or the open plug-in.
    BV_CMD_PREVIEW = 45,
    /// PreviewDefaultInfo. As BV_CMD_PREVIEW, repeating.
    BV_CMD_PREVIEW_DEFAULT = 46,
    /// PlayMixInfo. Plays the mix once.
    BV_CMD_PLAY_MIX = 72,
    /// PlayMixInfo (ranges and play start only). Repeats a range of the mix.
    BV_CMD_PLAY_MIX_EX = 73,
    /// PlayRangeInfo. Plays a range of the mix once.
    BV_CMD_PLAY_MIX_RANGE = 74,
    /// The same as BV_CMD_STOP_PLAYBACK.
    BV_CMD_STOP_MIX_PLAYBACK = 75,
    /// The same as BV_CMD_PAUSE_PLAYBACK.
    BV_CMD_PAUSE_MIX_PLAYBACK = 76,
    /// PlayEngineRangeInfo. Sets where the prepared stream ends; false while playing.
    BV_CMD_SET_ENGINE_STREAM_RANGE = 107,
    /// PreviewInfo (llSecondEnd only, the last frame to play). Plays the metronome alone.
    BV_CMD_PLAY_METRONOME = 132,

    // ---- Output formats and export ----
    // An export returns once it has started and ends with BV_NOTIFY_EXPORT_COMPLETE or one of the error codes
    // listed beside it; BV_QUERY_PROGRESS_PERCENT follows it. One that returns false sends nothing.

    /// ExportSetting. Encodes the current waveform in the format of BV_CMD_SET_WAVE_OUTPUT_FORMAT: the current one, not
    /// the play waveform of BV_CMD_SET_PLAY_WAVE, when the two differ. The file has the width of the setting's bits
    /// code, or of that format when it names none.
    BV_CMD_EXPORT_WAVE_AUDIO = 40,
    /// ExportSetting. Encodes a video with the current waveform as its sound.
    BV_CMD_EXPORT_VIDEO = 41,
    /// ExportSetting. Encodes a video with the mix as its sound. The pictures come from the setting's `videoPath`;
    /// of the project's video (BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY) only its 360-degree mark and spatial sound count.
    BV_CMD_EXPORT_VIDEO_EX = 42,
    /// No record. Aborts the running export, which then reports BV_NOTIFY_EXPORT_HALTED.
    BV_CMD_HALT_ENGINE = 43,
    /// ExportSetting. Encodes the mix in the format of BV_CMD_SET_MIX_OUTPUT_FORMAT; the file has the width of the
    /// setting's bits code, or of that format when it names none. A float file keeps what lies above full scale.
    BV_CMD_EXPORT_MIX_AUDIO = 77,
    /// MixOutputFormat, 1 to 8 channels. The format in which the mix is rendered, played and exported.
    BV_CMD_SET_MIX_OUTPUT_FORMAT = 99,
    /// MixOutputFormat. The format in which a spatial mix is exported. Always true.
    BV_CMD_SET_EXPORT_FORMAT = 100,
    /// WaveOutputFormat, 1 to 8 channels. The format in which a waveform is exported. Without a play waveform
    /// the values are stored and the result is false. A preview overwrites its channels and rate.
    BV_CMD_SET_WAVE_OUTPUT_FORMAT = 101,

    // ---- Tracks (no history step) ----

    /// AddTrackInfo.
    BV_CMD_ADD_TRACK = 48,
    /// TrackFlagInfo. Also sets or clears BV_TRACK_MODE_MUTE in the track's mode word.
    BV_CMD_SET_TRACK_MUTE = 69,
    /// TrackFlagInfo. Also sets or clears BV_TRACK_MODE_SOLO in the track's mode word.
    BV_CMD_SET_TRACK_SOLO = 79,
    /// TrackVolumeInfo. Stores the track's fader value, as IWaveTrack::SetVolume does; the mix does not apply it
    /// and no key frame changes. For a level that is heard, move the clips' volume key frames with
    /// IWaveTrack::UpdateTrackObjKeyFrame.
    BV_CMD_SET_TRACK_VOLUME = 80,
    /// No record. Deletes every track with its clips and the track groups, and clears the mix history. Always true.
    BV_CMD_CLOSE_ALL_TRACKS = 106,

    // ---- Clips ----
    // Unless noted, each is one step of the mix history and sends BV_NOTIFY_MIX_HISTORY_CHANGED.

    /// EffectChainRecordParam. Records the changes made to a clip's or the master track's effect chain.
    BV_CMD_RECORD_EFFECT_CHAIN = 25,
    /// AddWaveObjInfo. Places a copy of an open waveform on a track; later clips make room.
    BV_CMD_ADD_WAVE_OBJ = 50,
    /// WaveObjOnTrack. Copies the clip to the clip clipboard and removes it.
    BV_CMD_CUT_WAVE_OBJ = 51,
    /// MoveWaveObjInfo.
    BV_CMD_MOVE_WAVE_OBJ = 52,
    /// WaveObjOnTrack.
    BV_CMD_DELETE_WAVE_OBJ = 53,
    /// WaveObjOnTrack. Copies the clip to the clip clipboard; no history step.
    BV_CMD_COPY_WAVE_OBJ = 54,
    /// PasteWaveObjInfo.
    BV_CMD_PASTE_WAVE_OBJ = 55,
    /// TimeStretchInfo. Makes the clip's key frames follow a new stretch ratio; no history step.
    BV_CMD_SET_TIME_STRETCH_RATIO = 66,
    /// TrimWaveObjInfo.
    BV_CMD_TRIM_WAVE_OBJ = 68,
    /// WaveObjRef. Trains the clip's de-noise effect on its audio; no history step.
    BV_CMD_DENOISE_TRAIN_WAVE_OBJ = 82,
    /// SplitTrimWaveObjInfo. Splits a clip in two.
    BV_CMD_SPLIT_TRIM_WAVE_OBJ = 83,
    /// InsertEmptyDurationInfo. Places a clip inside another, which is split and pushed apart.
    BV_CMD_INSERT_EMPTY_DURATION = 84,
    /// SplitWaveObjInfo. Places a clip over a range, trimming, splitting or removing what lies there.
    BV_CMD_SPLIT_WAVE_OBJ = 85,
    /// WaveObjRef. Throws away the wave edits made to the clip; no history step.
    BV_CMD_WAVE_OBJ_DATA_OPERATION = 90,
    /// CommitWaveObjEditInfo. Accepts the wave edits made to the clip; later clips follow its new length.
    BV_CMD_COMMIT_WAVE_OBJ_EDIT = 91,
    /// WaveObjRef. Trains the clip's remix effect; may send BV_NOTIFY_REMIX_TRAIN_RESULT. No history step.
    BV_CMD_AUDIO_REMIX_TRAIN = 123,
    /// WaveObjRef. Turns the clip's time stretch or remix into audio, and starts a new remix cycle on it
    /// (REMIX_WORK_MODE_RENDERED).
    BV_CMD_RENDER_WAVE_OBJS_TO_CACHE = 124,
    /// WaveObjOnTrack. Removes the clip; no history step.
    BV_CMD_DELETE_WAVE_OBJ_FROM_TRACK = 131,

    // ---- Transitions ----
    // One step of the mix history each, unless the record asks for a preview
    // (IBrevasco::RestoreTransitionPreview takes that back).

    /// TransitionMoveInfo. Places a clip so that it overlaps its neighbours. Sends BV_NOTIFY_TRACK_UPDATE.
    BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION = 114,
    /// OverlapEditInfo. Changes the settings of a transition. Sends BV_NOTIFY_TRACK_UPDATE.
    BV_CMD_EDIT_OVERLAP = 115,
    /// WaveObjEdgeStretchInfo. Stretches a clip from one edge and drops a transition that no longer holds.
    BV_CMD_REMOVE_TRANSITION = 118,

    // ---- Key frames of a clip or of the master track ----
    // KeyFrameEditInfo unless noted; a step of the mix history when the record asks for one.

    /// Inserts the key frame after the one at the index.
    BV_CMD_ADD_VOLUME_KEY_FRAME = 57,
    /// Replaces the key frame at the index.
    BV_CMD_MODIFY_VOLUME_KEY_FRAME = 58,
    /// Removes the key frame at the index.
    BV_CMD_DELETE_VOLUME_KEY_FRAME = 59,
    /// Resets the whole envelope.
    BV_CMD_REPLACE_VOLUME_KEY_FRAMES = 60,
    /// Records a change that the host made itself; the record holds the key frame as it was.
    BV_CMD_VOLUME_KEY_FRAMES_CHANGED = 61,
    /// The same five for the balance envelope.
    BV_CMD_ADD_BALANCE_KEY_FRAME = 62,
    BV_CMD_DELETE_BALANCE_KEY_FRAME = 63,
    BV_CMD_REPLACE_BALANCE_KEY_FRAMES = 64,
    BV_CMD_MODIFY_BALANCE_KEY_FRAME = 65,
    BV_CMD_BALANCE_KEY_FRAMES_CHANGED = 67,
    /// MasterKeyFrameMode. Makes a track follow, ignore or override its key frames; no history step.
    BV_CMD_SET_TRACK_KEY_FRAME_MODE = 128,
    /// MasterKeyFrameMode. Step 1 backs up a track's envelopes, step 2 records the change since; any other step
    /// does nothing and is true.
    BV_CMD_KEY_FRAME_SESSION = 129,

    // ---- Mix history ----
    // Each record applied sends BV_NOTIFY_TRACK_UPDATE.

    /// No record. False when there is nothing to undo.
    BV_CMD_MIX_UNDO = 37,
    /// No record. False when there is nothing to redo.
    BV_CMD_MIX_REDO = 38,
    /// One byte. As BV_CMD_MIX_UNDO; non-zero also forgets a linked step (a bake that was never completed).
    /// Without a record nothing happens and the result is true.
    BV_CMD_MIX_UNDO_DISCARD = 39,

    // ---- Track arrangement ----
    // Each is one step of the mix history, sends BV_NOTIFY_TRACK_UPDATE and BV_NOTIFY_MIX_HISTORY_CHANGED, and
    // is true whatever happened.

    /// std::vector<TrackVisibility*>. Hides or shows tracks.
    BV_CMD_HIDE_MIXER_TRACK = 108,
    /// No record. Removes the video track.
    BV_CMD_HIDE_MIXER_VIDEO_TRACK = 109,
    /// No record. Removes the video from the video track.
    BV_CMD_HIDE_MIXER_VIDEO_TRACK_OBJ = 110,
    /// VideoTrackNodeInfo. Makes an open waveform's video the project's video.
    BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY = 112,
    /// NewAltTrackInfo. Adds an empty alternative version of a track and shows it.
    BV_CMD_NEW_ALT_TRACK = 134,
    /// NewAltTrackInfo. The same, starting from a copy of the version shown.
    BV_CMD_DUPLICATE_ALT_TRACK = 135,
    /// SelectAltTrackInfo.
    BV_CMD_SELECT_ALT_TRACK = 136,
    /// RenameAltTrackInfo.
    BV_CMD_RENAME_ALT_TRACK = 137,
    /// DeleteInactiveAltTracksInfo.
    BV_CMD_DELETE_INACTIVE_ALT_TRACKS = 138,
    /// ShowInactiveAltTracksInfo. Only passes the flag through the history, for the host's display.
    BV_CMD_SHOW_HIDE_INACTIVE_ALT_TRACKS = 139,
    /// TrackSpatialAudioInfo.
    BV_CMD_SET_TRACK_SPATIAL_AUDIO_INFO = 140,
    /// WaveObjSpatialAudioInfo.
    BV_CMD_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO = 141,
    /// std::vector<TrackGroupEntry>. Replaces all track groups.
    BV_CMD_SET_TRACK_GROUP_LIST = 142,

    // ---- Plug-ins ----

    /// The parameter is a terminated wide path. Opens the plug-in in the host object chosen with
    /// IBrevasco::SelectPluginInstance and adds it to the plug-in list; false without a host object.
    BV_CMD_OPEN_VST_PLUGIN_ENTRY = 94,
    /// The parameter is a terminated wide path. True when the plug-in may be offered to the user.
    BV_CMD_VERIFY_VST_PLUGIN = 95,
    /// OpenVstPluginInfo. Opens the plug-in in the host object chosen with IBrevasco::SelectPluginInstance.
    BV_CMD_OPEN_VST_PLUGIN = 96,
    /// No record. Closes that plug-in and its editor. Always true.
    BV_CMD_CLOSE_VST_PLUGIN = 97,

    // ---- Commands that do nothing: true with any record, false without ----

    BV_CMD_NOP = 4,
    BV_CMD_NOP_CHECK_PARAM = 71,
};

}  // namespace brevasco
