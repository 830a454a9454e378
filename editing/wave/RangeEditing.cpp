// Copy, cut, delete, paste and crop of one range of the current waveform. They split and share segments and copy no
// samples; only the joins of a paste are smoothed.
#include <brevasco/Dsp.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <algorithm>

#include "core/Log.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveClipboardState.h"
#include "editing/wave/WaveEditorState.h"
#include "editing/wave/WaveSteps.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

using namespace range_edit;

namespace {

/// The one effect whose fades move with the audio.
constexpr uint32_t kFadeRegionDSPID = DSP_ID_FADE;

/// A range limited to the waveform; nothing when it is inverted or holds no frame of it.
std::optional<SampleRange> ClampToWave(const CWaveForm& wave, const SampleRange& range) {
    if (range.first > range.last)
        return std::nullopt;
    const SampleRange clamped{std::max<int64_t>(range.first, 0), std::min(range.last, wave.GetTotalSample() - 1)};
    if (clamped.first > clamped.last)
        return std::nullopt;
    return clamped;
}

/// Whether `range` holds more than `total` frames; an inverted one holds none. Exact for any two positions.
bool IsLongerThan(const SampleRange& range, int64_t total) {
    return range.first <= range.last &&
           static_cast<uint64_t>(range.last) - static_cast<uint64_t>(range.first) >= static_cast<uint64_t>(total);
}

/// Both envelopes lose the frames inside [first, last], which go to `entry` of the step if given, and later frames
/// move back.
void EnvelopesFollowDelete(CWaveForm& wave, int64_t first, int64_t last, WaveEditNode* node, size_t entry) {
    VolumeKeyFrames* volume = nullptr;
    BalanceFrames* balance = nullptr;
    if (node) {
        if (!node->pVolumeKeys[entry])
            node->pVolumeKeys[entry] = std::make_unique<VolumeKeyFrames>();
        if (!node->pBalanceKeys[entry])
            node->pBalanceKeys[entry] = std::make_unique<BalanceFrames>();
        volume = node->pVolumeKeys[entry].get();
        balance = node->pBalanceKeys[entry].get();
    }
    wave.OffsetKeyFrame(kFollowDelete, first, last, volume, 0);
    wave.OffsetBalanceFrame(kFollowDelete, first, last, balance, 0);
}

void EnvelopesFollowInsert(CWaveForm& wave, int64_t position, int64_t count) {
    wave.OffsetKeyFrame(kFollowInsert, position, count, nullptr, 0);
    wave.OffsetBalanceFrame(kFollowInsert, position, count, nullptr, 0);
}

}  // namespace

bool CBrevasco::BVProcessCopyRange(const SampleRange& range) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const std::optional<SampleRange> clamped = ClampToWave(*wave, range);
    if (!clamped)
        return false;
    const uint32_t selection = ChannelSelection();
    ChannelListSet copy;
    copy.llLength = clamped->Length();
    copy.format = *wave->GetWaveFormat();
    if (selection == kAllChannels) {
        for (int32_t c = 0; c < wave->GetChannelCount(); ++c) {
            WavListPtr list = CopyChannelRange(*wave, c, clamped->first, copy.llLength);
            if (!list)
                return false;
            copy.lists.push_back(std::move(list));
        }
    } else {
        const std::optional<int32_t> channel = SelectedChannel(*wave, selection);
        if (!channel)
            return false;
        WavListPtr list = CopyChannelRange(*wave, *channel, clamped->first, copy.llLength);
        if (!list)
            return false;
        copy.lists.push_back(std::move(list));
    }
    if (copy.lists.empty())
        copy.llLength = 0;
    // The lists of the previous copy let go of their cache files here.
    m_waveClipboard->m_WaveClipboard = std::move(copy);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessCutRange(const SampleRange& range, bool cut, bool notify) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    // A range longer than the whole waveform names other audio than this; one that only runs past its end is
    // limited once, so that the step, the clipboard and the audio agree on the frames.
    if (IsLongerThan(range, wave->GetTotalSample()))
        return false;
    const std::optional<SampleRange> clamped = ClampToWave(*wave, range);
    if (!clamped)
        return false;
    const auto [first, last] = *clamped;
    const uint32_t selection = ChannelSelection();
    const bool all = selection == kAllChannels;

    WaveEditNode node = wave_steps::Removal(cut ? BV_EDIT_CUT : BV_EDIT_DELETE, *clamped, selection);

    if (cut)
        BVProcessCopyRange(*clamped);

    if (all) {
        const int32_t channels = wave->GetChannelCount();
        for (int32_t c = 0; c < channels; ++c)
            node.pOldLists[c] = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), wave->GetChannelType(c));
        if (!wave->CutWaveData(first, last, node.pOldLists, kAllChannels))
            return false;
        EnvelopesFollowDelete(*wave, first, last, &node, kBeforeEdit);
        wave->MoveLastKeyFramesToEnd();
        uint32_t dspId = 0;
        GetCurrentDSPId(&dspId);
        if (dspId == kFadeRegionDSPID)
            wave->OffsetFileRegions(kFollowDelete, first, last);
    } else {
        const std::optional<int32_t> channel = SelectedChannel(*wave, selection);
        if (!channel)
            return false;
        // The waveform fills the first list it is given; the step keeps it at the channel's index.
        auto list = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(*channel), selection);
        if (!wave->CutWaveData(first, last, {list.get()}, selection))
            return false;
        node.pOldLists[*channel] = std::move(list);
    }
    node.pEffectsBefore = std::make_unique<EffectList>();
    node.pEffectsAfter = std::make_unique<EffectList>();
    wave->UpdateEffectUnits(kFollowDelete, first, last, node.pEffectsBefore.get(), node.pEffectsAfter.get(), selection,
                            0);
    wave->AddEditNode(std::move(node));

    int64_t changed = first - 1;
    if (changed < 0)
        changed = wave->GetTotalSample() > 0 ? 0 : -1;
    if (notify)
        NotifyWaveChanged(*this, changed, changed);
    UpdateTracksForWaveForm(wave);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessCropRange(const SampleRange& range) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const std::optional<SampleRange> clamped = ClampToWave(*wave, range);
    if (!clamped)
        return false;
    const auto [first, last] = *clamped;
    const int64_t total = wave->GetTotalSample();
    const bool head = first > 0;
    const bool tail = last < total - 1;
    if (!head && !tail)
        return false;
    const uint32_t selection = ChannelSelection();
    const bool all = selection == kAllChannels;
    std::optional<int32_t> selected;
    if (!all && !(selected = SelectedChannel(*wave, selection)))
        return false;
    const int32_t channels = wave->GetChannelCount();
    const auto isEdited = [&](int32_t c) { return all || c == *selected; };

    const SampleRange headRange{0, first - 1};
    const SampleRange tailRange{last + 1, total - 1};
    WaveEditNode node = head && tail ? wave_steps::CropOfBothEnds(first, tailRange, selection)
                                     : wave_steps::CropOfOneEnd(head ? headRange : tailRange, selection);
    // The removed audio is saved before anything changes; the head goes to the first set, a second end to the second.
    for (int32_t c = 0; c < channels; ++c) {
        if (!isEdited(c))
            continue;
        node.pOldLists[c] = CopyChannelRange(*wave, c, node.llStart, node.llLength);
        if (head && tail)
            node.pNewLists[c] = CopyChannelRange(*wave, c, node.llStart2, node.llLength2);
        if (!node.pOldLists[c] || (head && tail && !node.pNewLists[c]))
            return false;
    }

    node.pEffectsBefore = std::make_unique<EffectList>();
    node.pEffectsAfter = std::make_unique<EffectList>();
    uint32_t dspId = 0;
    GetCurrentDSPId(&dspId);
    // The tail goes first, so that the head's positions still hold. Each cut has its own key-frame entry; the chain
    // is saved before the first cut and after the last.
    const auto removeEnd = [&](const SampleRange& removed, size_t entry, bool firstCut, bool lastCut) {
        if (!wave->CutWaveData(removed.first, removed.last, {}, selection))
            return false;
        if (all) {
            EnvelopesFollowDelete(*wave, removed.first, removed.last, &node, entry);
            if (dspId == kFadeRegionDSPID)
                wave->OffsetFileRegions(kFollowDelete, removed.first, removed.last);
        }
        wave->UpdateEffectUnits(kFollowDelete, removed.first, removed.last,
                                firstCut ? node.pEffectsBefore.get() : nullptr,
                                lastCut ? node.pEffectsAfter.get() : nullptr, selection, 0);
        return true;
    };
    if (head && tail) {
        if (!removeEnd(tailRange, kAfterEdit, true, false))
            return false;
        removeEnd(headRange, kBeforeEdit, false, true);
    } else if (!removeEnd(head ? headRange : tailRange, kBeforeEdit, true, true)) {
        return false;
    }
    if (all)
        wave->MoveLastKeyFramesToEnd();
    wave->AddEditNode(std::move(node));

    NotifyWaveChanged(*this, 0, wave->GetTotalSample() - 1);
    UpdateTracksForWaveForm(wave);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessPasteRange(const SampleRange& range) try {
    m_host->m_bCancel = false;
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const ChannelListSet& copied = m_waveClipboard->m_WaveClipboard;
    if (copied.lists.empty() || !copied.lists[0] || copied.llLength <= 0)
        return false;
    const int64_t total = wave->GetTotalSample();
    const int64_t first = range.first;
    // A paste starts anywhere up to the end, and replaces only frames that exist.
    if (first < 0 || first > total || range.last < first)
        return false;
    const uint32_t selection = ChannelSelection();
    std::optional<int32_t> channel;
    if (selection != kAllChannels && !(channel = SelectedChannel(*wave, selection)))
        return false;
    // A clipboard of another rate is pasted from a copy in new files at the waveform's rate.
    ChannelListSet resampled;
    const HRESULT matched = MatchWaveClipboardRate(&resampled, wave, true);
    if (FAILED(matched))
        return false;
    const ChannelListSet& clipboard = matched == S_FALSE ? copied : resampled;
    if (clipboard.lists.empty() || !clipboard.lists[0] || clipboard.llLength <= 0)
        return false;
    const int64_t length = clipboard.llLength;
    const int32_t channels = wave->GetChannelCount();

    WaveEditNode node;
    // The step, with the chains that the units' updates fill.
    const auto begin = [&](WaveEditNode step) {
        node = std::move(step);
        node.pEffectsBefore = std::make_unique<EffectList>();
        node.pEffectsAfter = std::make_unique<EffectList>();
    };
    bool spliced = false;
    uint32_t dspId = 0;
    GetCurrentDSPId(&dspId);

    if (selection == kAllChannels) {
        // Each channel takes a copy of a clipboard list, or silence: smoothing rewrites what it is given.
        const int32_t copied = static_cast<int32_t>(clipboard.lists.size());
        int32_t monoTarget = -1;
        if (copied == 1)
            wave->FindChannelByType(channels >= 3 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT, &monoTarget);
        WavListArray inserted;
        for (int32_t c = 0; c < channels; ++c) {
            const CVirtualWavList* source = nullptr;
            if (copied == 1)
                source = c == monoTarget ? clipboard.lists[0].get() : nullptr;
            else if (c < copied)
                source = clipboard.lists[c].get();
            inserted[c] = source ? CopyList(*wave, c, *source) : SilentList(*wave, c, length);
            if (!inserted[c] || inserted[c]->GetTotal() != length)
                return false;
        }
        if (range.last != first) {
            const int64_t replaced = std::min(range.last, total - 1) - first + 1;
            begin(wave_steps::PastedReplacement(first, std::max<int64_t>(replaced, 0), length, kAllChannels));
            for (int32_t c = 0; c < channels; ++c) {
                if (!(node.pOldLists[c] = CopyChannelRange(*wave, c, first, node.llLength)))
                    return false;
            }
            node.pNewLists = inserted;
            spliced = wave->RemoveData(first, node.llLength, length, node.pNewLists, kAllChannels, false, true);
            if (!spliced)
                return false;
            if (node.llLength > 0)
                EnvelopesFollowDelete(*wave, first, first + node.llLength - 1, &node, kBeforeEdit);
            EnvelopesFollowInsert(*wave, first, length);
            // One chain before the whole paste and one after it.
            if (node.llLength > 0)
                wave->UpdateEffectUnits(kFollowDelete, first, first + node.llLength - 1, node.pEffectsBefore.get(),
                                        nullptr, kAllChannels, 0);
            wave->UpdateEffectUnits(kFollowInsert, first, length,
                                    node.llLength > 0 ? nullptr : node.pEffectsBefore.get(), node.pEffectsAfter.get(),
                                    kAllChannels, 0);
            if (dspId == kFadeRegionDSPID) {
                if (node.llLength > 0)
                    wave->OffsetFileRegions(kFollowDelete, first, first + node.llLength - 1);
                wave->OffsetFileRegions(kFollowInsert, first, length - node.llLength);
            }
        } else {
            begin(wave_steps::PastedInsertion(first, length));
            // The inserted audio is kept in the first set.
            node.pOldLists = inserted;
            spliced = wave->InsertData(first, length, node.pOldLists, kAllChannels, true);
            if (!spliced)
                return false;
            EnvelopesFollowInsert(*wave, first, length);
            wave->UpdateEffectUnits(kFollowInsert, first, length, node.pEffectsBefore.get(), node.pEffectsAfter.get(),
                                    kAllChannels, 0);
            if (dspId == kFadeRegionDSPID)
                wave->OffsetFileRegions(kFollowInsert, first, length);
        }
        wave->MoveLastKeyFramesToEnd();
    } else {
        const int64_t replaced = std::min(length, total - first);
        begin(wave_steps::PastedReplacement(first, replaced, length, selection));
        node.pOldLists[*channel] = CopyChannelRange(*wave, *channel, first, replaced);
        node.pNewLists[*channel] = CopyList(*wave, *channel, *clipboard.lists[0]);
        if (!node.pOldLists[*channel])
            return false;
        // With pad set a paste past the end lengthens every channel, as the replay expects.
        spliced = wave->RemoveData(first, replaced, length, node.pNewLists, selection, true, true);
        if (!spliced)
            return false;
        wave->UpdateEffectUnits(kFollowInsert, first, length, node.pEffectsBefore.get(), node.pEffectsAfter.get(),
                                selection, 0);
        if (wave->GetTotalSample() != total)
            wave->MoveLastKeyFramesToEnd();
    }
    wave->AddEditNode(std::move(node));
    KeepTwoKeyFrames(*wave);

    // A cancelled paste keeps its edit and its step.
    if (m_host->m_bCancel)
        return false;
    NotifyProgress(BV_NOTIFY_PROGRESS, 100);
    if (m_host->m_bCancel)
        return false;
    NotifyWaveChanged(*this, first, first + length - 1);
    UpdateTracksForWaveForm(wave);
    return spliced;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
