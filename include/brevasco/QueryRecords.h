// What some of the queries of <brevasco/Queries.h> fill in.
#pragma once

#include <cstdint>

namespace brevasco {

class IWaveTrack;

/// BV_QUERY_TRACK_INFO
struct TrackInfoQuery {
    IWaveTrack** ppTrack = nullptr;  ///< Where the track is written; optional.
    int32_t nTrackID = 0;            ///< Filled in.
};

/// BV_QUERY_WAVE_UNDO_INFO
struct WaveUndoInfo {
    int32_t nCacheId = -1;      ///< The host's id for a resource tied to the step; -1 for none.
    uint8_t bMediaSubType = 0;  ///< For a conversion: whether the audio was spatial before.
};

/// BV_QUERY_ALT_TRACK. Nothing is filled in for a track that never had alternatives.
struct AltTrackQuery {
    IWaveTrack* pTrack = nullptr;  ///< Filled in when nIndex names a version.
    int32_t nTrackID = 0;
    int32_t nCount = 0;  ///< Filled in: the number of versions, the one shown included.
    int32_t nIndex = 0;
};

}  // namespace brevasco
