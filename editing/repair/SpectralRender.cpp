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
#include "effects/run/FullDiskStop.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// Both range ends are cut on this grid, and the render loop advances by it. Only the last block of
// a run may be shorter.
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
    // The start moves down to a block boundary, so 5000 becomes 4096. A negative position becomes
    // 0.
    return std::max<int64_t>(0, first / kBlockFrames * kBlockFrames);
}

// The end is inclusive and lies half a block before the first boundary at or after last: 5000
// rounds up to 6144 and gives 5119. A result at or past the waveform's end becomes its last
// sample. A small last can give a negative value, as 0 gives -1025, which the caller has to
// reject.
int64_t RenderLast(int64_t last, int64_t total) {
    const int64_t aligned = (last + kBlockFrames - 1) / kBlockFrames * kBlockFrames - kHalfBlock - 1;
    return aligned >= total ? total - 1 : aligned;
}

}  // namespace

std::set<std::wstring> CacheFilesOf(std::span<const WavListPtr> lists) {
    std::set<std::wstring> paths;
    for (const WavListPtr& list : lists) {
        // A null list yields an empty temporary, so it adds nothing, and the loop keeps that
        // temporary alive while it runs. Segments without an owner have no file and are passed
        // over.
        for (const CVirtualWavData& segment : list ? list->GetSegments() : std::vector<CVirtualWavData>{}) {
            if (segment.GetOwner())
                paths.insert(segment.GetOwner()->GetPath());
        }
    }
    return paths;
}

bool CBrevasco::BVProcessRenderMixIntoWave(SpectralMaskRecord& record) {
    // Only an applied region appends silence, which its undo takes away again; here nothing was appended, and a tail
    // would make the undo cut the waveform's own end.
    record.llTailLength = 0;
    // The range is copied into the second argument here, before the render overwrites both fields
    // with block-aligned positions. The host is thus told of the range as it was asked for.
    return RenderSpectralIntoWaveForm(record, {record.llFoundStart, record.llFoundEnd});
}

// Runs the edit on one block, channel by channel, with one buffer for each channel of the
// waveform. Buffers of channels outside the selection are not touched, so the caller has to clear
// them first. The byte count in produced covers the processed channels only, and after a failure
// it may hold the part done so far.
HRESULT CBrevasco::ApplySpectralEngine(SpectralMaskRecord& record, const SpectralEditParams& params,
                                       std::span<float* const> buffers, int64_t frames, int64_t& produced,
                                       CWaveForm& wave, bool preview) {
    const int32_t channels = wave.GetChannelCount();
    if (buffers.size() < static_cast<size_t>(std::max(channels, 0)) || frames < 1)
        return E_UNEXPECTED;
    produced = 0;
    SpectralEngineWrapper* engine = SpectralEngine();
    if (!engine)
        return E_FAIL;
    const uint32_t selection = m_waves->m_nChannelSelection;
    std::optional<int32_t> only;
    if (selection != kAllChannels) {
        only = range_edit::SelectedChannel(wave, selection);
        if (!only)
            return E_FAIL;
    }
    // Bytes of one channel's block: 2048 frames make 8192.
    const uint64_t expected = static_cast<uint64_t>(frames) * sizeof(float);
    for (int32_t c = 0; c < channels; ++c) {
        if (only && c != *only)
            continue;
        // A single copied channel pastes into every channel.
        const int32_t reference = only || (params.nKind == kPasteKind && record.nCopyMode == 1) ? 0 : c;
        uint64_t bytes = 0;
        const HRESULT hr =
            engine->ApplySpectralEdit(&record, &params, &wave, reference, c, buffers[static_cast<size_t>(c)], &bytes,
                                      preview ? SpectralRun::kPreview : SpectralRun::kRender);
        if (FAILED(hr))
            return hr;
        if (bytes != expected)
            return E_FAIL;  // a short block would shorten the waveform
        produced += static_cast<int64_t>(bytes);
    }
    return S_OK;
}

// Renders the aligned range into the effect writer and leaves Commit or Abandon to the caller. A
// cancel ends the loop without an error, so S_OK alone doesn't mean a complete render; the caller
// also has to look at the cancel flag, at started and at the length in totalBytes.
HRESULT CBrevasco::RenderSpectralToEffectFiles(SpectralMaskRecord& record, bool& started, int64_t& totalBytes,
                                               FullDiskStop& stop) {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || wave->GetChannelCount() < 1 || wave->GetChannelCount() > kMaxChannels)
        return S_OK;
    const int64_t total = wave->GetTotalSample();
    const int64_t a0 = RenderFirst(record.llFoundStart);
    const int64_t a1 = RenderLast(record.llFoundEnd, total);
    // The engine is handed this record with each block, so it sees the aligned range. The range
    // that came in is gone afterwards.
    record.llFoundStart = a0;
    record.llFoundEnd = a1;
    const int32_t channels = wave->GetChannelCount();
    const auto count = static_cast<size_t>(channels);
    const int64_t length = a1 - a0 + 1;
    const SpectralState& spectral = *m_spectral;
    // The options are read once, so a change by the host in the middle of a render can't split the
    // edit between two settings.
    const SpectralEditParams params{spectral.m_nSpectralSwitch, spectral.m_nSpectralLevel, spectral.m_nSpectralKind,
                                    spectral.m_fSpectralAmount};
    std::atomic<bool>& cancel = m_host->m_bCancel;
    SampleFileWriter& writer = m_effectWriter->m_writer;
    FreeOutputChunkList();

    HRESULT hr = S_OK;
    bool diskFull = false;
    std::vector<std::vector<float>> planes(count, std::vector<float>(kBlockFrames));
    std::vector<float*> pointers;
    for (std::vector<float>& plane : planes)
        pointers.push_back(plane.data());
    for (int64_t pos = a0; pos <= a1;) {
        if (cancel)
            break;
        // A range of 5120 frames runs as blocks of 2048, 2048 and 1024. The edit end is inclusive,
        // hence the minus one below.
        const int64_t k = std::min(kBlockFrames, a1 - pos + 1);
        record.llEditStart = pos;
        record.llEditEnd = pos + k - 1;
        pos += k;
        // Without this, a channel that the selection leaves out would carry the samples of
        // uninitialised or earlier use into the chunk; it has to be silence.
        for (std::vector<float>& plane : planes)
            std::fill(plane.begin(), plane.end(), 0.0f);
        int64_t produced = 0;
        if (hr = ApplySpectralEngine(record, params, pointers, k, produced, *wave); FAILED(hr))
            break;
        const int64_t chunkBytes = k * channels * static_cast<int64_t>(sizeof(float));
        // The block needs its own size plus 0.4 percent: 2048 stereo frames are 16384 bytes, and
        // 16449 are asked for.
        if (!HasEnoughDiskSpace(static_cast<uint64_t>(chunkBytes + chunkBytes / 250), TempFolder())) {
            hr = E_OUTOFMEMORY;
            diskFull = true;
            break;
        }
        OutputChunk chunk;
        chunk.data.resize(static_cast<size_t>(k) * count);
        // The writer takes interleaved frames, while the engine fills one plane per channel.
        for (size_t f = 0; f < static_cast<size_t>(k); ++f)
            for (size_t c = 0; c < count; ++c)
                chunk.data[f * count + c] = planes[c][f];
        chunk.nBytes = static_cast<int32_t>(chunkBytes);
        // The writer starts only once a first block has been made, so an edit that fails at once
        // leaves started false and nothing to finish.
        if (!started) {
            if (!StartSampleFileWriter(static_cast<uint32_t>(channels))) {
                hr = E_OUTOFMEMORY;
                diskFull = writer.DiskFull();
                break;
            }
            stop.Watch(writer);
            m_effectWriter->m_nWriterMode = 1;
            started = true;
        }
        if (hr = writer.Push(std::move(chunk)); FAILED(hr))
            break;
        totalBytes += chunkBytes;
        // pos already points past this block, so the value climbs from above 25 to 85 at the last
        // one and stays below the 90 reported after Finish.
        ReportProgress(static_cast<int32_t>((pos - a0) * kBlocksProgress / length + kFirstBlockProgress));
    }

    // Finish also runs after an error or a cancel, because the writer has been started. An earlier
    // error is kept over the one it returns.
    if (started) {
        std::vector<CVirtualWavData> segments;
        const HRESULT written = writer.Finish(segments);
        ReportProgress(kWrittenProgress);
        if (SUCCEEDED(hr) && FAILED(written))
            hr = written;
        diskFull = diskFull || writer.DiskFull();
    }
    // This code is how the caller recognises a full disk, so it replaces whatever error came
    // first.
    if (diskFull) {
        hr = E_OUTOFMEMORY;
        stop.Stop();
    }
    NotifyProgress(BV_NOTIFY_PROCESS_END, hr);
    return hr;
}

// Renders the found range, swaps the result into the waveform and records it as one undoable step.
// The order matters: render, build the node, replace the samples, add the node, then commit the
// files, and only then honour a late cancel by undoing the step. The host is notified on failure
// too, once the render has been tried.
bool CBrevasco::RenderSpectralIntoWaveForm(SpectralMaskRecord& record, SampleRange report) try {
    if (m_spectral->m_nSpectralKind == kPasteKind)
        report.last = record.llSelectionLength + report.first;
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || record.llFoundStart < 0 || record.llFoundEnd < 0)
        return false;
    const int64_t total = wave->GetTotalSample();
    const int32_t channels = wave->GetChannelCount();
    // These must be the same roundings as in the renderer, taken before it changes the record,
    // since the length written is compared with n below.
    const int64_t a0 = RenderFirst(record.llFoundStart);
    const int64_t a1 = RenderLast(record.llFoundEnd, total);
    const int64_t tail = record.llTailLength;
    // Rounding can turn a short range around: 4096 to 4096 gives a start of 4096 and an end of
    // 3071, which is refused here.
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

    std::atomic<bool>& cancel = m_host->m_bCancel;
    SampleFileWriter& writer = m_effectWriter->m_writer;
    bool started = false;
    int64_t totalBytes = 0;
    // Lifted when the render has ended, so that the flag is the host's again.
    FullDiskStop fullDiskStop(cancel);
    HRESULT hr = RenderSpectralToEffectFiles(record, started, totalBytes, fullDiskStop);
    const bool diskFull = hr == E_OUTOFMEMORY;

    bool recorded = false;
    std::set<std::wstring> made;  // the files that the recorded step alone uses
    if (SUCCEEDED(hr) && !cancel) {
        const int64_t newLength = totalBytes / (channels * static_cast<int64_t>(sizeof(float)));
        WaveEditNode node;
        node.nCacheId = record.nCacheId >= 0 ? record.nCacheId : -1;
        // The silence that the paste appended belongs to the step: undo takes it away again.
        const int64_t end = tail > 0 ? total - tail - 1 : a1;
        // All three lengths have to agree, as a missing frame would shift everything behind the
        // range.
        if (!started || newLength != n || writer.GetWrittenFrames() != n)
            hr = E_FAIL;
        else
            hr = CreateRenderEditNode(node, {a0, std::min(end, total - 1)}, newLength, writer.GetPaths());
        if (SUCCEEDED(hr)) {
            // Past the rendered range the channels keep their own samples up to the new end.
            const int64_t gap = tail > 0 ? total - a1 - 1 : 0;
            // With 10000 samples, a tail of 1000 and a1 at 9215, the old range ends at 8999 and
            // the gap is the 784 samples from 9216 on.
            for (int32_t c = 0; c < channels && gap > 0; ++c) {
                if (only && c != *only)
                    continue;
                if (!wave->GetChannelList(static_cast<size_t>(c))
                         .CopyRangeTo(a1 + 1, gap, node.pNewLists[static_cast<size_t>(c)].get()))
                    hr = E_FAIL;
            }
            node.llLength2 += gap;
            // The joins are smoothed in the step's own lists, so that a redo gives the same samples.
            const std::set<std::wstring> before = CacheFilesOf(node.pNewLists);
            if (SUCCEEDED(hr) && !wave->RemoveData(a0, n + gap, node.llLength2, node.pNewLists, selection, true, true))
                hr = E_FAIL;
            // Files that appear only after RemoveData hold the smoothed joins. Those listed before
            // may belong to the waveform's other audio, through the copied gap, and must not be
            // deleted on a cancel; the writer's own files are therefore added separately.
            for (const std::wstring& path : CacheFilesOf(node.pNewLists)) {
                if (!before.contains(path))
                    made.insert(path);
            }
            for (const std::wstring& path : writer.GetPaths())
                made.insert(path);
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
    // The flag is read again because it may have been set after the check that let the step be
    // recorded.
    if (cancel) {
        hr = E_FAIL;
        if (recorded) {
            // The step is taken back at once and forgotten; the one before it stays the last applied one.
            const int32_t index = wave->GetEditNodeIndex();
            if (WaveEditNode* node = wave->GetEditNode(index)) {
                // The undo comes before the files are removed, so that the waveform no longer
                // plays from them.
                ProcessEditNode(node, true);
                wave->ReleaseEditNodeCaches(index);
                // Nothing else holds the rendered files and the smoothed joins, so they go at once.
                for (const std::wstring& path : made)
                    RemoveCacheFile(path);
            }
        }
    }
    m_effectWriter->m_nWriterMode = -1;

    WaveChangeInfo info;
    info.llFirst = report.first;
    info.llLast = report.last;
    info.bValid = 1;
    NotifyHost(BV_NOTIFY_WAVE_CHANGED, reinterpret_cast<intptr_t>(&info));
    // Other failures still report completion; they show in the return value.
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
