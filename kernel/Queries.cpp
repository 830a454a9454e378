// The host's numbered questions.
#include <cwchar>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "core/SampleTime.h"
#include "editing/effects/HeldState.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveClipboardState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

/// Writes `value` where `out` points, if it points anywhere.
template <class Value>
void Put(void* out, const Value& value) {
    // Callers name Value where the type matters. Put<IWaveForm*> converts a CWaveForm pointer to
    // the interface before it is stored through void*, where no conversion could happen any more.
    if (out)
        *static_cast<Value*>(out) = value;
}

// The caller's buffer must have room for MAX_PATH characters: a longer text is cut to MAX_PATH -
// 1, and the terminator follows.
void CopyPath(void* out, const std::wstring& text) {
    if (!out)
        return;
    auto* buffer = static_cast<wchar_t*>(out);
    const size_t length = std::min(text.size(), MAX_PATH - 1);
    std::copy_n(text.begin(), length, buffer);
    buffer[length] = L'\0';
}

}  // namespace

// Works out where playback is on the timeline that the host sees. The cases are tried in order and
// the first that fits decides: the bent copy, fast forward, rewind, a playing time-stretch,
// left-out regions, and last the plain position. False when there is no player, or no playing
// waveform for a question that is not about the mix.
bool CBrevasco::QueryPlayPosition(bool ofMix, int64_t& time) {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel)
        return false;
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (!ofMix && !wave)
        return false;
    const int64_t rate = quarnel->GetSampleRate();
    const int64_t position = quarnel->GetPosition();
    const int64_t requested = quarnel->GetRequestedPosition();
    // How far the player has moved since the last requested position. The speed and stretch cases
    // scale this distance and not the position itself.
    const int64_t elapsed = position - requested;
    const int64_t startTime = SampleToTime(m_play->m_llStartBound, rate);
    const int64_t limitTime = SampleToTime(m_play->m_llLimitBound, rate);

    // While the bent copy plays, the host's timeline is still the current waveform's: the position and its bounds
    // map back through the curve.
    if (m_dsp->m_nCurDSPId == DSP_ID_PITCH_BENDER && wave && wave != CurrentWaveForm() &&
        wave == m_held->m_pHeldWaveForm.get()) {
        // The double speed is applied on the copy's own timeline, before the mapping, because the
        // curve need not stretch every place alike.
        int64_t at = position;
        if (m_play->m_bIsFastForward)
            at = std::min(requested + 2 * elapsed, limitTime);
        else if (m_play->m_bIsRewind)
            at = std::max(requested - 2 * elapsed, startTime);
        // Starts from the sample itself, so a position that the mapping leaves alone comes back
        // unchanged. The ratio is asked for only because the call needs a place for it.
        const auto back = [&](int64_t sample) {
            int64_t mapped = sample;
            float ratio = 1.0f;
            MapHeldPositionBack(sample, &mapped, &ratio);
            return mapped;
        };
        const int64_t first = back(m_play->m_llStartBound);
        // std::clamp requires that the upper bound is not below the lower one, so the mapped limit
        // is raised to the mapped start if necessary.
        const int64_t limit = std::max(first, back(m_play->m_llLimitBound));
        const int64_t sample = std::clamp(back(TimeToSample(at, rate)), first, limit);
        time = SampleToTime(sample, rate);
        return true;
    }
    // Winding is reported at twice the distance played. With a request at 100 and the player at
    // 130, fast forward gives 160 and rewind gives 40, held to the limit or the start bound.
    if (m_play->m_bIsFastForward) {
        time = std::min(requested + 2 * elapsed, limitTime);
        return true;
    }
    if (m_play->m_bIsRewind) {
        time = std::max(requested - 2 * elapsed, startTime);
        return true;
    }
    // Turns the time played into time on the unstretched waveform: 40 played at a ratio of 1.5
    // counts as 60 after the requested position. Without an instance the ratio stays 1.
    if (m_play->m_bIsPlayingEffect && m_dsp->m_nCurDSPId == DSP_ID_TIMESTRETCH) {
        float ratio = 1.0f;
        {
            // SelectDSP may swap the effect on another thread, so both the test and the call need
            // this lock. The block gives it up before the log is written.
            const AutoLock guard(m_dsp->m_csParam);
            if (m_dsp->m_pDSPInst)
                m_dsp->m_pDSPInst->GetParamValue(dsp_param::kStretchRatio, &ratio);
        }
        DebugLogW(L"[QueryInfo] Effect Adjust Length Ratio = %f", ratio);
        time = std::min(requested + SaturatingCast<int64_t>(static_cast<double>(elapsed) * ratio), limitTime);
        return true;
    }
    if (ofMix) {
        const int64_t regionStart = m_play->m_llPlayRegionStart;
        const int64_t regionEnd = m_play->m_llPlayRegionEnd;
        // A region counts only with a start of at least 0 and an end not before it. Once the
        // player is past the start, the time jumps over the region. With bounds at times 1000 and
        // 3000, a position of 1500 is reported as 1500 + 2001 = 3501.
        if (regionStart >= 0 && regionEnd >= regionStart && position > SampleToTime(regionStart, rate)) {
            const int64_t regionLength = SampleToTime(regionEnd, rate) - SampleToTime(regionStart, rate) + 1;
            time = position + regionLength;
            return true;
        }
    } else if (m_play->m_bSkipRegions) {
        // The wave cannot be null here, since the check at the top lets a null one through only
        // for the mix.
        const std::vector<SampleRange> regions = wave->GetRegionList();
        if (!regions.empty() && position > SampleToTime(regions.front().first, rate)) {
            time = position + SampleToTime(wave->GetRegionCursor().skippedSamples, wave->GetSampleRate());
            return true;
        }
    }
    // The player may run past the end of the range; the host never sees more than the limit in
    // this case.
    time = std::min(position, limitTime);
    return true;
}

// Peaks are looked up by the sample being heard, with the same doubling for winding as in
// QueryPlayPosition but no bounds. On false the caller's peaks stay untouched.
bool CBrevasco::QueryPlayLevels(ChannelPeaks& peaks) {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel)
        return false;
    const int64_t rate = quarnel->GetSampleRate();
    int64_t time = quarnel->GetPosition();
    const int64_t requested = quarnel->GetRequestedPosition();
    int32_t mode = METER_MODE_PLAY;
    if (m_play->m_bIsFastForward) {
        time = requested + 2 * (time - requested);
        mode = METER_MODE_FAST_FORWARD;
    } else if (m_play->m_bIsRewind) {
        time = requested - 2 * (time - requested);
        mode = METER_MODE_REWIND;
    }
    peaks = m_play->m_PlayedSampleList.Summarise(TimeToSample(time, rate), mode);
    return true;
}

// The query decides what out must point to, and nothing checks it. For many queries a null out is
// allowed and the result is still true. True therefore does not prove that a value was written.
bool CBrevasco::QueryInfo(int32_t query, int32_t index, void* out) try {
    DebugLogW(L"QueryInfo ID: %d Begin", query);
    std::vector<WaveFormRef>& open = m_waves->m_OpenWaveForms;
    const auto openAt = [&](int32_t i) -> CWaveForm* {
        return i >= 0 && static_cast<size_t>(i) < open.size() ? open[i].get() : nullptr;
    };
    const bool indexValid = index >= 0 && static_cast<size_t>(index) < open.size();

    switch (query) {
        case BV_QUERY_SELECT_WAVE_TRACK:
            if (!indexValid)
                return false;
            // The selection happens even when out is null. The saved effect chain is emptied only
            // when the host also asks for the pointer.
            m_waves->m_pCurWaveForm = open[index].get();
            if (out) {
                Put<IWaveForm*>(out, open[index].get());
                m_waves->m_vecEffectChainBefore = {};
            }
            return true;
        case BV_QUERY_PROGRESS_PERCENT: {
            if (!out)
                return true;
            float progress = 0;
            // During an export the progress comes from the player component, otherwise from the
            // transcoder. When the component is missing, out stays as it was.
            if (!m_media->m_bMixExportRunning && !m_media->m_bVideoExportRunning) {
                // Also makes the transcoder, on the engine's thread, for an import on another one.
                CSingleFileTranscoderWrapper* transcoder = Transcoder();
                if (!transcoder)
                    return true;
                transcoder->GetDumpProgress(&progress);
            } else {
                CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
                if (!quarnel)
                    return true;
                progress = quarnel->GetEngineProgress();
            }
            // The components report a fraction and the host gets percent: 0.25 becomes 25.
            Put<int32_t>(out, SaturatingCast<int32_t>(progress * 100.0));
            return true;
        }
        case BV_QUERY_WAVE_TRACK_COUNT:
            Put<int32_t>(out, static_cast<int32_t>(open.size()));
            return true;
        case BV_QUERY_CURRENT_WAVE_TRACK:
            Put<IWaveForm*>(out, CurrentWaveForm());
            return true;
        // An index outside the list gives a null pointer and true, while
        // BV_QUERY_SELECT_WAVE_TRACK returns false for it.
        case BV_QUERY_WAVE_TRACK:
            Put<IWaveForm*>(out, openAt(index));
            return true;
        case BV_QUERY_PLAY_POSITION:
        case BV_QUERY_PLAY_REGION_POSITION: {
            int64_t time = 0;
            if (!QueryPlayPosition(query == BV_QUERY_PLAY_REGION_POSITION, time))
                return false;
            Put<int64_t>(out, time);
            return true;
        }
        case BV_QUERY_WAVE_CLIPBOARD_FILLED:
            Put<bool>(out, m_waveClipboard->m_WaveClipboard.llLength != 0);
            return true;
        case BV_QUERY_CHANNEL_SELECTION:
            Put<uint32_t>(out, m_waves->m_nChannelSelection.load());
            return true;
        case BV_QUERY_PROCESS_PROGRESS:
            Put<int32_t>(out, m_host->m_nProgress.load());
            return true;
        case BV_QUERY_WAVE_TRACK_FILE_NAME:
        case BV_QUERY_WAVE_TRACK_PATH:
            if (!out)
                return true;
            if (!indexValid)
                return false;
            // An empty slot in the list leaves the buffer untouched and still returns true.
            if (CWaveForm* wave = open[index].get()) {
                const std::wstring path = wave->GetFilePath();
                CopyPath(out, query == BV_QUERY_WAVE_TRACK_PATH ? path : FileNameOf(path));
            }
            return true;
        case BV_QUERY_CLIENT_HANDLE:
            Put<void*>(out, m_host->m_pClientHandle.load());
            return true;
        case BV_QUERY_CLIP_CLIPBOARD_FILLED:
            Put<bool>(out, static_cast<bool>(m_tracks->m_pClipClipboard));
            return true;
        // Here the return value is the answer, and out is not written; the same holds for
        // BV_QUERY_CAN_REDO.
        case BV_QUERY_CAN_UNDO:
            return CanUndoMix();
        case BV_QUERY_CAN_REDO:
            return CanRedoMix();
        case BV_QUERY_PROJECT_MODIFIED:
            Put<bool>(out, IsProjectModified());
            return true;
        case BV_QUERY_TRACK_INFO: {
            if (!out)
                return true;
            // For this query the index is a track ID, not a place in a list.
            CWaveTrack* track = FindTrack(index);
            if (!track)
                return false;
            auto* info = static_cast<TrackInfoQuery*>(out);
            info->nTrackID = index;
            if (info->ppTrack)
                *info->ppTrack = track;
            return true;
        }
        case BV_QUERY_PLAYING_OBJECT:
            Put<IWaveForm*>(out, m_play->m_pPlayWaveForm.load());
            return true;
        case BV_QUERY_PLAY_STATE: {
            if (!out)
                return true;
            ChannelPeaks peaks;
            // The result is ignored on purpose of the answer's shape: without a player the host
            // gets default peaks and true.
            QueryPlayLevels(peaks);
            Put<ChannelPeaks>(out, peaks);
            return true;
        }
        case BV_QUERY_CLIP_CLIPBOARD:
            Put<IWaveFormObj*>(out, m_tracks->m_pClipClipboard.get());
            return true;
        case BV_QUERY_SPECTRAL_INSTANCE:
            return out && GetSpectralInstance(static_cast<void**>(out));
        case BV_QUERY_LAST_CLIP:
            Put<IWaveFormObj*>(out, m_tracks->m_pLastClip.get());
            return true;
        case BV_QUERY_TRACK_COUNT:
            Put<int32_t>(out, static_cast<int32_t>(m_tracks->m_TrackMap.size()));
            return true;
        case BV_QUERY_MASTER_FORMAT:
            Put<MixOutputFormat>(out, m_tracks->m_MasterFormat);
            return true;
        case BV_QUERY_MIX_ENGINE_SETUP:
            // The value written is the project's load status, so out must point to a
            // ProjectLoadStatus and not to a MixEngineSetup.
            Put<ProjectLoadStatus>(out, m_project->loadStatus);
            return true;
        case BV_QUERY_MASTER_TRACK:
            if (!out || !m_tracks->m_pMasterTrack)
                return false;
            Put<IMasterTrack*>(out, m_tracks->m_pMasterTrack.get());
            return true;
        case BV_QUERY_CODEC_PROFILE: {
            CQuarnelWrapper* quarnel = Quarnel();
            if (!quarnel)
                return false;
            // Here out is an input, the export setting to be tested, and the answer is the return
            // value.
            return out && quarnel->CanExportProfile(*static_cast<const ExportSetting*>(out)) == 1;
        }
        case BV_QUERY_WAVE_UNDO_INFO: {
            CWaveForm* wave = CurrentWaveForm();
            if (!out || !wave || (index != 0 && index != 1))
                return true;
            // Index 0 asks for the node after the current one and index 1 for the current one. At
            // node 3 these are nodes 4 and 3. A negative step has no node, and out is then left
            // alone.
            const int32_t step = wave->GetEditNodeIndex() + (index == 0 ? 1 : 0);
            if (const WaveEditNode* node = step >= 0 ? wave->GetEditNode(step) : nullptr)
                Put<WaveUndoInfo>(out, WaveUndoInfo{node->nCacheId, static_cast<uint8_t>(node->bMediaSubType)});
            return true;
        }
        case BV_QUERY_MIX_UNDO_TYPE: {
            uint32_t type = 0;
            // The result is true even when there is no type to give, so the host should set out
            // beforehand to recognise that.
            if (out && GetMixUndoType(type))
                Put<uint32_t>(out, type);
            return true;
        }
        case BV_QUERY_EVALUATE_PROJECT_INFO:
            if (out && SUCCEEDED(EvaluateProjectInfo(*static_cast<ExportProjectInfo*>(out))))
                DebugLogW(L"Evaluation Project Info Successful");
            return true;
        case BV_QUERY_ALT_TRACK: {
            if (!out)
                return true;
            // This structure carries both question and answer: nTrackID and nIndex are read,
            // nCount and pTrack are written. An index of -1 asks for the count alone. An unknown
            // track leaves the structure untouched.
            auto* query = static_cast<AltTrackQuery*>(out);
            const auto found = m_tracks->m_AltTrackLists.find(static_cast<uint32_t>(query->nTrackID));
            if (found == m_tracks->m_AltTrackLists.end())
                return true;
            query->nCount = static_cast<int32_t>(found->second.size());
            if (query->nIndex >= 0 && query->nIndex < query->nCount)
                query->pTrack = found->second[query->nIndex].get();
            return true;
        }
        // An unknown query number counts as answered, with out unchanged.
        default:
            return true;
    }
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
