// The waveforms open in the wave editor, the current one and the one that waveform playback reads.
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

// Null when no waveform is current, for example after the current one was closed, so callers have
// to test it.
CWaveForm* CBrevasco::CurrentWaveForm() const {
    return m_waves->m_pCurWaveForm;
}

CWaveForm* CBrevasco::OpenWaveForm(int64_t index) const {
    const std::vector<WaveFormRef>& open = m_waves->m_OpenWaveForms;
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return index >= 0 && static_cast<size_t>(index) < open.size() ? open[index].get() : nullptr;
}

uint32_t CBrevasco::ChannelSelection() const {
    return m_waves->m_nChannelSelection;
}

bool CBrevasco::FindChannelByType(uint32_t channelType, int32_t* index) const {
    CWaveForm* wave = CurrentWaveForm();
    int32_t found = -1;
    const bool result = wave && wave->FindChannelByType(channelType, &found);
    // The caller's index becomes -1 on failure, also when there is no current waveform. A caller
    // that just wants to know whether the channel exists may pass null.
    if (index)
        *index = result ? found : -1;
    return result;
}

// Null is ignored, so this cannot clear the playback waveform; ForgetWaveForm does that.
void CBrevasco::SetPlayWaveForm(CWaveForm* waveForm) {
    if (!waveForm)
        return;
    const MixLock lock = LockMix();
    m_play->m_pPlayWaveForm = waveForm;
}

// Drops the engine's plain pointers to the waveform. It has to run while the waveform is still
// alive, as in BVProcessCloseWave, which calls it before erasing the reference.
void CBrevasco::ForgetWaveForm(CWaveForm* waveForm) {
    if (!waveForm)
        return;
    // Playback that streams this waveform is stopped before its pointer is cleared. This test runs
    // without the mix lock, so the pointer is compared again under it.
    if (m_play->m_pPlayWaveForm == waveForm && IsStreamingPlayWaveForm()) {
        if (CQuarnelWrapper* quarnel = m_media->quarnel.Existing())
            quarnel->Stop();
    }
    {
        const MixLock lock = LockMix();
        if (m_play->m_pPlayWaveForm == waveForm)
            m_play->m_pPlayWaveForm = nullptr;
    }
    // No other waveform takes its place: CurrentWaveForm returns null until a new one is set.
    if (m_waves->m_pCurWaveForm == waveForm)
        m_waves->m_pCurWaveForm = nullptr;
}

// What refers to the waveform is let go first: its media, its mix edit nodes, a clip in the
// clipboard and the engine's pointers. The erase comes last because it may release the final
// reference.
bool CBrevasco::BVProcessCloseWave(const int32_t& index) try {
    CWaveForm* wave = OpenWaveForm(index);
    if (index < 0 || static_cast<size_t>(index) >= m_waves->m_OpenWaveForms.size())
        return false;
    // An empty entry has nothing to let go but is still erased.
    if (wave) {
        if (CQuarnelWrapper* quarnel = m_media->quarnel.Existing()) {
            bool hasVideoLength = false;
            {
                // The lock covers just this read and is not held during ReleaseMedia.
                const std::lock_guard guard(m_media->videoLock);
                hasVideoLength = m_media->m_MixEngineSetup.llVideoLength != 0;
            }
            if (!hasVideoLength)
                quarnel->ReleaseMedia(wave->GetFilePath());
        }
        RemoveMixEditNodesOf(wave);
        if (m_tracks->m_pClipClipboard && m_tracks->m_pClipClipboard->IsSameWaveForm(wave))
            m_tracks->m_pClipClipboard.reset();
        ForgetWaveForm(wave);
    }
    m_waves->m_OpenWaveForms.erase(m_waves->m_OpenWaveForms.begin() + index);
    return true;
} catch (...) {
    return AfterException(false);
}

// Opens the clip's own waveform, not a copy, and makes it current. BVProcessNewWaveFromObj opens a
// copy and leaves the current waveform alone.
bool CBrevasco::BVProcessSetCurrentWaveFromObj(const WaveObjRef& clip) try {
    // The cast gives null both for a null pointer and for an object of another type, so both end
    // in false.
    auto* object = dynamic_cast<CWaveFormObj*>(clip.pWaveFormObj);
    CWaveForm* wave = object ? object->GetWaveForm() : nullptr;
    if (!wave)
        return false;
    // The view starts out on the part that the clip uses, from its trim-in to its trim-out.
    WaveViewRange* view = wave->GetViewRange();
    view->llViewStart = object->GetTrimInTime();
    view->llViewEnd = object->GetTrimOutTime();
    // A clip's own copy of its source has no way to the host until it is edited here; its history reports through
    // the engine as that of any open waveform.
    wave->SetNotifyCallback(&CBrevasco::ForwardHostNotification, this);
    // Inserting at the front raises the index of each waveform already open by one.
    m_waves->m_OpenWaveForms.insert(m_waves->m_OpenWaveForms.begin(), WaveFormRef(wave));
    m_waves->m_pCurWaveForm = wave;
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessNewWaveFromObj(const WaveObjRef& clip) try {
    auto* object = dynamic_cast<CWaveFormObj*>(clip.pWaveFormObj);
    CWaveForm* source = object ? object->GetWaveForm() : nullptr;
    if (!source)
        return false;
    WaveFormRef copy = WaveFormRef::MakeCopy(source, true);
    if (!copy)
        return false;
    copy->SetNotifyCallback(&CBrevasco::ForwardHostNotification, this);
    m_waves->m_OpenWaveForms.insert(m_waves->m_OpenWaveForms.begin(), std::move(copy));
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessRemoveOpenWave(const int32_t& index) try {
    std::vector<WaveFormRef>& open = m_waves->m_OpenWaveForms;
    if (index < 0 || static_cast<size_t>(index) >= open.size())
        return false;
    // The reference that the list held passes to the host.
    open[index].Detach();
    // The detached entry no longer holds a reference, so erasing it does not release the waveform.
    open.erase(open.begin() + index);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessNewWave(const NewWaveInfo& info) try {
    // Later divisions by the rate and the eight-slot channel arrays need these bounds.
    if (info.nChannel < 1 || info.nChannel > kMaxChannels || info.nSampleRate < 1)
        return false;
    const uint32_t mask = GetChannelMaskByCount(info.nChannel);
    WaveFormRef wave = NewWaveForm();
    WaveFormFormat format;
    format.audioSubType = UINT32_MAX;
    format.duration = 0;
    format.bitsPerSample = static_cast<int32_t>(info.nBitPerSample);
    format.channels = static_cast<int32_t>(info.nChannel);
    format.sampleRate = info.nSampleRate;
    format.originalBitsPerSample = info.nBitPerSample;
    format.originalChannels = info.nChannel;
    format.originalSampleRate = info.nSampleRate;
    format.originalChannelMask = mask;
    format.channelMask = mask;
    if (!wave->Init(format))
        return false;
    // A negative value means that the caller gave none.
    if (info.nUserValue >= 0)
        wave->SetUserValue(info.nUserValue);
    if (info.szName[0])
        wave->SetFilePath(std::wstring(info.szName, wcsnlen(info.szName, MAX_PATH)));
    size_t list = 0;
    // Walks the eight channel bits from the lowest and numbers the set ones without gaps. A mask
    // of 0x33 gives lists 0 to 3 the bits 1, 2, 0x10 and 0x20. The paths are pushed in the same
    // order, empty because there is no cache file yet.
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) {
        if ((mask & bit) == 0)
            continue;
        wave->GetChannelList(list) = CVirtualWavList(static_cast<uint32_t>(list), bit);
        ++list;
        wave->GetChannelPaths().push_back(ChannelPathEntry{bit, {}});
    }
    m_waves->m_OpenWaveForms.insert(m_waves->m_OpenWaveForms.begin(), std::move(wave));
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
