// The registered commands that hide tracks, and with them take them out of their groups, and that replace the
// track groups.
#include <brevasco/MixEditRecords.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "editing/history/AppCommands.h"
#include "editing/history/MixHistoryState.h"
#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"

namespace brevasco {

namespace {

// Turns a list of track visibilities or of track groups into commands that can be run and undone.
// A prototype in the engine's command map makes a fresh command, Init copies the record and the
// group state from before the edit, and Execute and Undo then work from those copies. Init has to
// come before Execute, because the groups it reads are the ones that Execute changes. Without a
// kernel, Execute and Undo change nothing and report success.
template <class Command>
class GroupPrototype final : public AppCommandFactory {
public:
    std::unique_ptr<AppCommand> Create() const override { return std::make_unique<Command>(); }
};

/// Hides or shows tracks. A hidden track leaves the first group that holds it; undo puts it back.
class BVProcessHideMixerTrackCmd final : public MixerTrackCommand {
public:
    // The record holds no clip, so it frees what it owns without the engine, which may be going away.
    ~BVProcessHideMixerTrackCmd() override {
        // Init allocates the entries one by one, so they go before the vector that holds their
        // pointers.
        if (m_EditNode.pVisibilityList) {
            for (TrackVisibility* entry : *m_EditNode.pVisibilityList)
                delete entry;
        }
        delete m_EditNode.pVisibilityList;
        delete m_EditNode.pGroupMap;
        // These four stay null unless SaveMasterStateToEditNode found a changed length; deleting
        // null does nothing.
        delete m_EditNode.pMasterVolumeBefore;
        delete m_EditNode.pMasterBalanceBefore;
        delete m_EditNode.pMasterVolumeAfter;
        delete m_EditNode.pMasterBalanceAfter;
    }

    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_HIDE_MIXER_TRACK);
        m_pKernel = kernel;
        // Both containers are created even without a record, because Execute, Undo and Show
        // dereference them unchecked.
        auto items = std::make_unique<std::vector<TrackVisibility*>>();
        auto groups = std::make_unique<std::map<std::wstring, TrackGroupEntry>>();
        if (record && kernel) {
            for (const TrackVisibility* item : *static_cast<const std::vector<TrackVisibility*>*>(record)) {
                if (!item)
                    continue;
                items->push_back(new TrackVisibility(*item));
                m_EditNode.vecTrackIds.push_back(static_cast<int32_t>(item->llTrackId));
                // The membership has to be read now: after Execute the track is no longer in its
                // group.
                RecordGroupOf(*kernel, static_cast<int32_t>(item->llTrackId), *groups);
            }
        }
        m_EditNode.pVisibilityList = items.release();
        m_EditNode.pGroupMap = groups.release();
    }

    bool Execute() override {
        if (!m_pKernel)
            return true;
        Show(false);
        // The save compares the project's length with the master's, so it follows the visibility
        // change. The restore after it does nothing when the two lengths were equal.
        m_pKernel->SaveMasterStateToEditNode(m_EditNode);
        m_pKernel->RestoreMasterTrackState(m_EditNode, false);
        for (const auto& [id, group] : *m_EditNode.pGroupMap)
            m_pKernel->RemoveFromTrackGroup(id.c_str(), group.vecTrackIds);
        m_pKernel->NotifyTrackUpdate(m_EditNode, false);
        return true;
    }

    bool Undo(bool) override {
        if (!m_pKernel)
            return true;
        Show(true);
        // The master takes its length from the project as it stands, which is why the tracks
        // change back first.
        m_pKernel->RestoreMasterTrackState(m_EditNode, true);
        for (const auto& [id, group] : *m_EditNode.pGroupMap)
            m_pKernel->AddToTrackGroup(id.c_str(), group.vecTrackIds);
        m_pKernel->NotifyTrackUpdate(m_EditNode, true);
        return true;
    }

private:
    static void RecordGroupOf(CBrevasco& kernel, int32_t trackId, std::map<std::wstring, TrackGroupEntry>& groups) {
        for (const auto& [id, group] : kernel.m_arrangement->m_TrackGroups) {
            // For a group list of 3, 5, 3 and track 3 the count is 2, so 3 is recorded twice.
            const auto times = std::ranges::count(group.vecTrackIds, trackId);
            if (times == 0)
                continue;
            // A host's list may name the track more than once; hiding takes out each, so undo puts each back.
            TrackGroupEntry& recorded = groups[id];
            std::copy(id.begin(), id.end(), recorded.TrackGroupId);
            recorded.vecTrackIds.insert(recorded.vecTrackIds.end(), static_cast<size_t>(times), trackId);
            return;
        }
    }

    // An entry with bShownBefore true and bShownAfter false gives SetHide(true) on Execute and
    // SetHide(false) on Undo. A track that can no longer be found is skipped.
    void Show(bool undo) {
        for (const TrackVisibility* item : *m_EditNode.pVisibilityList) {
            if (CWaveTrack* track = m_pKernel->FindTrack(item->llTrackId))
                track->SetHide(!(undo ? item->bShownBefore : item->bShownAfter));
        }
    }
};

/// Replaces every track group; undo brings back those that were there.
class BVProcessSetTrackGroupListCmd final : public MixerTrackCommand {
public:
    void Init(CBrevasco* kernel, const void* record) override {
        SetEditType(BV_EDIT_SET_TRACK_GROUP_LIST);
        m_pKernel = kernel;
        if (record)
            m_after = *static_cast<const std::vector<TrackGroupEntry>*>(record);
        // Read before Execute replaces the groups. A null record leaves m_after empty, so Execute
        // then sets an empty list.
        if (kernel)
            kernel->GetTrackGroups(m_before);
    }

    bool Execute() override { return Apply(m_after, false); }
    bool Undo(bool) override { return Apply(m_before, true); }

private:
    bool Apply(const std::vector<TrackGroupEntry>& groups, bool undo) {
        if (!m_pKernel)
            return true;
        m_pKernel->BVProcessSetTrackGroupList(groups);
        m_pKernel->NotifyTrackUpdate(m_EditNode, undo);
        return true;
    }

    std::vector<TrackGroupEntry> m_before;
    std::vector<TrackGroupEntry> m_after;
};

}  // namespace

void CBrevasco::SetupGroupCommands() {
    AppCommandMap& map = m_history->m_CommandMap;
    map[BV_CMD_HIDE_MIXER_TRACK] = std::make_unique<GroupPrototype<BVProcessHideMixerTrackCmd>>();
    map[BV_CMD_SET_TRACK_GROUP_LIST] = std::make_unique<GroupPrototype<BVProcessSetTrackGroupListCmd>>();
}

}  // namespace brevasco
