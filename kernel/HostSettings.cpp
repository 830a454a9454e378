// Plain values that the host sets and reads, and the two media components that are made on first use.
#include "editing/mix/ArrangementState.h"
#include "editing/repair/RepairState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"
#include "project/ProjectState.h"

namespace brevasco {

// Callers must expect null. A creation that failed publishes nothing, so the next call on the
// owner's thread tries again.
CQuarnelWrapper* CBrevasco::Quarnel() const {
    try {
        return m_media->quarnel.Get([this] {
            std::unique_ptr<CQuarnelWrapper> quarnel = CQuarnelWrapper::Create();
            // An export whose stream failed is not completed, so that it leaves the old file.
            if (quarnel)
                quarnel->SetRunFailedCheck([this] { return m_play->m_hrStreamFailure != kNoStreamFailure; });
            return quarnel;
        });
    } catch (...) {
        return AfterException<CQuarnelWrapper*>(nullptr);
    }
}

// Follows the same rules as Quarnel, with nothing to set up after the making.
CSingleFileTranscoderWrapper* CBrevasco::Transcoder() const {
    try {
        return m_media->transcoder.Get([] { return std::make_unique<CSingleFileTranscoderWrapper>(); });
    } catch (...) {
        return AfterException<CSingleFileTranscoderWrapper*>(nullptr);
    }
}

void CBrevasco::SetPlaybackFile(const wchar_t* path) try {
    if (!path)
        return;
    const std::lock_guard guard(m_media->videoLock);
    // Cut to MAX_PATH - 1 characters, which leaves room for the terminator in a path buffer. A
    // null path keeps the earlier file.
    m_media->m_szPlaybackFile = std::wstring(path).substr(0, MAX_PATH - 1);
} catch (...) {
    LogException();
}

// True from BeginExport until AbandonExport or the end of the latest export. The end of an earlier
// one does not change it.
bool CBrevasco::IsExportRunning() {
    return m_media->m_bMixExportRunning || m_media->m_bVideoExportRunning;
}

// The engine keeps the track and the host only borrows the pointer. It may be null although the
// result is S_OK.
HRESULT CBrevasco::GetVideoTrack(IWaveForm** waveForm) {
    if (!waveForm)
        return E_UNEXPECTED;
    *waveForm = m_arrangement->m_pVideoTrack.get();
    return S_OK;
}

// Replaces one of the current waveform's two fade regions; without a current waveform the call has
// no effect.
void CBrevasco::SetFileRegion(const FileRegion& region, bool fadeIn) {
    CWaveForm* wave = m_waves->m_pCurWaveForm;
    if (!wave)
        return;
    wave->GetFileRegions()[fadeIn ? FILE_REGION_FADE_IN : FILE_REGION_FADE_OUT] = region;
}

void CBrevasco::SetHostValue(uint32_t value) {
    m_host->m_nHostValue = value;
}

uint32_t CBrevasco::GetHostValue() {
    return m_host->m_nHostValue;
}

void CBrevasco::SetHostValue64(uint64_t value) {
    m_host->m_ullHostValue = value;
}

// The three values change under one lock, so a repeat on the event thread cannot pair a new start
// with an old end. Trimming needs both bounds: with a start but BV_TIME_NOT_GIVEN as the end,
// MixPlaybackVideo sets both to -1.
void CBrevasco::SetMixVideoRange(int64_t start, int64_t end, int64_t length) {
    const std::lock_guard guard(m_media->videoLock);
    m_media->m_MixEngineSetup.llVideoStart = start;
    m_media->m_MixEngineSetup.llVideoEnd = end;
    m_media->m_MixEngineSetup.llVideoLength = length;
}

void CBrevasco::SetMixVideoRotation(uint32_t code) {
    const std::lock_guard guard(m_media->videoLock);
    m_media->m_MixEngineSetup.nRotation = code;
}

void CBrevasco::SetMix360Flag(uint32_t flag) {
    const std::lock_guard guard(m_media->videoLock);
    m_media->m_MixEngineSetup.b360 = flag;
}

uint32_t CBrevasco::GetMix360Flag() {
    const std::lock_guard guard(m_media->videoLock);
    return m_media->m_MixEngineSetup.b360;
}

void CBrevasco::SetMixVideoSize(uint32_t width, uint32_t height) {
    const std::lock_guard guard(m_media->videoLock);
    m_media->m_MixEngineSetup.nVideoWidth = width;
    m_media->m_MixEngineSetup.nVideoHeight = height;
}

void CBrevasco::SetEffectPreviewFlag(uint32_t flag) {
    m_play->m_nEffectPreviewFlag = flag;
}

// Asks only a transcoder that already exists, so the question itself never makes one; 0 when there
// is none.
uint32_t CBrevasco::GetLoadedVideoSubType() try {
    CSingleFileTranscoderWrapper* transcoder = m_media->transcoder.Existing();
    if (!transcoder)
        return 0;
    MediaFileInfo info;
    return transcoder->GetLoadedMediaInfo(&info)->videoSubType;
} catch (...) {
    return AfterException<uint32_t>(0);
}

void CBrevasco::Reserved174() {}

// Lends the engine's own set. The pointer shows later changes and must not be used after the
// engine is released.
bool CBrevasco::GetProjectPluginPaths(const std::set<std::wstring>** paths) {
    if (!paths)
        return false;
    *paths = &m_project->m_ProjectPluginPaths;
    return true;
}

void CBrevasco::ResetAlignCounter() {
    m_repair->m_nAlignCounter = 0;
}

// Copies the host's map, which the host may then change or free.
bool CBrevasco::SetMixerPanelMap(const MixerPanelMap* panels) try {
    if (!panels)
        return false;
    m_arrangement->m_MixerPanelMap = *panels;
    return true;
} catch (...) {
    return AfterException(false);
}

// Gives the engine's own map and not a copy: what the host writes through it takes effect
// directly, and a later SetMixerPanelMap replaces its contents.
bool CBrevasco::GetMixerPanelMap(MixerPanelMap** panels) {
    if (!panels)
        return false;
    *panels = &m_arrangement->m_MixerPanelMap;
    return true;
}

void CBrevasco::SetVideoTrackExist(bool exists) {
    m_arrangement->m_bVideoTrackExist = exists;
}

bool CBrevasco::GetVideoTrackExist() {
    return m_arrangement->m_bVideoTrackExist;
}

// Makes the Quarnel component if need be, as the two methods below do. False also when it cannot
// be had.
bool CBrevasco::SetHardwareDecode(bool enable) try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->SetHardwareDecode(enable);
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ResetAudioOutputDevice() try {
    CQuarnelWrapper* quarnel = Quarnel();
    return quarnel && quarnel->ResetAudioRenderer();
} catch (...) {
    return AfterException(false);
}

void CBrevasco::SetAudioOutputDevice(const wchar_t* name) try {
    if (CQuarnelWrapper* quarnel = Quarnel(); quarnel && name)
        quarnel->SetOutputDevice(name);
} catch (...) {
    LogException();
}

}  // namespace brevasco
