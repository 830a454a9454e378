// A region of the spectral view taken from the current waveform, and applied at a position of it.
#include <algorithm>
#include <new>
#include <set>
#include <string>

#include "core/Log.h"
#include "core/storage/VirtualWavList.h"
#include "editing/repair/SpectralState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

constexpr int64_t kFrame = 2048;
constexpr int64_t kMargin = 2 * kFrame;

// Positions are aligned in integers: a float holds sample positions exactly only up to 2^24.
int64_t CopyFirst(int64_t first) {
    return std::max<int64_t>(0, first / kFrame * kFrame - kMargin);
}

int64_t CopyLast(int64_t last, int64_t total) {
    const int64_t aligned = std::max<int64_t>(0, (last + kFrame - 1) / kFrame * kFrame + kMargin - 1);
    return aligned >= total ? total - 1 : aligned;
}

int32_t ColumnOf(int64_t position, int64_t columns, int64_t span) {
    if (columns < 1)
        return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(columns * position / span, 0, columns - 1));
}

}  // namespace

HRESULT CBrevasco::BVProcessMapChannelCache(SpectralMaskRecord& record) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || wave->GetTotalSample() < 1)
        return E_FAIL;
    const int64_t total = wave->GetTotalSample();
    const int64_t first = record.llFoundStart;
    const int64_t last = record.llFoundEnd;
    const int64_t span = record.llViewEnd - record.llViewStart + 1;
    if (first < 0 || last < first || first >= total || span < 1)
        return E_INVALIDARG;
    const int64_t a0 = CopyFirst(first);
    const int64_t a1 = CopyLast(last, total);
    const int64_t length = a1 - a0 + 1;

    // The copy is made apart, so that a selection matching no channel leaves the state empty, never half-filled.
    const uint32_t selection = m_waves->m_nChannelSelection;
    const int32_t channels = wave->GetChannelCount();
    std::vector<int32_t> sources;
    if (selection == kAllChannels) {
        for (int32_t c = 0; c < channels; ++c)
            sources.push_back(c);
    } else {
        int32_t index = -1;
        if (FindChannelByType(selection, &index) && index >= 0)
            sources.push_back(index);
    }
    ChannelCacheBuildState& state = m_spectral->m_ChannelCacheBuild;
    for (const WavListPtr& list : state.set.lists) {
        if (list)
            list->ReleaseData();
    }
    state.set.lists.clear();
    state.set.llLength = 0;
    if (sources.empty()) {
        DebugLogA("[FindChannelByType] not found!!!");
        return E_FAIL;
    }
    WavListVector lists;
    for (size_t slot = 0; slot < sources.size(); ++slot) {
        const int32_t c = sources[slot];
        auto list = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(slot), wave->GetChannelType(c));
        if (!wave->GetChannelList(static_cast<size_t>(c)).CopyRangeTo(a0, length, list.get()))
            return E_FAIL;
        lists.push_back(std::move(list));
    }
    state.set.lists = std::move(lists);
    state.set.llLength = length;
    state.set.format = *wave->GetWaveFormat();

    // A data block that is not replaced is dropped, never kept beside sizes that are not its own.
    state.region.nWidth = static_cast<uint32_t>(std::max(record.nWidth, 0));
    state.region.nHeight = static_cast<uint32_t>(std::max(record.nHeight, 0));
    std::vector<uint8_t>().swap(state.region.data);
    state.llAlignedFirst = a0;
    state.llAlignedLast = a1;
    state.llFirst = first;
    state.llLast = last;
    state.nFirstColumn = ColumnOf(a0, state.region.nWidth, span);
    state.nLastColumn = ColumnOf(a1, state.region.nWidth, span);

    if (state.region.nWidth == 0 || state.region.nHeight == 0 || !record.pMask)
        return E_FAIL;
    const size_t bytes = size_t{state.region.nWidth} * size_t{state.region.nHeight};
    try {
        state.region.data.assign(record.pMask, record.pMask + bytes);
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::BVProcessBuildChannelCache(SpectralMaskRecord& record) try {
    CWaveForm* wave = CurrentWaveForm();
    const ChannelCacheBuildState& own = m_spectral->m_ChannelCacheBuild;
    if (!wave || own.set.lists.empty() || record.llFoundStart < 0)
        return E_FAIL;
    const SampleRange report{record.llFoundStart, record.llFoundEnd};

    // The copy at the waveform's rate; a conversion that fails would paste at the wrong rate.
    ChannelCacheBuildState converted;
    const HRESULT resampled = ResampleChannelCacheBuild(converted, wave);
    if (resampled != S_OK && resampled != S_FALSE)
        return E_FAIL;
    const ChannelCacheBuildState& source = resampled == S_OK ? converted : own;

    const size_t copied = source.set.lists.size();
    for (size_t slot = 0; slot < std::size(record.pReferences); ++slot)
        record.pReferences[slot] = slot < copied ? source.set.lists[slot].get() : nullptr;
    const int64_t total = wave->GetTotalSample();
    record.referenceFormat = source.set.format;
    record.pReferenceData = source.region.data.empty() ? nullptr : const_cast<uint8_t*>(source.region.data.data());
    record.nReferenceWidth = source.region.nWidth;
    record.nReferenceHeight = source.region.nHeight;
    record.nReferenceFirstColumn = source.nFirstColumn;
    record.nReferenceLastColumn = source.nLastColumn;
    record.llReferenceFirst = source.llAlignedFirst;
    record.llReferenceLast = source.llAlignedLast;
    record.nCopyMode = copied == 1 ? 1 : 0;
    const int64_t length = source.llAlignedLast - source.llAlignedFirst + 1;
    record.llSelectionLength = source.llLast - source.llFirst + 1;
    record.llFoundEnd = record.llFoundStart + length;

    // A target that runs past the end first gets the missing samples as silence.
    int64_t gap = 0;
    record.llTailLength = 0;
    if (record.llFoundEnd >= total) {
        gap = record.llFoundEnd - total + 1;
        record.llTailLength = gap;
        const int32_t channels = wave->GetChannelCount();
        WavListVector silence;
        for (int32_t c = 0; c < channels; ++c) {
            silence.push_back(std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), wave->GetChannelType(c)));
            silence.back()->InsertSegment(0, CVirtualWavData(gap, 0, nullptr, static_cast<uint32_t>(c), true));
        }
        if (!wave->InsertData(std::max<int64_t>(total, 0), gap, silence, kAllChannels, true))
            return E_FAIL;
    }

    record.llFoundStart = CopyFirst(record.llFoundStart);
    record.llFoundEnd = record.llFoundStart + length;
    const bool rendered = RenderSpectralIntoWaveForm(record, report);
    if (resampled == S_OK) {
        // The converted copy ends with this command; the host's record must not point into it afterwards, and its
        // files, which nothing else uses, go with it.
        std::fill(std::begin(record.pReferences), std::end(record.pReferences), nullptr);
        record.pReferenceData = nullptr;
        const std::set<std::wstring> files = CacheFilesOf(converted.set.lists);
        converted = {};
        for (const std::wstring& path : files)
            RemoveCacheFile(path);
    }
    if (rendered)
        return S_OK;
    // A render that failed or was cancelled recorded nothing, so the silence goes again.
    if (gap > 0 && !wave->RemoveData(total, gap, 0, {}, kAllChannels, false, false))
        DebugLogA("CBrevasco::BVProcessBuildChannelCache, Error. The appended silence stays.");
    return E_FAIL;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
