// The current effect rendered over a range, channel by channel, after an analysis pass.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <algorithm>

#include <brevasco/commands/EffectCommands.h>
#include <optional>
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/PlanarBuffer.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/effects/EffectRun.h"
#include "editing/effects/HeldState.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// The effect learns which pass and which channel it sees through these two parameters.
constexpr uint32_t kPassParam = 0;
constexpr uint32_t kChannelParam = 1;

// The analysis pass reports up to half, the write pass up to this.
constexpr int32_t kLastRenderProgress = 99;

}  // namespace

// Runs one pass over the inclusive range, each channel as a mono stream of its own. Pass 0 lets
// the effect analyse and drops its output; pass 1 writes the output to cache files, and only when
// all of them are complete replaces the range and records the undo step. A failure or cancel
// before that leaves the waveform as it was.
HRESULT CBrevasco::RenderEffectPass(uint32_t pass, int64_t first, int64_t last) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return E_UNEXPECTED;
    const int32_t channels = wave->GetChannelCount();
    // Both ends count: 100 to 149 is 50 frames.
    const int64_t length = last - first + 1;
    if (channels < 1 || !effect_run::RangeInside(*wave, first, last))
        return E_INVALIDARG;
    // One selected channel is rendered and replaced alone; the others keep their samples.
    std::optional<int32_t> only;
    if (m_waves->m_nChannelSelection != kAllChannels) {
        only = range_edit::SelectedChannel(*wave, m_waves->m_nChannelSelection);
        if (!only)
            return E_INVALIDARG;
    }
    const int32_t firstChannel = only ? *only : 0;
    const int32_t rendered = only ? 1 : channels;
    // The same mask goes into the undo step and into PutEffectOutput, so both speak of the same
    // channels.
    const uint32_t mask = only ? wave->GetChannelType(*only) : kAllChannels;
    // Frames of one pass over all rendered channels; progress divides by twice this, as there are
    // two passes.
    const int64_t total = rendered * length;
    const bool writing = pass == 1;

    ChannelCacheWriter files;
    if (writing) {
        files = ChannelCacheWriter(TempFolder(), static_cast<size_t>(rendered), CacheFileKind::Plain);
        if (const HRESULT hr = files.GetStatus(); FAILED(hr))
            return hr;
    }
    const WAVEFORMATEXTENSIBLE mono =
        MakeFloatFormat(1, wave->GetSampleRate(), SPEAKER_FRONT_CENTER, kExtensibleFromChannels);

    int64_t processed = 0;  // frames over all rendered channels of this pass
    for (int32_t c = firstChannel; c < firstChannel + rendered; ++c) {
        DSPBlockInfo info;
        {
            // The lock covers only the setup of this channel and is taken again for each block.
            // The instance can therefore change or go in between, which is why it is fetched and
            // tested anew each time.
            const AutoLock select(m_dsp->m_csSelectDSP);
            IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
            if (!dsp)
                return E_UNEXPECTED;
            const uint32_t channel = static_cast<uint32_t>(c);
            HRESULT hr = dsp->SetInputType(mono.Format);
            if (SUCCEEDED(hr))
                hr = dsp->QueryCapability(info);
            if (SUCCEEDED(hr)) {
                hr = effect_run::SetScalar(*dsp, kPassParam, pass);
                if (FAILED(hr))
                    DebugLogA("m_pDSPInst->SetParamValue failed= %.8x", static_cast<uint32_t>(hr));
            }
            if (SUCCEEDED(hr))
                hr = effect_run::SetScalar(*dsp, kChannelParam, channel);
            if (FAILED(hr))
                return hr;
        }
        // The format is mono, so these bytes belong to one channel and divide straight into
        // frames. A block smaller than one sample could not advance the loop.
        const uint32_t blockFrames = info.uInputBlockBytes / kBytesPerSample;
        if (blockFrames < 1)
            return E_FAIL;

        BlockLoopSettings settings;
        settings.channels = 1;
        settings.first = first;
        settings.count = length;
        settings.blockFrames = blockFrames;
        // Room for two blocks of whichever side is larger, since the last block may be longer than
        // the others. Input blocks of 4096 bytes and output blocks of 2048 give the larger of 1024
        // and 2048 frames, so 2048.
        settings.outputFrames = std::max(2 * info.uOutputBlockBytes / kBytesPerSample, 2 * blockFrames);
        settings.longLastBlock = true;
        settings.longLastBlockUpToTwo = true;
        settings.cancel = &m_host->m_bCancel;
        settings.onProgress = [&](double) {
            // The loop's own share covers a single channel, so it is ignored in favour of the
            // count over all channels. For two channels of 48000 frames total is 96000: the
            // analysis ends at 96000 of 192000, which is 50 percent, and the write pass goes on
            // from there.
            const double share = writing ? static_cast<double>(processed + total) : static_cast<double>(processed);
            auto percent = static_cast<int32_t>(share / static_cast<double>(2 * total) * 100.0);
            if (writing)
                percent = std::min(percent, kLastRenderProgress);
            ReportProgress(percent);
        };
        const auto read = [&](int64_t start, std::span<float* const> planes, uint32_t frames) {
            int64_t bytes = 0;
            wave->GetSamples(start, frames, planes[0], &bytes, c, false);
            processed += bytes / kBytesPerSample;
            return S_OK;
        };
        const auto process = [&](int64_t, std::span<const float* const> in, uint32_t frames,
                                 std::span<float* const> out, uint32_t& made) {
            const AutoLock select(m_dsp->m_csSelectDSP);
            IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
            if (!dsp)
                return E_UNEXPECTED;
            // On entry made is the room in the output, in frames; on return it is what the effect
            // gave. The effect counts the same in bytes.
            uint32_t bytes = made * kBytesPerSample;
            if (const HRESULT hr = dsp->Process(in, frames * kBytesPerSample, out, bytes); FAILED(hr))
                return hr;
            made = bytes / kBytesPerSample;
            return S_OK;
        };
        const auto write = [&](std::span<const float* const> planes, uint32_t frames) {
            // Files are numbered from 0 whatever channel is rendered: with channel 1 selected
            // alone, its output goes to file 0.
            return writing ? files[static_cast<size_t>(c - firstChannel)].Write(planes[0], frames) : S_OK;
        };
        const HRESULT hr = RunBlockLoop(settings, read, process, write);
        {
            // Comes before the result is tested, so the effect is also reset after a failed or
            // cancelled loop, and before the next channel starts.
            const AutoLock select(m_dsp->m_csSelectDSP);
            if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get())
                dsp->Reset();
        }
        if (FAILED(hr))
            return hr;
    }
    if (!writing)
        return S_OK;
    // A cancel that comes after the last block still leaves the waveform alone.
    if (m_host->m_bCancel)
        return E_ABORT;

    // The effect must give back as many frames as it got, or the waveform and its history would disagree.
    for (size_t file = 0; file < files.GetChannelCount(); ++file) {
        if (files[file].GetSampleCount() != length)
            return E_FAIL;
    }
    std::vector<CVirtualWavData> segments;
    if (const HRESULT hr = files.Finish(segments); FAILED(hr))
        return hr;

    WaveEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_RENDER_EFFECT;
    node.llStart = first;
    node.llLength = length;
    node.dwChannelMask = mask;
    node.pEffectsBefore = std::make_unique<EffectList>();
    node.pEffectsAfter = std::make_unique<EffectList>();
    // Both lists are read before the edit, so the step carries the same effect list on either
    // side.
    wave->GetCurrentEffectListHistory(node.pEffectsBefore.get());
    wave->GetCurrentEffectListHistory(node.pEffectsAfter.get());
    for (int32_t c = firstChannel; c < firstChannel + rendered; ++c) {
        const auto index = static_cast<size_t>(c);
        // The step's lists are indexed by channel, the segments by file. With channel 1 selected
        // alone, list 1 gets segment 0 and the other channels get no list here.
        node.pNewLists[index] =
            std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), Index2ChannelType(static_cast<uint32_t>(c)),
                                              segments[static_cast<size_t>(c - firstChannel)]);
        // The old audio has to be copied before PutEffectOutput replaces it, or undo would have
        // nothing to restore.
        node.pOldLists[index] = range_edit::CopyChannelRange(*wave, c, first, length);
        if (!node.pOldLists[index])
            return E_FAIL;
    }
    if (!wave->PutEffectOutput(first, length, length, node.pNewLists, mask))
        return E_FAIL;
    // Until this point each early return leaves the files to their writer, which removes them. Now
    // the waveform refers to them, so they must stay.
    CommitCacheFiles(files);
    wave->AddEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Turns the result into a bool and logs the failure; a cancelled pass counts as failed too.
bool CBrevasco::RenderEffectToCache(uint32_t pass, int64_t first, int64_t last) {
    const HRESULT hr = RenderEffectPass(pass, first, last);
    if (FAILED(hr))
        DebugLogA("[RenderEffectToCache] pass %u failed= %.8x", pass, static_cast<uint32_t>(hr));
    return SUCCEEDED(hr);
}

// The region lock is held over both passes, and the effect's own lock is taken inside it.
// Listeners hear of the change only after the write pass has succeeded.
bool CBrevasco::BVProcessRenderEffect(const SampleRange& range) {
    const AutoLock region(m_dsp->m_csDSPRegion);
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || !effect_run::RangeInside(*wave, range.first, range.last))
        return false;
    // The write pass only follows an analysis that saw the whole range.
    if (!RenderEffectToCache(0, range.first, range.last) || !RenderEffectToCache(1, range.first, range.last))
        return false;
    range_edit::NotifyWaveChanged(*this, range.first, range.last);
    return true;
}

// Renders the range in a single pass with all channels together, and puts the result into a held
// copy instead of the current waveform, which stays unchanged until the user decides. A failure or
// cancel keeps the copy that was held before.
bool CBrevasco::BVProcessApplyDSPToNewWave(const SampleRange& range) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (!m_dsp->m_pDSPInst)
            return false;
    }
    // A reference: the sizes are filled in place in the shared render state, not in a local copy.
    DSPBufferSizes& sizes = m_render->m_MixSetup.wave;
    if (FAILED(GetDSPBufferSize(sizes, BV_EFFECT_KIND_DSP, true)))
        return false;
    const int64_t first = range.first;
    const int64_t last = range.last;
    if (!effect_run::RangeInside(*wave, first, last))
        return false;
    const int32_t channels = wave->GetChannelCount();
    const uint32_t selection = m_waves->m_nChannelSelection;
    std::optional<int32_t> only;
    if (selection != kAllChannels) {
        only = range_edit::SelectedChannel(*wave, selection);
        if (!only)
            return false;
    }
    const int32_t frameBytes = sizes.nInputChannels * kBytesPerSample;
    // The planes below are indexed by the waveform's channels, so the effect must take exactly
    // that many. The output must hold at least one frame, or the loop would have no room for a
    // result.
    if (frameBytes < 1 || sizes.nInputBytes < 1 || sizes.nInputChannels != channels || sizes.nOutputBytes < frameBytes)
        return false;
    const uint32_t id = m_dsp->m_nCurDSPId;
    const int64_t length = last - first + 1;

    ChannelCacheWriter files(TempFolder(), only ? 1 : static_cast<size_t>(channels), CacheFileKind::Plain);
    HRESULT hr = files.GetStatus();
    if (SUCCEEDED(hr)) {
        // The flag is cleared before the run, set for the last block and cleared again afterwards,
        // so a later run does not start with it set.
        SetLastChunkParam(id == DSP_ID_PITCH_CORRECTION ? id : DSP_ID_NONE, false);
        // One frame more than the rounded-down size, to match blockFrames, which rounds up: 4100
        // bytes in frames of 8 give 512 + 1 here and 513 there.
        PlanarBuffer input(static_cast<size_t>(channels), static_cast<size_t>(sizes.nInputBytes / frameBytes) + 1);
        BlockLoopSettings settings;
        settings.channels = static_cast<uint32_t>(channels);
        settings.first = first;
        settings.count = length;
        settings.blockFrames = static_cast<uint32_t>((sizes.nInputBytes + frameBytes - 1) / frameBytes);
        settings.outputFrames = static_cast<uint32_t>(sizes.nOutputBytes / frameBytes);
        settings.cancel = &m_host->m_bCancel;
        // Of the effects here only the pitch correction hears of its last chunk.
        settings.onLastBlock = [&] { SetLastChunkParam(id == DSP_ID_PITCH_CORRECTION ? id : DSP_ID_NONE, true); };
        int64_t consumed = 0;
        settings.onProgress = [&](double) { ReportProgress(static_cast<int32_t>(consumed * 100 / length)); };
        // Reads nothing, because the loop's own input planes are not used: ProcessDSPBlock gets
        // the start, the waveform and the separate input buffer instead.
        const auto read = [](int64_t, std::span<float* const>, uint32_t) { return S_OK; };
        const auto process = [&](int64_t start, std::span<const float* const>, uint32_t frames,
                                 std::span<float* const> out, uint32_t& made) {
            int32_t produced = sizes.nOutputBytes;
            m_dsp->m_bApplyEffect = true;
            const HRESULT result = ProcessDSPBlock(start, input.Planes(), static_cast<int32_t>(frames) * frameBytes,
                                                   out, produced, wave, false, kAllChannels);
            if (FAILED(result))
                return result;
            consumed += frames;
            // The byte count covers all channels, hence the division by a whole frame; a negative
            // count is taken as no output.
            made = static_cast<uint32_t>(std::max(produced, 0) / frameBytes);
            return S_OK;
        };
        const auto write = [&](std::span<const float* const> planes, uint32_t frames) {
            for (size_t file = 0; file < files.GetChannelCount(); ++file) {
                // The effect processes all channels even when one is selected; the selection only
                // decides which plane is kept. With channel 1 selected, the single file gets plane
                // 1.
                const size_t plane = only ? static_cast<size_t>(*only) : file;
                if (const HRESULT result = files[file].Write(planes[plane], frames); FAILED(result))
                    return result;
            }
            return S_OK;
        };
        hr = RunBlockLoop(settings, read, process, write);
        SetLastChunkParam(id == DSP_ID_PITCH_CORRECTION ? id : DSP_ID_NONE, false);
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get())
            dsp->Reset();
    }
    // A cancel after the last block is caught here, before a held copy is made.
    if (SUCCEEDED(hr) && m_host->m_bCancel)
        hr = E_ABORT;
    // The held copy must have the length of the range on every processed channel.
    if (SUCCEEDED(hr) && files.GetSampleCount() != length)
        hr = E_FAIL;
    std::vector<CVirtualWavData> segments;
    if (SUCCEEDED(hr))
        hr = files.Finish(segments);
    WaveFormRef held;
    if (SUCCEEDED(hr)) {
        // The copy has the new segments in the range, on the selected channel or on all, and the
        // range keeps its length.
        held = range_edit::CopyWithRangeReplaced(*wave, first, length, length, segments, only, selection);
        if (!held)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        // The files are kept before the copy that refers to them is handed over. SetHeldWaveForm
        // then drops the previous copy and its curve file, and takes the new length of the range
        // to be the old one.
        CommitCacheFiles(files);
        SetHeldWaveForm(std::move(held), first, length);
    }
    // Completion is reported after a failure in the run as well, so only the return value tells
    // success; a cancelled run reports nothing more.
    if (!m_host->m_bCancel && m_host->m_nProgress != 100)
        ReportProgress(100);
    return SUCCEEDED(hr);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
