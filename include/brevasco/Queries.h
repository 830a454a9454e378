// The questions of IBrevasco::QueryInfo(id, index, out).
//
// Each entry names what `out` points to (records: <brevasco/QueryRecords.h>); `index` is read only where
// mentioned. Unless an entry says otherwise, a null `out` does nothing and answers true, and an index out of
// range answers false. An id that is not listed does nothing and answers true. Pointers handed out carry no
// reference.
#pragma once

#include <cstdint>

namespace brevasco {

enum BV_QUERY : int32_t {
    /// IWaveForm*, optional. Makes open waveform `index` the current one.
    BV_QUERY_SELECT_WAVE_TRACK = 5000,
    /// int32_t. Progress in percent of the running export or, when there is none, of the import. Any thread.
    BV_QUERY_PROGRESS_PERCENT = 5003,
    /// int32_t. The number of open waveforms.
    BV_QUERY_WAVE_TRACK_COUNT = 5004,
    /// IWaveForm*. The current waveform, or null.
    BV_QUERY_CURRENT_WAVE_TRACK = 5005,
    /// IWaveForm*. Open waveform `index`; null, and still true, for an index out of range.
    BV_QUERY_WAVE_TRACK = 5006,
    /// int64_t. The time (100 ns) being heard in the play waveform; false when there is none.
    BV_QUERY_PLAY_POSITION = 5007,
    /// bool. Whether the wave clipboard holds samples.
    BV_QUERY_WAVE_CLIPBOARD_FILLED = 5008,
    /// uint32_t. The value of BV_CMD_SET_CHANNEL_SELECTION.
    BV_QUERY_CHANNEL_SELECTION = 5009,
    /// int32_t. Progress in percent of the running effect command. Any thread.
    BV_QUERY_PROCESS_PROGRESS = 5010,
    /// 260 wide characters. The file name, without folder, of open waveform `index`.
    BV_QUERY_WAVE_TRACK_FILE_NAME = 5011,
    /// void*. The value of IBrevasco::SetClientHandle.
    BV_QUERY_CLIENT_HANDLE = 5013,
    /// 260 wide characters. The full path of open waveform `index`.
    BV_QUERY_WAVE_TRACK_PATH = 5014,
    /// bool. Whether the clip clipboard holds a clip.
    BV_QUERY_CLIP_CLIPBOARD_FILLED = 5015,
    /// No output: the result says whether BV_CMD_MIX_UNDO has a step.
    BV_QUERY_CAN_UNDO = 5016,
    /// No output: the result says whether BV_CMD_MIX_REDO has a step.
    BV_QUERY_CAN_REDO = 5017,
    /// bool. Whether the mix changed since the project was saved.
    BV_QUERY_PROJECT_MODIFIED = 5018,
    /// TrackInfoQuery. The track whose id is `index`; false when there is none.
    BV_QUERY_TRACK_INFO = 5019,
    /// IWaveForm*. The play waveform, or null.
    BV_QUERY_PLAYING_OBJECT = 5020,
    /// ChannelPeaks. The levels of the audio heard since the last such query, for the output meter.
    BV_QUERY_PLAY_STATE = 5021,
    /// IWaveFormObj*. The clip in the clip clipboard, or null.
    BV_QUERY_CLIP_CLIPBOARD = 5022,
    /// A pointer. The spectral engine's instance; false when it is not available.
    BV_QUERY_SPECTRAL_INSTANCE = 5023,
    /// IWaveFormObj*. The clip made by the last paste or dialogue repair.
    BV_QUERY_LAST_CLIP = 5024,
    /// int32_t. The number of tracks, inactive alternatives included.
    BV_QUERY_TRACK_COUNT = 5025,
    /// MixOutputFormat. The format of the mix.
    BV_QUERY_MASTER_FORMAT = 5026,
    /// ProjectLoadStatus. What was amiss in the project opened last.
    BV_QUERY_MIX_ENGINE_SETUP = 5027,
    /// int64_t. The time (100 ns) being heard in the mix, counting the region of IBrevasco::SetPlayRegion.
    BV_QUERY_PLAY_REGION_POSITION = 5028,
    /// IMasterTrack*. False for a null `out`.
    BV_QUERY_MASTER_TRACK = 5029,
    /// ExportSetting, as input: the result says whether it can be encoded.
    BV_QUERY_CODEC_PROFILE = 5030,
    /// WaveUndoInfo of the current waveform's next redo step (`index` 0) or next undo step (`index` 1). Nothing
    /// is written when there is no such step.
    BV_QUERY_WAVE_UNDO_INFO = 5031,
    /// uint32_t. The undo type (BV_EDIT_TYPE) of the mix history's current record; unchanged without one.
    BV_QUERY_MIX_UNDO_TYPE = 5032,
    /// ExportProjectInfo. What BV_CMD_EXPORT_PROJECT would write.
    BV_QUERY_EVALUATE_PROJECT_INFO = 5033,
    /// AltTrackQuery. The alternative versions of a track.
    BV_QUERY_ALT_TRACK = 5034,
};

}  // namespace brevasco
