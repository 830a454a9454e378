// The kinds of history step, as WaveChangeInfo, ITrackUpdateInfo and BV_QUERY_MIX_UNDO_TYPE report them.
//
// A step has a redo type and an undo type. For most edits they are equal; for an insertion or a removal each
// names what happens in its own direction (adding a clip: redo ADD_WAVE_OBJ, undo REMOVE_WAVE_OBJ).
#pragma once

#include <cstdint>

namespace brevasco {

enum BV_EDIT_TYPE : uint32_t {
    // ---- A waveform's own history: samples ----

    BV_EDIT_CUT = 0,
    BV_EDIT_INSERT = 1,  ///< A paste, and the undo of a cut, delete or crop.
    BV_EDIT_CROP_BOTH_ENDS = 2,
    BV_EDIT_CROP_ONE_END = 3,
    BV_EDIT_REPLACE_RANGE = 4,    ///< A punch-in recording.
    BV_EDIT_APPLY_DSP_RANGE = 5,  ///< An effect or a spectral edit replaced a range.
    BV_EDIT_APPLY_DSP = 6,        ///< A generator's output was inserted.
    BV_EDIT_DELETE = 19,
    BV_EDIT_CONVERT = 58,
    BV_EDIT_BAKE_EFFECT_MUL_RANGE = 59,
    BV_EDIT_BAKE_EFFECT_LIST = 60,
    BV_EDIT_RENDER_EFFECT = 61,
    BV_EDIT_WRITE_RANGES = 76,           ///< A held result was accepted.
    BV_EDIT_RESTORE_RANGES = 77,         ///< Its undo.
    BV_EDIT_WRITE_SAMPLES_FLAGGED = 78,  ///< Several ranges were cut.
    BV_EDIT_WRITE_SAMPLES = 79,          ///< Several ranges were deleted.
    BV_EDIT_EXCHANGE_SAMPLES = 80,       ///< Several ranges were pasted; also the undo of the two above.

    // ---- A waveform's own history: envelopes, effect chain, bookmarks ----

    BV_EDIT_WAVE_VOLUME_KEY_ADD = 7,
    BV_EDIT_WAVE_VOLUME_KEY_DELETE = 8,
    BV_EDIT_WAVE_VOLUME_KEY_MODIFY = 9,
    BV_EDIT_WAVE_VOLUME_KEYS_REPLACE = 10,
    BV_EDIT_WAVE_VOLUME_KEYS_ENDS = 11,     ///< The envelope was reduced to its two ends.
    BV_EDIT_WAVE_VOLUME_KEYS_REBUILD = 12,  ///< Its undo.
    BV_EDIT_WAVE_BALANCE_KEY_ADD = 13,
    BV_EDIT_WAVE_BALANCE_KEY_DELETE = 14,
    BV_EDIT_WAVE_BALANCE_KEY_MODIFY = 15,
    BV_EDIT_WAVE_BALANCE_KEYS_REPLACE = 16,
    BV_EDIT_WAVE_BALANCE_KEYS_ENDS = 17,
    BV_EDIT_WAVE_BALANCE_KEYS_REBUILD = 18,
    BV_EDIT_WAVE_SNAPSHOT = 42,  ///< The effect chain changed.
    BV_EDIT_ADD_WAVE_BOOKMARK = 50,
    BV_EDIT_REMOVE_WAVE_BOOKMARK = 51,
    BV_EDIT_MODIFY_WAVE_BOOKMARK = 52,

    // ---- The mix history: placing clips ----

    BV_EDIT_MOVE_WAVE_OBJ = 20,
    BV_EDIT_TRIM_WAVE_OBJ = 21,
    BV_EDIT_REMOVE_WAVE_OBJS = 22,  ///< A cut.
    BV_EDIT_ADD_WAVE_OBJS = 23,     ///< A paste.
    BV_EDIT_ADD_WAVE_OBJ = 24,
    BV_EDIT_REMOVE_WAVE_OBJ = 25,
    BV_EDIT_SPLIT_TRIM_WAVE_OBJ = 38,    ///< A clip was split in two.
    BV_EDIT_INSERT_EMPTY_DURATION = 39,  ///< A clip was placed inside another.
    BV_EDIT_SPLIT_WAVE_OBJ = 40,         ///< A clip was placed over others.
    BV_EDIT_DELETE_WAVE_OBJ_GROUP = 44,
    BV_EDIT_MOVE_WAVE_OBJ_GROUP = 45,
    BV_EDIT_OVERWRITE_WAVE_OBJ_GROUP = 46,
    BV_EDIT_PLACE_WAVE_OBJ_GROUP = 57,  ///< As 45, for clips that left no track.
    BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION = 63,
    BV_EDIT_EDIT_OVERLAP = 64,
    BV_EDIT_REMOVE_TRANSITION = 65,
    BV_EDIT_ADD_PROCESSED_WAVE_OBJS = 74,  ///< Dialogue repair added a clip.
    BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS = 75,

    // ---- The mix history: a clip's audio ----

    BV_EDIT_COMMIT_WAVE_OBJ_EDIT = 41,
    BV_EDIT_APPLY_DSP_TO_WAVE_OBJS = 62,
    BV_EDIT_MIX_BAKING = 66,  ///< Undone and redone together with the step after it.
    BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE = 69,
    BV_EDIT_DELETE_WAVE_OBJ_RANGE = 70,
    BV_EDIT_CROP_WAVE_OBJ_BOTH_ENDS = 71,
    BV_EDIT_CROP_WAVE_OBJ_ONE_END = 72,
    BV_EDIT_DIALOG_REPAIR = 73,

    // ---- The mix history: envelopes, effect chains, bookmarks, panners ----

    BV_EDIT_VOLUME_KEYS_SET = 26,  ///< A drag of key frames or of track volumes.
    BV_EDIT_ADD_VOLUME_KEY = 27,
    BV_EDIT_DELETE_VOLUME_KEY = 28,
    BV_EDIT_MODIFY_VOLUME_KEY = 29,
    BV_EDIT_REPLACE_VOLUME_KEYS = 30,
    BV_EDIT_BALANCE_KEYS_SET = 31,
    BV_EDIT_ADD_BALANCE_KEY = 32,
    BV_EDIT_DELETE_BALANCE_KEY = 33,
    BV_EDIT_MODIFY_BALANCE_KEY = 34,
    BV_EDIT_REPLACE_BALANCE_KEYS = 35,
    BV_EDIT_EFFECT_CHAIN = 43,
    BV_EDIT_ADD_BOOKMARK = 53,
    BV_EDIT_REMOVE_BOOKMARK = 54,
    BV_EDIT_MODIFY_BOOKMARK = 55,
    BV_EDIT_VOLUME_KEYS_ADJUST = 67,  ///< Everything between a backup of the envelopes and its commit.
    BV_EDIT_BALANCE_KEYS_ADJUST = 68,
    BV_EDIT_SET_PANNER = 81,

    // ---- Track arrangement: one for each command of the same name ----

    BV_EDIT_HIDE_MIXER_TRACK = 47,
    BV_EDIT_HIDE_MIXER_VIDEO_TRACK = 48,
    BV_EDIT_HIDE_MIXER_VIDEO_TRACK_OBJ = 49,
    BV_EDIT_ADD_VIDEO_TRACK_NODE_ONLY = 56,
    BV_EDIT_NEW_ALT_TRACK = 82,
    BV_EDIT_DUPLICATE_ALT_TRACK = 83,
    BV_EDIT_SELECT_ALT_TRACK = 84,
    BV_EDIT_RENAME_ALT_TRACK = 85,
    BV_EDIT_DELETE_INACTIVE_ALT_TRACKS = 86,
    BV_EDIT_SHOW_HIDE_INACTIVE_ALT_TRACKS = 87,
    BV_EDIT_SET_TRACK_SPATIAL_AUDIO_INFO = 88,
    BV_EDIT_SET_WAVE_OBJ_SPATIAL_AUDIO_INFO = 89,
    BV_EDIT_SET_TRACK_GROUP_LIST = 90,

    /// No step.
    BV_EDIT_NONE = 0xFFFFFFFF,
};

}  // namespace brevasco
