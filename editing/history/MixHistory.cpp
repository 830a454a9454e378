// The undo history of the mix: appending, stepping, linked records, what a record holds and when it is freed.
#include "editing/history/MixHistoryState.h"

#include <algorithm>

#include "core/Log.h"
#include "core/storage/VirtualWavList.h"
#include "editing/history/OperationHelper.h"
#include "editing/history/TrackUpdateInfo.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/mix/MixEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// Keeps the mix's edit records in a queue and steps through them in both directions. Appending
// takes references on the clips and videos that a record names and, for an ordinary record, drops
// the redo tail. Undo and redo ask the command stack first; if it does not complete the step, they
// move the index and replay a record, which tells the host and carries on through linked records.
// A record goes through FreeMixEditNode before it leaves the queue, which gives the references
// back. The index and the stack's markers have to stay in step with the queue, or later steps
// would meet the wrong record.
template <class Pointer>
void DeleteOwned(Pointer*& pointer) {
    delete pointer;
    pointer = nullptr;
}

void ReleaseClip(CWaveFormObj*& clip) {
    WaveFormObjRef::ReleaseWaveFormObj(clip);
    clip = nullptr;
}

void ReleaseWaveForm(CWaveForm*& waveForm) {
    if (waveForm)
        waveForm->Release();
    waveForm = nullptr;
}

/// Calls `visit` on every clip that the record counts.
template <class Visit>
void ForEachCountedClip(MixEditNode& node, Visit visit) {
    // Null slots are visited too, so a visitor has to cope with them. A clip that sits in two
    // slots is visited twice, which keeps its count even as long as retaining and releasing see
    // the same slots.
    visit(node.pWaveFormObj);
    visit(node.pWaveFormObj2);
    visit(node.pWaveFormObj3);
    for (CWaveFormObj*& clip : node.vecWaveFormObj1)
        visit(clip);
    for (CWaveFormObj*& clip : node.vecWaveFormObj2)
        visit(clip);
    // The clips of a group placement are held by the record too, as it is their only holder off a track.
    const auto visitGiven = [&](IWaveFormObj*& given) {
        auto* clip = dynamic_cast<CWaveFormObj*>(given);
        visit(clip);
        // Written back because a visitor may clear the pointer: releasing must also empty the slot
        // in the placement or trim entry.
        given = clip;
    };
    for (PlaceInfo* place : node.vecPlaceInfo) {
        if (place)
            visitGiven(place->pWaveFormObj);
    }
    for (TrimInfo* trim : node.vecTrimInfo) {
        if (trim)
            visitGiven(trim->pWaveFormObj);
    }
    for (auto* states : {node.pVolumeStates, node.pBalanceStates}) {
        if (states) {
            for (KeyFrameUpdateInfo& state : *states)
                visit(state.pWaveFormObj);
        }
    }
    // So are the clips whose sources the items of a baking or rendering step replace.
    if (node.vecItems) {
        for (EditNodeItem& item : *node.vecItems)
            visit(item.pWaveFormObj);
    }
}

bool IsBalanceRecord(uint32_t undoType) {
    switch (undoType) {
        case BV_EDIT_ADD_BALANCE_KEY:
        case BV_EDIT_DELETE_BALANCE_KEY:
        case BV_EDIT_MODIFY_BALANCE_KEY:
        case BV_EDIT_REPLACE_BALANCE_KEYS:
        case BV_EDIT_BALANCE_KEYS_ADJUST:
            return true;
        default:
            return false;
    }
}

bool NamesWaveForm(MixEditNode& node, const CWaveForm* waveForm) {
    // A null waveForm would match a record without a video here, so RemoveMixEditNodesOf turns
    // null away first.
    if (node.pVideoTrackBefore == waveForm || node.pVideoTrackAfter == waveForm)
        return true;
    bool found = false;
    ForEachCountedClip(node, [&](CWaveFormObj*& clip) { found = found || (clip && clip->GetWaveForm() == waveForm); });
    return found;
}

}  // namespace

// Counts the clips alone; the references on the two videos are added by AddMixEditNode and dropped
// by FreeMixEditNode.
void CBrevasco::RetainMixEditNode(MixEditNode* node) {
    if (!node)
        return;
    ForEachCountedClip(*node, [](CWaveFormObj*& clip) {
        if (clip)
            clip->AddRef();
    });
}

void CBrevasco::ReleaseMixEditNode(MixEditNode* node) {
    if (!node)
        return;
    // The clips go first: some of their slots lie inside the lists and entries deleted below and
    // could not be reached afterwards.
    ForEachCountedClip(*node, [](CWaveFormObj*& clip) { ReleaseClip(clip); });
    node->vecWaveFormObj1.clear();
    node->vecWaveFormObj2.clear();
    DeleteOwned(node->pVolumeStates);
    DeleteOwned(node->pBalanceStates);
    DeleteOwned(node->vecItems);
    for (PlaceInfo*& place : node->vecPlaceInfo)
        DeleteOwned(place);
    node->vecPlaceInfo.clear();
    for (TrimInfo*& trim : node->vecTrimInfo)
        DeleteOwned(trim);
    node->vecTrimInfo.clear();
}

// Empties the record but does not delete it: the queue's unique_ptr still owns it, and callers
// then take it out of the queue.
void CBrevasco::FreeMixEditNode(MixEditNode* node) {
    if (!node)
        return;
    ReleaseMixEditNode(node);
    ReleaseWaveForm(node->pVideoTrackBefore);
    ReleaseWaveForm(node->pVideoTrackAfter);
    for (auto* lists : {&node->pChannelListsBefore, &node->pChannelListsAfter}) {
        for (CVirtualWavList*& list : *lists) {
            if (list)
                list->ReleaseData();
            DeleteOwned(list);
        }
    }
    DeleteOwned(node->pTimeValues);
    DeleteOwned(node->pOverlapPairBefore);
    DeleteOwned(node->pOverlapPairAfter);
    DeleteOwned(node->pMasterVolumeBefore);
    DeleteOwned(node->pMasterBalanceBefore);
    DeleteOwned(node->pMasterVolumeAfter);
    DeleteOwned(node->pMasterBalanceAfter);
    DeleteOwned(node->pEffectTracksBefore);
    DeleteOwned(node->pEffectTracksAfter);
    DeleteOwned(node->pVolumeKeysBefore);
    DeleteOwned(node->pBalanceKeysBefore);
    DeleteOwned(node->pVolumeKeysAfter);
    DeleteOwned(node->pBalanceKeysAfter);
    DeleteOwned(node->pIdSet);
    if (node->pVisibilityList) {
        for (TrackVisibility*& entry : *node->pVisibilityList)
            DeleteOwned(entry);
    }
    DeleteOwned(node->pVisibilityList);
    DeleteOwned(node->pGroupMap);
    node->spOperationHelper.reset();
}

void CBrevasco::DropMixRedoTail() {
    MixHistoryState& history = *m_history;
    // The saved state lay in the tail: no step leads back to it any more.
    if (history.m_nSavedMixEditIndex > history.m_nMixEditIndex)
        history.m_bMixHistoryTruncated = true;
    // With five records and the index at 2, records 4 and 3 are freed and 0 to 2 stay. An index of
    // -1 empties the queue; the signed size makes that comparison work.
    while (std::ssize(history.m_MixEditNodes) - 1 > history.m_nMixEditIndex) {
        FreeMixEditNode(history.m_MixEditNodes.back().get());
        history.m_MixEditNodes.pop_back();
    }
}

bool CBrevasco::AddMixEditNode(MixEditNode&& node) {
    MixHistoryState& history = *m_history;
    // The null command is this record's marker on the command stack, which lets undo and redo fall
    // through to the record when its turn comes.
    history.m_AppCommandMgr.AddCommand(nullptr);

    auto record = std::make_unique<MixEditNode>(std::move(node));
    RetainMixEditNode(record.get());
    for (CWaveForm* video : {record->pVideoTrackBefore, record->pVideoTrackAfter}) {
        if (video)
            video->AddRef();
    }

    auto& records = history.m_MixEditNodes;
    if (record->nChainFlag != MIX_CHAIN_LINKED) {
        DropMixRedoTail();
        bool dropped = false;
        // Checked before the append: 50 records stay and become 51, and the next ordinary append
        // drops one to return to 51. Linked records are inserted without this check, so more than
        // one may have to go.
        while (records.size() > BV_MIX_HISTORY_LIMIT) {
            FreeMixEditNode(records.front().get());
            records.pop_front();
            history.m_bMixHistoryTruncated = true;
            history.m_AppCommandMgr.RemoveOldestUndo();
            dropped = true;
        }
        // A linked record whose partner was just dropped cannot be stepped on its own.
        while (dropped && !records.empty() && records.front()->nChainFlag == MIX_CHAIN_LINKED) {
            FreeMixEditNode(records.front().get());
            records.pop_front();
            history.m_AppCommandMgr.RemoveOldestUndo();
        }
        records.push_back(std::move(record));
        history.m_nMixEditIndex = static_cast<int32_t>(records.size()) - 1;
    } else {
        // The redo tail stays behind the inserted record, which moves the saved position if it lay there.
        if (history.m_nSavedMixEditIndex > history.m_nMixEditIndex)
            history.m_bMixHistoryTruncated = true;
        if (records.empty()) {
            records.push_back(std::move(record));
            history.m_nMixEditIndex = 0;
        } else if (history.m_nMixEditIndex < 0) {
            records.push_front(std::move(record));
            history.m_nMixEditIndex = 0;
        } else if (history.m_nMixEditIndex < std::ssize(records) - 1) {
            // With five records and the index at 2, the new one lands at 3 and becomes current,
            // while the old 3 and 4 move to 4 and 5.
            records.insert(records.begin() + history.m_nMixEditIndex + 1, std::move(record));
            ++history.m_nMixEditIndex;
        } else {
            records.push_back(std::move(record));
            history.m_nMixEditIndex = static_cast<int32_t>(records.size()) - 1;
        }
    }
    NotifyHost(BV_NOTIFY_MIX_HISTORY_CHANGED, 0);
    return true;
}

bool CBrevasco::BVProcessUndoMix(bool discard) {
    MixHistoryState& history = *m_history;
    const bool command = history.m_AppCommandMgr.IsUndoCommand();
    const bool undone = history.m_AppCommandMgr.Undo(discard);
    // Stepping a command does not move m_nMixEditIndex here, so the flag is what makes the project
    // count as modified.
    if (command)
        history.m_bMixHistoryTruncated = true;
    if (undone)
        return true;
    const int32_t i = history.m_nMixEditIndex;
    if (i < 0 || i >= std::ssize(history.m_MixEditNodes))
        return false;
    // Moved before the replay, since ProcessMixEditNode uses the index to find a linked neighbour.
    // Undoing record 4 sets it to 3, and record 3 is then tested.
    history.m_nMixEditIndex = i - 1;
    return ProcessMixEditNode(history.m_MixEditNodes[static_cast<size_t>(i)].get(), true, discard);
}

bool CBrevasco::BVProcessRedoMix() {
    MixHistoryState& history = *m_history;
    const bool command = history.m_AppCommandMgr.IsRedoCommand();
    const bool redone = history.m_AppCommandMgr.Redo();
    if (command)
        history.m_bMixHistoryTruncated = true;
    if (redone)
        return true;
    const int32_t i = history.m_nMixEditIndex + 1;
    if (i < 0 || i >= std::ssize(history.m_MixEditNodes))
        return false;
    // On redo the index names the record being redone, so the test for a link reads that record's
    // own flag.
    history.m_nMixEditIndex = i;
    return ProcessMixEditNode(history.m_MixEditNodes[static_cast<size_t>(i)].get(), false, false);
}

bool CBrevasco::ProcessMixEditNode(MixEditNode* node, bool undo, bool discard) try {
    if (!node)
        return false;
    bool result = false;
    if (!ApplyMixEditNode(*node, undo, result))
        return false;
    // Placing a clip back by its start puts it ahead of the clips that share that start; the record knows their order.
    RestoreTiedOrder(*this, undo ? node->mapTiedBefore : node->mapTiedAfter);

    // The common end: the host hears of the record, and a linked step goes on.
    MixHistoryState& history = *m_history;
    auto& records = history.m_MixEditNodes;
    const int32_t j = history.m_nMixEditIndex;
    // A linked record stands before its partner. With a linked record at 3 and an ordinary partner
    // at 4, undoing 4 leaves the index at 3, finds the link and undoes 3 as well; redoing 3 finds
    // its own link and goes on to 4, where the chain ends.
    const bool linkedFollows =
        j >= 0 && j < std::ssize(records) && records[static_cast<size_t>(j)]->nChainFlag == MIX_CHAIN_LINKED;
    // A linked record at the newest end has no partner yet: its redo ends with it.
    if (linkedFollows && (undo || j + 1 < std::ssize(records))) {
        NotifyTrackUpdate(*node, undo);
        return undo ? BVProcessUndoMix(false) : BVProcessRedoMix();
    }
    NotifyTrackUpdate(*node, undo);
    // Discarding concerns a linked record that ends its undo step: if another linked record lies
    // before it, the branch above has already returned, passing discard as false.
    if (undo && discard && node->nChainFlag == MIX_CHAIN_LINKED) {
        const int32_t position = history.m_nMixEditIndex + 1;
        if (position < std::ssize(records) && records[static_cast<size_t>(position)].get() == node) {
            // The step went to the redo stack with its marker; both go.
            history.m_AppCommandMgr.RemoveMarkerOf(position, history.m_nMixEditIndex);
            FreeMixEditNode(node);
            records.erase(records.begin() + position);
            // A saved state that held the forgotten step cannot come back.
            if (history.m_nSavedMixEditIndex >= position) {
                history.m_bMixHistoryTruncated = true;
                // With the saved position at 3 and record 3 forgotten, it falls to 2, and the flag
                // keeps the project modified even though the index is 2 as well.
                --history.m_nSavedMixEditIndex;
            }
        }
    }
    return result;
} catch (...) {
    return AfterException(false);
}

void CBrevasco::NotifyTrackUpdate(const MixEditNode& node, bool undo) {
    // The view lives on the stack, so its pointer must not be kept beyond this call. It is cast to
    // the interface before it becomes an integer, as the interface's address may differ from the
    // object's.
    CTrackUpdateInfo view(&node, undo);
    NotifyHost(BV_NOTIFY_TRACK_UPDATE, reinterpret_cast<intptr_t>(static_cast<ITrackUpdateInfo*>(&view)));
}

bool CBrevasco::CanUndoMix() const {
    return m_history->m_AppCommandMgr.CanUndo();
}

bool CBrevasco::CanRedoMix() const {
    return m_history->m_AppCommandMgr.CanRedo();
}

bool CBrevasco::GetMixUndoType(uint32_t& type) const {
    const MixHistoryState& history = *m_history;
    const int32_t i = history.m_nMixEditIndex;
    if (i < 0 || i >= std::ssize(history.m_MixEditNodes))
        return false;
    type = history.m_MixEditNodes[static_cast<size_t>(i)]->nUndoType;
    return true;
}

bool CBrevasco::IsProjectModified() const {
    const MixHistoryState& history = *m_history;
    // Saved at 3, an undo to 2 reads as modified and a redo to 3 as unmodified; the flag covers
    // changes that the indexes cannot show.
    return history.m_bMixHistoryTruncated || history.m_nMixEditIndex != history.m_nSavedMixEditIndex;
}

void CBrevasco::MarkMixHistorySaved() {
    m_history->m_bMixHistoryTruncated = false;
    m_history->m_nSavedMixEditIndex = m_history->m_nMixEditIndex;
}

void CBrevasco::ClearMixHistory() {
    MixHistoryState& history = *m_history;
    for (auto& record : history.m_MixEditNodes)
        FreeMixEditNode(record.get());
    history.m_MixEditNodes.clear();
    history.m_bMixHistoryTruncated = false;
    history.m_nMixEditIndex = -1;
    history.m_nSavedMixEditIndex = -1;
    history.m_AppCommandMgr.Clear();
}

namespace {

/// Removes the matching records with their markers, keeping both indexes on the same steps.
template <class Match>
void RemoveMixEditNodesIf(CBrevasco& kernel, Match match) {
    MixHistoryState& history = *kernel.m_history;
    auto& records = history.m_MixEditNodes;
    // The position stays put after an erase, because the next record has moved into it.
    for (int32_t position = 0; position < std::ssize(records);) {
        MixEditNode* record = records[static_cast<size_t>(position)].get();
        if (!match(*record)) {
            ++position;
            continue;
        }
        history.m_AppCommandMgr.RemoveMarkerOf(position, history.m_nMixEditIndex);
        kernel.FreeMixEditNode(record);
        records.erase(records.begin() + position);
        // With the index at 4 and the saved position at 2, removing record 2 gives 3 and 1, while
        // removing record 3 gives 3 and 2. Indexes that were equal stay equal, so a removal does
        // not by itself make a saved project count as modified.
        if (position <= history.m_nMixEditIndex)
            --history.m_nMixEditIndex;
        if (position <= history.m_nSavedMixEditIndex)
            --history.m_nSavedMixEditIndex;
    }
}

}  // namespace

bool CBrevasco::RemoveBalanceEditRecords() try {
    RemoveMixEditNodesIf(*this, [](const MixEditNode& record) { return IsBalanceRecord(record.nUndoType); });
    return true;
} catch (...) {
    return AfterException(true);
}

bool CBrevasco::RemovePannerEditRecords() try {
    RemoveMixEditNodesIf(*this, [](const MixEditNode& record) { return record.nUndoType == BV_EDIT_SET_PANNER; });
    return true;
} catch (...) {
    return AfterException(true);
}

void CBrevasco::RemoveMixEditNodesOf(CWaveForm* waveForm) {
    if (waveForm)
        RemoveMixEditNodesIf(*this, [waveForm](MixEditNode& record) { return NamesWaveForm(record, waveForm); });
}

// Tells whether the clip's saved length fits into its duration, allowing for overlapping
// neighbours. Equal lengths succeed at once; a missing track, sample rate or overlap record gives
// false.
bool CBrevasco::IsCanJumpToEditRecord(IWaveFormObj* object) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(object);
    if (!clip)
        return false;
    CWaveTrack* track = FindTrack(clip->GetTrackID());
    if (!track)
        return false;
    const uint32_t rate = clip->GetSampleRate();
    if (rate == 0)
        return false;
    // Multiplied before the division to keep parts of a second: 24000 samples at a rate of 48000
    // give half of kTimePerSecond.
    const int64_t stored = clip->GetSavedSampleCount() * kTimePerSecond / rate;
    const int64_t duration = clip->GetDuration();
    if (stored == duration)
        return true;
    if (duration < 1)
        return false;
    const ClipTrims trims = clip->GetRestoreTrims();
    const int64_t need = trims.in - trims.out + stored;
    if (need > duration)
        return false;
    // With stored 80, duration 100 and trims from 10 to 20, need is 70 and room starts at 30.
    int64_t room = duration - need;
    if (const int32_t id = clip->GetFrontOverlapID(); id != -1) {
        OverlapRecord overlap;
        if (!track->GetOverlapTrackInfoByID(id, overlap) || !overlap.pFrontObj) {
            DebugLogA("CBrevasco::IsCanJumpToEditRecord, Error. GetOverlapTrackInfoByID fail! (nFrontOverlapID=%d)",
                      id);
            return false;
        }
        // Takes off how far the front clip reaches past this clip's start: an end at 45 against a
        // start at 40 turns 30 into 25.
        room = room - (overlap.pFrontObj->GetObjPosition() + overlap.pFrontObj->GetObjDuration(true)) +
               clip->GetObjPosition();
    }
    if (const int32_t id = clip->GetEndOverlapID(); id != -1) {
        OverlapRecord overlap;
        if (!track->GetOverlapTrackInfoByID(id, overlap) || !overlap.pEndObj) {
            DebugLogA("CBrevasco::IsCanJumpToEditRecord, Error. GetOverlapTrackInfoByID fail! (nEndOverlapID=%d)", id);
            return false;
        }
        // Takes off this clip's start plus its trimmed span and adds the next clip's start: with
        // 40, 10 and 45, a room of 25 becomes 20, so the answer is true.
        room = room - (trims.out - trims.in) - clip->GetObjPosition() + overlap.pEndObj->GetObjPosition();
    }
    return room >= 0;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
