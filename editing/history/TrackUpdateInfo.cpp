/*
 * Answers the host's questions about one edit record by reading the fields that the record's type
 * gives a meaning to. The numbered values and clip pointers are shared by many types, so several
 * accessors test the redo type first and then pick the field or a neutral answer. The direction
 * changes only the edit type and the key frame; clips, positions and lists read the same for undo
 * and redo. Added, deleted, modified and selected clips come from the record's operation helper,
 * when it has one. The list of updated tracks is built once and then reused.
 */
#include "editing/history/TrackUpdateInfo.h"

#include <brevasco/EditTypes.h>

#include <algorithm>

#include "editing/history/OperationHelper.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

namespace {

// The comparison is signed through std::ssize, so a negative index fails the test just as one past
// the end does: with three entries, 2 gives the last one, while 3 and -1 give null.
template <class Pointer>
Pointer ItemAt(const std::vector<Pointer>& list, int32_t index) {
    return index >= 0 && index < std::ssize(list) ? list[static_cast<size_t>(index)] : nullptr;
}

// Either direction's type is enough, so the answer does not change between undo and redo of one
// record.
bool HasType(const MixEditNode& node, std::initializer_list<uint32_t> types) {
    return std::ranges::find(types, node.nRedoType) != types.end() ||
           std::ranges::find(types, node.nUndoType) != types.end();
}

// Guards the trim, inserted and place lists. The count and the item accessor of each list both ask
// it, so a count of 0 and a null item go together for the other types.
bool IsGroupPlacement(const MixEditNode& node) {
    return HasType(node, {BV_EDIT_MOVE_WAVE_OBJ_GROUP, BV_EDIT_PLACE_WAVE_OBJ_GROUP});
}

// Split and delete count only as the redo type, while the group move, the group placement and the
// transition count in either direction. A record that merely has the group delete as its undo type
// therefore reports no removed clips.
bool HasRemovedClips(const MixEditNode& node) {
    switch (node.nRedoType) {
        case BV_EDIT_SPLIT_WAVE_OBJ:
        case BV_EDIT_DELETE_WAVE_OBJ_GROUP:
        case BV_EDIT_MOVE_WAVE_OBJ_GROUP:
        case BV_EDIT_PLACE_WAVE_OBJ_GROUP:
        case BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION:
            return true;
        default:
            return node.nUndoType == BV_EDIT_MOVE_WAVE_OBJ_GROUP || node.nUndoType == BV_EDIT_PLACE_WAVE_OBJ_GROUP ||
                   node.nUndoType == BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION;
    }
}

// The result points into the record's own vector, so it holds only while that vector stays
// unchanged.
const EditNodeItem* Item(const MixEditNode& node, int32_t index) {
    // Compared unsigned, so that a negative index is outside the list.
    if (!node.vecItems || static_cast<uint32_t>(index) >= node.vecItems->size())
        return nullptr;
    return &(*node.vecItems)[static_cast<uint32_t>(index)];
}

}  // namespace

uint32_t CTrackUpdateInfo::GetEditType() const {
    // The one place where the direction picks the type; the field choices below test nRedoType
    // even while undoing, because the layout of a record does not change with the direction.
    return m_pNode ? (m_bUndo ? m_pNode->nUndoType : m_pNode->nRedoType) : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetWaveFormObj() const {
    return m_pNode ? m_pNode->pWaveFormObj : nullptr;
}

uint32_t CTrackUpdateInfo::GetEditItemCount() const {
    return m_pNode && m_pNode->vecItems ? static_cast<uint32_t>(m_pNode->vecItems->size()) : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetEditItem(int32_t index) const {
    const EditNodeItem* item = m_pNode ? Item(*m_pNode, index) : nullptr;
    return item ? item->pWaveFormObj : nullptr;
}

uint32_t CTrackUpdateInfo::GetTrackID() const {
    return m_pNode ? static_cast<uint32_t>(m_pNode->llKey) : 0;
}

uint32_t CTrackUpdateInfo::GetTargetTrackID() const {
    // Read without a test of the type. It is a track only in the records that NamesDestination
    // accepts; in others GetNewPosition returns this same field as a position.
    return m_pNode ? static_cast<uint32_t>(m_pNode->llValue1) : 0;
}

namespace {

/// The records whose first value is the destination track, which their new start follows.
bool NamesDestination(const MixEditNode& node) {
    return node.nRedoType == BV_EDIT_MOVE_WAVE_OBJ || node.nRedoType == BV_EDIT_INSERT_EMPTY_DURATION ||
           node.nRedoType == BV_EDIT_SPLIT_WAVE_OBJ;
}

/// The records that keep whether and by how much a clip's leaving closed its gap after the two starts.
bool KeepsGapAfterStarts(const MixEditNode& node) {
    // Narrower than NamesDestination: a split record is not in this set, and IsWaveFormObjSplit
    // gives its llValue5 another meaning.
    return node.nRedoType == BV_EDIT_MOVE_WAVE_OBJ || node.nRedoType == BV_EDIT_INSERT_EMPTY_DURATION;
}

}  // namespace

int64_t CTrackUpdateInfo::GetNewPosition() const {
    if (!m_pNode)
        return 0;
    // A move with llValue1 = 3 and llValue2 = 48000 goes to track 3 at 48000; for a type that
    // names no destination, llValue1 itself is the position.
    return NamesDestination(*m_pNode) ? m_pNode->llValue2 : m_pNode->llValue1;
}

int64_t CTrackUpdateInfo::GetOldPosition() const {
    return m_pNode ? m_pNode->llValue3 : 0;
}

bool CTrackUpdateInfo::GetGapInfo(bool* closed, int64_t* length) const {
    if (!m_pNode)
        return false;
    // The pair lies in values 4 and 5 when the destination and the two starts take the first
    // three, and otherwise in values 2 and 3. A move with llValue4 = 1 and llValue5 = 480 reports
    // a closed gap of 480.
    const bool move = KeepsGapAfterStarts(*m_pNode);
    if (closed)
        *closed = (move ? m_pNode->llValue4 : m_pNode->llValue2) != 0;
    if (length)
        *length = move ? m_pNode->llValue5 : m_pNode->llValue3;
    // True says only that there is a record; whether a gap was closed is in the out value. Either
    // pointer may be null when the caller wants just the other answer.
    return true;
}

int32_t CTrackUpdateInfo::GetKeyIndex() const {
    return m_pNode ? m_pNode->nKeyIndex : 0;
}

// Gives the frame as it stands once the direction is applied: the earlier one on undo, the later
// one on redo. On false the caller's frame is left untouched.
bool CTrackUpdateInfo::GetKeyFrame(CVolumeKeyFrame* frame) const {
    if (!m_pNode || !frame)
        return false;
    *frame = m_bUndo ? m_pNode->KeyBefore : m_pNode->KeyAfter;
    return true;
}

IWaveFormObj* CTrackUpdateInfo::GetLeftWaveFormObj() const {
    if (!m_pNode)
        return nullptr;
    // A split trim keeps its left half in the record's main clip, while the other two types keep
    // the halves in the second and third clips. GetRightWaveFormObj must follow the same layout.
    switch (m_pNode->nRedoType) {
        case BV_EDIT_SPLIT_TRIM_WAVE_OBJ:
            return m_pNode->pWaveFormObj;
        case BV_EDIT_INSERT_EMPTY_DURATION:
        case BV_EDIT_SPLIT_WAVE_OBJ:
            return m_pNode->pWaveFormObj2;
        default:
            return nullptr;
    }
}

IWaveFormObj* CTrackUpdateInfo::GetRightWaveFormObj() const {
    if (!m_pNode)
        return nullptr;
    switch (m_pNode->nRedoType) {
        case BV_EDIT_SPLIT_TRIM_WAVE_OBJ:
            return m_pNode->pWaveFormObj2;
        case BV_EDIT_INSERT_EMPTY_DURATION:
        case BV_EDIT_SPLIT_WAVE_OBJ:
            return m_pNode->pWaveFormObj3;
        default:
            return nullptr;
    }
}

IWaveFormObj* CTrackUpdateInfo::GetSecondWaveFormObj() const {
    if (!m_pNode)
        return nullptr;
    // pWaveFormObj2 is also a half in the split records, so it is passed on here only for the two
    // types that use it as a second clip.
    const bool second = m_pNode->nRedoType == BV_EDIT_TRIM_WAVE_OBJ || m_pNode->nRedoType == BV_EDIT_REMOVE_TRANSITION;
    return second ? m_pNode->pWaveFormObj2 : nullptr;
}

uint32_t CTrackUpdateInfo::GetRemovedWaveFormObjCount() const {
    return m_pNode && HasRemovedClips(*m_pNode) ? static_cast<uint32_t>(m_pNode->vecWaveFormObj1.size()) : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetRemovedWaveFormObj(int32_t index) const {
    return m_pNode && HasRemovedClips(*m_pNode) ? ItemAt(m_pNode->vecWaveFormObj1, index) : nullptr;
}

bool CTrackUpdateInfo::IsWaveFormObjSplit() const {
    // A negative llValue5 marks a split record that cut no clip, and zero still counts as a cut:
    // -1 gives false, 0 gives true.
    return m_pNode && m_pNode->nRedoType == BV_EDIT_SPLIT_WAVE_OBJ && m_pNode->llValue5 >= 0;
}

uint32_t CTrackUpdateInfo::GetTrimInfoCount() const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? static_cast<uint32_t>(m_pNode->vecTrimInfo.size()) : 0;
}

const TrimInfo* CTrackUpdateInfo::GetTrimInfo(int32_t index) const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? ItemAt(m_pNode->vecTrimInfo, index) : nullptr;
}

uint32_t CTrackUpdateInfo::GetInsertedWaveFormObjCount() const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? static_cast<uint32_t>(m_pNode->vecWaveFormObj2.size()) : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetInsertedWaveFormObj(int32_t index) const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? ItemAt(m_pNode->vecWaveFormObj2, index) : nullptr;
}

uint32_t CTrackUpdateInfo::GetPlaceInfoCount() const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? static_cast<uint32_t>(m_pNode->vecPlaceInfo.size()) : 0;
}

const PlaceInfo* CTrackUpdateInfo::GetPlaceInfo(int32_t index) const {
    return m_pNode && IsGroupPlacement(*m_pNode) ? ItemAt(m_pNode->vecPlaceInfo, index) : nullptr;
}

const wchar_t* CTrackUpdateInfo::GetVideoPathBefore() const {
    // The text is not copied, so the pointer depends on the record. Without a record the host gets
    // an empty string, not null.
    return m_pNode ? m_pNode->szVideoPathBefore : L"";
}

const wchar_t* CTrackUpdateInfo::GetVideoPathAfter() const {
    return m_pNode ? m_pNode->szVideoPathAfter : L"";
}

bool CTrackUpdateInfo::GetVideoFlag1() const {
    // The neutral answer is true here, unlike that of the other yes-or-no accessors.
    return m_pNode ? m_pNode->bVideoFlag1 : true;
}

bool CTrackUpdateInfo::GetVideoFlag2() const {
    return m_pNode ? m_pNode->bVideoFlag2 : true;
}

uint32_t CTrackUpdateInfo::GetEditItemID(int32_t index) const {
    const EditNodeItem* item = m_pNode ? Item(*m_pNode, index) : nullptr;
    return item ? item->nId : 0;
}

int64_t CTrackUpdateInfo::GetEditItemStart(int32_t index) const {
    const EditNodeItem* item = m_pNode ? Item(*m_pNode, index) : nullptr;
    return item ? item->llStart : 0;
}

uint8_t CTrackUpdateInfo::GetNodeFlag() const {
    return m_pNode && m_pNode->bNodeFlag ? 1 : 0;
}

bool CTrackUpdateInfo::IsGapClosed() const {
    // The same field as the closed flag of GetGapInfo for records that do not keep the gap after
    // the starts. In a move it holds the new start, so the caller has to know the type.
    return m_pNode && m_pNode->llValue2 != 0;
}

uint32_t CTrackUpdateInfo::GetVisibilityCount() const {
    return m_pNode && m_pNode->pVisibilityList ? static_cast<uint32_t>(m_pNode->pVisibilityList->size()) : 0;
}

const std::vector<TrackVisibility*>* CTrackUpdateInfo::GetVisibilityList() const {
    return m_pNode ? m_pNode->pVisibilityList : nullptr;
}

uint32_t CTrackUpdateInfo::GetAddedWaveFormObjCount() const {
    return m_pNode && m_pNode->spOperationHelper ? m_pNode->spOperationHelper->GetAddedWaveFormObjCount() : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetAddedWaveFormObj(int32_t index) const {
    // A count above zero proves that both the record and the helper exist, which the dereference
    // relies on. The index goes to the helper as it came. The other helper lists below work alike.
    return GetAddedWaveFormObjCount() ? m_pNode->spOperationHelper->GetAddedWaveFormObj(index) : nullptr;
}

uint32_t CTrackUpdateInfo::GetDeletedWaveFormObjCount() const {
    return m_pNode && m_pNode->spOperationHelper ? m_pNode->spOperationHelper->GetDeletedWaveFormObjCount() : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetDeletedWaveFormObj(int32_t index) const {
    return GetDeletedWaveFormObjCount() ? m_pNode->spOperationHelper->GetDeletedWaveFormObj(index) : nullptr;
}

uint32_t CTrackUpdateInfo::GetModifiedWaveFormObjCount() const {
    return m_pNode && m_pNode->spOperationHelper ? m_pNode->spOperationHelper->GetModifiedWaveFormObjCount() : 0;
}

const ModifiedClipEntry* CTrackUpdateInfo::GetModifiedWaveFormObj(int32_t index) const {
    return GetModifiedWaveFormObjCount() ? m_pNode->spOperationHelper->GetModifiedWaveFormObj(index) : nullptr;
}

uint32_t CTrackUpdateInfo::GetSelectedWaveFormObjCount() const {
    return m_pNode && m_pNode->spOperationHelper ? m_pNode->spOperationHelper->GetSelectedWaveFormObjCount() : 0;
}

IWaveFormObj* CTrackUpdateInfo::GetSelectedWaveFormObj(int32_t index) const {
    return GetSelectedWaveFormObjCount() ? m_pNode->spOperationHelper->GetSelectedWaveFormObj(index) : nullptr;
}

const std::vector<uint32_t>& CTrackUpdateInfo::UpdatedTracks() const {
    if (m_updatedTracks)
        return *m_updatedTracks;
    // The list is put in place before the record is looked at, so an empty result also counts as
    // built and is not worked out again.
    std::vector<uint32_t>& tracks = m_updatedTracks.emplace();
    if (!m_pNode)
        return tracks;
    const auto addEach = [&](const std::vector<KeyFrameUpdateInfo>* states) {
        if (!states)
            return;
        for (const KeyFrameUpdateInfo& state : *states) {
            // The track is taken from the before side in both directions. Repeats are dropped and
            // the first order kept: states of tracks 4, 7 and 4 give 4 and 7.
            const auto id = static_cast<uint32_t>(state.before.nTrackId);
            if (std::ranges::find(tracks, id) == tracks.end())
                tracks.push_back(id);
        }
    };
    switch (m_pNode->nRedoType) {
        case BV_EDIT_VOLUME_KEYS_SET:
        case BV_EDIT_VOLUME_KEYS_ADJUST:
            addEach(m_pNode->pVolumeStates);
            break;
        case BV_EDIT_BALANCE_KEYS_SET:
        case BV_EDIT_BALANCE_KEYS_ADJUST:
            addEach(m_pNode->pBalanceStates);
            break;
        case BV_EDIT_HIDE_MIXER_TRACK:
            // These ids are taken over as the record lists them, with no search for repeats.
            for (const int32_t id : m_pNode->vecTrackIds)
                tracks.push_back(static_cast<uint32_t>(id));
            break;
        default:
            break;
    }
    return tracks;
}

uint32_t CTrackUpdateInfo::GetUpdatedTrackCount() const {
    return static_cast<uint32_t>(UpdatedTracks().size());
}

uint32_t CTrackUpdateInfo::GetUpdatedTrackID(int32_t index) const {
    const std::vector<uint32_t>& tracks = UpdatedTracks();
    // A miss gives UINT32_MAX, whereas GetEditItemID gives 0.
    return index >= 0 && index < std::ssize(tracks) ? tracks[static_cast<size_t>(index)] : UINT32_MAX;
}

}  // namespace brevasco
