/*
 * Wraps the effect processor of a track or of the master track, turning its HRESULTs into plain
 * results and its parameter structures into vectors that can be stored. Create has to come first:
 * until then questions get neutral answers and changes are refused. On top of the single calls sit
 * the ones that work on whole tracks: Snapshot reads them through ReadTrack, and Restore rebuilds
 * them through AppendTrack and AppendUnit. Tracks and units are addressed by index, so removing or
 * inserting one can change what a kept index means.
 */
#include "model/chain/EffectChain.h"

#include <algorithm>

#include "core/AudioFormat.h"
#include "effects/EffectProcessor.h"
#include "platform/Text.h"

namespace brevasco {

using namespace RuntimeEffectProcessor;

WAVEFORMATEXTENSIBLE MakeChainFormat(uint32_t channels, uint32_t rate, uint32_t mask) {
    return MakeFloatFormat(channels, rate, mask, kExtensibleFromChannels);
}

EffectChain::EffectChain(Owner owner) : m_owner(owner) {}

EffectChain::~EffectChain() = default;

// Replaces a chain that exists already, along with its tracks. The result starts as a failure, so
// a constructor that reports nothing counts as failed. The new processor stays in place whatever
// the result, so the caller has to go by the result.
HRESULT EffectChain::Create(const WAVEFORMATEXTENSIBLE& format) {
    HRESULT hr = E_FAIL;
    // The old processor is destroyed before the new one is built, so the two never exist side by
    // side.
    m_processor.reset();
    m_processor = std::make_unique<Processor>(&format, &hr);
    return hr;
}

uint32_t EffectChain::GetTrackCount() const {
    return m_processor ? m_processor->GetTrackCount() : 0;
}

uint32_t EffectChain::GetTrackType(uint32_t track) const {
    uint32_t type = kUnknownTrack;
    if (!m_processor || FAILED(m_processor->GetTrackType(static_cast<int32_t>(track), &type)))
        return kUnknownTrack;
    return type;
}

// A failure gives kNoDSPID, whatever the processor left in the local variable.
uint32_t EffectChain::GetTrackDSPID(uint32_t track) const {
    uint32_t dspId = DSP_ID_NONE;
    if (!m_processor || FAILED(m_processor->GetTrackDSPID(static_cast<int32_t>(track), &dspId)))
        return kNoDSPID;
    return dspId;
}

int32_t EffectChain::GetTrackIndexByDSPID(uint32_t dspId) const {
    return m_processor ? m_processor->GetTrackIndexByDSPID(static_cast<int32_t>(dspId)) : -1;
}

// Without a processor this gives 0, where GetTrackIndexByDSPID gives -1, so a 0 alone does not
// prove that there is such a track.
int32_t EffectChain::GetFirstEffectModeTrack() const {
    return m_processor ? m_processor->GetFirstEffectModeTrack() : 0;
}

// The buffer must have room for MAX_PATH characters, as the one in ReadTrack has. It is written
// only on success.
bool EffectChain::GetTrackPlugInPath(uint32_t track, wchar_t* path) const {
    std::wstring text;
    if (!m_processor || path == nullptr || FAILED(m_processor->GetTrackPlugInPath(static_cast<int32_t>(track), &text)))
        return false;
    CopyText(path, MAX_PATH, text);
    return true;
}

bool EffectChain::GetTrackEffectMode(uint32_t track, bool* effectMode) const {
    uint8_t mode = 0;
    if (!m_processor || effectMode == nullptr ||
        FAILED(m_processor->GetTrackEffectMode(static_cast<int32_t>(track), &mode)))
        return false;
    *effectMode = mode != 0;
    return true;
}

bool EffectChain::GetTrackEnabled(uint32_t track, uint32_t* enabled) const {
    return m_processor && SUCCEEDED(m_processor->GetTrackEnabled(static_cast<int32_t>(track), enabled));
}

bool EffectChain::GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const {
    return m_processor && SUCCEEDED(m_processor->GetTrackChannelConflict(static_cast<int32_t>(track), conflict));
}

// The owner given at construction decides the last argument, so the processor learns whether the
// track belongs to the master track. AppendTrack passes -1 as the position to add at the end.
bool EffectChain::AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) {
    const uint8_t master = m_owner == Owner::MasterTrack ? 1 : 0;
    return m_processor && SUCCEEDED(m_processor->AddDSPTrack(dspId, effectMode ? 1 : 0, position, master));
}

bool EffectChain::AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) {
    const uint8_t master = m_owner == Owner::MasterTrack ? 1 : 0;
    return m_processor && SUCCEEDED(m_processor->AddVSTTrack(plugInPath, effectMode ? 1 : 0, position, master));
}

bool EffectChain::SetTrackEnabled(uint32_t track, uint32_t enabled) {
    return m_processor && SUCCEEDED(m_processor->SetTrackEnabled(static_cast<int32_t>(track), enabled));
}

bool EffectChain::ClearTrackUnits(uint32_t track) {
    return m_processor && SUCCEEDED(m_processor->ClearTrackUnits(static_cast<int32_t>(track)));
}

bool EffectChain::RemoveTrack(uint32_t track, bool retire) {
    return m_processor && SUCCEEDED(m_processor->RemoveTrack(static_cast<int32_t>(track), retire ? 1 : 0));
}

// Goes from the last track to the first, so that a removal does not shift the tracks still to
// come: with three tracks the indexes are 2, 1 and 0. The count is read once, so a removal that
// fails cannot keep the loop going.
void EffectChain::RemoveAllTracks() {
    for (uint32_t count = GetTrackCount(); count > 0; --count)
        RemoveTrack(count - 1, false);
}

uint32_t EffectChain::GetUnitCount(uint32_t track) const {
    return m_processor ? m_processor->GetUnitCount(static_cast<int32_t>(track)) : 0;
}

bool EffectChain::GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const {
    return m_processor &&
           SUCCEEDED(m_processor->GetUnitValid(static_cast<int32_t>(track), static_cast<int32_t>(unit), valid));
}

// The processor fills its own parameter structure, which is then taken apart into the vector and
// the custom setting. The caller may pass null for paramCount when the number is not wanted.
bool EffectChain::GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                             std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                             uint32_t* channelMask) const {
    DSPEffectParam param;
    if (!m_processor || FAILED(m_processor->GetDSPUnit(static_cast<int32_t>(track), static_cast<int32_t>(unit), start,
                                                       end, &param, channelMask, 0)))
        return false;
    if (paramCount != nullptr)
        *paramCount = param.nParamCount;
    Processor::ExportDSPEffectSetting(param, params, custom);
    return true;
}

bool EffectChain::GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                             std::vector<uint32_t>* customValues, uint32_t* channelMask) const {
    VSTEffectParam param;
    if (!m_processor || FAILED(m_processor->GetVSTUnit(static_cast<int32_t>(track), static_cast<int32_t>(unit), start,
                                                       end, &param, channelMask, 0)))
        return false;
    Processor::ExportVSTEffectSetting(param, params, customValues);
    return true;
}

// The reverse of GetDSPUnit: the stored pieces are packed into the processor's structure, with
// paramCount passed along beside the vector. A range or index that the processor refuses comes
// back as false.
bool EffectChain::AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                             const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                             uint32_t channelMask) {
    if (!m_processor)
        return false;
    DSPEffectParam param;
    Processor::MakeDSPEffectSetting(&param, params, custom, paramCount);
    return SUCCEEDED(m_processor->AddDSPUnit(static_cast<int32_t>(track), static_cast<int32_t>(unit), start, end, param,
                                             channelMask));
}

bool EffectChain::AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end,
                             const std::vector<float>& params, const std::vector<uint32_t>& customValues,
                             uint32_t channelMask) {
    if (!m_processor)
        return false;
    VSTEffectParam param;
    Processor::MakeVSTEffectSetting(&param, params, customValues);
    return SUCCEEDED(m_processor->AddVSTUnit(static_cast<int32_t>(track), static_cast<int32_t>(unit), start, end, param,
                                             channelMask));
}

// Changes the parameters and the channel mask but takes no range; that is the work of
// SetUnitRange.
bool EffectChain::SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                                    const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                                    uint32_t channelMask) {
    if (!m_processor)
        return false;
    DSPEffectParam param;
    Processor::MakeDSPEffectSetting(&param, params, custom, paramCount);
    return SUCCEEDED(
        m_processor->SetDSPUnitSetting(static_cast<int32_t>(track), static_cast<int32_t>(unit), param, channelMask));
}

bool EffectChain::SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                    const std::vector<uint32_t>& customValues, uint32_t channelMask) {
    if (!m_processor)
        return false;
    VSTEffectParam param;
    Processor::MakeVSTEffectSetting(&param, params, customValues);
    return SUCCEEDED(
        m_processor->SetVSTUnitSetting(static_cast<int32_t>(track), static_cast<int32_t>(unit), param, channelMask));
}

bool EffectChain::SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) {
    return m_processor &&
           SUCCEEDED(m_processor->SetUnitRange(static_cast<int32_t>(track), static_cast<int32_t>(unit), start, end));
}

bool EffectChain::SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) {
    return m_processor &&
           SUCCEEDED(m_processor->SetUnitValid(static_cast<int32_t>(track), static_cast<int32_t>(unit), valid));
}

bool EffectChain::RemoveUnit(uint32_t track, uint32_t unit) {
    return m_processor && SUCCEEDED(m_processor->RemoveUnit(static_cast<int32_t>(track), static_cast<int32_t>(unit)));
}

// The unit is described by the record alone, so no track or unit index is passed beside it, unlike
// in AddDSPUnit.
bool EffectChain::AddPreviewDSPUnit(const PreviewUnitRecord& unit, uint32_t paramCount,
                                    const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom) {
    if (!m_processor)
        return false;
    DSPEffectParam param;
    Processor::MakeDSPEffectSetting(&param, params, custom, paramCount);
    return SUCCEEDED(m_processor->AddPreviewDSPUnit(&unit, param));
}

bool EffectChain::AddPreviewVSTUnit(const PreviewUnitRecord& unit, const std::vector<float>& params,
                                    const std::vector<uint32_t>& customValues) {
    if (!m_processor)
        return false;
    VSTEffectParam param;
    Processor::MakeVSTEffectSetting(&param, params, customValues);
    return SUCCEEDED(m_processor->AddPreviewVSTUnit(&unit, param));
}

// Plug-in instances are looked up by path through static functions of the processor's class, not
// through this chain's own processor. Having one is merely the condition for asking.
bool EffectChain::FindVSTInstance(const std::wstring& path) const {
    return m_processor && SUCCEEDED(Processor::FindVSTInstance(path));
}

CVstPlugInHost* EffectChain::LoadVSTInstance(const std::wstring& path) {
    CVstPlugInHost* host = nullptr;
    if (!m_processor)
        return nullptr;
    // A plug-in loaded now runs on this chain's audio.
    const auto rate = static_cast<float>(m_processor->GetFormat().Format.nSamplesPerSec);
    if (FAILED(Processor::LoadVSTInstance(path, &host, rate)))
        return nullptr;
    return host;
}

bool EffectChain::ReleaseVSTInstance(const std::wstring& path) {
    return m_processor && SUCCEEDED(Processor::ReleaseVSTInstance(path));
}

// Reads one track in the form that AppendTrack takes back. Answers that fail are not reported: the
// entry keeps its initial values for them.
MasterEffectListEntry EffectChain::ReadTrack(uint32_t track) const {
    MasterEffectListEntry entry;
    GetTrackEffectMode(track, &entry.bTrackEffectMode);
    GetTrackEnabled(track, &entry.nEnabled);
    // A track that is not a DSP track is read as a plug-in track, including one whose type cannot
    // be found out; its path then stays empty if it cannot be read either.
    const bool dsp = GetTrackType(track) == kDSPTrack;
    if (dsp) {
        entry.nDSPID = static_cast<int32_t>(GetTrackDSPID(track));
    } else {
        wchar_t path[MAX_PATH] = {};
        GetTrackPlugInPath(track, path);
        entry.plugInPath = TextOf(path);
    }
    for (uint32_t j = 0; j < GetUnitCount(track); ++j) {
        EffectListHistoryItem item;
        item.nTrackIndex = track;
        item.nUnitIndex = j;
        GetUnitValid(track, j, &item.nValid);
        const bool read = dsp ? GetDSPUnit(track, j, &item.llStart, &item.llEnd, &item.nParamCount, &item.vecDSPParams,
                                           &item.custom, &item.dwChannelMask)
                              : GetVSTUnit(track, j, &item.llStart, &item.llEnd, &item.vecVSTParams,
                                           &item.custom.customValues, &item.dwChannelMask);
        // A unit that cannot be read is left out, but the others keep their original numbers: if
        // unit 1 of three fails, the entry holds units numbered 0 and 2.
        if (read)
            entry.units.push_back(std::move(item));
    }
    return entry;
}

// The place comes from the number of units now on the track; the track and unit indexes stored in
// the item are ignored, so an item can go to another track.
bool EffectChain::AppendUnit(uint32_t track, const EffectListHistoryItem& unit) {
    const uint32_t position = GetUnitCount(track);
    const bool added = GetTrackType(track) == kDSPTrack
                           ? AddDSPUnit(track, position, unit.llStart, unit.llEnd, unit.nParamCount, unit.vecDSPParams,
                                        unit.custom, unit.dwChannelMask)
                           : AddVSTUnit(track, position, unit.llStart, unit.llEnd, unit.vecVSTParams,
                                        unit.custom.customValues, unit.dwChannelMask);
    // Validity is set in a second call, once the unit exists. If that call fails the result is
    // false, though the unit has been added.
    return added && SetUnitValid(track, position, unit.nValid);
}

// True means that the track was added. Units that are refused are passed over, and so is a failure
// to set the enabled state.
bool EffectChain::AppendTrack(const MasterEffectListEntry& entry) {
    const bool added = entry.IsVST() ? AddVSTTrack(entry.plugInPath, entry.bTrackEffectMode, -1)
                                     : AddDSPTrack(static_cast<uint32_t>(entry.nDSPID), entry.bTrackEffectMode, -1);
    if (!added)
        return false;
    // The track was added at the end, so it has the last index: a chain that had two tracks now
    // has three, and the new one is 2.
    const uint32_t track = GetTrackCount() - 1;
    SetTrackEnabled(track, entry.nEnabled);
    for (const EffectListHistoryItem& unit : entry.units)
        AppendUnit(track, unit);
    return true;
}

// The old units go first, and if they cannot be cleared nothing is added. An empty vector
// therefore just empties the track.
void EffectChain::ReplaceUnits(uint32_t track, const std::vector<EffectListHistoryItem>& units) {
    if (track >= GetTrackCount() || !ClearTrackUnits(track))
        return;
    // Holds pointers into the caller's vector, which spares copying the parameters; that vector
    // must not change until the loop below is done.
    std::vector<const EffectListHistoryItem*> ordered;
    for (const EffectListHistoryItem& unit : units)
        if (unit.llStart < unit.llEnd)
            ordered.push_back(&unit);
    // Sorting by start puts the units on the track in time order. Because the sort is stable,
    // units with the same start keep their given order: starts of 300, 100 and 100 become the
    // first 100, the second 100, then 300.
    std::ranges::stable_sort(ordered, {}, [](const EffectListHistoryItem* unit) { return unit->llStart; });
    for (const EffectListHistoryItem* unit : ordered)
        AppendUnit(track, *unit);
}

// Tracks without units are left out, so positions in the snapshot can differ from those in the
// chain. With track 1 of three empty, the old track 2 is entry 1, while its units still carry the
// track index 2.
EffectList EffectChain::Snapshot() const {
    EffectList snapshot;
    for (uint32_t i = 0; i < GetTrackCount(); ++i)
        if (MasterEffectListEntry entry = ReadTrack(i); !entry.units.empty())
            snapshot.push_back(std::move(entry));
    return snapshot;
}

// Clears the chain before rebuilding it, so an empty snapshot leaves no tracks. An entry that
// cannot be added is passed over and the next ones still go in, each at the end, which keeps the
// order of the snapshot.
void EffectChain::Restore(const EffectList& snapshot) {
    RemoveAllTracks();
    for (const MasterEffectListEntry& entry : snapshot)
        if (!entry.units.empty())
            AppendTrack(entry);
}

}  // namespace brevasco
