/*
 * Keeps one track's clips as reference-counted pointers in start order, together with the track's
 * settings and its length. Edits find a clip's place, shift its neighbours, update the list and
 * then adjust the length, either by arithmetic or by a full recount. A parallel list of spans
 * holds a cheap upper bound for each clip's end, so that edits rarely need the exact one. Version
 * numbers tell when the spans and the length are stale: clips report to m_clipsVersion, and
 * changes of source lengths show in a separate epoch. The private helpers take no lock of their
 * own in most cases and rely on the caller holding m_lock.
 */
#include "model/track/WaveTrack.h"

#include <algorithm>
#include <string>

#include "core/Log.h"
#include "core/PlanarRingBuffer.h"
#include "core/SampleTime.h"
#include "model/clip/WaveFormObj.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/waveform/PlacementEpoch.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// The exact end, exclusive: a clip at 10 with duration 5 ends at 15, and another may start there
// without overlap.
int64_t EndOf(const CWaveFormObj* clip) {
    return clip->GetObjPosition() + clip->GetObjDuration(true);
}

}  // namespace

// The start is read through the clip's cell each time, so a shift of the cell shows here without
// rebuilding the span.
inline int64_t CWaveTrack::Span::Start() const {
    return cell->Start();
}

// Only the extent is cached. It may exceed the exact duration, so this serves to rule clips out; a
// clip that passes still needs EndOf.
inline int64_t CWaveTrack::Span::Bound() const {
    return Start() + extent;
}

// Names count from one, so id 0 becomes "Track 1". The id is widened before the addition, since
// the largest 32-bit id would otherwise wrap to 0.
CWaveTrack::CWaveTrack(uint32_t id) : m_nId(id), m_name(L"Track " + std::to_wstring(static_cast<uint64_t>(id) + 1)) {
    m_keyFrameMode.nTrackId = 0;
}

// Gives back the references that the track still holds on its clips.
CWaveTrack::~CWaveTrack() {
    ClearTrackObj();
}

// ---- Settings ----

void CWaveTrack::SetTrackID(uint32_t id) {
    // The clips carry a copy of the id, so both change under one lock.
    const AutoLock guard(m_lock);
    m_nId = id;
    for (CWaveFormObj* clip : m_clips)
        clip->SetTrackID(id);
}

bool CWaveTrack::SetMute(bool mute) {
    const AutoLock guard(m_lock);
    m_bMute = mute;
    // The mode word's bit says the same; the host's bits stay.
    m_wMode = static_cast<uint16_t>(mute ? m_wMode | BV_TRACK_MODE_MUTE : m_wMode & ~BV_TRACK_MODE_MUTE);
    return true;
}

bool CWaveTrack::SetSolo(bool solo) {
    const AutoLock guard(m_lock);
    m_bSolo = solo;
    m_wMode = static_cast<uint16_t>(solo ? m_wMode | BV_TRACK_MODE_SOLO : m_wMode & ~BV_TRACK_MODE_SOLO);
    return true;
}

void CWaveTrack::SetTrackMode(uint16_t mode) {
    m_wMode = mode;
    {
        const AutoLock guard(m_lock);
        m_bSolo = (mode & BV_TRACK_MODE_SOLO) != 0;
    }
    const AutoLock guard(m_lock);
    m_bMute = (mode & BV_TRACK_MODE_MUTE) != 0;
}

bool CWaveTrack::SetVolume(float volume) {
    const AutoLock guard(m_lock);
    m_fVolume = volume;
    return true;
}

// Null gives an empty name.
void CWaveTrack::SetTrackName(const wchar_t* name) {
    m_name = name ? name : L"";
}

void CWaveTrack::SetAltTrackName(const wchar_t* name) {
    m_altName = name ? name : L"";
}

bool CWaveTrack::SetKeyFrameMode(const MasterKeyFrameMode* mode) {
    if (!mode)
        return false;
    const AutoLock guard(m_lock);
    // The reserved field belongs to the stored mode: it survives the copy, whatever the caller's
    // structure has in it.
    const uint32_t reserved = m_keyFrameMode.nReserved;
    m_keyFrameMode = *mode;
    m_keyFrameMode.nReserved = reserved;
    return true;
}

MasterKeyFrameMode CWaveTrack::GetKeyFrameMode() const {
    const AutoLock guard(m_lock);
    return m_keyFrameMode;
}

bool CWaveTrack::SetPanner(const TrackPanner* panner) {
    if (!panner)
        return false;
    const AutoLock guard(m_lock);
    m_panner = *panner;
    return true;
}

TrackPanner CWaveTrack::GetPanner() const {
    const AutoLock guard(m_lock);
    return m_panner;
}

void CWaveTrack::SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) {
    if (!position)
        return;
    const AutoLock guard(m_lock);
    m_spatialPosition = *position;
}

void CWaveTrack::SetSpatialAudioGain(float gain) {
    const AutoLock guard(m_lock);
    m_fSpatialGain = gain;
}

float CWaveTrack::GetSpatialAudioGain() const {
    const AutoLock guard(m_lock);
    return m_fSpatialGain;
}

// ---- The clip list ----

uint32_t CWaveTrack::GetWaveFormObjCount() const {
    const AutoLock guard(m_lock);
    return static_cast<uint32_t>(m_clips.size());
}

// Returns null for an index out of range. The pointer comes without a reference of its own, so it
// lasts only as long as someone else holds the clip.
IWaveFormObj* CWaveTrack::GetWaveFormObj(int32_t index) const {
    const AutoLock guard(m_lock);
    if (index < 0 || static_cast<size_t>(index) >= m_clips.size())
        return nullptr;
    return m_clips[static_cast<size_t>(index)];
}

// A copy of the list, so the caller can walk it while the track is edited. The pointers in it
// carry no added references.
std::vector<CWaveFormObj*> CWaveTrack::Clips() const {
    const AutoLock guard(m_lock);
    return m_clips;
}

bool CWaveTrack::Contains(const CWaveFormObj* clip) const {
    const AutoLock guard(m_lock);
    return IndexOf(clip) < m_clips.size();
}

// Returns the list's size when the clip is absent, which callers test for. The hint may be stale
// after an insert or erase; it is therefore checked against the list before use, and a miss falls
// back to a linear search. The caller holds the lock.
size_t CWaveTrack::IndexOf(const CWaveFormObj* clip) const {
    // An edit often finds again the clip that the last one found or placed.
    if (m_hint < m_clips.size() && m_clips[m_hint] == clip)
        return m_hint;
    const auto at = static_cast<size_t>(std::find(m_clips.begin(), m_clips.end(), clip) - m_clips.begin());
    if (at < m_clips.size())
        m_hint = at;
    return at;
}

// True when m_spans matches m_clips index for index. A clip that doesn't report its changes to
// this track could alter unnoticed, so one such clip makes the spans count as stale every time.
bool CWaveTrack::SpansCurrent() const {
    return !m_unreportedClips && m_spansVersion == m_clipsVersion.load();
}

// Stores the distance from start to bound rather than the bound itself, so that the span stays
// right when the clip moves.
CWaveTrack::Span CWaveTrack::SpanOf(const CWaveFormObj* clip) {
    const auto [start, bound] = clip->GetObjSpanBound();
    return {clip->Cell(), bound - start};
}

// Checks one position against both neighbours after an edit there. It can only withdraw the
// tie-free mark; TiedClips alone sets it, after a pass over the whole list. An index at the end,
// as after removing the last clip, has nothing to check.
void CWaveTrack::NoteTiesAround(size_t index) {
    if (index >= m_spans.size())
        return;
    const int64_t start = m_spans[index].Start();
    if ((index > 0 && m_spans[index - 1].Start() == start) ||
        (index + 1 < m_spans.size() && m_spans[index + 1].Start() == start))
        m_tieFree = false;
}

const std::vector<CWaveTrack::Span>& CWaveTrack::Spans() const {
    if (SpansCurrent())
        return m_spans;
    // Read before the loop: if a clip changes while the spans are filled, the stored version is
    // already old and the next call fills them again.
    const uint64_t version = m_clipsVersion.load();
    m_spans.resize(m_clips.size());
    // The rebuilt spans may hold ties that no edit noted, so the mark has to be earned again.
    m_tieFree = false;
    for (size_t i = 0; i < m_clips.size(); ++i) {
        m_spans[i] = SpanOf(m_clips[i]);
    }
    m_spansVersion = version;
    return m_spans;
}

// The caller must already have taken the reference that the list will own, and must pass an index
// that keeps start order. Neither is checked here.
void CWaveTrack::Place(CWaveFormObj* clip, int64_t start, size_t index) {
    // Taken before the clip or the list changes, because the question is whether the old spans
    // matched the old list. Only then does inserting a single span keep the two in step.
    const bool current = SpansCurrent();
    clip->SetObjPosition(start);
    clip->SetTrackID(m_nId);
    clip->SetOnTrack(true);
    // A clip that already reports here is being placed a second time, and one that can't be
    // adopted won't report at all. Either way version tracking no longer suffices, and the mark
    // stays until ClearTrackObj empties the track.
    if (clip->ReportsTo(&m_clipsVersion) || !clip->Adopt(&m_clipsVersion))
        m_unreportedClips = true;
    m_clips.insert(m_clips.begin() + static_cast<std::ptrdiff_t>(index), clip);
    m_hint = index;
    if (current) {
        m_spans.insert(m_spans.begin() + static_cast<std::ptrdiff_t>(index), SpanOf(clip));
        NoteTiesAround(index);
    }
    NotePlacementChange();
}

// Undoes the clip's side of Place but keeps the reference. The caller releases it afterwards, as
// the clip may not outlive that release.
void CWaveTrack::Unplace(CWaveFormObj* clip) {
    clip->Disown(&m_clipsVersion);
    clip->SetOnTrack(false);
}

// Shifts the clip at index and all behind it by the same delta, which may be negative. Their
// distances to each other stay the same, so the only new tie can arise between the clip at index
// and the one ahead of it.
void CWaveTrack::MoveClipsFrom(size_t index, int64_t delta) {
    if (SpansCurrent()) {
        // Every clip reports to this track while the spans are current, and the cells lie together where the clips
        // do not.
        const size_t count = m_clips.size();
        const Span* spans = m_spans.data();
        for (size_t i = index; i < count; ++i)
            spans[i].cell->Shift(delta);
        NoteTiesAround(index);
    } else {
        for (size_t i = index; i < m_clips.size(); ++i)
            m_clips[i]->ShiftObjPosition(delta, &m_clipsVersion);
    }
    NotePlacementChange();
}

// Places the clip at exactly the given start, overlapping others if need be, and moves nothing.
// With starts 0, 10, 10 and 20, a clip added at 10 gets index 1, ahead of those that already start
// there.
bool CWaveTrack::AddTrackObj(CWaveFormObj* clip, int64_t start) {
    if (!clip)
        return false;
    const AutoLock guard(m_lock);
    const QuietClipChanges quiet(&m_clipsVersion);
    clip->AddRef();
    // The list is in start order, which the placing operations keep.
    const auto at = std::partition_point(
        m_clips.begin(), m_clips.end(), [start](const CWaveFormObj* other) { return other->GetObjPosition() < start; });
    Place(clip, start, static_cast<size_t>(at - m_clips.begin()));
    // Adding a clip can't shorten the track, so comparing with the new end is enough.
    m_llLength = std::max(m_llLength.load(), EndOf(clip));
    return true;
}

// Returns the clips that share their start with another, run after run in list order. Starts 0, 5,
// 5 and 9 give the clips at indexes 1 and 2.
std::vector<CWaveFormObj*> CWaveTrack::TiedClips() const {
    const AutoLock guard(m_lock);
    std::vector<CWaveFormObj*> tied;
    // Has to come before the test of m_tieFree, since a rebuild clears that mark.
    const std::vector<Span>& spans = Spans();
    if (m_tieFree)
        return tied;
    // Most tracks have no ties, which a plain pass tells; the runs of equal starts begin at the first.
    size_t first = 1;
    while (first < spans.size() && spans[first].Start() != spans[first - 1].Start())
        ++first;
    // When the pass reached the end, no two neighbours are equal; as the list is in start order,
    // there is no tie anywhere.
    m_tieFree = first >= spans.size();
    for (size_t i = first - 1; i < spans.size();) {
        size_t last = i + 1;
        while (last < spans.size() && spans[last].Start() == spans[i].Start())
            ++last;
        if (last - i > 1)
            tied.insert(tied.end(), m_clips.begin() + static_cast<std::ptrdiff_t>(i),
                        m_clips.begin() + static_cast<std::ptrdiff_t>(last));
        i = last;
    }
    return tied;
}

// Reorders clips with equal starts to follow the given order, for which the result of TiedClips
// has the right form. An empty order changes nothing.
void CWaveTrack::RestoreTiedOrder(const std::vector<CWaveFormObj*>& order) {
    if (order.empty())
        return;
    const AutoLock guard(m_lock);
    const auto rank = [&order](const CWaveFormObj* clip) {
        // A clip missing from the order ranks behind all named ones, and the stable sort keeps
        // such clips as they were. Tied clips A, B, C with the order C, A become C, A, B.
        return static_cast<size_t>(std::find(order.begin(), order.end(), clip) - order.begin());
    };
    // Only runs of equal starts are reordered; the list stays in start order.
    for (size_t first = 0; first < m_clips.size();) {
        size_t last = first + 1;
        while (last < m_clips.size() && m_clips[last]->GetObjPosition() == m_clips[first]->GetObjPosition())
            ++last;
        if (last - first > 1) {
            NotePlacementChange();
            m_spansVersion = UINT64_MAX;  // the spans of the tied clips may differ
            std::stable_sort(m_clips.begin() + static_cast<std::ptrdiff_t>(first),
                             m_clips.begin() + static_cast<std::ptrdiff_t>(last),
                             [&rank](const CWaveFormObj* a, const CWaveFormObj* b) { return rank(a) < rank(b); });
        }
        first = last;
    }
}

// Inserts without overlap: the start is pushed past the clips ahead, then the clips behind make
// room. With clips at 0 to 10 and 12 to 20, a clip of duration 4 asked for at 5 lands at 10. It
// would reach 14, so the second clip moves by 4 to 16 and the length grows from 20 to 24. Both
// output pointers may be null.
bool CWaveTrack::AddTrackObjEx(CWaveFormObj* clip, int64_t start, bool* shifted, int64_t* shift) {
    if (!clip)
        return false;
    const AutoLock guard(m_lock);
    const QuietClipChanges quiet(&m_clipsVersion);
    clip->AddRef();
    bool moved = false;
    int64_t by = 0;
    size_t index = 0;
    // This pointer is good only until Place, which may grow the vector and move its storage.
    const Span* spans = Spans().data();
    const size_t count = m_clips.size();
    // Only a clip ahead that may reach past the start needs its exact end. Every clip ahead ends by the start then.
    for (; index < count; ++index) {
        const int64_t otherStart = spans[index].Start();
        // Compared with the start as raised so far, so a clip that lay behind the requested start
        // can become one ahead, and may raise it further.
        if (otherStart >= start)
            break;
        if (otherStart + spans[index].extent > start)
            start = std::max(start, EndOf(m_clips[index]));
    }
    // The clips behind move by the whole duration of the new clip, not just by the overlap, so the
    // gaps among them and the space before them are kept.
    if (index < count && spans[index].Start() < start + clip->GetObjDuration(true)) {
        moved = true;
        by = clip->GetObjDuration(true);
        MoveClipsFrom(index, by);
    }
    Place(clip, start, index);
    if (shifted)
        *shifted = moved;
    if (shift)
        *shift = by;
    // The clips that moved keep their order. When the latest end was theirs, which it is when it lies past the start
    // that the clips ahead end by, it moved with them.
    const int64_t length = m_llLength.load();
    if (!moved)
        m_llLength = std::max(length, EndOf(clip));
    else if (length > start)
        m_llLength = std::max(length + by, EndOf(clip));
    else
        RecountTrackLength();
    return true;
}

// Removes the clip and drops the track's reference, so the caller needs its own to use the clip
// afterwards. With closeGap the later clips move forward by gap, which is the caller's figure and
// not derived from the clip. Returns false when the clip is null or not on this track.
bool CWaveTrack::DeleteTrackObj(CWaveFormObj* clip, bool closeGap, int64_t gap) {
    if (!clip)
        return false;
    const AutoLock guard(m_lock);
    const QuietClipChanges quiet(&m_clipsVersion);
    const size_t index = IndexOf(clip);
    if (index >= m_clips.size())
        return false;
    const auto at = m_clips.begin() + static_cast<std::ptrdiff_t>(index);
    const int64_t end = EndOf(clip);
    // When the latest end is a later clip's, and no clip ahead reaches past it less the gap, the length moves with
    // the later clips.
    const int64_t length = m_llLength.load();
    // Example: clips at 0 to 10, 10 to 15 and 20 to 30, the second deleted with a gap of 5. Its
    // end 15 lies before the length 30 and the first clip's bound 10 doesn't pass 25, so the new
    // length is 25 without a recount. This needs a recorded length and spans that are both
    // current.
    bool lengthMoves = closeGap && end < length && CountCurrent() && SpansCurrent();
    if (lengthMoves) {
        const Span* spans = m_spans.data();
        bool reaches = false;
        for (size_t i = 0; i < index; ++i)
            reaches |= spans[i].Bound() > length - gap;
        lengthMoves = !reaches;
    }
    // The span leaves along with the clip, before MoveClipsFrom runs, because that walks the spans
    // by the clip list's count.
    if (SpansCurrent()) {
        m_spans.erase(m_spans.begin() + static_cast<std::ptrdiff_t>(index));
        NoteTiesAround(index);
    }
    m_clips.erase(at);
    // The later clips follow once the clip has left, so that only their new neighbour may tie with them.
    if (closeGap)
        MoveClipsFrom(index, -gap);
    NotePlacementChange();
    Unplace(clip);
    clip->Release();
    // Without a shift, only the loss of the clip that ended last changes the length.
    if (lengthMoves)
        m_llLength = length - gap;
    else if (closeGap || end >= length)
        RecountTrackLength();
    return true;
}

bool CWaveTrack::ClearTrackObj() {
    const AutoLock guard(m_lock);
    // The overlaps name the clips, so they go first.
    m_overlaps.clear();
    m_transition = {};
    NotePlacementChange();
    // The list is emptied before the first release, so the track never lists a clip whose
    // reference it has given up.
    for (CWaveFormObj* clip : std::exchange(m_clips, {})) {
        Unplace(clip);
        WaveFormObjRef::ReleaseWaveFormObj(clip);
    }
    m_llLength = 0;
    // With no clips left, the spans and the zero length are right by definition. They are stamped
    // with the present versions, so the next edit can use the quick paths again.
    m_unreportedClips = false;
    m_spans.clear();
    m_spansVersion = m_clipsVersion.load();
    m_countedVersion = m_clipsVersion.load();
    m_countedSources = SourceLengthEpoch();
    return true;
}

// Opens a space of the given length at position by moving the later clips back. With clips at 0 to
// 10 and 10 to 20, position 10 and length 5, the second moves to 15. A clip that straddles the
// position makes the call fail, and as the check comes first, nothing has moved by then.
bool CWaveTrack::AddEmptyDuration(int64_t position, int64_t length) {
    const AutoLock guard(m_lock);
    for (const CWaveFormObj* clip : m_clips) {
        if (clip->GetObjPosition() >= position)
            break;
        if (EndOf(clip) > position) {
            DebugLogA(
                "[WaveTrack] CWaveTrack::AddEmptyDuration Fail. There is a TrackObj existent on the specific duration");
            return false;
        }
    }
    for (CWaveFormObj* clip : m_clips) {
        if (EndOf(clip) > position)
            clip->SetObjPosition(clip->GetObjPosition() + length);
    }
    return true;
}

// The reverse: closes the space from position to position + length. With clips at 0 to 10 and 20
// to 30, position 10 and length 10, the second moves to 10. A clip reaching into that space makes
// the call fail with nothing moved, so the clips that do move start at or after its end and can't
// land before position.
bool CWaveTrack::DeleteEmptyDuration(int64_t position, int64_t length) {
    const AutoLock guard(m_lock);
    for (const CWaveFormObj* clip : m_clips) {
        if (clip->GetObjPosition() >= position + length)
            break;
        if (EndOf(clip) > position) {
            DebugLogA(
                "[WaveTrack] CWaveTrack::DeleteEmptyDuration Fail. There is a TrackObj existent on the specific "
                "duration");
            return false;
        }
    }
    for (CWaveFormObj* clip : m_clips) {
        if (EndOf(clip) > position)
            clip->SetObjPosition(clip->GetObjPosition() - length);
    }
    return true;
}

// Moves only clips that start strictly after position. Since one clip can be left behind, the list
// may fall out of start order here; RecountTrackLength sorts it again.
void CWaveTrack::FixTrackObjPosition(int64_t position, int64_t delta, const CWaveFormObj* except) {
    const AutoLock guard(m_lock);
    for (CWaveFormObj* clip : m_clips) {
        if (clip != except && clip->GetObjPosition() > position)
            clip->SetObjPosition(clip->GetObjPosition() + delta);
    }
}

// A clip's exact end also depends on its source, so the source epoch has to match as well as the
// clips' version.
bool CWaveTrack::CountCurrent() const {
    return !m_unreportedClips && m_countedVersion == m_clipsVersion.load() && m_countedSources == SourceLengthEpoch();
}

bool CWaveTrack::UpdateTrackLength() {
    const AutoLock guard(m_lock);
    if (CountCurrent())
        return true;
    return RecountTrackLength();
}

// Takes the lock again although callers such as UpdateTrackLength already hold it, so m_lock has
// to be recursive.
bool CWaveTrack::RecountTrackLength() {
    const AutoLock guard(m_lock);
    // What the count reads is what these stood for; a change during it leaves the next call to count again.
    const uint64_t version = m_clipsVersion.load();
    const uint64_t sources = SourceLengthEpoch();
    // A short clip may lie inside a longer one, so the length is the latest end of any clip. The exact end reads the
    // clip's source, which a long track does not keep in the cache; a bound from the trims rules out most clips, and
    // from the back the first clip read usually ends last.
    bool sorted = true;
    int64_t following = INT64_MAX;
    int64_t length = 0;
    const std::vector<Span>& spans = Spans();
    for (size_t i = m_clips.size(); i-- > 0;) {
        const int64_t start = spans[i].Start();
        const int64_t bound = spans[i].Bound();
        sorted = sorted && start <= following;
        following = start;
        // Example: bounds of 50, 80 and 100, read from the back. If the last clip's exact end is
        // 95, the other two can't pass it and their sources are not read.
        if (bound > length)
            length = std::max(length, EndOf(m_clips[i]));
    }
    // Positions may have been set in ways that break the order, which the searches and early exits
    // elsewhere depend on. Sorting moves clips to other indexes, so the spans are marked stale;
    // the length doesn't depend on the order and stands.
    if (!sorted) {
        NotePlacementChange();
        m_spansVersion = UINT64_MAX;
        std::stable_sort(m_clips.begin(), m_clips.end(), [](const CWaveFormObj* a, const CWaveFormObj* b) {
            return a->GetObjPosition() < b->GetObjPosition();
        });
    }
    m_llLength = length;
    m_countedVersion = version;
    m_countedSources = sources;
    return true;
}

// Applies to every clip with a waveform that starts exactly at start. An empty track returns true;
// otherwise the result tells whether any clip matched.
bool CWaveTrack::UpdateTrackObjPosition(const WavListView& lists, int64_t start, int64_t count) {
    const AutoLock guard(m_lock);
    if (m_clips.empty())
        return true;
    bool matched = false;
    for (CWaveFormObj* clip : m_clips) {
        if (clip->GetObjPosition() != start || !clip->GetWaveForm())
            continue;
        clip->GetWaveForm()->RemoveData(0, count, count, lists, kAllChannels, true, true);
        matched = true;
    }
    if (matched)
        RecountTrackLength();
    return matched;
}

// Appends copies of this track's clips and overlaps to the target and overwrites its length, which
// suits an empty target. Settings such as volume and name are not copied here.
bool CWaveTrack::CloneTo(CWaveTrack* target) const {
    if (!target || target == this)
        return false;
    const AutoLock guard(m_lock);
    std::vector<CWaveFormObj*> clones;
    for (const CWaveFormObj* clip : m_clips) {
        CWaveFormObj* clone = clip->Clone();
        if (!clone) {
            // All copies are made before the target is touched, so a failure leaves it unchanged.
            // The copies have no reference from a track yet and are deleted directly.
            for (CWaveFormObj* made : clones)
                delete made;
            return false;
        }
        clones.push_back(clone);
    }
    const AutoLock targetGuard(target->m_lock);
    target->m_llLength = m_llLength.load();
    // The copies are added to the list without spans, so the target's spans and count must become
    // stale.
    target->m_clipsVersion.fetch_add(1);
    for (CWaveFormObj* clone : clones) {
        clone->AddRef();
        clone->SetOnTrack(true);
        clone->SetTrackID(target->m_nId);
        if (!clone->Adopt(&target->m_clipsVersion))
            target->m_unreportedClips = true;
        target->m_clips.push_back(clone);
        NotePlacementChange();
    }
    // Overlaps point at clips of this track, and the copy must point at the target's. The pairs
    // are found by placement, the first match winning.
    const auto cloneOf = [&](const CWaveFormObj* original) -> CWaveFormObj* {
        for (CWaveFormObj* clone : clones) {
            if (clone->IsSamePlacement(original))
                return clone;
        }
        return nullptr;
    };
    for (const auto& [id, entry] : m_overlaps) {
        CWaveFormObj* front = cloneOf(entry.pFrontObj);
        CWaveFormObj* end = cloneOf(entry.pEndObj);
        if (front) {
            front->SetFrontOverlapID(entry.pFrontObj->GetFrontOverlapID());
            front->SetEndOverlapID(entry.pFrontObj->GetEndOverlapID());
        }
        if (end) {
            end->SetFrontOverlapID(entry.pEndObj->GetFrontOverlapID());
            end->SetEndOverlapID(entry.pEndObj->GetEndOverlapID());
        }
        // An overlap is carried over only when both of its clips were found, so the target never
        // holds one that points back at this track's clips.
        if (front && end) {
            OverlapTrackInfo copy = entry;
            copy.pFrontObj = front;
            copy.pEndObj = end;
            target->m_overlaps[id] = copy;
        }
    }
    target->m_nLargestOverlapId = m_nLargestOverlapId;
    return true;
}

// Brings clips up to date after their waveform changed length, then the ends of its envelopes and
// the track's length.
void CWaveTrack::SyncTrackObjWaveForm(CWaveForm* waveform) {
    if (!waveform)
        return;
    const AutoLock guard(m_lock);
    bool matched = false;
    for (CWaveFormObj* clip : m_clips) {
        if (!clip->IsSameWaveForm(waveform))
            continue;
        matched = true;
        const uint32_t rate = waveform->GetSampleRate();
        // The saved total counts frames of the rate that the waveform had then, which a conversion may have changed.
        const uint32_t savedRate = clip->GetSavedFormat().Format.nSamplesPerSec;
        const int64_t recorded = SampleToTime(clip->GetSavedSampleCount(), savedRate > 0 ? savedRate : rate);
        const int64_t duration = waveform->GetDuration();
        const ClipTrims restore = clip->GetRestoreTrims();
        // The out trim moves by the change in duration: trims 10 to 90 with a recorded 100 and a
        // new 120 become 10 to 110. With a new duration of 15 the out trim would be 5, before the
        // in trim, so the trims stay as they are.
        if (recorded != duration && restore.out + duration - recorded >= restore.in)
            clip->SetTrimRange(restore.in, restore.out + duration - recorded);
        const int64_t last = waveform->GetTotalSample() - 1;
        // Stretches the envelope by moving its last key to the last sample, index 47999 of 48000.
        // Keys already there or beyond are left alone, so a second clip with the same waveform
        // changes nothing more.
        const auto fit = [&](auto& frames) {
            if (!frames.empty() && frames.back().sampleKeyTime < last) {
                frames.back().sampleKeyTime = last;
                frames.back().cnsKeyTime = SampleToTime(last, rate);
            }
        };
        waveform->GetEnvelopes().volume.Edit(fit);
        waveform->GetEnvelopes().balance.Edit(fit);
    }
    if (matched)
        RecountTrackLength();
}

// ---- Operations on every clip ----

bool CWaveTrack::UpdateTrackObjKeyFrame(float delta, bool begin, bool end) {
    const AutoLock guard(m_lock);
    bool all = true;
    for (CWaveFormObj* clip : m_clips)
        all = clip->UpdateKeyFrameValue(delta, begin, end, -1) && all;
    return all;
}

void CWaveTrack::ResetStretchPosition() {
    const AutoLock guard(m_lock);
    for (CWaveFormObj* clip : m_clips)
        clip->ResetStretchPosition();
}

void CWaveTrack::ResetAdjustAudioPosition() {
    const AutoLock guard(m_lock);
    for (CWaveFormObj* clip : m_clips)
        clip->ResetAdjustAudioPosition();
}

bool CWaveTrack::StoreKeyFrame(bool which) {
    const AutoLock guard(m_lock);
    bool all = true;
    for (CWaveFormObj* clip : m_clips)
        all = clip->StoreKeyFrame(which) && all;
    return all;
}

bool CWaveTrack::StoreBalanceFrame(bool which) {
    const AutoLock guard(m_lock);
    bool all = true;
    for (CWaveFormObj* clip : m_clips)
        all = clip->StoreBalanceFrame(which) && all;
    return all;
}

// The results are combined by OR: zero remains only if every clip returned zero, and one failure
// sets the top bit that marks an HRESULT as failed. The rest may be a mix, as 0x80004005 and
// 0x80070057 give 0x80074057, so test for failure rather than for a particular code. With
// reconfigure set, channels is not used.
HRESULT CWaveTrack::UpdateWaveFormEffects(uint32_t channels, bool reconfigure) {
    const AutoLock guard(m_lock);
    uint32_t result = 0;
    for (CWaveFormObj* clip : m_clips)
        result |= static_cast<uint32_t>(reconfigure ? clip->ReconfigEffects()
                                                    : clip->UpdateWaveFormEffectByChannel(channels));
    return static_cast<HRESULT>(result);
}

void CWaveTrack::ReleaseRenderDSPs() {
    const AutoLock guard(m_lock);
    for (CWaveFormObj* clip : m_clips)
        clip->ReleaseRenderDSPs();
}

// One clip with six or more channels is enough; five don't count.
bool CWaveTrack::IsMultiChannel() const {
    const AutoLock guard(m_lock);
    return std::any_of(m_clips.begin(), m_clips.end(),
                       [](const CWaveFormObj* clip) { return clip->GetChannelCount() > 5; });
}

bool CWaveTrack::IsTrackObjMarked() const {
    const AutoLock guard(m_lock);
    return std::any_of(m_clips.begin(), m_clips.end(),
                       [](const CWaveFormObj* clip) { return clip->GetMediaSpatialAudioFlag(); });
}

}  // namespace brevasco
