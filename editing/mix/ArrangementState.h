#pragma once

#include <brevasco/WaveFormRecords.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/TrackCommands.h>

#include <map>
#include <string>
#include <vector>

#include "model/waveform/WaveFormRef.h"

namespace brevasco {

/// What a project keeps beside its tracks. Engine thread only.
struct ArrangementState {
    WaveFormRef m_pVideoTrack;
    bool m_bVideoTrackExist = false;
    std::vector<WaveBookmark> m_ProjectBookmarks;  // ascending by time
    std::map<std::wstring, TrackGroupEntry> m_TrackGroups;
    MixerPanelMap m_MixerPanelMap;
    bool m_bSurroundEnabled = false;
    bool m_bProjectFlag = false;
};

}  // namespace brevasco
