#pragma once

#include <brevasco/Types.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "core/Lock.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/master/MasterTrack.h"
#include "model/track/WaveTrack.h"

namespace brevasco {

using TrackList = std::vector<std::shared_ptr<CWaveTrack>>;

/// The tracks of the mix.
struct TrackState {
    // The next two change only on the engine's thread and under CBrevasco::LockMix(). So that thread reads them
    // freely, the mix under m_csPlayback, and any other thread under m_csTrackMap.
    CriticalSection m_csTrackMap;
    TrackMap m_TrackMap;  // inactive alternatives included, under ids with BV_TRACK_ID_MARK
    MixOutputFormat m_MasterFormat;

    std::atomic<bool> m_bMixFormatChanged = false;  // the next run must rebuild the clips' render stages
    const std::unique_ptr<CMasterTrack> m_pMasterTrack = std::make_unique<CMasterTrack>();  // locks itself

    // Engine thread only.
    TrackList m_TrackOrder;                         // in display order, without alternatives
    std::map<uint32_t, TrackList> m_AltTrackLists;  // all versions of a track, by its id
    WaveFormObjRef m_pClipClipboard;                // lies on no track
    // The clip that the last paste placed, for the host to ask for. Held, so that the answer never names a freed
    // clip; the commands that delete clips give it up.
    WaveFormObjRef m_pLastClip;
};

}  // namespace brevasco
