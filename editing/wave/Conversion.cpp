// Conversion of the current waveform's channel count, rate and nominal bit depth, as one step of its history.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "editing/wave/Conversion.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// Which worker serves a request.
enum class Worker { None, AllChannels, Expand, ExpandResample };

Worker ChooseWorker(const CWaveForm& wave, const ConvertInfo& info) {
    const auto from = static_cast<uint32_t>(wave.GetChannelCount());
    const auto to = static_cast<uint32_t>(info.nChannel);
    const bool sameRate = wave.GetSampleRate() == static_cast<uint32_t>(info.nSampleRate);
    const bool reshaped = from != to || !sameRate;
    if (info.nSurroundMode != kNoSurround && ((from == 1 && to == 2) || (from >= 2 && to > from)))
        return sameRate ? Worker::Expand : Worker::ExpandResample;
    // What the up-mixer does not take still needs its samples converted, or the format would not fit the lists.
    return reshaped ? Worker::AllChannels : Worker::None;
}

/// The five values of a format that a conversion step keeps for either side.
std::vector<int64_t> FormatValues(int32_t channels, int32_t rate, int32_t bits, uint32_t mask, int64_t total) {
    return {channels, rate, bits, mask, total};
}

/// The state of the waveform on one side of the conversion: entry `side` of the step's pairs.
void SaveState(CWaveForm& wave, WaveEditNode& node, size_t side) {
    auto effects = std::make_unique<EffectList>();
    wave.GetCurrentEffectListHistory(effects.get());
    (side == kBeforeEdit ? node.pEffectsBefore : node.pEffectsAfter) = std::move(effects);
    node.pVolumeKeys[side] = std::make_unique<VolumeKeyFrames>();
    wave.CopyKeyFrame(node.pVolumeKeys[side].get());
    node.pBalanceKeys[side] = std::make_unique<BalanceFrames>();
    wave.CopyBalanceFrame(node.pBalanceKeys[side].get());
}

}  // namespace

bool CBrevasco::BVProcessConvert(const ConvertInfo& info) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    NotifyProgress(BV_NOTIFY_PROCESS_BEGIN, 0);
    const int32_t channels = wave->GetChannelCount();
    const auto rate = static_cast<int32_t>(wave->GetSampleRate());
    const auto bits = static_cast<int32_t>(wave->GetBPS());
    DebugLogA(
        "CBrevasco::BVProcessConvert, Info. From (m_nChannel=%d, m_nSampleRate=%d, m_nBitPerSample=%d) to "
        "(outputChannel=%d, outputSampleRate=%d, outputBitPerSample=%d, QXSurroundMode = %d)",
        channels, rate, bits, info.nChannel, info.nSampleRate, info.nBitPerSample, info.nSurroundMode);
    if (channels == info.nChannel && rate == info.nSampleRate && bits == info.nBitPerSample) {
        DebugLogA("CBrevasco::BVProcessConvert, Info. Convert is unnecessary.");
        NotifyProgress(BV_NOTIFY_PROCESS_END, 0);
        return true;
    }

    const auto finish = [this](HRESULT hr) {
        NotifyProgress(BV_NOTIFY_PROCESS_END, hr);
        ReportProgress(100);
        return SUCCEEDED(hr);
    };
    // The record's values size the channel lists, divide by the rate and go into the format's depth; the rate is one
    // that media may have, so that a saved project opens the converted waveform again, and the depth one that an
    // export at the waveform's own format can write (the samples stay 32-bit float whatever it is).
    if (!IsUsableFormat(info.nChannel, info.nSampleRate) || !IsMediaRate(info.nSampleRate) ||
        !IsStreamBits(info.nBitPerSample))
        return finish(E_INVALIDARG);

    const auto outChannels = static_cast<uint32_t>(info.nChannel);
    const auto outRate = static_cast<uint32_t>(info.nSampleRate);
    const auto outBits = static_cast<uint32_t>(info.nBitPerSample);
    ConvertedChannels converted;
    HRESULT hr = S_OK;
    switch (ChooseWorker(*wave, info)) {
        case Worker::AllChannels:
            hr = ConvertAllChannels(outRate, outBits, outChannels, converted);
            break;
        case Worker::Expand:
            hr = ConvertExpandChannels(outRate, outChannels, info.nSurroundMode, converted);
            break;
        case Worker::ExpandResample:
            hr = ConvertExpandChannelsResample(outRate, outBits, outChannels, info.nSurroundMode, converted);
            break;
        case Worker::None:
            break;
    }
    const bool newAudio = converted.files.GetChannelCount() > 0;
    std::vector<CVirtualWavData> segments;
    if (SUCCEEDED(hr) && newAudio)
        hr = converted.files.Finish(segments);
    if (FAILED(hr))
        return finish(hr);

    // Everything that can fail has been done; from here on the step is built and the waveform changed.
    const int64_t oldTotal = wave->GetTotalSample();
    const int64_t oldDuration = wave->GetDuration();
    const bool spatial = wave->GetMediaSpatialAudioFlag();
    WaveViewRange& view = *wave->GetViewRange();
    WaveEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_CONVERT;
    node.llStart = view.llFirstSample;
    node.llLength = view.llLastSample;
    node.bMediaSubType = spatial;
    node.pUndoValues = FormatValues(channels, rate, bits, wave->GetChannelMask(), oldTotal);
    SaveState(*wave, node, kBeforeEdit);

    const int64_t newTotal = newAudio && converted.llNewLength > 0 ? converted.llNewLength : oldTotal;
    const uint32_t mask = GetChannelMaskByCount(outChannels);
    std::array<uint32_t, kMaxChannels> types{};
    for (uint32_t i = 0; i < outChannels; ++i)
        types[i] = Index2ChannelType(i);
    WavListVector newLists;
    if (newAudio) {
        for (size_t i = 0; i < segments.size(); ++i) {
            newLists.push_back(std::make_shared<CVirtualWavList>(i, types[i], segments[i]));
            node.pNewLists[i] = newLists.back();
        }
        for (int32_t i = 0; i < channels; ++i) {
            auto old = std::make_shared<CVirtualWavList>(i, Index2ChannelType(i));
            wave->GetChannelList(i).CopyRangeTo(0, oldTotal, old.get());
            node.pOldLists[i] = std::move(old);
        }
    }
    {
        const MixLock lock = LockMix();
        wave->ReconfigByConvert(info.nChannel, info.nSampleRate, info.nBitPerSample, mask, newTotal, oldTotal, types,
                                spatial && outChannels == 4);
        if (newAudio)
            wave->ReplaceData(newLists);
    }
    view.llFirstSample = 0;
    view.llLastSample = wave->GetDuration();
    if (view.llViewEnd == oldDuration)
        view.llViewEnd = wave->GetDuration();
    node.llStart2 = view.llFirstSample;
    node.llLength2 = view.llLastSample;
    node.pRedoValues = FormatValues(info.nChannel, info.nSampleRate, info.nBitPerSample, mask, newTotal);
    SaveState(*wave, node, kAfterEdit);

    CommitCacheFiles(converted.files);
    wave->AddEditNode(std::move(node));
    return finish(hr);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
