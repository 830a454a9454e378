/*
 * Collects what one edit does to clips and overlaps, then turns it into lists that can be read by
 * index. While the edit runs, the Add calls fill recording containers, and deleting a clip or
 * overlap cancels its addition earlier in the same edit. Finalize then moves the added and deleted
 * clips to the result lists and pairs before-states with after-states to find what was modified,
 * so the index getters for those lists yield null until it has run. Clips are matched by address;
 * overlaps are keyed by track id, then overlap id. The free functions at the end read an overlap
 * from a track and hand it to the helper.
 */
#include "editing/history/OperationHelper.h"

#include <algorithm>

#include "core/Log.h"
#include "model/track/WaveTrack.h"

namespace brevasco {

namespace {

// Linear search by address, for lists of plain references as well as lists of structs with a
// `clip` member. The lambda is generic, so the `requires` test depends on the entry type and a
// missing member selects the other branch instead of failing to compile.
template <class List>
auto FindClip(List& list, const CWaveFormObj* clip) {
    return std::find_if(list.begin(), list.end(), [clip](const auto& entry) {
        if constexpr (requires { entry.clip; })
            return entry.clip.get() == clip;
        else
            return entry.get() == clip;
    });
}

template <class List>
bool HasClip(const List& list, const CWaveFormObj* clip) {
    return FindClip(list, clip) != list.end();
}

// With three entries, indices 0 to 2 give an address; -1 widens to 64 bits, turns into 2^64 - 1
// and so gives null like 3 does. The address points into the vector and lasts only until the list
// changes.
template <class List>
auto* At(const List& list, int32_t index) {
    // Compared unsigned, so that a negative index is outside the list.
    return static_cast<uint64_t>(static_cast<int64_t>(index)) < list.size() ? &list[static_cast<size_t>(index)]
                                                                            : nullptr;
}

}  // namespace

// Left to themselves, the members would be destroyed in reverse order of declaration, m_selected
// first and m_deleted last, so the order is spelled out here.
CGOperationHelper::~CGOperationHelper() {
    // Clips first, so that the overlap states (which name clips without a reference) go after them.
    m_deleted.clear();
    m_added.clear();
    m_before.clear();
    m_after.clear();
    m_deletedList.clear();
    m_addedList.clear();
    m_modifiedList.clear();
    m_selected.clear();
    m_deletedOverlapIds.reset();
    m_addedOverlapIds.reset();
    m_overlapsBefore.reset();
    m_overlapsAfter.reset();
    m_modifiedOverlapIds.reset();
    m_keyFrames.clear();
}

// A snapshot of the clip at the moment of the call; later changes to the clip do not reach it.
// When the Add methods are called therefore decides what counts as before and after.
WaveObjStateInfo CGOperationHelper::ReadState(const CWaveFormObj& clip) {
    WaveObjStateInfo state;
    state.nTrackId = static_cast<int32_t>(clip.GetTrackID());
    state.llPosition = clip.GetObjPosition();
    // The trims as the clip holds them, so that replay gives them back exactly; a stretched clip reports them bounded.
    state.llTrimIn = clip.GetObjTrimInRaw();
    state.llTrimOut = clip.GetObjTrimOutRaw();
    state.llTrimIn1X = clip.GetTrimInTime1X();
    state.llTrimOut1X = clip.GetTrimOutTime1X();
    state.nFrontOverlapId = clip.GetFrontOverlapID();
    state.nEndOverlapId = clip.GetEndOverlapID();
    return state;
}

// A repeated call succeeds but does not refresh the after-state; if the clip changes after it was
// added, AddPostWaveFormObjInfo has to be called again.
bool CGOperationHelper::AddAddedWaveFormObj(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::AddAddedWaveFormObj, Error. pWaveFormObj is NULL.");
        return false;
    }
    if (HasClip(m_added, clip))
        return true;
    m_added.emplace_back(clip);
    AddPostWaveFormObjInfo(clip);
    return true;
}

// The after-state goes first, since a deleted clip has none and Finalize would otherwise list it
// as modified. A clip added in this same edit is then just taken off the added list, with no
// deletion and no before-state recorded. The caller needs a reference of its own, as the ones
// dropped here may be the last that the change set holds.
bool CGOperationHelper::AddDeletedWaveFormObj(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::AddDeletedWaveFormObj, Error. pWaveFormObj is NULL.");
        return false;
    }
    if (HasClip(m_after, clip))
        RemoveWaveFormObjFromPost(clip);
    if (HasClip(m_added, clip))
        return RemoveWaveFormObjFromAdded(clip);
    if (HasClip(m_deleted, clip))
        return true;
    m_deleted.emplace_back(clip);
    // Keeps a before-state recorded earlier in the edit; otherwise the clip is read now, so the
    // deletion must be recorded while the clip still has its old track, position and trims.
    AddOriWaveFormObjInfo(clip);
    return true;
}

// Call this before changing the clip. If it is recorded at position 100, moved to 250 and recorded
// again, the second call returns true and the state still says 100.
bool CGOperationHelper::AddOriWaveFormObjInfo(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::AddOriWaveFormObjInfo, Error. pWaveFormObj is NULL.");
        return false;
    }
    // A clip that this edit created has no earlier state to return to, and with one it would also
    // turn up in the modified list.
    if (HasClip(m_added, clip)) {
        DebugLogA("CGOperationHelper::AddOriWaveFormObjInfo, Warning. The clip was added in this operation.");
        return false;
    }
    if (HasClip(m_before, clip))
        return true;
    m_before.push_back({WaveFormObjRef(clip), std::make_unique<WaveObjStateInfo>(ReadState(*clip))});
    return true;
}

// Call this after each change to the clip: positions 250 and then 400 leave 400. For a clip
// recorded as deleted it reports success and stores nothing, so the deletion is not undone by a
// late update.
bool CGOperationHelper::AddPostWaveFormObjInfo(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::AddPostWaveFormObjInfo, Error. pWaveFormObj is NULL.");
        return false;
    }
    if (HasClip(m_deleted, clip))
        return true;
    // Overwrites the state in place, so its address and the clip's place in the recording order
    // stay the same.
    if (const auto found = FindClip(m_after, clip); found != m_after.end()) {
        *found->state = ReadState(*clip);
        return true;
    }
    m_after.push_back({WaveFormObjRef(clip), std::make_unique<WaveObjStateInfo>(ReadState(*clip))});
    return true;
}

bool CGOperationHelper::AddSelectedWaveFormObj(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::AddSelectedWaveFormObj, Error. pWaveFormObj is NULL.");
        return false;
    }
    m_selected.emplace_back(clip);
    return true;
}

// Creates the map on first use, which is why the id getters can return null. True means the id was
// new for that track; false means it was there already and nothing changed.
bool CGOperationHelper::AddOverlapId(std::unique_ptr<OverlapIdMap>& ids, int32_t trackId, int32_t overlapId) {
    if (!ids)
        ids = std::make_unique<OverlapIdMap>();
    return (*ids)[trackId].insert(overlapId).second;
}

// Unlike a repeated clip, a repeated overlap id is refused and logged.
bool CGOperationHelper::AddAddedOverlapID(int32_t trackId, int32_t overlapId) {
    if (AddOverlapId(m_addedOverlapIds, trackId, overlapId))
        return true;
    DebugLogA("CGOperationHelper::AddAddedOverlapID, Error. overlap info already exist(nTrackIdx=%d, nOverlapID=%d)",
              trackId, overlapId);
    return false;
}

// Follows the same cancelling order as AddDeletedWaveFormObj. If overlap 7 on track 2 was added in
// this edit, its after-record and its added id both go and no deletion is stored; otherwise 7 goes
// into the deleted ids of track 2. Only the id is kept here: the record needed to restore the
// overlap has to come through AddOriOverlapInfo.
bool CGOperationHelper::AddDeletedOveralpID(int32_t trackId, int32_t overlapId) {
    RemoveOverlapInfoFromPost(trackId, overlapId);
    if (IsAddedOverlapID(trackId, overlapId))
        return RemoveOverlapIDFromAdded(trackId, overlapId);
    if (AddOverlapId(m_deletedOverlapIds, trackId, overlapId))
        return true;
    DebugLogA("CGOperationHelper::AddDeletedOveralpID, Error. overlap info already exist(nTrackIdx=%d, nOverlapID=%d)",
              trackId, overlapId);
    return false;
}

bool CGOperationHelper::AddOriOverlapInfo(int32_t trackId, int32_t overlapId, OverlapRecord info) {
    if (!m_overlapsBefore)
        m_overlapsBefore = std::make_unique<OverlapStates>();
    // emplace leaves an existing record alone, so the first one stays. The repeat returns false
    // here, whereas AddOriWaveFormObjInfo returns true for a repeated clip.
    if (!(*m_overlapsBefore)[trackId].emplace(overlapId, std::move(info)).second) {
        DebugLogA(
            "CGOperationHelper::AddOriOverlapInfo, Error. overlap info already exist(nTrackIdx=%d, nOverlapID=%d)",
            trackId, overlapId);
        return false;
    }
    return true;
}

bool CGOperationHelper::AddPostOverlapInfo(int32_t trackId, int32_t overlapId, OverlapRecord info) {
    if (!m_overlapsAfter)
        m_overlapsAfter = std::make_unique<OverlapStates>();
    (*m_overlapsAfter)[trackId].insert_or_assign(overlapId, std::move(info));
    return true;
}

// The pointer is taken by reference so that a refusal leaves the caller's object untouched; after
// success the caller's pointer is null.
bool CGOperationHelper::AddKeyFrameUpdateInfo(CWaveFormObj* clip, std::unique_ptr<KeyFrameUpdateInfo>& info) {
    if (!clip || !info) {
        DebugLogA("CBrevasco::AddKeyFrameUpdateInfo, Error. pWaveFormObj=%p, pInfo=%p", static_cast<void*>(clip),
                  static_cast<void*>(info.get()));
        return false;
    }
    if (HasClip(m_keyFrames, clip)) {
        DebugLogA("CBrevasco::AddKeyFrameUpdateInfo, Error. The pWaveform already has data in map");
        return false;
    }
    info->pWaveFormObj = nullptr;
    m_keyFrames.push_back({WaveFormObjRef(clip), std::move(info)});
    return true;
}

// Returns true even when there was nothing to remove. A track whose last id goes is erased too, so
// no track is left with an empty set, but the map itself stays: GetAddedOverlapIDs can then return
// an empty map instead of null.
bool CGOperationHelper::RemoveOverlapIDFromAdded(int32_t trackId, int32_t overlapId) {
    if (!m_addedOverlapIds)
        return true;
    const auto track = m_addedOverlapIds->find(trackId);
    if (track == m_addedOverlapIds->end())
        return true;
    track->second.erase(overlapId);
    if (track->second.empty())
        m_addedOverlapIds->erase(track);
    return true;
}

bool CGOperationHelper::RemoveOverlapInfoFromPost(int32_t trackId, int32_t overlapId) {
    if (!m_overlapsAfter)
        return true;
    const auto track = m_overlapsAfter->find(trackId);
    if (track == m_overlapsAfter->end())
        return true;
    track->second.erase(overlapId);
    if (track->second.empty())
        m_overlapsAfter->erase(track);
    return true;
}

// Removes only the entry in the added list. The after-state is separate, and AddDeletedWaveFormObj
// drops it before calling this.
bool CGOperationHelper::RemoveWaveFormObjFromAdded(CWaveFormObj* clip) {
    if (!clip)
        return false;
    if (const auto found = FindClip(m_added, clip); found != m_added.end())
        m_added.erase(found);
    return true;
}

bool CGOperationHelper::RemoveWaveFormObjFromPost(CWaveFormObj* clip) {
    if (!clip) {
        DebugLogA("CGOperationHelper::RemoveWaveFormObjFromPost, Error. pWaveFormObj is NULL.");
        return false;
    }
    if (const auto found = FindClip(m_after, clip); found != m_after.end())
        m_after.erase(found);
    return true;
}

// The entry stays owned by the helper, though the caller may modify it. A null clip simply finds
// nothing, because AddKeyFrameUpdateInfo never stores one.
KeyFrameUpdateInfo* CGOperationHelper::GetKeyFrameUpdateInfo(const CWaveFormObj* clip) const {
    const auto found = FindClip(m_keyFrames, clip);
    return found != m_keyFrames.end() ? found->info.get() : nullptr;
}

// Uses find on both levels because operator[] would insert an empty track. The record lives in a
// map node, so its address survives the insertion of other overlaps.
const OverlapRecord* CGOperationHelper::GetOriOverlapInfo(int32_t trackId, int32_t overlapId) const {
    if (m_overlapsBefore) {
        if (const auto track = m_overlapsBefore->find(trackId); track != m_overlapsBefore->end()) {
            if (const auto found = track->second.find(overlapId); found != track->second.end())
                return &found->second;
        }
    }
    DebugLogA("CGOperationHelper::GetOriOverlapInfo, Error. Cannot find overlap info (nTrackIdx=%d, nOverlapID=%d)",
              trackId, overlapId);
    return nullptr;
}

const OverlapRecord* CGOperationHelper::GetPostOverlapInfo(int32_t trackId, int32_t overlapId) const {
    if (m_overlapsAfter) {
        if (const auto track = m_overlapsAfter->find(trackId); track != m_overlapsAfter->end()) {
            if (const auto found = track->second.find(overlapId); found != track->second.end())
                return &found->second;
        }
    }
    DebugLogA("CGOperationHelper::GetPostOverlapInfo, Error. Cannot find overlap info (nTrackIdx=%d, nOverlapID=%d)",
              trackId, overlapId);
    return nullptr;
}

// Looks in the recording list, which Finalize empties, so the answer is meaningful only while the
// edit is being recorded. The same holds for IsDeletedWaveFormObj.
bool CGOperationHelper::IsAddedWaveFormObj(const CWaveFormObj* clip) const {
    if (!clip) {
        DebugLogA("CGOperationHelper::IsAddedWaveFormObj, Error. pWaveFormObj is NULL.");
        return false;
    }
    return HasClip(m_added, clip);
}

bool CGOperationHelper::IsDeletedWaveFormObj(const CWaveFormObj* clip) const {
    if (!clip) {
        DebugLogA("CGOperationHelper::IsDeletedWaveFormObj, Error. pWaveFormObj is NULL.");
        return false;
    }
    return HasClip(m_deleted, clip);
}

bool CGOperationHelper::IsHasPostWaveFormObjInfo(const CWaveFormObj* clip) const {
    if (!clip) {
        DebugLogA("CGOperationHelper::IsHasPostWaveFormObjInfo, Error. pWaveFormObj is NULL.");
        return false;
    }
    return HasClip(m_after, clip);
}

bool CGOperationHelper::IsAddedOverlapID(int32_t trackId, int32_t overlapId) const {
    if (!m_addedOverlapIds)
        return false;
    const auto track = m_addedOverlapIds->find(trackId);
    return track != m_addedOverlapIds->end() && track->second.contains(overlapId);
}

// Asks the same question as GetPostOverlapInfo without logging when the record is absent.
bool CGOperationHelper::IsHasPostOverlapInfo(int32_t trackId, int32_t overlapId) const {
    if (!m_overlapsAfter)
        return false;
    const auto track = m_overlapsAfter->find(trackId);
    return track != m_overlapsAfter->end() && track->second.contains(overlapId);
}

// Meant to run once: a second run would clear the added and deleted results and refill them from
// recording lists that are already empty.
void CGOperationHelper::Finalize() {
    m_deletedList.clear();
    m_addedList.clear();
    m_modifiedList.clear();
    m_modifiedOverlapIds.reset();

    m_deletedList = std::move(m_deleted);
    // The standard does not promise in general that a moved-from object is empty, so the clear
    // makes it certain.
    m_deleted.clear();
    m_addedList = std::move(m_added);
    m_added.clear();

    // Only clips with both states count as modified. With before-states for A and B and
    // after-states for B and C, the list holds just B; A may have been deleted and C added. The
    // result follows the order of the before-states.
    for (const ClipState& before : m_before) {
        const auto after = FindClip(m_after, before.clip.get());
        if (after == m_after.end())
            continue;
        // Allocated separately so that the address of `entry`, which GetModifiedWaveFormObj hands
        // out, does not move when the list grows.
        auto modified = std::make_unique<ModifiedClip>();
        modified->clip = before.clip;
        // The entry borrows both states from m_before and m_after, so those records must stay in
        // place for as long as the entry is read.
        modified->entry = {before.clip.get(), before.state.get(), after->state.get()};
        m_modifiedList.push_back(std::move(modified));
    }

    // The same pairing for overlaps: before-records {2: 7, 8} and after-records {2: 8; 3: 1} give
    // {2: 8}. The map is created at the first match, so it stays null when no overlap was
    // modified.
    if (m_overlapsBefore && m_overlapsAfter) {
        for (const auto& [trackId, overlaps] : *m_overlapsBefore) {
            for (const auto& [overlapId, record] : overlaps) {
                if (!GetPostOverlapInfo(trackId, overlapId))
                    continue;
                if (!m_modifiedOverlapIds)
                    m_modifiedOverlapIds = std::make_unique<OverlapIdMap>();
                (*m_modifiedOverlapIds)[trackId].insert(overlapId);
            }
        }
    }
}

CWaveFormObj* CGOperationHelper::GetAddedWaveFormObj(int32_t index) const {
    const WaveFormObjRef* clip = At(m_addedList, index);
    return clip ? clip->get() : nullptr;
}

CWaveFormObj* CGOperationHelper::GetDeletedWaveFormObj(int32_t index) const {
    const WaveFormObjRef* clip = At(m_deletedList, index);
    return clip ? clip->get() : nullptr;
}

const ModifiedClipEntry* CGOperationHelper::GetModifiedWaveFormObj(int32_t index) const {
    const auto* modified = At(m_modifiedList, index);
    return modified ? &(*modified)->entry : nullptr;
}

// Reads the selection directly from where it was recorded; Finalize plays no part in it.
CWaveFormObj* CGOperationHelper::GetSelectedWaveFormObj(int32_t index) const {
    const WaveFormObjRef* clip = At(m_selected, index);
    return clip ? clip->get() : nullptr;
}

namespace {

// An overlap counts as found only if the lookup succeeds and the record says it exists. On false
// the contents of `record` are not to be used.
bool ReadOverlap(const CWaveTrack& track, int32_t overlapId, OverlapRecord& record) {
    record = {};
    if (!track.GetOverlapTrackInfoByID(overlapId, record) || !record.Exists())
        return false;
    // Set after the lookup, so the record carries the same track id that the callers use as its
    // key.
    record.nTrackId = static_cast<int32_t>(track.GetTrackID());
    return true;
}

}  // namespace

// Call this before the edit touches the overlap. A second call for the same overlap returns false
// and keeps the first record.
bool GetAndStoreOriOverlapInfo(CGOperationHelper& helper, const CWaveTrack* track, int32_t overlapId) {
    if (!track) {
        DebugLogA("CBrevasco::GetAndStoreOriOverlapInfo, Error. pWaveTrack in NULL");
        return false;
    }
    OverlapRecord record;
    const auto trackId = static_cast<int32_t>(track->GetTrackID());
    if (!ReadOverlap(*track, overlapId, record)) {
        DebugLogA(
            "CBrevasco::GetAndStoreOriOverlapInfo, Error. GetOverlapTrackInfoByID fail! (nTrackIdx=%d, "
            "nOverlapID=%d)",
            trackId, overlapId);
        return false;
    }
    return helper.AddOriOverlapInfo(trackId, overlapId, std::move(record));
}

// Call this once the overlap has its new state; a further call replaces the record, so the last
// one counts.
bool GetAndStorePostOverlapInfo(CGOperationHelper& helper, const CWaveTrack* track, int32_t overlapId) {
    if (!track) {
        DebugLogA("CBrevasco::GetAndStorePostOverlapInfo, Error. pWaveTrack in NULL");
        return false;
    }
    OverlapRecord record;
    const auto trackId = static_cast<int32_t>(track->GetTrackID());
    if (!ReadOverlap(*track, overlapId, record)) {
        DebugLogA(
            "CBrevasco::GetAndStorePostOverlapInfo, Error. GetOverlapTrackInfoByID fail! (nTrackIdx=%d, "
            "nOverlapID=%d)",
            trackId, overlapId);
        return false;
    }
    return helper.AddPostOverlapInfo(trackId, overlapId, std::move(record));
}

}  // namespace brevasco
