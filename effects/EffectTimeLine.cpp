/*
 * Keeps the tracks of an effect chain as an ordered list plus one separate preview entry, each
 * with its time-ranged units and up to three owned contexts. Track calls go through the bounds
 * check in GetTrack, so a bad index ends in an error code, a null pointer or a zero count. Units
 * enter a track or the preview entry through the same insertion routine, which keeps them sorted
 * and free of overlap, and range changes are held to the same rule. Settings are shared by
 * pointer, so copying a unit in or out does not copy its parameters. A preview entry needs its
 * type set before units are added, because the units are checked against it.
 */
#include "effects/EffectTimeLine.h"

#include <algorithm>

namespace brevasco::RuntimeEffectProcessor {

// Works for whichever alternative the variant holds, since both have a dwChannelMask; a new
// alternative without that field would not compile here.
uint32_t ChannelMaskOf(const UnitSetting& setting) {
    return std::visit([](const auto& s) { return s.dwChannelMask; }, setting);
}

CRuntimeEffectTimeLine::CRuntimeEffectTimeLine() {
    m_preview.uType = kEffectTypeNone;
    m_preview.enabled = 1;
}

// An index outside the list appends instead of failing: with three tracks, 1 inserts before the
// second track, while 3 or -1 adds at the end. The context is taken by value, so it is freed even
// when the type is refused with E_NOTIMPL.
HRESULT CRuntimeEffectTimeLine::AddTrack(uint32_t type, std::unique_ptr<TrackContext> context, uint8_t effectMode,
                                         int32_t index, uint8_t master, uint8_t special) {
    if (type != kEffectTypeDSP && type != kEffectTypeVST)
        return E_NOTIMPL;
    auto track = std::make_unique<EffectTrackInfo>();
    track->uType = type;
    track->mainContext = std::move(context);
    track->TrackEffectMode = effectMode;
    track->master = master;
    track->specialHandling = special;
    if (index >= 0 && static_cast<size_t>(index) < m_tracks.size())
        m_tracks.insert(m_tracks.begin() + index, std::move(track));
    else
        m_tracks.push_back(std::move(track));
    return S_OK;
}

// The sign is tested before the cast, as a negative index would become a huge size_t. The track is
// held through a unique_ptr, so the returned pointer survives inserts and removals of other tracks
// and ends only with its own track.
EffectTrackInfo* CRuntimeEffectTimeLine::GetTrack(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < m_tracks.size() ? m_tracks[index].get() : nullptr;
}

const EffectTrackInfo* CRuntimeEffectTimeLine::GetTrack(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < m_tracks.size() ? m_tracks[index].get() : nullptr;
}

// Destroys the track with its units and any contexts it still holds. Every later track moves down
// by one, so indices kept by a caller have to be adjusted.
HRESULT CRuntimeEffectTimeLine::RemoveTrack(int32_t index) {
    if (GetTrack(index) == nullptr)
        return E_FAIL;
    m_tracks.erase(m_tracks.begin() + index);
    return S_OK;
}

// The track keeps its contexts, type and flags. Settings objects live on while another copy of a
// unit shares them.
HRESULT CRuntimeEffectTimeLine::ClearTrackUnits(int32_t index) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    track->units.clear();
    return S_OK;
}

// A null output pointer is reported before a bad index, and on failure the output is left
// untouched. The other getters with an output pointer follow the same order.
HRESULT CRuntimeEffectTimeLine::GetTrackType(int32_t index, uint32_t* type) const {
    if (type == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    *type = track->uType;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::GetTrackEnabled(int32_t index, uint32_t* enabled) const {
    if (enabled == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    *enabled = track->enabled;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::SetTrackEnabled(int32_t index, uint32_t enabled) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    track->enabled = enabled;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::GetTrackEffectMode(int32_t index, uint8_t* effectMode) const {
    if (effectMode == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    *effectMode = track->TrackEffectMode;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::GetTrackChannelConflict(int32_t index, uint32_t* conflict) const {
    if (conflict == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr)
        return E_FAIL;
    *conflict = track->channelConflict;
    return S_OK;
}

// The track keeps ownership, so the pointer is valid only while the track holds this context. Null
// means either a bad index or a track without the context; the caller can't tell which.
TrackContext* CRuntimeEffectTimeLine::GetMainContext(int32_t index) const {
    const EffectTrackInfo* track = GetTrack(index);
    return track != nullptr ? track->mainContext.get() : nullptr;
}

TrackContext* CRuntimeEffectTimeLine::GetSecondContext(int32_t index) const {
    const EffectTrackInfo* track = GetTrack(index);
    return track != nullptr ? track->secondContext.get() : nullptr;
}

TrackContext* CRuntimeEffectTimeLine::GetThirdContext(int32_t index) const {
    const EffectTrackInfo* track = GetTrack(index);
    return track != nullptr ? track->thirdContext.get() : nullptr;
}

// The result is a position in stored order, not in the order of GetOrderedTrackList, and is -1
// when no track has a nonzero mode.
int32_t CRuntimeEffectTimeLine::GetFirstEffectModeTrack() const {
    const auto found = std::ranges::find_if(m_tracks, [](const auto& track) { return track->TrackEffectMode != 0; });
    return found != m_tracks.end() ? static_cast<int32_t>(found - m_tracks.begin()) : -1;
}

// Two passes keep the stored order within each group: with specialHandling flags 0, 1, 0, 1 the
// result is tracks 0, 2, 1, 3. The pointers are borrowed from m_tracks.
std::vector<EffectTrackInfo*> CRuntimeEffectTimeLine::GetOrderedTrackList() const {
    std::vector<EffectTrackInfo*> ordered;
    ordered.reserve(m_tracks.size());
    for (const auto& track : m_tracks)
        if (!track->specialHandling)
            ordered.push_back(track.get());
    for (const auto& track : m_tracks)
        if (track->specialHandling)
            ordered.push_back(track.get());
    return ordered;
}

namespace {

// llEnd is exclusive, so units may touch: after a unit ending at 100, a start of 100 fits and 99
// does not.
bool FitsAfter(const EffectUnit& previous, int64_t start) {
    return start >= previous.llStart && start >= previous.llEnd;
}

bool FitsBefore(const EffectUnit& next, int64_t start, int64_t end) {
    return start <= next.llStart && end <= next.llStart;
}

}  // namespace

// The stored units are already sorted and disjoint, so testing the direct neighbours of the
// insertion point is enough. With units 0-100 and 200-300, position 1 takes 100-200 but refuses
// 150-250, because 250 lies past the next start.
HRESULT CRuntimeEffectTimeLine::AddUnitTo(EffectTrackInfo& track, int32_t position, const EffectUnit& unit,
                                          bool checkType) {
    if (unit.llStart < 0 || unit.llStart >= unit.llEnd)
        return E_FAIL;
    // An entry whose type is neither DSP nor VST, such as an unset preview, takes units of any
    // type.
    if (checkType && (track.uType == kEffectTypeDSP || track.uType == kEffectTypeVST) && unit.uType != track.uType)
        return E_FAIL;
    auto& units = track.units;
    const auto count = static_cast<int32_t>(units.size());
    bool fits = false;
    if (units.empty())
        fits = true;
    else if (position >= count)
        fits = FitsAfter(units.back(), unit.llStart);
    else if (position <= 0)
        fits = FitsBefore(units.front(), unit.llStart, unit.llEnd);
    else
        fits = FitsAfter(units[position - 1], unit.llStart) && FitsBefore(units[position], unit.llStart, unit.llEnd);
    if (!fits)
        return E_FAIL;
    // Mirrors the cases above: a position past the end was tested against the last unit and
    // appends, a negative one was tested against the first and goes to the front.
    const int32_t at = std::clamp(position, 0, count);
    units.insert(units.begin() + at, unit);
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::AddUnit(int32_t index, int32_t position, const EffectUnit& unit) {
    EffectTrackInfo* track = GetTrack(index);
    return track != nullptr ? AddUnitTo(*track, position, unit, true) : E_FAIL;
}

// All checks come before the two writes, so a refused range leaves the unit as it was. Its own old
// range plays no part, which lets a unit move freely within the gap between its neighbours.
HRESULT CRuntimeEffectTimeLine::SetUnitRange(int32_t index, int32_t position, int64_t start, int64_t end) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    if (start < 0 || start >= end)
        return E_FAIL;
    auto& units = track->units;
    if (position > 0 && !FitsAfter(units[position - 1], start))
        return E_FAIL;
    if (static_cast<size_t>(position) + 1 < units.size() && !FitsBefore(units[position + 1], start, end))
        return E_FAIL;
    units[position].llStart = start;
    units[position].llEnd = end;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::RemoveUnit(int32_t index, int32_t position) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    track->units.erase(track->units.begin() + position);
    return S_OK;
}

// An invalid unit still occupies its range: the fit tests do not look at uValid.
HRESULT CRuntimeEffectTimeLine::SetUnitValid(int32_t index, int32_t position, uint32_t valid) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    track->units[position].uValid = valid;
    return S_OK;
}

HRESULT CRuntimeEffectTimeLine::GetUnitValid(int32_t index, int32_t position, uint32_t* valid) const {
    if (valid == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    *valid = track->units[position].uValid;
    return S_OK;
}

uint32_t CRuntimeEffectTimeLine::GetUnitCount(int32_t index) const {
    const EffectTrackInfo* track = GetTrack(index);
    return track != nullptr ? static_cast<uint32_t>(track->units.size()) : 0;
}

HRESULT CRuntimeEffectTimeLine::SetUnitSetting(int32_t index, int32_t position, std::shared_ptr<UnitSetting> setting) {
    EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    EffectUnit& unit = track->units[position];
    // Compares the pointers, not the contents, so an equal setting in another object is stored and
    // gives S_OK. Null always clears the setting and gives S_OK too.
    if (setting != nullptr && setting == unit.settings)
        return S_FALSE;
    unit.settings = std::move(setting);
    return S_OK;
}

// The copy shares the settings object with the track, so changing it through the copy changes the
// track's unit.
HRESULT CRuntimeEffectTimeLine::GetUnit(int32_t index, int32_t position, EffectUnit* unit) const {
    if (unit == nullptr)
        return E_POINTER;
    const EffectTrackInfo* track = GetTrack(index);
    if (track == nullptr || position < 0 || static_cast<size_t>(position) >= track->units.size())
        return E_FAIL;
    *unit = track->units[position];
    return S_OK;
}

// Replaces the main context, freeing one still held, but leaves the units and the other two
// contexts alone. ClearPreviewEntry is what empties those.
void CRuntimeEffectTimeLine::SetPreviewEntry(std::unique_ptr<TrackContext> context, uint32_t type, uint32_t enabled,
                                             uint8_t conflict) {
    m_preview.mainContext = std::move(context);
    m_preview.uType = type;
    m_preview.enabled = enabled;
    m_preview.channelConflict = conflict;
    m_preview.master = 0;
}

HRESULT CRuntimeEffectTimeLine::AddPreviewUnit(int32_t position, const EffectUnit& unit) {
    return AddUnitTo(m_preview, position, unit, true);
}

HRESULT CRuntimeEffectTimeLine::GetPreviewUnit(int32_t position, EffectUnit* unit) const {
    if (unit == nullptr)
        return E_POINTER;
    if (position < 0 || static_cast<size_t>(position) >= m_preview.units.size())
        return E_FAIL;
    *unit = m_preview.units[position];
    return S_OK;
}

// Type, enabled and conflict flags stay as they are until the next SetPreviewEntry.
void CRuntimeEffectTimeLine::ClearPreviewEntry() {
    m_preview.units.clear();
    m_preview.mainContext.reset();
    m_preview.secondContext.reset();
    m_preview.thirdContext.reset();
}

}  // namespace brevasco::RuntimeEffectProcessor
