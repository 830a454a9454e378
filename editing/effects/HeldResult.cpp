// Results that wait for the user's decision: a held step of the current waveform, and a processed copy of it whose
// range may have another length, with the curve that maps positions between the two.
#include <brevasco/EditTypes.h>

#include "core/storage/VirtualWavList.h"
#include "editing/effects/HeldState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "model/chain/EffectChain.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"

namespace brevasco {
namespace {

void DeleteCurveFile(HeldState& held) {
    if (!held.m_szCurveFile.empty() && IsRegularFile(held.m_szCurveFile))
        RemoveFile(held.m_szCurveFile);
    held.m_CurveRecords.clear();
    held.m_bCurveRead = false;
}

// Key frames after the held range's start move to where the curve puts them; the others, and those the curve cannot
// place, keep their positions.
template <class Frames>
Frames MapFrames(CBrevasco& kernel, Frames frames, int64_t heldStart, uint32_t rate) {
    if (rate == 0)
        return frames;
    for (auto& frame : frames) {
        if (frame.sampleKeyTime <= heldStart)
            continue;
        int64_t mapped = 0;
        float ratio = 1.0f;
        if (!kernel.ReadCurveFile(frame.sampleKeyTime, &mapped, &ratio))
            continue;
        frame.sampleKeyTime = mapped;
        frame.cnsKeyTime = mapped * kTimePerSecond / static_cast<int64_t>(rate);
    }
    return frames;
}

}  // namespace

void CBrevasco::SetHeldWaveForm(WaveFormRef held, int64_t start, int64_t length) {
    // The previous copy may be playing: it stops being the play waveform before it goes.
    WaveFormRef previous = std::move(m_held->m_pHeldWaveForm);
    if (previous)
        ForgetWaveForm(previous.get());
    m_held->m_pHeldWaveForm = std::move(held);
    m_held->m_bUnprocessedShown = true;
    const AutoLock guard(m_held->m_csCurveFile);
    m_held->m_llHeldStart = start;
    m_held->m_llHeldLength = length;
    m_held->m_llHeldNewLength = length;
    // A curve of an earlier bend describes another copy; inside this range it would move positions that stay.
    DeleteCurveFile(*m_held);
}

bool CBrevasco::ReleaseHeldRecord() {
    m_held->m_pHeldRecord.reset();
    m_held->m_bUnprocessedShown = false;
    return true;
}

bool CBrevasco::CommitHeldRecord() try {
    HeldState& held = *m_held;
    CWaveForm* wave = CurrentWaveForm();
    if (!held.m_pHeldRecord || !wave)
        return false;
    std::unique_ptr<WaveEditNode> record = std::move(held.m_pHeldRecord);
    record->nRedoType = BV_EDIT_WRITE_RANGES;
    record->nUndoType = BV_EDIT_RESTORE_RANGES;
    wave->AddEditNode(std::move(*record));
    UpdateTracksForWaveForm(wave);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ReleaseHeldWaveForm() try {
    HeldState& held = *m_held;
    if (held.m_pHeldWaveForm) {
        // Playback must not go on reading a waveform that is about to go.
        ForgetWaveForm(held.m_pHeldWaveForm.get());
        held.m_pHeldWaveForm.reset();
        const AutoLock guard(held.m_csCurveFile);
        held.m_llHeldLength = held.m_llHeldNewLength = 0;
        held.m_llHeldStart = -1;
    }
    const AutoLock guard(held.m_csCurveFile);
    DeleteCurveFile(held);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ApplyHeldWaveForm() try {
    HeldState& held = *m_held;
    CWaveForm* current = CurrentWaveForm();
    CWaveForm* bent = held.m_pHeldWaveForm.get();
    // CopyWaveForm refuses a source without a path, which would leave the step without its change.
    if (!bent || !current || bent->GetFilePath().empty())
        return false;
    int64_t start = 0;
    int64_t length = 0;
    int64_t newLength = 0;
    GetHeldRange(&start, &length, &newLength);
    const uint32_t selection = ChannelSelection();

    WaveEditNode node;
    node.nRedoType = BV_EDIT_WRITE_RANGES;
    node.nUndoType = BV_EDIT_RESTORE_RANGES;
    node.llStart = start;
    node.llLength = length;
    node.llStart2 = start;
    node.llLength2 = newLength;
    node.dwChannelMask = selection;
    int32_t selected = -1;
    if (selection != kAllChannels && !current->FindChannelByType(selection, &selected))
        return false;
    EditNodeItem& item = node.pItems.emplace_back();
    item.llStart = start;
    item.llLength = length;
    item.llNewLength = newLength;
    for (int32_t c = 0; c < current->GetChannelCount(); ++c) {
        const auto index = static_cast<size_t>(c);
        auto before = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), current->GetChannelType(c));
        auto after = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), current->GetChannelType(c));
        if (selection == kAllChannels || c == selected) {
            if (!current->GetChannelList(index).CopyRangeTo(start, length, before.get()) ||
                c >= bent->GetChannelCount() || !bent->GetChannelList(index).CopyRangeTo(start, newLength, after.get()))
                return false;
        }
        item.vecOldLists.push_back(std::move(before));
        item.vecNewLists.push_back(std::move(after));
    }
    for (size_t side : {kBeforeEdit, kAfterEdit}) {
        CWaveForm* source = side == kBeforeEdit ? current : bent;
        node.pVolumeKeys[side] = std::make_unique<VolumeKeyFrames>();
        node.pBalanceKeys[side] = std::make_unique<BalanceFrames>();
        source->CopyKeyFrame(node.pVolumeKeys[side].get());
        source->CopyBalanceFrame(node.pBalanceKeys[side].get());
    }
    node.pEffectsBefore = std::make_unique<EffectList>();
    node.pEffectsAfter = std::make_unique<EffectList>();
    current->GetCurrentEffectListHistory(node.pEffectsBefore.get());
    bent->GetCurrentEffectListHistory(node.pEffectsAfter.get());

    // The held waveform may be playing; the current one takes its place before it goes.
    if (m_play->m_pPlayWaveForm == bent)
        SetPlayWaveForm(current);
    current->AddEditNode(std::move(node));
    {
        // The current waveform may be playing: its format, audio and effect chain change at once for playback.
        const MixLock lock = LockMix();
        CopyWaveForm(current, bent, true);
    }
    held.m_pHeldWaveForm.reset();
    {
        const AutoLock guard(held.m_csCurveFile);
        DeleteCurveFile(held);
    }
    UpdateTracksForWaveForm(current);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::GetHeldRange(int64_t* start, int64_t* length, int64_t* newLength) {
    const AutoLock guard(m_held->m_csCurveFile);
    if (start)
        *start = m_held->m_llHeldStart;
    if (length)
        *length = m_held->m_llHeldLength;
    if (newLength)
        *newLength = m_held->m_llHeldNewLength;
    return true;
}

IWaveForm* CBrevasco::GetHeldWaveForm() {
    return m_held->m_pHeldWaveForm.get();
}

void CBrevasco::MapHeldVolumeKeys() try {
    CWaveForm* current = CurrentWaveForm();
    CWaveForm* bent = m_held->m_pHeldWaveForm.get();
    if (!bent || !current || ChannelSelection() != kAllChannels)
        return;
    VolumeKeyFrames frames;
    current->CopyKeyFrame(&frames);
    int64_t start = 0;
    GetHeldRange(&start, nullptr, nullptr);
    frames = MapFrames(*this, std::move(frames), start, current->GetSampleRate());
    bent->UpdateKeyFrameList(&frames);
} catch (...) {
    LogException();
}

void CBrevasco::MapHeldBalanceKeys() try {
    CWaveForm* current = CurrentWaveForm();
    CWaveForm* bent = m_held->m_pHeldWaveForm.get();
    if (!bent || !current || ChannelSelection() != kAllChannels)
        return;
    BalanceFrames frames;
    current->CopyBalanceFrame(&frames);
    int64_t start = 0;
    GetHeldRange(&start, nullptr, nullptr);
    frames = MapFrames(*this, std::move(frames), start, current->GetSampleRate());
    bent->UpdateBalanceFrameList(&frames);
} catch (...) {
    LogException();
}

void CBrevasco::MapHeldEffectChain() try {
    CWaveForm* current = CurrentWaveForm();
    CWaveForm* bent = m_held->m_pHeldWaveForm.get();
    if (!bent || !current || ChannelSelection() != kAllChannels)
        return;
    int64_t heldStart = 0;
    GetHeldRange(&heldStart, nullptr, nullptr);
    // Every track, also one without units, so that the held waveform shows the same chain.
    const EffectChain& from = current->GetEffectChain();
    EffectList chain;
    for (uint32_t t = 0; t < from.GetTrackCount(); ++t)
        chain.push_back(from.ReadTrack(t));
    // Each end after the range's start moves, also the end of a unit that starts before it: kept, that end would
    // cover other audio than before, or reach past the end of a shortened copy.
    const auto map = [&](int64_t& position) {
        int64_t mapped = 0;
        float ratio = 1.0f;
        if (position > heldStart && ReadCurveFile(position, &mapped, &ratio))
            position = mapped;
    };
    for (MasterEffectListEntry& track : chain) {
        for (EffectListHistoryItem& unit : track.units) {
            map(unit.llStart);
            map(unit.llEnd);
        }
    }
    // Every track of the held waveform is replaced by those of the current one.
    EffectChain& to = bent->GetEffectChain();
    to.RemoveAllTracks();
    for (const MasterEffectListEntry& track : chain)
        to.AppendTrack(track);
} catch (...) {
    LogException();
}

}  // namespace brevasco
