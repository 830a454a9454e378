// The current effect over whole waveforms, all channels at once: the sources of clips, and the tracks of a disc.
// A run is two passes: the effect analyses all the material, then processes it again into new cache files.
#include <brevasco/EditTypes.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>

#include <algorithm>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/effects/EffectRun.h"
#include "editing/mix/TrackState.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

constexpr uint32_t kAnalysePass = 0;
constexpr uint32_t kWritePass = 1;
// The effect reads the pass from parameter 0; parameter 1 gets 0.
constexpr uint32_t kPassParam = 0;
constexpr uint32_t kPassValueParam = 1;

}  // namespace

bool CBrevasco::ApplyDSPToRegionByChannel(uint32_t pass, int64_t total, const std::vector<CWaveForm*>& waves,
                                          MixEditNode* node, bool record, uint64_t& selection) {
    const AutoLock region(m_dsp->m_csDSPRegion);
    const bool writing = pass == kWritePass;
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (!m_dsp->m_pDSPInst || total <= 0)
            return false;
        if (!writing)
            selection = m_dsp->m_nSelection;
        else if (selection != m_dsp->m_nSelection)
            return false;
    }
    // The effect is held for one step at a time: waveform playback takes its lock for every block, and a start or a
    // seek of the mix for its reset, so neither waits for a whole pass. A step fails once another effect is selected.
    const auto withEffect = [&](auto&& use) -> HRESULT {
        const AutoLock select(m_dsp->m_csSelectDSP);
        IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
        if (!dsp || m_dsp->m_nSelection != selection)
            return E_FAIL;
        return use(*dsp);
    };
    std::vector<ChannelCacheWriter> outputs;  // one per waveform of a write pass; they remove their files unless kept
    int64_t processed = 0;
    for (CWaveForm* wave : waves) {
        if (!wave)
            return false;
        const int32_t channels = wave->GetChannelCount();
        const int64_t frames = wave->GetTotalSample();
        if (!IsUsableFormat(channels, wave->GetSampleRate()) || frames <= 0)
            return false;
        const auto n = static_cast<uint32_t>(channels);
        const uint32_t align = n * kBytesPerSample;
        const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(n, wave->GetSampleRate(), wave->GetOriginalChannelMask());
        DSPBlockInfo blocks;
        const HRESULT set = withEffect([&](IDSPInstance& dsp) {
            if (FAILED(dsp.SetInputType(format.Format)) || FAILED(dsp.QueryCapability(blocks)))
                return E_FAIL;
            // Each value in a zeroed cell of eight bytes, which an effect may read in either width.
            if (const HRESULT hr = effect_run::SetScalar(dsp, kPassParam, pass); FAILED(hr))
                DebugLogA("m_pDSPInst->SetParamValue failed= %.8x", static_cast<uint32_t>(hr));
            effect_run::SetScalar(dsp, kPassValueParam, uint32_t{0});
            return S_OK;
        });
        if (FAILED(set))
            return false;
        const uint32_t blockFrames = blocks.uInputBlockBytes / align;
        if (blockFrames == 0)
            return false;

        ChannelCacheWriter files;
        if (writing) {
            files = ChannelCacheWriter(TempFolder(), n, CacheFileKind::Plain);
            if (FAILED(files.GetStatus()))
                return false;
        }
        BlockLoopSettings run;
        run.channels = n;
        run.count = frames;
        run.blockFrames = blockFrames;
        run.outputFrames = std::max(2 * blockFrames, 2 * (blocks.uOutputBlockBytes / align));
        run.longLastBlock = true;
        run.cancel = &m_host->m_bCancel;
        run.onProgress = [&](double share) {
            const double done = static_cast<double>(processed) + share * static_cast<double>(frames);
            const double percent =
                (writing ? done + static_cast<double>(total) : done) / (2.0 * static_cast<double>(total)) * 100.0;
            ReportProgress(std::min(writing ? 99 : 100, static_cast<int32_t>(percent)));
        };
        const auto read = [&](int64_t start, std::span<float* const> planes, uint32_t count) {
            uint32_t got = 0;
            const HRESULT hr = wave->FillBuffer(planes.first(n), start, count * align, &got, kAllChannels, kFillPlanes);
            return FAILED(hr) ? hr : S_OK;
        };
        // The files keep the length of the input: what the effect does not give stays silent.
        const auto process = [&](int64_t start, std::span<const float* const> in, uint32_t count,
                                 std::span<float* const> out, uint32_t& made) -> HRESULT {
            if (start < 0) {
                made = 0;
                return S_OK;
            }
            uint32_t bytes = made * align;
            if (const HRESULT hr = withEffect(
                    [&](IDSPInstance& dsp) { return dsp.Process(in.first(n), count * align, out.first(n), bytes); });
                FAILED(hr))
                return hr;
            const uint32_t given = std::min(bytes / align, count);
            for (uint32_t c = 0; c < n; ++c)
                std::fill(out[c] + given, out[c] + count, 0.0f);
            made = count;
            return S_OK;
        };
        const auto write = [&](std::span<const float* const> planes, uint32_t count) -> HRESULT {
            return writing ? files.Write(planes.first(n), count) : S_OK;
        };
        const HRESULT hr = RunBlockLoop(run, read, process, write);
        withEffect([](IDSPInstance& dsp) {
            dsp.Reset();
            return S_OK;
        });
        if (FAILED(hr))
            return false;
        processed += frames;
        if (writing) {
            if (FAILED(files.Close()) || files.GetSampleCount() != frames)
                return false;
            outputs.push_back(std::move(files));
        }
    }
    if (!writing)
        return true;

    // Every waveform was rendered; only now does any of them change, all at once for the mix, which plays them.
    std::vector<WavListVector> newLists;
    for (size_t i = 0; i < waves.size(); ++i) {
        std::vector<CVirtualWavData> segments;
        if (FAILED(outputs[i].Finish(segments)))
            return false;
        WavListVector& lists = newLists.emplace_back();
        for (size_t c = 0; c < segments.size(); ++c) {
            const auto index = static_cast<uint32_t>(c);
            lists.push_back(std::make_shared<CVirtualWavList>(index, Index2ChannelType(index), std::move(segments[c])));
        }
    }
    if (record && node) {
        if (!node->vecItems)
            node->vecItems = new std::vector<EditNodeItem>();
        if (node->vecItems->size() < waves.size())
            node->vecItems->resize(waves.size());
    }
    {
        const MixLock lock = LockMix();
        for (size_t i = 0; i < waves.size(); ++i) {
            CWaveForm& wave = *waves[i];
            const int64_t frames = wave.GetTotalSample();
            if (record && node) {
                EditNodeItem& item = (*node->vecItems)[i];
                for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
                    auto old = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), wave.GetChannelType(c));
                    wave.GetChannelList(static_cast<size_t>(c)).CopyRangeTo(0, frames, old.get());
                    item.vecOldLists.push_back(std::move(old));
                    item.vecNewLists.push_back(newLists[i][static_cast<size_t>(c)]);
                }
            }
            if (!wave.RemoveData(0, frames, frames, newLists[i], kAllChannels, true, true))
                DebugLogA("CBrevasco::ApplyDSPToRegionByChannel, Error. RemoveData() fail");
        }
    }
    for (ChannelCacheWriter& files : outputs)
        CommitCacheFiles(files);
    return true;
}

HRESULT CBrevasco::ApplyDSPToWaveFormObjs(const std::vector<WaveObjOnTrack*>* clips) try {
    if (!clips)
        return E_UNEXPECTED;
    const AutoLock region(m_dsp->m_csDSPRegion);
    StartProgress();
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_APPLY_DSP_TO_WAVE_OBJS;
    auto items = std::make_unique<std::vector<EditNodeItem>>();
    node.vecItems = items.get();
    std::vector<CWaveForm*> waves;
    int64_t total = 0;
    for (const WaveObjOnTrack* entry : *clips) {
        auto* clip = entry ? dynamic_cast<CWaveFormObj*>(entry->pWaveFormObj) : nullptr;
        // The collection ends at the first entry that names no track of the mix.
        if (!clip || !clip->GetWaveForm() || !FindTrack(entry->nTrackID))
            break;
        // The whole source is processed and replayed, of which a remixed clip plays only pieces.
        const int64_t frames = clip->GetWaveForm()->GetTotalSample();
        total += frames;
        waves.push_back(clip->GetWaveForm());
        EditNodeItem& item = node.vecItems->emplace_back();
        item.nId = clip->GetTrackID();
        item.llStart = clip->GetObjPosition();
        item.llLength = frames;
        item.pWaveFormObj = clip;
    }
    // The write pass runs only after a good analysis, and the step holds exactly what it wrote.
    uint64_t selection = 0;
    if (waves.empty() || !ApplyDSPToRegionByChannel(kAnalysePass, total, waves, nullptr, false, selection) ||
        !ApplyDSPToRegionByChannel(kWritePass, total, waves, &node, true, selection)) {
        node.vecItems = nullptr;
        return E_FAIL;
    }
    items.release();  // the record owns them now
    AddMixEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::ApplyDSPToBurnList(const std::vector<BurnEntry*>* entries) try {
    if (!entries)
        return E_UNEXPECTED;
    const AutoLock region(m_dsp->m_csDSPRegion);
    StartProgress();
    std::vector<CWaveForm*> waves;
    int64_t total = 0;
    for (const BurnEntry* entry : *entries) {
        auto* wave = entry ? dynamic_cast<CWaveForm*>(entry->pWaveForm) : nullptr;
        if (!wave)
            return E_FAIL;
        total += wave->GetTotalSample();
        waves.push_back(wave);
    }
    uint64_t selection = 0;
    if (waves.empty() || !ApplyDSPToRegionByChannel(kAnalysePass, total, waves, nullptr, false, selection) ||
        !ApplyDSPToRegionByChannel(kWritePass, total, waves, nullptr, false, selection))
        return E_FAIL;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
