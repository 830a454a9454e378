// New waveforms: empty ones, copies, and those built over decoded cache files.
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/VirtualWavData.h"
#include "core/storage/VirtualWavList.h"
#include "core/storage/WavData.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveEditNode.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// The extension is added after the whole path and does not take the place of an existing one:
// "ch0.dat" pairs with "ch0.dat.pk".
constexpr std::wstring_view kPeakExtension = L".pk";

}  // namespace

WaveFormRef CBrevasco::NewWaveForm() {
    WaveFormRef wave = WaveFormRef::Make();
    // `this` is the callback's context, so the kernel must still exist whenever the waveform sends
    // a notification.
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
    // The cast gives null for a null source as well as for one that is not a CWaveForm, so one
    // test covers both. On success Detach gives up the smart reference and the caller owns the
    // returned pointer.
    auto* wave = dynamic_cast<CWaveForm*>(source);
    if (!wave)
        return nullptr;
    // A copy of a waveform without a source path would be blank, so none is made.
    return WaveFormRef::MakeCopy(wave, true).Detach();
} catch (...) {
    return AfterException<IWaveForm*>(nullptr);
}

// Gives each channel a list with a single segment over its cache file. A channel with an empty
// path, an empty file or a file that fails to open is skipped, so true means that the waveform has
// a length, not that each channel got audio.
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
        // The file is taken as bare 32-bit floats of one channel: 192000 bytes are 48000 samples.
        // A remainder of less than one float is dropped.
        const int64_t samples = bytes / static_cast<int64_t>(sizeof(float));
        CVirtualWavList& list = waveForm->GetChannelList(i);
        // A channel that already has audio is left alone, so a second call fills just the gaps.
        // Its length still counts as a candidate for the waveform's.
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
        // `list` refers to the waveform's own channel list, so this assignment changes the
        // waveform. The data object is moved away here, which is why its source and peak file are
        // set first.
        list = CVirtualWavList(static_cast<uint32_t>(i), entry.channelType,
                               CVirtualWavData(samples, 0, std::move(data), entry.channelType));
        list.SetTotal(samples);
        total = samples;
    }
    // A waveform that already has a length keeps it, together with its view and key frames.
    if (waveForm->GetTotalSample() == 0) {
        // The last entry that had samples gives the length.
        if (total <= 0)
            return false;
        // The length is set before the last key frames move, because it decides where the end is.
        waveForm->SetLength(total);
        waveForm->SetOriginalTotalSample(total);
        waveForm->ResetView();
        waveForm->MoveLastKeyFramesToEnd();
    }
    return true;
} catch (...) {
    return AfterException(false);
}

// Fills `node` with a step that swaps the selected range for rendered files, one file per channel
// or files[0] for a single selected channel. The waveform itself stays unchanged;
// StepReplay::RangeReplacement applies such a node.
HRESULT CBrevasco::CreateRenderEditNode(WaveEditNode& node, SampleRange range, int64_t newLength,
                                        std::span<const std::wstring> files) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return E_UNEXPECTED;
    const int32_t channels = wave->GetChannelCount();
    const uint32_t selection = ChannelSelection();
    const bool all = selection == kAllChannels;
    // `last` is inclusive: with 48000 samples the highest valid value is 47999. The channel count
    // is checked before it is cast to size_t, where a negative count would become huge.
    if (range.first < 0 || range.last < range.first || range.last >= wave->GetTotalSample() || newLength < 0 ||
        channels < 1 || channels > kMaxChannels || files.size() < (all ? static_cast<size_t>(channels) : 1u))
        return E_INVALIDARG;

    // Everything is built aside; the node changes only once all of it exists.
    WavListArray oldLists;
    WavListArray newLists;
    std::vector<std::wstring> listed;
    for (int32_t i = 0; i < channels; ++i) {
        const uint32_t type = wave->GetChannelType(i);
        const auto index = static_cast<uint32_t>(i);
        // A channel outside the selection still gets an empty new list, while its old list stays
        // null.
        newLists[i] = std::make_shared<CVirtualWavList>(index, type);
        if (!all && type != selection)
            continue;
        const std::wstring& file = all ? files[i] : files[0];
        std::shared_ptr<CWavData> data;
        if (FAILED(CWavData::Open(file, newLength, 1, data)) || !data)
            return E_UNEXPECTED;
        data->AttachPeakFile(file + std::wstring(kPeakExtension));
        if (!newLists[i]->InsertSegment(0, CVirtualWavData(newLength, 0, std::move(data), type)))
            return E_UNEXPECTED;
        newLists[i]->SetTotal(newLength);
        oldLists[i] = std::make_shared<CVirtualWavList>(index, type);
        if (!wave->GetChannelList(i).CopyRangeTo(range.first, range.Length(), oldLists[i].get()))
            return E_UNEXPECTED;
        // Channels may share a file, which is then registered once.
        if (std::find(listed.begin(), listed.end(), file) == listed.end())
            listed.push_back(file);
    }
    // Registration waits until each selected channel has succeeded, so an early return leaves no
    // cache file registered.
    for (const std::wstring& file : listed)
        AddCacheFile(file, false);
    // The first pair describes the range before the step, the second after it. If 1000 samples at
    // 5000 become 1200, the pairs are 5000, 1000 and 5000, 1200.
    node.llStart = range.first;
    node.llLength = range.Length();
    node.llStart2 = range.first;
    node.llLength2 = newLength;
    node.nRedoType = node.nUndoType = BV_EDIT_APPLY_DSP_RANGE;
    node.dwChannelMask = selection;
    node.pOldLists = std::move(oldLists);
    node.pNewLists = std::move(newLists);
    return S_OK;
} catch (...) {
    return ExceptionResult();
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
    else
        DebugLogA("[ProcessCommand.cpp] SetCurrentEffectListHistory() Error.  m_WavForm or vecEffectList is NULL!");
} catch (...) {
    LogException();
}

}  // namespace brevasco
