/*
 * Maintains the bookmarks, the fade regions and a list of sample ranges that belong to a waveform.
 * Bookmarks are kept in order of time, which the binary searches rely on. Adding, deleting and
 * modifying them also hands a step to AddEditNode, while OffsetBookmark applies the same edit
 * types to a given list without recording, as replaying a step requires. The fade regions are
 * shifted when audio is inserted or deleted. The range list is copied in and out under its own
 * lock.
 */
#include <brevasco/EditTypes.h>

#include <algorithm>

#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

bool EarlierThan(const WaveBookmark& a, const WaveBookmark& b) {
    return a.cnsTime < b.cnsTime;
}

/// Puts a bookmark after those of its time or earlier, and returns where it went.
size_t PlaceBookmark(std::vector<WaveBookmark>& bookmarks, const WaveBookmark& bookmark) {
    const auto at = std::upper_bound(bookmarks.begin(), bookmarks.end(), bookmark, EarlierThan);
    return static_cast<size_t>(bookmarks.insert(at, bookmark) - bookmarks.begin());
}

// The before-edit slot carries the bookmarks for adding and removing as well; only a modification
// also fills the after-edit slot.
WaveEditNode BookmarkStep(uint32_t redo, uint32_t undo, std::vector<WaveBookmark> changed) {
    WaveEditNode step;
    step.nRedoType = redo;
    step.nUndoType = undo;
    step.pBookmarks[kBeforeEdit] = std::move(changed);
    return step;
}

}  // namespace

bool CWaveForm::AddBookmark(WaveBookmark* bookmark) {
    if (bookmark == nullptr || m_bookmarks.size() >= BV_WAVE_BOOKMARK_LIMIT)
        return false;
    // Finds the first bookmark that is not earlier, which is both the place to insert and the only
    // place where an equal time needs to be looked for. With times 10 and 20, a bookmark at 15
    // gets index 1 and one at 20 is refused.
    const auto at = std::lower_bound(m_bookmarks.begin(), m_bookmarks.end(), *bookmark, EarlierThan);
    if (at != m_bookmarks.end() && at->cnsTime == bookmark->cnsTime)
        return false;
    // Set before the insertion, so that the caller, the stored copy and the step all carry the
    // index.
    bookmark->index = static_cast<int32_t>(at - m_bookmarks.begin());
    m_bookmarks.insert(at, *bookmark);
    AddEditNode(BookmarkStep(BV_EDIT_ADD_WAVE_BOOKMARK, BV_EDIT_REMOVE_WAVE_BOOKMARK, {*bookmark}));
    return true;
}

bool CWaveForm::DeleteBookmark(int32_t index) {
    return DeleteBookmarks(&index, 1);
}

bool CWaveForm::DeleteBookmarks(const int32_t* indices, uint32_t count) {
    if (indices == nullptr)
        return false;
    // Repeated indices would delete a neighbour as well, so {3, 1, 3} is reduced to {1, 3}. Once
    // sorted, checking the two ends covers the whole range, and one bad index refuses the entire
    // request.
    std::vector<int32_t> sorted(indices, indices + count);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (!sorted.empty() && (sorted.front() < 0 || sorted.back() >= static_cast<int32_t>(m_bookmarks.size())))
        return false;
    std::vector<WaveBookmark> removed;
    for (const int32_t index : sorted)
        removed.push_back(m_bookmarks[index]);
    // From the back, because each erasure shifts the later bookmarks down and would make the
    // remaining indices wrong.
    for (auto index = sorted.rbegin(); index != sorted.rend(); ++index)
        m_bookmarks.erase(m_bookmarks.begin() + *index);
    AddEditNode(BookmarkStep(BV_EDIT_REMOVE_WAVE_BOOKMARK, BV_EDIT_ADD_WAVE_BOOKMARK, std::move(removed)));
    return true;
}

bool CWaveForm::ModifyBookmark(int32_t index, const WaveBookmark* bookmark) {
    if (bookmark == nullptr || index < 0 || index >= static_cast<int32_t>(m_bookmarks.size()))
        return false;
    // The old bookmark is copied into the step before it is erased.
    WaveEditNode step = BookmarkStep(BV_EDIT_MODIFY_WAVE_BOOKMARK, BV_EDIT_MODIFY_WAVE_BOOKMARK, {m_bookmarks[index]});
    step.pBookmarks[kAfterEdit] = {*bookmark};
    m_bookmarks.erase(m_bookmarks.begin() + index);
    const size_t placed = PlaceBookmark(m_bookmarks, *bookmark);
    // The step keeps the new index in llStart and the old one in llLength. With times 10, 20 and
    // 30, moving the first to 25 leaves 20 and 30, so the new index is 1 and the old one 0.
    step.llStart = static_cast<int64_t>(placed);
    step.llLength = index;
    AddEditNode(std::move(step));
    return true;
}

bool CWaveForm::CopyBookmark(std::vector<WaveBookmark>* out) const {
    if (out == nullptr)
        return false;
    out->insert(out->end(), m_bookmarks.begin(), m_bookmarks.end());
    return true;
}

bool CWaveForm::OffsetBookmark(uint32_t mode, const std::vector<WaveBookmark>* list, int32_t index) {
    if (list == nullptr)
        return false;
    switch (mode) {
        case BV_EDIT_ADD_WAVE_BOOKMARK:
            // Going backwards and inserting before equal times keeps bookmarks of the same time in
            // the order of the list.
            for (auto bookmark = list->rbegin(); bookmark != list->rend(); ++bookmark) {
                const auto at = std::lower_bound(m_bookmarks.begin(), m_bookmarks.end(), *bookmark, EarlierThan);
                m_bookmarks.insert(at, *bookmark);
            }
            return true;
        case BV_EDIT_REMOVE_WAVE_BOOKMARK:
            // Matches by time, not by index, and takes the last match first. A time that is no
            // longer there is skipped.
            for (auto bookmark = list->rbegin(); bookmark != list->rend(); ++bookmark) {
                const auto at = std::find_if(m_bookmarks.rbegin(), m_bookmarks.rend(),
                                             [&](const WaveBookmark& b) { return b.cnsTime == bookmark->cnsTime; });
                if (at != m_bookmarks.rend())
                    m_bookmarks.erase(std::next(at).base());
            }
            return true;
        case BV_EDIT_MODIFY_WAVE_BOOKMARK:
            if (list->empty() || index < 0 || index >= static_cast<int32_t>(m_bookmarks.size()))
                return false;
            m_bookmarks.erase(m_bookmarks.begin() + index);
            PlaceBookmark(m_bookmarks, list->front());
            return true;
        default:
            return false;
    }
}

// For an insertion, b samples arrive at a; for a deletion, a and b are the first and last sample
// removed. Positions of 0 or below count as unset and stay as they are.
bool CWaveForm::OffsetFileRegions(int32_t mode, int64_t a, int64_t b) {
    int64_t& p = m_fileRegions[FILE_REGION_FADE_IN].llEnd;
    int64_t& q = m_fileRegions[FILE_REGION_FADE_OUT].llStart;
    int64_t& r = m_fileRegions[FILE_REGION_FADE_OUT].llEnd;
    if (mode == kFollowInsert) {
        if (p > 0 && p >= a)
            p += b;
        if (q > 0) {
            if (q >= a)
                q += b;
            if (r > 0)
                r += b;
        }
        return true;
    }
    if (mode != kFollowDelete)
        return false;
    // Both ends are included: deleting 100 to 199 removes 100 samples, so a fade-in end at 250
    // moves to 150, while one at 150 lies in the deleted part and becomes -1.
    const int64_t length = b - a + 1;
    if (p > 0) {
        if (p > b)
            p -= length;
        else if (p >= a)
            p = -1;
    }
    if (q > 0) {
        if (q > b) {
            // The fade-out keeps its length.
            q -= length;
            if (r > 0)
                r -= length;
        } else if (q >= a) {
            q = -1;
        } else if (r > b) {
            // The deletion lies wholly inside the fade-out, which gets shorter: with a start of 50
            // and an end of 300, deleting 100 to 199 moves only the end, to 200.
            r -= length;
        } else if (r >= a) {
            r = a - 1;  // the fade now ends where the deleted audio began
        }
    }
    return true;
}

void CWaveForm::SetRegionList(const std::vector<SampleRange>* regions) {
    if (regions == nullptr)
        return;
    std::lock_guard guard(m_regionLock);
    m_regions = *regions;
}

// Returns a copy, so the caller can walk through it without holding the lock.
std::vector<SampleRange> CWaveForm::GetRegionList() const {
    std::lock_guard guard(m_regionLock);
    return m_regions;
}

void CWaveForm::ClearRegionList() {
    std::lock_guard guard(m_regionLock);
    m_regions.clear();
    // The cursor is reset under the same lock, so nobody holding it sees the emptied list with an
    // old cursor.
    m_regionCursor.next = 0;
    m_regionCursor.skippedSamples = 0;
}

HRESULT CWaveForm::CheckRangeOverlap(bool* overlaps, int64_t start, int64_t end,
                                     const std::vector<SampleRange>& ranges) const {
    if (overlaps == nullptr)
        return E_POINTER;
    *overlaps = false;
    for (const SampleRange& range : ranges) {
        // The first range that ends at or after the start decides alone, so the ranges must be in
        // order and apart. With 10 to 20 and 40 to 50, asking for 25 to 30 stops at the second and
        // finds no overlap, while 25 to 45 does.
        if (range.last >= start) {
            *overlaps = end >= range.first;
            break;
        }
    }
    return S_OK;
}

}  // namespace brevasco
