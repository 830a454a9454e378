/*
 * Connects a waveform to its effect chain and to the processor that the chain may hold. Unit edits
 * and snapshots go to the chain, while starting, processing and reconfiguring go to the processor,
 * which is fetched and checked for null at each use. After an edit of the audio, UpdateEffectUnits
 * moves the range of each unit through UnitMover and can hand back the effect list from before and
 * after. It takes m_total as the length after the edit, so the audio must change first. Here only
 * the functions that set, fill or clear the preview effect take m_mainLock.
 */
#include <brevasco/Dsp.h>

#include <algorithm>

#include "core/Log.h"
#include "core/Numeric.h"
#include "effects/EffectProcessor.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The effect that runs after all others and needs output planes of its own.
constexpr uint32_t kSpecialHandlingDSPID = DSP_ID_LIMITER;

/// Moves one unit's range after an edit of the audio, by the rules of each mode. `ClampEnd` lowers a position to the
/// last frame that the waveform now has; a start is never negative.
struct UnitMover {
    int32_t mode;
    int64_t start;
    // Its meaning follows the mode: the last deleted frame, inclusive, for a delete; the inserted
    // length for an insert; the old length of the range for a stretch. A shift does not read it.
    int64_t endOrLength;
    // The new length of the range for a stretch and the distance for a shift; a delete and an
    // insert do not read it.
    int64_t newLength;
    int64_t lastFrame;

    int64_t ClampEnd(int64_t value) const { return std::min(value, lastFrame); }
    static int64_t FloorStart(int64_t value) { return std::max<int64_t>(value, 0); }

    /// The units of a track after the edit; a split adds a unit. False when every unit lay inside a deleted range.
    bool Move(std::vector<EffectListHistoryItem>& units) const {
        std::vector<EffectListHistoryItem> moved;
        moved.reserve(units.size() + 1);
        // A track that had no units counts as having some left, so only a track whose units were
        // all deleted gives false.
        bool anyLeft = units.empty();
        for (EffectListHistoryItem unit : units) {
            const int64_t us = unit.llStart;
            const int64_t ue = unit.llEnd;
            switch (mode) {
                case kFollowDelete: {
                    const int64_t end = endOrLength;
                    const int64_t length = end - start + 1;
                    // A unit wholly inside the deleted range is dropped: it is not added to moved
                    // and does not set anyLeft.
                    if (us >= start && us <= end && ue <= end)
                        continue;
                    // With frames 100 to 199 deleted, length is 100: a unit 50-150 becomes 50-99,
                    // 50-300 becomes 50-200, 250-300 becomes 150-200, and 150-300 becomes 100-200.
                    // A unit that ends before the range matches no branch and stays as it is.
                    if (us < start && ue >= start && ue <= end) {
                        unit.llEnd = ClampEnd(start - 1);
                    } else if (us < start && ue > end) {
                        unit.llEnd = ClampEnd(ue - length);
                    } else if (us > end) {
                        unit.llStart = FloorStart(us - length);
                        unit.llEnd = ClampEnd(ue - length);
                    } else if (us >= start && ue > end) {
                        unit.llStart = start;
                        unit.llEnd = ClampEnd(ue - length);
                    }
                    break;
                }
                case kFollowInsert:
                case kFollowShift: {
                    // A shift works like an insert but takes its distance from newLength.
                    const int64_t length = mode == kFollowInsert ? endOrLength : newLength;
                    // With 50 frames inserted at 100, a unit 120-200 moves to 170-250, and a unit
                    // 80-200 is split into 80-99 and 150-250. A unit that ends before 100 is
                    // untouched.
                    if (us >= start) {
                        unit.llStart = FloorStart(us + length);
                        unit.llEnd = ClampEnd(ue + length);
                    } else if (start <= ue) {
                        // Split: the second half keeps the settings and the valid value of the first.
                        EffectListHistoryItem second = unit;
                        second.llStart = start + length;
                        second.llEnd = ue + length;
                        unit.llEnd = start - 1;
                        moved.push_back(unit);
                        anyLeft = true;
                        // The first half is already stored, so the push after the switch adds the
                        // second half right behind it.
                        unit = second;
                    }
                    break;
                }
                case kFollowStretch: {
                    const int64_t oldLength = endOrLength;
                    const double ratio = static_cast<double>(newLength) / static_cast<double>(oldLength);
                    const int64_t delta = newLength - oldLength;
                    // An old length of 0 puts rangeEnd one frame before start. Every unit that
                    // reaches start then just moves by delta, and scaled, which would use the
                    // ratio, is never called.
                    const int64_t rangeEnd = start + oldLength - 1;
                    // Scales the distance from start, so start itself stays fixed. When 100 frames
                    // at 100 become 200, the ratio is 2 and delta is 100: a unit 150-180 becomes
                    // 200-260, and 150-250 becomes 200-350, its end lying past the range and so
                    // moving by delta.
                    const auto scaled = [&](int64_t position) {
                        return start + SaturatingCast<int64_t>(static_cast<double>(position - start) * ratio);
                    };
                    if (us < start) {
                        if (ue > rangeEnd)
                            unit.llEnd = ClampEnd(ue + delta);
                        else if (ue >= start)
                            unit.llEnd = ClampEnd(scaled(ue));
                    } else if (us > rangeEnd) {
                        unit.llStart = FloorStart(us + delta);
                        unit.llEnd = ClampEnd(ue + delta);
                    } else {
                        unit.llStart = FloorStart(scaled(us));
                        unit.llEnd = ClampEnd(ue > rangeEnd ? ue + delta : scaled(ue));
                    }
                    break;
                }
            }
            moved.push_back(unit);
            anyLeft = true;
        }
        units = std::move(moved);
        return anyLeft;
    }
};

}  // namespace

bool CWaveForm::AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                           const EffectCustomSetting& custom, uint32_t channelMask) {
    return m_chain.AddVSTUnit(track, unit, start, end, params, custom.customValues, channelMask);
}

bool CWaveForm::GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                           EffectCustomSetting* custom, uint32_t* channelMask) const {
    // custom may be null; the chain then gets a null pointer in place of the address of its
    // customValues.
    return m_chain.GetVSTUnit(track, unit, start, end, params, custom ? &custom->customValues : nullptr, channelMask);
}

bool CWaveForm::SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                  const EffectCustomSetting& custom, uint32_t channelMask) {
    return m_chain.SetVSTUnitSetting(track, unit, params, custom.customValues, channelMask);
}

bool CWaveForm::SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) {
    return m_chain.SetUnitRange(track, unit, start, end);
}

bool CWaveForm::HasSpecialHandlingTrack() const {
    for (uint32_t i = 0; i < m_chain.GetTrackCount(); ++i) {
        // The id is compared only on DSP tracks, so an equal id on a track of another type does
        // not count.
        if (m_chain.GetTrackType(i) == EffectChain::kDSPTrack && m_chain.GetTrackDSPID(i) == kSpecialHandlingDSPID)
            return true;
    }
    return false;
}

// Reads the processor's ratio, not m_adjustLengthRatio; without a processor the answer is 1.0,
// whatever was set before.
double CWaveForm::GetAdjustLengthRatio() const {
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr ? processor->GetAdjustLengthRatio() : 1.0;
}

void CWaveForm::SetAdjustLengthRatio(double ratio) {
    // Kept in the waveform too, so that the value is not lost when there is no processor to take
    // it.
    m_adjustLengthRatio = ratio;
    if (auto* processor = m_chain.GetProcessor())
        processor->SetAdjustLengthRatio(ratio);
}

HRESULT CWaveForm::ReleaseRetiredVSTInstances() {
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr)
        return S_FALSE;
    processor->ReleaseRetiredVSTInstances();
    return S_OK;
}

bool CWaveForm::SetPreviewEffect(uint32_t track) {
    std::lock_guard guard(m_mainLock);
    // The processor is fetched under the lock and used before the lock is given up.
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr && SUCCEEDED(processor->SetPreviewEffect(static_cast<int32_t>(track)));
}

bool CWaveForm::AddPreviewDSPUnit(const PreviewUnitRecord& unit, uint32_t paramCount,
                                  const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom) {
    std::lock_guard guard(m_mainLock);
    return m_chain.AddPreviewDSPUnit(unit, paramCount, params, custom);
}

bool CWaveForm::AddPreviewVSTUnit(const PreviewUnitRecord& unit, const std::vector<float>& params,
                                  const EffectCustomSetting& custom) {
    std::lock_guard guard(m_mainLock);
    return m_chain.AddPreviewVSTUnit(unit, params, custom.customValues);
}

bool CWaveForm::ClearPreviewEffect() {
    std::lock_guard guard(m_mainLock);
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr && SUCCEEDED(processor->ClearPreviewEffect());
}

HRESULT CWaveForm::BeginProcess() {
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr)
        return E_FAIL;
    // The processor takes a bare pointer, so the channel types are held in a local that lives
    // through the call.
    const auto types = GetChannelTypes();
    return processor->BeginProcess(types.data(), 0);
}

void CWaveForm::ReleaseEffectState() {
    if (auto* processor = m_chain.GetProcessor())
        processor->ReleaseRunningState();
}

// Differs from BeginProcess only in the last argument, which is 1 here and 0 there.
HRESULT CWaveForm::BeginPreviewProcess() {
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr)
        return E_FAIL;
    const auto types = GetChannelTypes();
    return processor->BeginProcess(types.data(), 1);
}

HRESULT CWaveForm::ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                               std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                               float pannerValue) {
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr)
        return E_FAIL;
    // m_total goes along, so the processor is told the waveform's length as it is at this block.
    return processor->ProcessData(start, input, inputBytes, output, outputBytes, m_total,
                                  includeEffectModeTracks ? 1 : 0, pannerValue);
}

bool CWaveForm::EffectsPassUnchanged(int64_t start, uint32_t inputBytes) const {
    auto* processor = m_chain.GetProcessor();
    // Without a chain ProcessData fails, and its caller keeps the block.
    return processor == nullptr || processor->PassesUnchanged(start, inputBytes);
}

// False without a processor, so a caller that asks here first does not run into the E_FAIL of
// ReconfigEffects.
bool CWaveForm::NeedReconfig() const {
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr && processor->NeedReconfig() != 0;
}

HRESULT CWaveForm::ReconfigEffects(bool forMixer) {
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr ? processor->ReconfigEffects(forMixer ? 1 : 0) : E_FAIL;
}

HRESULT CWaveForm::UpdateEffectByChannel(uint32_t channels, bool forMixer) {
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr ? processor->UpdateEffectByChannel(static_cast<int32_t>(channels), forMixer ? 1 : 0)
                                : E_FAIL;
}

HRESULT CWaveForm::GetEffectOutputFormat(WAVEFORMATEXTENSIBLE* format) const {
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr || format == nullptr)
        return E_FAIL;
    return processor->GetEffectOutputFormat(format);
}

void CWaveForm::ResetEffectFormat() {
    if (auto* processor = m_chain.GetProcessor())
        processor->ResetEffectAdapter(m_waveFormat);
}

// Hands over m_waveFormat as it stands at the call. The span has a fixed extent, so the bare
// pointer has kMaxChannels entries behind it.
void CWaveForm::ConvertEffects(uint32_t channelMask, int64_t newTotal, int64_t oldTotal,
                               std::span<const uint32_t, kMaxChannels> channelTypes) {
    if (auto* processor = m_chain.GetProcessor())
        processor->ReconfigByConvert(m_waveFormat, channelMask, newTotal, oldTotal, channelTypes.data());
}

void CWaveForm::GetCurrentEffectListHistory(EffectList* snapshot) const {
    if (snapshot == nullptr) {
        DebugLogA("[ProcessCommand] GetCurrentEffectListHistory() Error.  vecEffectList is NULL!");
        return;
    }
    *snapshot = m_chain.Snapshot();
}

void CWaveForm::SetCurrentEffectListHistory(const EffectList* snapshot) {
    if (snapshot == nullptr) {
        DebugLogA("[CWaveForm] SetCurrentEffectListHistory() Error.  vecEffectList is NULL!");
        return;
    }
    m_chain.Restore(*snapshot);
}

bool CWaveForm::StoreEffectList() {
    // There is one slot: a second store replaces the first.
    m_storedEffects = m_chain.Snapshot();
    return true;
}

bool CWaveForm::RestoreEffectList() {
    // The stored list is kept, so it can be restored again. After ClearStoredEffectList this
    // restores an empty list.
    m_chain.Restore(m_storedEffects);
    return true;
}

bool CWaveForm::ClearStoredEffectList() {
    m_storedEffects.clear();
    return true;
}

bool CWaveForm::UpdateEffectUnits(int32_t mode, int64_t start, int64_t endOrLength, EffectList* before,
                                  EffectList* after, uint32_t channelMask, int64_t newLength) {
    // The snapshot is appended to what before already holds, and it is taken ahead of the mode
    // check, so an unknown mode fills before, leaves after alone and returns false.
    if (before != nullptr) {
        EffectList snapshot = m_chain.Snapshot();
        before->insert(before->end(), snapshot.begin(), snapshot.end());
    }
    if (mode != kFollowDelete && mode != kFollowInsert && mode != kFollowStretch && mode != kFollowShift)
        return false;
    // A delete or an insert moves the units only when it covers all channels; on some channels the
    // ranges stay where they are. A stretch or a shift moves them whatever the mask is.
    const bool moves = (mode != kFollowDelete && mode != kFollowInsert) || channelMask == kAllChannels;
    // A stretch with a negative old length moves nothing, yet after is still filled and the result
    // is true.
    if (moves && !(mode == kFollowStretch && endOrLength < 0)) {
        const UnitMover mover{mode, start, endOrLength, newLength, m_total - 1};
        // Runs from the last track to the first, so that removing a track does not renumber those
        // still to be visited. The test comes before the decrement, so a count of 0 ends the loop
        // at once although the index is unsigned.
        for (uint32_t track = m_chain.GetTrackCount(); track-- > 0;) {
            MasterEffectListEntry entry = m_chain.ReadTrack(track);
            // Tracks without units are left alone; only a track that loses its last unit to a
            // delete is removed below.
            if (entry.units.empty())
                continue;
            if (!mover.Move(entry.units))
                m_chain.RemoveTrack(track, false);
            else
                m_chain.ReplaceUnits(track, entry.units);
        }
    }
    // Taken after the loop, so it shows the moved ranges and lacks the removed tracks. When
    // nothing moved, it equals the list in before.
    if (after != nullptr) {
        EffectList snapshot = m_chain.Snapshot();
        after->insert(after->end(), snapshot.begin(), snapshot.end());
    }
    return true;
}

}  // namespace brevasco
