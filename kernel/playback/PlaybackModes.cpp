// Switching the effect preview, live while the engine plays.
#include <algorithm>
#include <cmath>

#include "components/dsp/DspParams.h"
#include "core/SampleTime.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"

namespace brevasco {

void CBrevasco::SetPlayingEffect(bool on, bool apply) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    const bool speedEffect = m_dsp->m_nCurDSPId == DSP_ID_TIMESTRETCH;
    if (!quarnel) {
        // Nothing plays: the choice is kept for the next playback.
        m_play->m_bPlayingEffectRequest = on;
        if (!speedEffect)
            m_play->m_bIsPlayingEffect = on;
        return;
    }
    const uint32_t rate = quarnel->GetSampleRate();
    const int64_t limitTime = SampleToTime(m_play->m_llLimitBound, rate);
    if (speedEffect && (m_play->m_bIsPlayingEffect || on)) {
        // The speed effect changes how long the rest of the range lasts, so the stream is set up anew.
        const bool playing = quarnel->GetPlayState() == PlayState::Playing;
        if (playing)
            quarnel->Pause();
        float ratio = 0;
        if (FAILED(GetParamValue(nullptr, dsp_param::kStretchRatio, &ratio)))
            ratio = 0;
        int64_t position = quarnel->GetPosition();
        if (m_play->m_bIsPlayingEffect) {
            const int64_t requested = quarnel->GetRequestedPosition();
            const double elapsed = static_cast<double>(position - requested) * static_cast<double>(ratio);
            position = std::min(SaturatingCast<int64_t>(static_cast<double>(requested) + elapsed), limitTime);
        }
        m_play->m_bPlayingEffectRequest = on;
        int64_t length = limitTime;
        if (on && ratio != 0)
            length = position + SaturatingCast<int64_t>(static_cast<double>(limitTime - position) / ratio);
        quarnel->SetupStreams(length, false);
        m_metronome->m_llMetronomeClickPos = -1;
        m_metronome->m_llMetronomePos = TimeToSample(position, rate);
        quarnel->Seek(position);
        if (playing)
            quarnel->Play();
        return;
    }
    const bool changed = m_play->m_bIsPlayingEffect != on;
    m_play->m_bPlayingEffectRequest = on;
    m_play->m_bIsPlayingEffect = on;
    if (!apply || !changed)
        return;
    const bool playing = quarnel->GetPlayState() == PlayState::Playing;
    if (playing)
        quarnel->Pause();
    int64_t position = quarnel->GetPosition();
    if (m_play->m_bIsFastForward || m_play->m_bIsRewind) {
        // The engine played at double speed since the last seek.
        const int64_t requested = quarnel->GetRequestedPosition();
        const int64_t moved = 2 * (position - requested);
        position = std::clamp<int64_t>(m_play->m_bIsFastForward ? requested + moved : requested - moved, 0,
                                       std::max<int64_t>(limitTime, 0));
        quarnel->SetupStreams(position + (limitTime - position) / 2, false);
    } else {
        m_metronome->m_llMetronomeClickPos = -1;
        m_metronome->m_llMetronomePos = TimeToSample(position, rate);
    }
    quarnel->Seek(position);
    if (playing)
        quarnel->Play();
} catch (...) {
    LogException();
}

int64_t CBrevasco::PreviewStreamLast(int64_t playStart, int64_t last) {
    if (!m_play->m_bPlayingEffectRequest || m_dsp->m_nCurDSPId != DSP_ID_TIMESTRETCH || last < playStart)
        return last;
    float ratio = 0;
    if (FAILED(GetParamValue(nullptr, dsp_param::kStretchRatio, &ratio)) || !(ratio > 0 && ratio < 1))
        return last;
    const double frames = std::round(static_cast<double>(last - playStart + 1) / static_cast<double>(ratio));
    return std::max(last, playStart + SaturatingCast<int64_t>(frames) - 1);
}

// Unavailable.
void CBrevasco::SetCompareUnprocessed(bool) {}

// Unavailable.
void CBrevasco::SetPlayHeldWaveForm(bool) {}

// Unavailable.
void CBrevasco::SetFastForward(bool, bool) {}

// Unavailable.
void CBrevasco::SetRewind(bool, bool) {}

// Unavailable.
void CBrevasco::SetClipApplyDSP(IWaveFormObj*, bool) {}

// Unavailable.
void CBrevasco::UpdateClipRemixRegions(IWaveFormObj*, bool, bool) {}

// Unavailable.
void CBrevasco::SetClipEnableRemix(IWaveFormObj*, bool) {}

// Unavailable.
void CBrevasco::RestoreClipTrim(IWaveFormObj*) {}

// Unavailable.
void CBrevasco::ResetClipDSP(IWaveFormObj*) {}

}  // namespace brevasco
