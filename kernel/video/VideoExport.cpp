// The video exports: the current waveform or the mix as the sound of a video file.
#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

// The set-up has to succeed before the waveform is asked for its 360-degree mark and its spatial
// sound. BeginExport comes before the engine is started, and a refused start is taken back with
// AbandonExport.
bool CBrevasco::BVProcessExportVideo(const ExportSetting& setting) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || !SetUpWaveExport(setting, true))
        return false;
    CWaveForm* wave = CurrentWaveForm();
    const bool is360 = wave->GetMediaInfo()->bVideo360;
    const bool spatial = wave->GetMediaSpatialAudioFlag();
    const SpatialAudioInfo spatialInfo = wave->GetSpatialAudioInfo();
    quarnel->InitSource(this, setting.endTime, setting.videoPath);
    m_media->BeginExport(true);
    // The pointer leads to a local copy that lives until this method returns; null tells the
    // engine that there is no spatial sound.
    if (!quarnel->ExportVideo(setting, is360, spatial ? &spatialInfo : nullptr)) {
        m_media->AbandonExport();
        return false;
    }
    return true;
} catch (...) {
    // An exception from the set-up lands here as well, so AbandonExport may be called when no
    // export has begun.
    m_media->AbandonExport();
    return AfterException(false);
}

bool CBrevasco::BVProcessExportVideoEx(const ExportSetting& setting) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || !SetUpMixExport(setting, true))
        return false;
    bool is360 = false;
    std::optional<SpatialAudioInfo> spatialInfo;
    // A mix need not have a video track; without one the export is neither 360-degree nor spatial.
    if (const WaveFormRef& video = m_arrangement->m_pVideoTrack) {
        is360 = video->GetMediaInfo()->bVideo360;
        // Here the export format decides about spatial sound, where the export of a waveform goes
        // by the waveform's own flag.
        if (m_media->m_ExportFormat.bSpatial)
            spatialInfo = video->GetSpatialAudioInfo();
    }
    quarnel->InitSource(this, setting.endTime, setting.videoPath);
    m_media->BeginExport(true);
    if (!quarnel->ExportVideo(setting, is360, spatialInfo ? &*spatialInfo : nullptr)) {
        m_media->AbandonExport();
        return false;
    }
    return true;
} catch (...) {
    m_media->AbandonExport();
    return AfterException(false);
}

}  // namespace brevasco
