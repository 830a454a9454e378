// What the engine tells the host.
//
// There are two channels: notifications (IBrevasco::SetNotifyCallback) and progress
// (IBrevasco::SetProgressCallback). A message goes to the first unless its entry says otherwise, and is lost
// when that channel has no function. Its value is 0 unless stated; a pointer is valid during the call only.
//
// A message arrives on the thread that caused it: the caller's for commands, and a thread of the engine for
// playback, export, recording and some progress. None arrives after ReleaseBrevascoClient has returned.
#pragma once

#include <cstdint>

namespace brevasco {

using BV_NOTIFY_CALLBACK = void (*)(uint32_t message, intptr_t value, void* context);

enum BV_NOTIFICATION : uint32_t {
    // ---- Playback ----

    /// The range was played to its end. Sent only while no progress function is registered.
    BV_NOTIFY_PLAY_END = 0x8001,
    /// Progress channel; takes the place of BV_NOTIFY_PLAY_END.
    BV_NOTIFY_PLAY_END_ALT = 0x8008,
    /// Repeating playback jumped back to the start of its range.
    BV_NOTIFY_PLAY_LOOPED = 0x802E,
    /// The media engine dropped (0) or set up (1) the 360-degree view.
    BV_NOTIFY_ENGINE_STATE_0 = 0x8032,
    BV_NOTIFY_ENGINE_STATE_1 = 0x8033,
    /// Codec preview reached that state of a profile switch; follow with IBrevasco::EnterCodecPreviewMode or
    /// IBrevasco::LoadTempPreviewProfile.
    BV_NOTIFY_PREVIEW_STATE_5 = 0x8034,
    BV_NOTIFY_PREVIEW_STATE_4 = 0x8035,

    // ---- Import, in the order sent ----

    BV_NOTIFY_IMPORT_BEGIN = 0x8027,
    /// Value: points to an ImportMediaInfo, the audio and the video subtype. The import now waits for
    /// IBrevasco::ContinueImport, which may be called from inside this callback.
    BV_NOTIFY_IMPORT_MEDIA_INFO = 0x8030,
    BV_NOTIFY_DECODE_BEGIN = 0x8003,
    /// Value: the HRESULT of the decode; E_OUTOFMEMORY for a full disk, E_FAIL also for a cancel.
    BV_NOTIFY_DECODE_END = 0x8004,

    // ---- Long operations ----

    /// Progress channel. Value: percent, 0 to 100. Sent when the value changes.
    BV_NOTIFY_PROGRESS = 0x8009,
    /// Progress channel.
    BV_NOTIFY_PROCESS_BEGIN = 0x802B,
    /// Progress channel. Value: the command's result.
    BV_NOTIFY_PROCESS_END = 0x802C,
    /// Remix training left no usable result. Value: points to a uint32_t, the clip's current effect id.
    BV_NOTIFY_REMIX_TRAIN_RESULT = 0x8036,

    // ---- Editing ----

    /// The current waveform's audio changed. Value: points to a WaveChangeInfo.
    BV_NOTIFY_WAVE_CHANGED = 0x8002,
    /// The mix changed. Value: an ITrackUpdateInfo*; do not keep it.
    BV_NOTIFY_TRACK_UPDATE = 0x800E,
    BV_NOTIFY_MIX_HISTORY_CHANGED = 0x8024,
    /// A step was added to the history of a waveform (an edit of it); undo and redo do not send it.
    BV_NOTIFY_WAVE_HISTORY_CHANGED = 0x8025,
    /// The master track's key frames or length were rebuilt.
    BV_NOTIFY_MASTER_TRACK_CHANGED = 0x8028,
    /// Value: points to a non-empty WaveIdList of the cache ids that no history step uses any more. Unlike
    /// every other value it passes to the host, which deletes it.
    BV_NOTIFY_WAVE_ID_LIST = 0x802A,

    // ---- Recording ----

    /// Value: the recorder's latest block.
    BV_NOTIFY_RECORD_BUFFER = 0x8014,
    /// Value: points to an int64_t, the frames recorded so far.
    BV_NOTIFY_RECORD_SAMPLES = 0x8015,
    /// The recorder raised its event of that number.
    BV_NOTIFY_RECORDER_EVENT_35 = 0x8026,
    BV_NOTIFY_RECORDER_EVENT_36 = 0x8031,

    // ---- Project export ----

    /// Value: percent, 0 to 100.
    BV_NOTIFY_EXPORT_PROGRESS = 0x8029,
    /// Value: the HRESULT of the failure.
    BV_NOTIFY_EXPORT_ERROR = 0x802D,

    // ---- The end of an audio or video export: exactly one of these ----

    /// The file is complete.
    BV_NOTIFY_EXPORT_COMPLETE = 0x80CA,
    /// The file would outgrow its format.
    BV_NOTIFY_EXPORT_FILE_LIMIT = 0x80CB,
    BV_NOTIFY_EXPORT_DISK_FULL = 0x80CC,
    /// Rendering, encoding or writing failed.
    BV_NOTIFY_EXPORT_FAILED = 0x80CE,
    /// Further failures of the media engine; treat them as BV_NOTIFY_EXPORT_FAILED.
    BV_NOTIFY_ENGINE_ERROR_80CF = 0x80CF,
    BV_NOTIFY_ENGINE_ERROR_80D0 = 0x80D0,
    BV_NOTIFY_ENGINE_ERROR_80D1 = 0x80D1,
    BV_NOTIFY_ENGINE_ERROR_80D2 = 0x80D2,
    BV_NOTIFY_ENGINE_ERROR_80D3 = 0x80D3,
    BV_NOTIFY_ENGINE_ERROR_80D4 = 0x80D4,
    BV_NOTIFY_ENGINE_ERROR_80D8 = 0x80D8,
    BV_NOTIFY_ENGINE_ERROR_80DB = 0x80DB,
    BV_NOTIFY_ENGINE_ERROR_80DF = 0x80DF,
    /// BV_CMD_HALT_ENGINE aborted it.
    BV_NOTIFY_EXPORT_HALTED = 1324,
};

}  // namespace brevasco
