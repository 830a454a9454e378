// The engine object's life: what it makes, and in which order it lets go of it.
#include "kernel/Brevasco.h"

#include "core/Log.h"
#include "editing/effects/BakingState.h"
#include "editing/effects/EffectWriterState.h"
#include "editing/effects/HeldState.h"
#include "editing/history/MixHistoryState.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "editing/placement/PlacementState.h"
#include "editing/repair/RepairState.h"
#include "editing/repair/SpectralState.h"
#include "editing/wave/WaveClipboardState.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/EffectProcessor.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/MediaState.h"
#include "kernel/cache/CacheState.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "kernel/recording/RecordingState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

// The master track starts with this format; the playback format starts unset.
constexpr MixOutputFormat kDefaultMasterFormat{2, 44'100, 32, kNoSurround, false};

}  // namespace

CBrevasco::CBrevasco()
    : m_host(std::make_unique<HostState>()),
      m_cache(std::make_unique<CacheState>()),
      m_play(std::make_unique<PlaybackState>()),
      m_media(std::make_unique<MediaState>()),
      m_dsp(std::make_unique<DspState>()),
      m_render(std::make_unique<RenderState>()),
      m_plugins(std::make_unique<PluginState>()),
      m_spectral(std::make_unique<SpectralState>()),
      m_repair(std::make_unique<RepairState>()),
      m_tracks(std::make_unique<TrackState>()),
      m_arrangement(std::make_unique<ArrangementState>()),
      m_history(std::make_unique<MixHistoryState>()),
      m_waves(std::make_unique<WaveEditorState>()),
      m_waveClipboard(std::make_unique<WaveClipboardState>()),
      m_placement(std::make_unique<PlacementState>()),
      m_baking(std::make_unique<BakingState>(*this)),
      m_held(std::make_unique<HeldState>()),
      m_effectWriter(std::make_unique<EffectWriterState>()),
      m_metronome(std::make_unique<MetronomeState>()),
      m_recording(std::make_unique<RecordingState>()),
      m_project(std::make_unique<ProjectState>()) {
    m_play->m_PlaybackFormat = WaveOutputFormat{0, 0, 0, kNoSurround};
    m_tracks->m_MasterFormat = kDefaultMasterFormat;

    DebugLogW(L"Constructor Begin");
    // The default folder is private to this user; one that cannot be made leaves cache files nowhere to go, so the
    // commands that write them fail.
    const std::wstring folder = DefaultTempFolder();
    {
        const std::lock_guard guard(m_host->folderLock);
        m_host->m_szTempFolder = folder;
    }
    if (!folder.empty()) {
        const std::lock_guard guard(m_cache->lock);
        m_cache->tempFolders.insert(folder);
    }
    DebugLogW(L"Constructor End");

    g_pCurrentKernel = this;

    LoadRecorder();
    CreateTinyDB(m_cache->m_pCacheDatabaseHolder);
    m_tracks->m_pMasterTrack->Init(m_tracks->m_MasterFormat);
    BuildMetronomeClick();
    SetupAppCommandMap();
}

CBrevasco::~CBrevasco() {
    try {
        // Nothing may pull audio or call back once the parts below start to go. The wrappers are only looked at: one
        // that does not exist has nothing running.
        if (CQuarnelWrapper* quarnel = m_media->quarnel.Existing())
            quarnel->ShutDown();
        if (CSingleFileTranscoderWrapper* transcoder = m_media->transcoder.Existing())
            transcoder->Stop();
        ReleaseRecorder();

        g_pCurrentKernel = nullptr;
        DebugLogW(L"Deconstructor Begin");

        ReleaseHeldRecord();
        ReleaseHeldWaveForm();
        // Queued baking tasks hold their clips, which go while the mix is still whole.
        ClearMixBakingTasks();
        m_render->m_pSpatialAudio.Destroy();
        m_render->m_pWaveConverter = {};
        m_render->m_pSurround = {};
        m_waveClipboard->m_WaveClipboard = {};

        {
            const MixLock lock = LockMix();
            m_play->m_pPlayWaveForm = nullptr;
        }
        m_waves->m_pCurWaveForm = nullptr;
        m_waves->m_OpenWaveForms.clear();
        m_project->m_pBurnList.reset();
        m_arrangement->m_pVideoTrack.reset();
        {
            const AutoLock guard(m_play->m_csPlayback);
            m_metronome->m_pMetronomeWaveForm.reset();
            m_metronome->m_pMetronomeClickCache.clear();
        }

        ClearTracks();
        ClearMixHistory();
        {
            const MixLock lock = LockMix();
            for (auto& [id, track] : m_tracks->m_TrackMap)
                track->ClearTrackObj();
            m_tracks->m_TrackMap.clear();
        }
        m_tracks->m_pClipClipboard.reset();
        m_tracks->m_pLastClip = nullptr;

        {
            const AutoLock select(m_dsp->m_csSelectDSP);
            const AutoLock param(m_dsp->m_csParam);
            m_dsp->m_pDSPInst.reset();
            m_dsp->m_nCurDSPId = DSP_ID_NONE;
        }
        {
            const AutoLock guard(m_play->m_csPlayback);
            m_dsp->m_pDSPInst_Speed.reset();
            m_render->m_pPlaybackConverter = {};
            m_dsp->m_pAudFxMgr.reset();
            // The plug-ins that the host selected and never released go with the engine: at the process's exit their
            // modules would be torn down already.
            m_plugins->m_pVstHost = nullptr;
            RuntimeEffectProcessor::CRuntimeEffectProcessor::ReleaseAllVSTInstances();
        }

        FreeCacheFile();
        {
            const std::lock_guard guard(m_cache->lock);
            CloseCacheDatabase(m_cache->m_pCacheDatabaseHolder.get());
            ReleaseTinyDB(m_cache->m_pCacheDatabaseHolder);
        }
        DebugLogW(L"Deconstructor End");
    } catch (...) {
        LogException();
    }
}

}  // namespace brevasco
