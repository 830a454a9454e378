// Several separate ranges of the current waveform at once: copied into the range list with their distances, deleted
// from a span of the waveform in one step, and pasted back at a position.
#include <brevasco/EditTypes.h>

#include <algorithm>

#include "core/AudioFormat.h"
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

/// Sorted by first frame; false, with the ranges sorted, when one is inverted, two overlap, or one leaves
/// [low, high].
bool SortAndCheck(std::vector<SampleRange>& ranges, int64_t low, int64_t high) {
    std::sort(ranges.begin(), ranges.end(),
              [](const SampleRange& a, const SampleRange& b) { return a.first < b.first; });
    for (size_t i = 0; i < ranges.size(); ++i) {
        const SampleRange& range = ranges[i];
        if (range.first > range.last || range.first < low || range.last > high)
            return false;
        if (i > 0 && range.first <= ranges[i - 1].last)
            return false;
    }
    return true;
}

/// What a step of slots 78 and 79 saves on each side of the edit: the samples of [start, start + length) of the
/// edited channels, the envelopes, the bookmarks and the chain.
bool SaveSide(CWaveForm& wave, WaveEditNode& node, size_t side, int64_t start, int64_t length,
              std::optional<int32_t> channel) {
    WavListArray& lists = side == kBeforeEdit ? node.pOldLists : node.pNewLists;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
        if (channel && c != *channel)
            continue;
        if (!(lists[c] = CopyChannelRange(wave, c, start, length)))
            return false;
    }
    SaveEnvelopes(wave, node, side);
    wave.CopyBookmark(&node.pBookmarks[side]);
    auto& chain = side == kBeforeEdit ? node.pEffectsBefore : node.pEffectsAfter;
    chain = std::make_unique<EffectList>();
    wave.GetCurrentEffectListHistory(chain.get());
    return true;
}

/// One range of the range list, or the part of a gap between two that lies beyond the end, as the waveform takes it.
struct Piece {
    int64_t start = 0;
    int64_t replaced = 0;  // frames of the waveform that it takes the place of
    int64_t length = 0;
    WavListArray lists;  // of the selected channels
};

/// Writes the piece over what lies there, lengthening the waveform where it reaches past the end; the envelopes and
/// units behind it move by what was added.
bool PasteRangeItem(CWaveForm& wave, const Piece& piece, uint32_t selection) {
    if (!wave.RemoveData(piece.start, piece.replaced, piece.length, piece.lists, selection, true, true))
        return false;
    const int64_t added = piece.length - piece.replaced;
    if (selection == kAllChannels && added > 0) {
        const int64_t end = piece.start + piece.replaced;
        wave.OffsetKeyFrame(kFollowInsert, end, added, nullptr, 0);
        wave.OffsetBalanceFrame(kFollowInsert, end, added, nullptr, 0);
        wave.UpdateEffectUnits(kFollowInsert, end, added, nullptr, nullptr, selection, 0);
    }
    return true;
}

}  // namespace

bool CBrevasco::CopyRangesToRangeList(std::vector<SampleRange>& ranges) try {
    std::vector<SampleRange> given = std::move(ranges);
    ranges.clear();
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || given.empty() || !SortAndCheck(given, 0, wave->GetTotalSample() - 1))
        return false;
    const uint32_t selection = ChannelSelection();
    std::optional<int32_t> channel;
    if (selection != kAllChannels && !(channel = SelectedChannel(*wave, selection)))
        return false;

    std::vector<ChannelListRange> list;
    const int64_t origin = given.front().first;
    for (const SampleRange& range : given) {
        ChannelListRange entry{
            .llLength = range.Length(), .llStartOffset = range.first - origin, .llEndOffset = range.last - origin};
        for (int32_t c = 0; c < wave->GetChannelCount(); ++c) {
            if (channel && c != *channel)
                continue;
            WavListPtr copy = CopyChannelRange(*wave, c, range.first, range.Length());
            if (!copy)
                return false;
            entry.lists.push_back(std::move(copy));
        }
        list.push_back(std::move(entry));
    }
    // The format describes the lists held: one channel's, or the waveform's.
    const WAVEFORMATEXTENSIBLE format =
        channel ? MakeFloatFormat(1, wave->GetSampleRate(), selection) : *wave->GetWaveFormat();
    m_waveClipboard->m_RangeList = {std::move(list), format};
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::DeleteRanges(const SampleRange* span, std::vector<SampleRange>& ranges, int32_t cacheId,
                             bool copyFirst) try {
    std::vector<SampleRange> removed = std::move(ranges);
    ranges.clear();
    CWaveForm* wave = CurrentWaveForm();
    if (!span || !wave || span->first < 0 || span->first > span->last || span->last >= wave->GetTotalSample())
        return false;
    // Sorted before anything is taken from them, so that every later range is found at its shifted place.
    if (removed.empty() || !SortAndCheck(removed, span->first, span->last))
        return false;
    const uint32_t selection = ChannelSelection();
    const bool all = selection == kAllChannels;
    std::optional<int32_t> channel;
    if (!all && !(channel = SelectedChannel(*wave, selection)))
        return false;

    // One channel is only silenced, so its ranges stay where they are, and so do the envelopes and the units.
    int64_t removedLength = 0;
    for (const SampleRange& range : removed)
        removedLength += all ? range.Length() : 0;
    WaveEditNode node = wave_steps::RangesDeleted(*span, span->Length() - removedLength, copyFirst, cacheId, selection);
    if (!SaveSide(*wave, node, kBeforeEdit, node.llStart, node.llLength, channel))
        return false;
    if (copyFirst) {
        std::vector<SampleRange> copy = removed;
        CopyRangesToRangeList(copy);
    }

    int64_t gone = 0;
    for (const SampleRange& range : removed) {
        const SampleRange at{range.first - gone, range.last - gone};
        if (!wave->CutWaveData(at.first, at.last, {}, selection))
            return false;
        if (all) {
            wave->OffsetKeyFrame(kFollowDelete, at.first, at.last, nullptr, 0);
            wave->OffsetBalanceFrame(kFollowDelete, at.first, at.last, nullptr, 0);
            wave->UpdateEffectUnits(kFollowDelete, at.first, at.last, nullptr, nullptr, selection, 0);
            gone += range.Length();
        }
    }
    if (all)
        wave->MoveLastKeyFramesToEnd();
    SaveSide(*wave, node, kAfterEdit, node.llStart, node.llStart2, channel);
    wave->AddEditNode(std::move(node));

    int64_t changed = span->first - 1;
    if (changed < 0)
        changed = wave->GetTotalSample() > 0 ? 0 : -1;
    NotifyWaveChanged(*this, changed, changed);
    return true;
} catch (...) {
    return AfterException(false);
}

void CBrevasco::PasteRangeList(int64_t position) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return;
    m_host->m_bCancel = false;
    const int64_t total = wave->GetTotalSample();
    if (m_waveClipboard->m_RangeList.ranges.empty() || position < 0 || position > total)
        return;
    const uint32_t selection = ChannelSelection();
    const bool all = selection == kAllChannels;
    std::optional<int32_t> channel;
    if (!all && !(channel = SelectedChannel(*wave, selection)))
        return;
    // Ranges of another rate are pasted from new files at the waveform's rate.
    std::vector<ChannelListRange> converted;
    const HRESULT matched = WriteChannelCacheAndPeaks(&converted, wave, true);
    if (FAILED(matched))
        return;
    const std::vector<ChannelListRange>& list = matched == S_FALSE ? m_waveClipboard->m_RangeList.ranges : converted;
    if (list.empty())
        return;
    const int32_t channels = wave->GetChannelCount();

    // Every range and gap is built aside first, as lists of each channel, so that a failure changes nothing.
    std::vector<Piece> pieces;
    const int64_t span = list.back().llEndOffset - list.front().llStartOffset + 1;
    int64_t end = total;  // of the waveform as the pieces before have left it
    const auto edited = [&](int32_t c) { return all || c == *channel; };
    for (size_t k = 0; k < list.size(); ++k) {
        const ChannelListRange& entry = list[k];
        Piece piece{.start = position + entry.llStartOffset, .length = entry.llLength};
        piece.replaced = std::clamp<int64_t>(end - piece.start, 0, piece.length);
        const int32_t copied = static_cast<int32_t>(entry.lists.size());
        int32_t monoTarget = -1;
        if (copied == 1)
            wave->FindChannelByType(channels >= 3 ? SPEAKER_FRONT_CENTER : SPEAKER_FRONT_LEFT, &monoTarget);
        for (int32_t c = 0; c < channels; ++c) {
            if (!edited(c))
                continue;
            const CVirtualWavList* source = nullptr;
            if (!all)
                source = (copied > c ? entry.lists[c] : entry.lists.front()).get();
            else if (copied == 1)
                source = c == monoTarget ? entry.lists.front().get() : nullptr;
            else if (c < copied)
                source = entry.lists[c].get();
            piece.lists[c] = source ? CopyList(*wave, c, *source) : SilentList(*wave, c, piece.length);
            if (!piece.lists[c] || piece.lists[c]->GetTotal() != piece.length)
                return;
        }
        end += piece.length - piece.replaced;
        pieces.push_back(std::move(piece));
        if (k + 1 < list.size()) {
            // A gap keeps what lies inside the waveform and is silence beyond its end.
            const int64_t gapFirst = position + entry.llEndOffset + 1;
            const int64_t gapLength = list[k + 1].llStartOffset - entry.llEndOffset - 1;
            const int64_t missing = std::clamp<int64_t>(gapFirst + gapLength - end, 0, gapLength);
            if (missing > 0) {
                Piece gap{.start = end, .replaced = 0, .length = missing};
                for (int32_t c = 0; c < channels; ++c) {
                    if (edited(c) && !(gap.lists[c] = SilentList(*wave, c, missing)))
                        return;
                }
                end += missing;
                pieces.push_back(std::move(gap));
            }
        }
    }

    WaveEditNode node = wave_steps::RangesPasted(position, std::min(span, total - position), span, selection);
    if (!SaveSide(*wave, node, kBeforeEdit, node.llStart, node.llLength, channel))
        return;

    for (const Piece& piece : pieces) {
        if (!PasteRangeItem(*wave, piece, selection)) {
            // Puts back what the pieces before have changed, as the undo of the whole paste would.
            const int64_t grown = wave->GetTotalSample() - total;
            wave->RemoveData(position, node.llLength + grown, node.llLength, node.pOldLists, selection, false, false);
            wave->UpdateKeyFrameList(node.pVolumeKeys[kBeforeEdit].get());
            wave->UpdateBalanceFrameList(node.pBalanceKeys[kBeforeEdit].get());
            wave->SetCurrentEffectListHistory(node.pEffectsBefore.get());
            return;
        }
    }
    if (wave->GetTotalSample() != total)
        wave->MoveLastKeyFramesToEnd();
    KeepTwoKeyFrames(*wave);
    SaveSide(*wave, node, kAfterEdit, position, std::min(span, wave->GetTotalSample() - position), channel);
    wave->AddEditNode(std::move(node));
} catch (...) {
    LogException();
}

}  // namespace brevasco
