#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/MixEditRecords.h>
#include <brevasco/TrackPanner.h>
#include <brevasco/WaveFormRecords.h>
#include <brevasco/WaveTrack.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/chain/EffectList.h"
#include "model/track/Overlap.h"
#include "model/waveform/WaveEditNode.h"

namespace brevasco {

class CGOperationHelper;
class CVirtualWavList;
class CWaveForm;
class CWaveFormObj;
struct KeyFrameUpdateInfo;

/// The chain flag of a record that stands alone, and of one that belongs to the step of the record after it.
inline constexpr uint32_t MIX_CHAIN_SINGLE = 1;
inline constexpr uint32_t MIX_CHAIN_LINKED = 2;

/// The record of one change of the mix: the unit of the mix history and the payload of the registered commands.
/// Each edit type uses the members that it needs; the others keep their defaults.
///
/// Copies share the pointers. Only the history's release frees what they point to, when the record leaves the
/// history: the counted clips and waveforms are released, every other pointer is owned. A command object frees what
/// its own record holds. The destructor frees only what the record holds by value.
struct MixEditNode {
    uint32_t nRedoType = UINT32_MAX;
    uint32_t nUndoType = UINT32_MAX;
    uint32_t nChainFlag = MIX_CHAIN_SINGLE;

    int64_t llKey = 0;  // the track id; BV_MASTER_TRACK_ID for the master track
    int64_t llValue1 = 0;
    int64_t llValue2 = 0;
    int64_t llValue3 = 0;
    int64_t llValue4 = 0;
    int64_t llValue5 = 0;
    int64_t llValue6 = 0;
    int64_t llOverlapFlag = 0;
    double dRatio = 1.0;
    CWaveFormObj* pWaveFormObj = nullptr;  // counted, as are the next two and the clip vectors
    CWaveFormObj* pWaveFormObj2 = nullptr;
    CWaveFormObj* pWaveFormObj3 = nullptr;
    std::vector<CWaveFormObj*> vecWaveFormObj1;
    std::vector<CWaveFormObj*> vecWaveFormObj2;
    std::vector<PlaceInfo*> vecPlaceInfo;                              // owned
    std::vector<TrimInfo*> vecTrimInfo;                                // owned
    std::array<CVirtualWavList*, kMaxChannels> pChannelListsBefore{};  // owned
    std::array<CVirtualWavList*, kMaxChannels> pChannelListsAfter{};   // owned
    EffectList* pEffectTracksBefore = nullptr;
    EffectList* pEffectTracksAfter = nullptr;
    std::vector<int64_t>* pTimeValues = nullptr;    // owned
    OverlapInfoPair* pOverlapPairBefore = nullptr;  // owned
    OverlapInfoPair* pOverlapPairAfter = nullptr;   // owned
    std::vector<EditNodeItem>* vecItems = nullptr;  // owned
    bool bNodeFlag = false;                         // the master track's state is in the record
    float fMasterVolume = 0.0f;
    VolumeKeyFrames* pMasterVolumeBefore = nullptr;  // owned, as are the next three
    BalanceFrames* pMasterBalanceBefore = nullptr;
    VolumeKeyFrames* pMasterVolumeAfter = nullptr;
    BalanceFrames* pMasterBalanceAfter = nullptr;
    std::shared_ptr<CGOperationHelper> spOperationHelper;
    CWaveForm* pVideoTrackBefore = nullptr;  // counted once the record is in the history
    CWaveForm* pVideoTrackAfter = nullptr;
    TrackPanner PannerBefore;
    TrackPanner PannerAfter;
    int32_t nKeyIndex = 0;
    CVolumeKeyFrame KeyAfter;  // a balance frame is kept in the same fields
    CVolumeKeyFrame KeyBefore;
    VolumeKeyFrames* pVolumeKeysBefore = nullptr;
    BalanceFrames* pBalanceKeysBefore = nullptr;
    VolumeKeyFrames* pVolumeKeysAfter = nullptr;
    BalanceFrames* pBalanceKeysAfter = nullptr;
    std::vector<WaveBookmark> vecBookmarks;
    std::vector<WaveBookmark> vecBookmarksAfter;
    std::vector<int32_t> vecTrackIds;
    wchar_t szVideoPathBefore[MAX_PATH] = {};
    wchar_t szVideoPathAfter[MAX_PATH] = {};
    bool bVideoFlag1 = false;
    bool bVideoFlag2 = false;
    std::vector<KeyFrameUpdateInfo>* pVolumeStates = nullptr;      // owned
    std::vector<KeyFrameUpdateInfo>* pBalanceStates = nullptr;     // owned
    std::set<int64_t>* pIdSet = nullptr;                           // owned
    std::vector<TrackVisibility*>* pVisibilityList = nullptr;      // owned, with its entries
    std::map<std::wstring, TrackGroupEntry>* pGroupMap = nullptr;  // owned
    // A source edit of a clip (type 41): its waveform's channels, rate, bits, channel mask and total on either side.
    std::vector<int64_t> vecFormatBefore;
    std::vector<int64_t> vecFormatAfter;
    // Tracks' clips that share a start with another, in their order before and after the change, by track id: the
    // start order alone cannot give back the order among equals.
    std::map<int64_t, std::vector<CWaveFormObj*>> mapTiedBefore;
    std::map<int64_t, std::vector<CWaveFormObj*>> mapTiedAfter;
};

/// Gives `target` the entries of `source`; a list assigned to itself stays as it is.
std::vector<TrackGroupEntry>& AssignTrackGroupList(std::vector<TrackGroupEntry>& target,
                                                   const std::vector<TrackGroupEntry>& source);

}  // namespace brevasco
