#include <algorithm>
#include <new>
#include <vector>

#include "editing/repair/SpectralState.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

SpectralState::SpectralState() = default;
SpectralState::~SpectralState() = default;

namespace {

constexpr int32_t kPasteKind = 6;

/// The edit that a preview plays: with both modes 1 the selection alone (kind 2 for a repair, else 5), with mode A
/// off the selection alone, else the chosen edit.
int32_t PreviewKind(int32_t modeA, int32_t modeB, int32_t kind) {
    if (modeA == 1 && modeB == 1)
        return kind == 0 ? 2 : 5;
    return modeA == 0 ? 1 : kind;
}

}  // namespace

SpectralEngineWrapper* CBrevasco::SpectralEngine() {
    return m_spectral->m_engine.Get([]() -> std::unique_ptr<SpectralEngineWrapper> {
        try {
            return std::make_unique<SpectralEngineWrapper>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    });
}

bool CBrevasco::ProcessSpectralSelection(SpectralMaskRecord* record) try {
    SpectralEngineWrapper* engine = SpectralEngine();
    if (!engine || !record)
        return false;
    return SUCCEEDED(engine->ProcessSelection(CurrentWaveForm(), record));
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::SetSpectralParams(const SpectralMaskRecord* record) try {
    if (!record)
        return false;
    // The preview that reads the record runs on the playback thread, where the engine cannot be made.
    SpectralEngine();
    SpectralState& state = *m_spectral;
    const AutoLock guard(state.m_csSpectralParams);
    // The fields are kept even when the block is not; a block that cannot be copied is dropped, never kept beside
    // sizes that are not its own.
    state.m_SpectralParams = *record;
    state.m_SpectralParams.pMask = nullptr;
    std::vector<uint8_t>().swap(state.m_SpectralParamData);
    if (!record->pMask || record->nWidth < 0 || record->nHeight < 0)
        return false;
    const uint64_t bytes = static_cast<uint64_t>(record->nWidth) * static_cast<uint64_t>(record->nHeight);
    try {
        state.m_SpectralParamData.assign(record->pMask, record->pMask + bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    state.m_SpectralParams.pMask = state.m_SpectralParamData.data();
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::HasSpectralEngine() try {
    // A bridge without its engine could do nothing.
    SpectralEngineWrapper* engine = SpectralEngine();
    IZVAudSpectral* instance = nullptr;
    return engine && SUCCEEDED(engine->GetSpectralInstance(&instance));
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::GetSpectralInstance(void** instance) try {
    SpectralEngineWrapper* engine = SpectralEngine();
    IZVAudSpectral* found = nullptr;
    if (!instance || !engine || FAILED(engine->GetSpectralInstance(&found)))
        return false;
    *instance = found;
    return true;
} catch (...) {
    return AfterException(false);
}

HRESULT CBrevasco::RenderSpectralPreview(int64_t position, int64_t frames, std::span<float* const> out,
                                         int32_t& produced, CWaveForm* waveForm) try {
    produced = 0;
    if (!waveForm || position < 0 || frames < 1)
        return E_UNEXPECTED;
    const int32_t channels = waveForm->GetChannelCount();
    if (channels < 1 || channels > kMaxChannels || out.size() < static_cast<size_t>(channels))
        return E_UNEXPECTED;
    SpectralState& state = *m_spectral;
    const SpectralEditParams params{state.m_nSpectralSwitch, state.m_nSpectralLevel,
                                    PreviewKind(state.m_nSpectralModeA, state.m_nSpectralModeB, state.m_nSpectralKind),
                                    state.m_fSpectralAmount};
    // A run starts afresh at its first block: the engine forgets the cells and surroundings of the blocks before.
    // So does a block that does not follow the one before, after a seek, a loop or while rewinding.
    if (state.m_bSpectralFirstBlock.exchange(false) || position != state.m_llPreviewNext)
        state.m_llPreviewFirst = position;
    state.m_llPreviewNext = position + frames;

    for (int32_t c = 0; c < channels; ++c)
        std::fill_n(out[static_cast<size_t>(c)], frames, 0.0f);
    // What lies past the waveform's end, as a drain reads it, is silence.
    const int64_t inside = std::min(frames, waveForm->GetTotalSample() - position);
    if (inside > 0) {
        const AutoLock guard(state.m_csSpectralParams);
        SpectralMaskRecord record = state.m_SpectralParams;
        record.llEditStart = position;
        record.llEditEnd = position + inside - 1;
        // A paste places its copy at the found start; every other edit learns there that a run began.
        if (params.nKind != kPasteKind)
            record.llFoundStart = state.m_llPreviewFirst;
        int64_t made = 0;
        if (const HRESULT hr = ApplySpectralEngine(record, params, out.first(static_cast<size_t>(channels)), inside,
                                                   made, *waveForm, true);
            FAILED(hr))
            return hr;
    }
    // Every plane carries the block; a channel that is not selected stays silent.
    produced = static_cast<int32_t>(frames * channels * static_cast<int64_t>(sizeof(float)));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
