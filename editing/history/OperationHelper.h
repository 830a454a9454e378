/// The change set of one edit of the mix: which clips and overlaps it added, deleted or touched, with their states
/// before and after. A history record keeps it, through a shared pointer, for undo, redo and the host's view.
#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/TrackUpdateInfo.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "model/clip/WaveFormObjRef.h"
#include "model/track/Overlap.h"

namespace brevasco {

class CWaveTrack;

/// One side of a clip's move between tracks: the track, its volume then, and the clip's envelopes on it.
struct KeyFrameSide {
    int32_t nTrackId = 0;
    float fVolume = 1.0f;
    std::unique_ptr<VolumeKeyFrames> pKeyFrames;
    std::unique_ptr<BalanceFrames> pBalanceFrames;
};

/// The key-frame context of a clip that leaves or changes track. In a history record the clip is counted while the
/// record is in the history; in a change set the clip is the key of the entry and this pointer stays null.
struct KeyFrameUpdateInfo {
    CWaveFormObj* pWaveFormObj = nullptr;
    KeyFrameSide before;  // the source
    KeyFrameSide after;   // the target
};

/// Overlap ids by track id.
using OverlapIdMap = std::map<int32_t, std::set<int32_t>>;

/// Before-states are recorded once (the first wins), after-states are overwritten (the last wins), and what is added
/// and deleted in one edit leaves no trace. Every clip it names is held with a reference. The result lists keep the
/// order in which the clips were recorded. Engine thread only.
class CGOperationHelper {
public:
    CGOperationHelper() = default;
    CGOperationHelper(const CGOperationHelper&) = delete;
    CGOperationHelper& operator=(const CGOperationHelper&) = delete;
    ~CGOperationHelper();

    // Each Add answers false, with nothing stored, for a null clip or a refused record.
    bool AddAddedWaveFormObj(CWaveFormObj* clip);
    bool AddDeletedWaveFormObj(CWaveFormObj* clip);
    bool AddOriWaveFormObjInfo(CWaveFormObj* clip);
    bool AddPostWaveFormObjInfo(CWaveFormObj* clip);
    /// Duplicates are kept, each with its own reference.
    bool AddSelectedWaveFormObj(CWaveFormObj* clip);
    bool AddAddedOverlapID(int32_t trackId, int32_t overlapId);
    bool AddDeletedOveralpID(int32_t trackId, int32_t overlapId);
    bool AddOriOverlapInfo(int32_t trackId, int32_t overlapId, OverlapRecord info);
    bool AddPostOverlapInfo(int32_t trackId, int32_t overlapId, OverlapRecord info);
    /// Takes `info` unless the clip has an entry already, in which case the caller keeps it.
    bool AddKeyFrameUpdateInfo(CWaveFormObj* clip, std::unique_ptr<KeyFrameUpdateInfo>& info);

    bool RemoveOverlapIDFromAdded(int32_t trackId, int32_t overlapId);
    bool RemoveOverlapInfoFromPost(int32_t trackId, int32_t overlapId);
    bool RemoveWaveFormObjFromAdded(CWaveFormObj* clip);
    bool RemoveWaveFormObjFromPost(CWaveFormObj* clip);

    KeyFrameUpdateInfo* GetKeyFrameUpdateInfo(const CWaveFormObj* clip) const;
    const OverlapRecord* GetOriOverlapInfo(int32_t trackId, int32_t overlapId) const;
    const OverlapRecord* GetPostOverlapInfo(int32_t trackId, int32_t overlapId) const;
    bool IsAddedWaveFormObj(const CWaveFormObj* clip) const;
    bool IsDeletedWaveFormObj(const CWaveFormObj* clip) const;
    bool IsHasPostWaveFormObjInfo(const CWaveFormObj* clip) const;
    bool IsAddedOverlapID(int32_t trackId, int32_t overlapId) const;
    bool IsHasPostOverlapInfo(int32_t trackId, int32_t overlapId) const;

    /// Builds the result lists; run once the edit has recorded everything.
    void Finalize();

    /// Null when never filled.
    const OverlapIdMap* GetAddedOverlapIDs() const { return m_addedOverlapIds.get(); }
    const OverlapIdMap* GetDeletedOverlapIDs() const { return m_deletedOverlapIds.get(); }
    const OverlapIdMap* GetModifiedOverlapIDs() const { return m_modifiedOverlapIds.get(); }
    /// A negative index, or one at or beyond the count, gives null.
    CWaveFormObj* GetAddedWaveFormObj(int32_t index) const;
    uint32_t GetAddedWaveFormObjCount() const { return Count(m_addedList); }
    CWaveFormObj* GetDeletedWaveFormObj(int32_t index) const;
    uint32_t GetDeletedWaveFormObjCount() const { return Count(m_deletedList); }
    const ModifiedClipEntry* GetModifiedWaveFormObj(int32_t index) const;
    uint32_t GetModifiedWaveFormObjCount() const { return Count(m_modifiedList); }
    CWaveFormObj* GetSelectedWaveFormObj(int32_t index) const;
    uint32_t GetSelectedWaveFormObjCount() const { return Count(m_selected); }

private:
    /// A clip with a state of its own, kept in the order of recording.
    struct ClipState {
        WaveFormObjRef clip;
        std::unique_ptr<WaveObjStateInfo> state;  // stable, for the modified-clip list
    };
    struct ClipKeyFrames {
        WaveFormObjRef clip;
        std::unique_ptr<KeyFrameUpdateInfo> info;
    };
    struct ModifiedClip {
        WaveFormObjRef clip;
        ModifiedClipEntry entry;
    };
    using OverlapStates = std::map<int32_t, std::map<int32_t, OverlapRecord>>;

    template <class List>
    static uint32_t Count(const List& list) {
        return static_cast<uint32_t>(list.size());
    }
    static WaveObjStateInfo ReadState(const CWaveFormObj& clip);
    static bool AddOverlapId(std::unique_ptr<OverlapIdMap>& ids, int32_t trackId, int32_t overlapId);

    // Containers in the order of release; see the destructor.
    std::vector<WaveFormObjRef> m_deleted;  // ordered by recording, each once
    std::vector<WaveFormObjRef> m_added;
    std::vector<ClipState> m_before;
    std::vector<ClipState> m_after;
    std::unique_ptr<OverlapIdMap> m_deletedOverlapIds;
    std::unique_ptr<OverlapIdMap> m_addedOverlapIds;
    std::unique_ptr<OverlapStates> m_overlapsBefore;
    std::unique_ptr<OverlapStates> m_overlapsAfter;
    std::unique_ptr<OverlapIdMap> m_modifiedOverlapIds;
    std::vector<WaveFormObjRef> m_deletedList;
    std::vector<WaveFormObjRef> m_addedList;
    std::vector<std::unique_ptr<ModifiedClip>> m_modifiedList;
    std::vector<ClipKeyFrames> m_keyFrames;
    std::vector<WaveFormObjRef> m_selected;
};

/// Records the overlap as the track holds it now. False, with a log line, for a null track or an unknown overlap.
bool GetAndStoreOriOverlapInfo(CGOperationHelper& helper, const CWaveTrack* track, int32_t overlapId);
bool GetAndStorePostOverlapInfo(CGOperationHelper& helper, const CWaveTrack* track, int32_t overlapId);

}  // namespace brevasco
