// Bookmarks of the current waveform, which keeps and records them itself, and of the project, whose changes are
// steps of the mix history. The project's list stays in ascending order of time.
#include <brevasco/commands/TrackCommands.h>

#include <algorithm>

#include "editing/mix/ArrangementState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// A non-negative HRESULT passes SUCCEEDED, so a caller must compare with S_OK to notice a refusal.
constexpr HRESULT kRefused = 1;

// Looks at the time alone, so two bookmarks of one time count as equal, whatever else they hold.
// The searches with lower_bound and upper_bound below rely on this same order.
bool ByTime(const WaveBookmark& a, const WaveBookmark& b) {
    return a.cnsTime < b.cnsTime;
}

MixEditNode BookmarkRecord(uint32_t redo, uint32_t undo) {
    MixEditNode node;
    node.nRedoType = redo;
    node.nUndoType = undo;
    return node;
}

}  // namespace

const std::vector<WaveBookmark>* CBrevasco::GetBookmarkList(int32_t kind) {
    if (kind == BV_BOOKMARK_WAVEFORM) {
        // Loaded once, so that the null test and the call see the same waveform.
        CWaveForm* wave = m_waves->m_pCurWaveForm.load();
        return wave ? wave->GetBookmarkList() : nullptr;
    }
    return kind == BV_BOOKMARK_PROJECT ? &m_arrangement->m_ProjectBookmarks : nullptr;
}

HRESULT CBrevasco::AddBookmark(WaveBookmark* bookmark, int32_t kind) {
    if (kind == BV_BOOKMARK_WAVEFORM) {
        CWaveForm* wave = m_waves->m_pCurWaveForm.load();
        if (!wave)
            return E_FAIL;
        if (!bookmark)
            return kRefused;
        // The waveform works on a copy, so nothing it writes there reaches the host's bookmark;
        // the project branch below does write the index back.
        WaveBookmark copy = *bookmark;
        return wave->AddBookmark(&copy) ? S_OK : kRefused;
    }
    if (kind != BV_BOOKMARK_PROJECT || !bookmark)
        return kRefused;
    std::vector<WaveBookmark>& list = m_arrangement->m_ProjectBookmarks;
    if (list.size() >= BV_WAVE_BOOKMARK_LIMIT)
        return kRefused;
    // With times 100, 200 and 300, a new 250 gets index 2, while a second 200 finds its equal at
    // index 1 and is refused.
    const auto at = std::lower_bound(list.begin(), list.end(), *bookmark, ByTime);
    if (at != list.end() && at->cnsTime == bookmark->cnsTime)
        return kRefused;
    // Taken before the insert, which invalidates the iterator, and set before the copies, so that
    // the list and the record hold the same index.
    bookmark->index = static_cast<int32_t>(at - list.begin());
    list.insert(at, *bookmark);
    MixEditNode node = BookmarkRecord(BV_EDIT_ADD_BOOKMARK, BV_EDIT_REMOVE_BOOKMARK);
    node.vecBookmarks = {*bookmark};
    AddMixEditNode(std::move(node));
    return S_OK;
}

HRESULT CBrevasco::ModifyBookmark(int32_t index, const WaveBookmark* bookmark, int32_t kind) {
    if (kind == BV_BOOKMARK_WAVEFORM) {
        CWaveForm* wave = m_waves->m_pCurWaveForm.load();
        if (!wave)
            return E_FAIL;
        if (!bookmark)
            return kRefused;
        const WaveBookmark copy = *bookmark;
        return wave->ModifyBookmark(index, &copy) ? S_OK : kRefused;
    }
    std::vector<WaveBookmark>& list = m_arrangement->m_ProjectBookmarks;
    if (kind != BV_BOOKMARK_PROJECT || !bookmark || index < 0 || index >= std::ssize(list))
        return E_FAIL;
    MixEditNode node = BookmarkRecord(BV_EDIT_MODIFY_BOOKMARK, BV_EDIT_MODIFY_BOOKMARK);
    node.vecBookmarks = {list[static_cast<size_t>(index)]};
    node.vecBookmarksAfter = {*bookmark};
    // The old entry leaves first, so the search runs over the others. With times 100, 200 and 300,
    // moving index 0 to 250 erases 100 and inserts at 1: llKey is 1, llValue1 is 0.
    list.erase(list.begin() + index);
    // After any entry of the same position, so that the recorded index names this entry and no other.
    const auto at = list.insert(std::upper_bound(list.begin(), list.end(), *bookmark, ByTime), *bookmark);
    node.llKey = at - list.begin();
    node.llValue1 = index;
    AddMixEditNode(std::move(node));
    return S_OK;
}

HRESULT CBrevasco::RemoveBookmarks(const int32_t* indices, uint32_t count, int32_t kind) {
    if (!indices)
        return E_FAIL;
    if (kind == BV_BOOKMARK_WAVEFORM) {
        CWaveForm* wave = m_waves->m_pCurWaveForm.load();
        return wave && wave->DeleteBookmarks(indices, count) ? S_OK : E_FAIL;
    }
    if (kind != BV_BOOKMARK_PROJECT)
        return E_FAIL;
    std::vector<WaveBookmark>& list = m_arrangement->m_ProjectBookmarks;
    // Erasing from the highest index keeps the lower ones valid, whatever order the host gave them in.
    std::vector<int32_t> sorted(indices, indices + count);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.empty())
        return S_OK;
    // After sorting, the two ends bound all indices. One bad index refuses the whole request
    // before anything is erased.
    if (sorted.front() < 0 || sorted.back() >= std::ssize(list))
        return E_FAIL;
    MixEditNode node = BookmarkRecord(BV_EDIT_REMOVE_BOOKMARK, BV_EDIT_ADD_BOOKMARK);
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        // Kept in descending order of index: removing 0 and 2 of A, B, C, D records C, then A, in
        // a single step.
        node.vecBookmarks.push_back(list[static_cast<size_t>(*it)]);
        list.erase(list.begin() + *it);
    }
    AddMixEditNode(std::move(node));
    return S_OK;
}

}  // namespace brevasco
