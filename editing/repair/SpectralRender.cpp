// A spectral edit rendered into new cache files, block by block through the writer, and recorded as one step.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <algorithm>
#include <optional>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/VirtualWavList.h"
#include "editing/effects/EffectWriterState.h"
#include "editing/repair/SpectralState.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

constexpr int64_t kBlockFrames = 2048;  // the spectral engine's frame
constexpr int64_t kHalfBlock = kBlockFrames / 2;
constexpr int64_t kPasteKind = 6;
constexpr int32_t kFirstBlockProgress = 25;
constexpr int32_t kBlocksProgress = 60;
constexpr int32_t kWrittenProgress = 90;
constexpr int32_t kRecordedProgress = 95;
constexpr int32_t kDoneProgress = 100;

// In integers: a float holds sample positions exactly only up to 2^24.
int64_t RenderFirst(int64_t first) {
    return std::max<int64_t>(0, first / kBlockFrames * kBlockFrames);
}

int64_t RenderLast(int64_t last, int64_t total) {
    const int64_t aligned = (last + kBlockFrames - 1) / kBlockFrames * kBlockFrames - kHalfBlock - 1;
    return aligned >= total ? total - 1 : aligned;
}

}  // namespace

bool CBrevasco::BVProcessRenderMixIntoWave(SpectralMaskRecord& record) {
    return RenderSpectralIntoWaveForm(record, {record.llFoundStart, record.llFoundEnd});
}

bool CBrevasco::RenderSpectralIntoWaveForm(SpectralMaskRecord& record, SampleRange report) try {
    SpectralState& spectral = *m_spectral;
    const SpectralEditParams params{spectral.m_nSpectralSwitch, spectral.m_nSpectralLevel, spectral.m_nSpectralKind,
                                    spectral.m_fSpectralAmount};
    if (params.nKind == kPasteKind)
        report.last = record.llSelectionLength + report.first;
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || record.llFoundStart < 0 || record.llFoundEnd < 0)
        return false;
    const int64_t total = wave->GetTotalSample();
    const int32_t channels = wave->GetChannelCount();
    const int64_t a0 = RenderFirst(record.llFoundStart);
    const int64_t a1 = RenderLast(record.llFoundEnd, total);
    const int64_t tail = record.llTailLength;
    if (channels < 1 || channels > kMaxChannels || a1 <= a0 || a1 - a0 + 1 > total || tail < 0 || tail >= total)
        return false;
    const int64_t n = a1 - a0 + 1;
    const uint32_t selection = m_waves->m_nChannelSelection;
    std::optional<int32_t> only;
    if (selection != kAllChannels) {
        only = range_edit::SelectedChannel(*wave, selection);
        if (!only)
            return false;
    }
    SpectralEngineWrapper* engine = SpectralEngine();

    std::atomic<bool>& cancel = m_host->m_bCancel;
    SampleFileWriter& writer = m_effectWriter->m_writer;
    FreeOutputChunkList();
    m_effectWriter->m_nWriterMode = 1;
    record.llFoundStart = a0;
    record.llFoundEnd = a1;

    HRESULT hr = S_OK;
    bool started = false;
    bool diskFull = false;
    const auto count = static_cast<size_t>(channels);
    std::vector<std::vector<float>> planes(count, std::vector<float>(kBlockFrames));
    for (int64_t pos = a0; pos <= a1;) {
        if (cancel)
            break;
        const int64_t k = std::min(kBlockFrames, a1 - pos + 1);
        record.llEditStart = pos;
        record.llEditEnd = pos + k - 1;
        pos += k;
        const uint64_t expected = static_cast<uint64_t>(k) * sizeof(float);
        for (int32_t c = 0; c < channels && SUCCEEDED(hr); ++c) {
            std::vector<float>& plane = planes[static_cast<size_t>(c)];
            std::fill(plane.begin(), plane.end(), 0.0f);
            if (only && c != *only)
                continue;
            // A single copied channel pastes into every channel.
            const int32_t reference = only || (params.nKind == kPasteKind && record.nCopyMode == 1) ? 0 : c;
            uint64_t bytes = 0;
            hr =
                engine ? engine->ApplySpectralEdit(&record, &params, wave, reference, c, plane.data(), &bytes) : E_FAIL;
            if (SUCCEEDED(hr) && bytes != expected)
                hr = E_FAIL;  // a short block would shorten the waveform
        }
        if (FAILED(hr))
            break;
        const int64_t chunkBytes = k * channels * static_cast<int64_t>(sizeof(float));
        if (!HasEnoughDiskSpace(static_cast<uint64_t>(chunkBytes + chunkBytes / 250), TempFolder())) {
            hr = E_OUTOFMEMORY;
            diskFull = true;
            cancel = true;
            break;
        }
        OutputChunk chunk;
        chunk.data.resize(static_cast<size_t>(k) * count);
        for (size_t f = 0; f < static_cast<size_t>(k); ++f)
            for (size_t c = 0; c < count; ++c)
                chunk.data[f * count + c] = planes[c][f];
        chunk.nBytes = static_cast<int32_t>(chunkBytes);
        if (!started) {
            if (!StartSampleFileWriter(static_cast<uint32_t>(channels))) {
                hr = E_OUTOFMEMORY;
                diskFull = writer.DiskFull();
                cancel = true;
                break;
            }
            started = true;
        }
        if (hr = writer.Push(std::move(chunk)); FAILED(hr))
            break;
        ReportProgress(static_cast<int32_t>((pos - a0) * kBlocksProgress / n + kFirstBlockProgress));
    }

    std::vector<CVirtualWavData> segments;
    if (started) {
        const HRESULT written = writer.Finish(segments);
        ReportProgress(kWrittenProgress);
        if (writer.DiskFull()) {
            diskFull = true;
            hr = E_OUTOFMEMORY;
            cancel = true;
        } else if (SUCCEEDED(hr) && FAILED(written)) {
            hr = written;
        }
    }
    NotifyProgress(BV_NOTIFY_PROCESS_END, hr);

    bool recorded = false;
    if (SUCCEEDED(hr) && !cancel) {
        const int64_t newLength = segments.empty() ? 0 : segments.front().GetLength();
        WaveEditNode node;
        node.nCacheId = record.nCacheId >= 0 ? record.nCacheId : -1;
        // The silence that the paste appended belongs to the step: undo takes it away again.
        const int64_t end = tail > 0 ? total - tail - 1 : a1;
        if (!started || newLength != n)
            hr = E_FAIL;
        else
            hr = CreateRenderEditNode(node, {a0, std::min(end, total - 1)}, newLength, writer.GetPaths());
        if (SUCCEEDED(hr)) {
            // Past the rendered range the channels keep their own samples up to the new end.
            const int64_t gap = tail > 0 ? total - a1 - 1 : 0;
            for (int32_t c = 0; c < channels && gap > 0; ++c) {
                if (only && c != *only)
                    continue;
                if (!wave->GetChannelList(static_cast<size_t>(c))
                         .CopyRangeTo(a1 + 1, gap, node.pNewLists[static_cast<size_t>(c)].get()))
                    hr = E_FAIL;
            }
            node.llLength2 += gap;
            // The joins are smoothed in the step's own lists, so that a redo gives the same samples.
            if (SUCCEEDED(hr) && !wave->RemoveData(a0, n + gap, node.llLength2, node.pNewLists, selection, true, true))
                hr = E_FAIL;
            if (SUCCEEDED(hr)) {
                if (tail > 0)
                    wave->MoveLastKeyFramesToEnd();
                ReportProgress(kRecordedProgress);
                node.pUndoValues = {report.first, report.last};
                node.pRedoValues = {report.first, report.last};
                wave->AddEditNode(std::move(node));
                recorded = true;
            }
        }
    }
    if (recorded)
        writer.Commit();
    else
        writer.Abandon();

    FreeOutputChunkList();
    if (cancel) {
        hr = E_FAIL;
        if (recorded) {
            // The step is taken back at once and forgotten; the one before it stays the last applied one.
            const int32_t index = wave->GetEditNodeIndex();
            if (WaveEditNode* node = wave->GetEditNode(index)) {
                ProcessEditNode(node, true);
                wave->ReleaseEditNodeCaches(index);
            }
        }
    }
    m_effectWriter->m_nWriterMode = -1;

    WaveChangeInfo info;
    info.llFirst = report.first;
    info.llLast = report.last;
    info.bValid = 1;
    NotifyHost(BV_NOTIFY_WAVE_CHANGED, reinterpret_cast<intptr_t>(&info));
    if (!cancel && !diskFull)
        ReportProgress(kDoneProgress);
    UpdateTracksForWaveForm(wave);
    if (FAILED(hr))
        DebugLogA("CBrevasco::RenderSpectralIntoWaveForm, Error. hr = 0x%08X", static_cast<uint32_t>(hr));
    return SUCCEEDED(hr);
} catch (...) {
    m_effectWriter->m_writer.Abandon();
    m_effectWriter->m_nWriterMode = -1;
    return AfterException(false);
}

}  // namespace brevasco
