// New waveforms: empty ones, copies, and those built over decoded cache files.
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/WavData.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

constexpr std::wstring_view kPeakExtension = L".pk";

}  // namespace

WaveFormRef CBrevasco::NewWaveForm() {
    WaveFormRef wave = WaveFormRef::Make();
    wave->SetNotifyCallback(&CBrevasco::ForwardHostNotification, this);
    return wave;
}

WaveFormRef CBrevasco::CreateWaveForm(CWaveForm* source) {
    if (!source)
        return nullptr;
    WaveFormRef wave = NewWaveForm();
    wave->InitLike(*source);
    return wave;
}

IWaveForm* CBrevasco::DuplicateWaveForm(IWaveForm* source) try {
    auto* wave = dynamic_cast<CWaveForm*>(source);
    if (!wave)
        return nullptr;
    // A copy of a waveform without a source path would be blank, so none is made.
    return WaveFormRef::MakeCopy(wave, true).Detach();
} catch (...) {
    return AfterException<IWaveForm*>(nullptr);
}

bool CBrevasco::CreateWaveFormFromCacheFile(CWaveForm* waveForm) try {
    if (!waveForm)
        return false;
    const std::vector<ChannelPathEntry>& files = waveForm->GetChannelPaths();
    const WaveFormMediaInfo& media = *waveForm->GetMediaInfo();
    int64_t total = 0;
    for (size_t i = 0; i < files.size() && i < kMaxChannels; ++i) {
        const ChannelPathEntry& entry = files[i];
        const int64_t bytes = entry.path.empty() ? 0 : static_cast<int64_t>(GetFileSize64(entry.path));
        if (bytes == 0) {
            DebugLogW(L"[ProcessCommand] CreateWaveFormFromCacheFile() The cached file size = 0");
            continue;
        }
        const int64_t samples = bytes / static_cast<int64_t>(sizeof(float));
        CVirtualWavList& list = waveForm->GetChannelList(i);
        if (list.GetSegmentCount() > 0 && list.GetTotal() > 0) {
            total = list.GetTotal();
            continue;
        }
        std::shared_ptr<CWavData> data;
        if (FAILED(CWavData::Open(entry.path, samples, 1, data)) || !data) {
            DebugLogW(L"[ProcessCommand] [ERROR] CreateWaveFormFromCacheFile() New CVirtualWavData failed!!!");
            continue;
        }
        data->SetReferSrc(waveForm->GetFilePath());
        data->SetReferSrcChannelIndex(static_cast<int32_t>(i));
        data->SetReferSrcRange(media.llVideoTrimIn, media.llVideoTrimOut);
        data->AttachPeakFile(entry.path + std::wstring(kPeakExtension));
        list = CVirtualWavList(static_cast<uint32_t>(i), entry.channelType,
                               CVirtualWavData(samples, 0, std::move(data), entry.channelType));
        list.SetTotal(samples);
        total = samples;
    }
    if (waveForm->GetTotalSample() == 0) {
        // The last entry that had samples gives the length.
        if (total <= 0)
            return false;
        waveForm->SetLength(total);
        waveForm->SetOriginalTotalSample(total);
        waveForm->ResetView();
        waveForm->MoveLastKeyFramesToEnd();
    }
    return true;
} catch (...) {
    return AfterException(false);
}

// Unavailable.
HRESULT CBrevasco::CreateRenderEditNode(WaveEditNode&, SampleRange, int64_t, std::span<const std::wstring>) {
    return E_FAIL;
}

void CBrevasco::GetCurrentEffectListHistory(std::vector<MasterEffectListEntry>* effects) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave || !effects) {
        DebugLogW(L"[ProcessCommand] GetCurrentEffectListHistory() Error.  m_WavForm or vecEffectList is NULL!");
        return;
    }
    wave->GetCurrentEffectListHistory(effects);
} catch (...) {
    LogException();
}

void CBrevasco::SetCurrentEffectListHistory(const std::vector<MasterEffectListEntry>* effects) try {
    if (CWaveForm* wave = CurrentWaveForm(); wave && effects)
        wave->SetCurrentEffectListHistory(effects);
} catch (...) {
    LogException();
}

}  // namespace brevasco
