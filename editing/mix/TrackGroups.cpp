// Named sets of tracks, kept by group id.
#include <algorithm>
#include <cwchar>

#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"

namespace brevasco {

namespace {

// Reads at most MAX_PATH - 1 = 259 characters, so the array needs no terminator within that range.
// Ids that differ only after the 259th character name the same group.
std::wstring IdOf(const wchar_t* id) {
    return std::wstring(id, wcsnlen(id, MAX_PATH - 1));
}

/// The group stored under `id`; a new one carries that id, so that it is reported and saved with it.
TrackGroupEntry& GroupOf(std::map<std::wstring, TrackGroupEntry>& groups, const std::wstring& id) {
    // try_emplace builds an entry only when the id is new, so an existing group keeps its tracks.
    auto [it, added] = groups.try_emplace(id);
    if (added)
        std::copy(id.begin(), id.end(), it->second.TrackGroupId);
    return it->second;
}

}  // namespace

void CBrevasco::BVProcessSetTrackGroupList(const std::vector<TrackGroupEntry>& groups) {
    // The new map is built aside and moved in whole, so an exception while copying leaves the old
    // groups in place. Of two entries with the same id, the later one wins.
    std::map<std::wstring, TrackGroupEntry> replaced;
    for (const TrackGroupEntry& group : groups)
        replaced[IdOf(group.TrackGroupId)] = group;
    m_arrangement->m_TrackGroups = std::move(replaced);
}

bool CBrevasco::SetTrackGroupList(const std::vector<TrackGroupEntry>& groups, bool undoable) {
    if (undoable) {
        // The command takes a pointer to a mutable list, so it gets a copy and the caller's stays
        // const.
        std::vector<TrackGroupEntry> record = groups;
        RunAppCommand(BV_CMD_SET_TRACK_GROUP_LIST, &record);
    } else {
        BVProcessSetTrackGroupList(groups);
    }
    return true;
}

bool CBrevasco::GetTrackGroups(std::vector<TrackGroupEntry>& groups) {
    // Whatever the caller's list held is dropped; the groups come out in ascending id order, as
    // the map keeps them.
    groups.clear();
    for (const auto& [id, group] : m_arrangement->m_TrackGroups)
        groups.push_back(group);
    return true;
}

void CBrevasco::RemoveFromTrackGroups(int32_t trackId) {
    for (auto& [id, group] : m_arrangement->m_TrackGroups) {
        auto& ids = group.vecTrackIds;
        if (const auto found = std::ranges::find(ids, trackId); found != ids.end()) {
            ids.erase(found);
            return;
        }
    }
}

bool CBrevasco::RemoveFromTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) {
    if (!groupId || trackIds.empty())
        return false;
    auto& ids = GroupOf(m_arrangement->m_TrackGroups, IdOf(groupId)).vecTrackIds;
    // Takes out every occurrence, so an id that was added twice is gone after one call.
    for (const int32_t trackId : trackIds)
        std::erase(ids, trackId);
    return true;
}

bool CBrevasco::AddToTrackGroup(const wchar_t* groupId, const std::vector<int32_t>& trackIds) {
    if (!groupId || trackIds.empty())
        return false;
    auto& ids = GroupOf(m_arrangement->m_TrackGroups, IdOf(groupId)).vecTrackIds;
    ids.insert(ids.end(), trackIds.begin(), trackIds.end());
    // Keeps the ids ascending; duplicates stay, so {2, 7} plus {5, 2} gives {2, 2, 5, 7}.
    std::sort(ids.begin(), ids.end());
    return true;
}

}  // namespace brevasco
