// Switching the effect preview, live while the engine plays.
#include <algorithm>
#include <cmath>

#include "components/dsp/DspParams.h"
#include "core/SampleTime.h"
#include "editing/effects/HeldState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/media/QuarnelWrapper.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/Envelope.h"
#include "model/master/MasterTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The clip's work mode while it is remixed.
constexpr uint32_t kRemixWorkMode = 3;

/// The master track takes the project's length, and its envelopes follow.
void RefreshMasterLength(CBrevasco& kernel) {
    CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
    // The length goes in first, because the last call fits the key frames to it.
    master.SetLength(kernel.GetProjectLength());
    master.RestoreKeyFrame(true);
    master.FitKeyFrameToLength();
}

/// The engine's state when a live change begins.
struct LiveChange {
    uint32_t rate = 0;
    bool positioned = false;  // the engine has a rate, so positions can be worked out
    int64_t position = 0;     // 100 ns units
    int64_t requested = 0;    // of the last seek
    // m_llLimitBound as a time; stays 0 when the engine has no rate.
    int64_t limitTime = 0;
};

// Callers pause a playing engine first, so the position stands still while the change is worked
// out. Without a rate the times all stay 0, and callers must test positioned before they seek.
LiveChange BeginLiveChange(const CQuarnelWrapper& quarnel, const PlaybackState& play) {
    LiveChange change;
    change.rate = quarnel.GetSampleRate();
    // Before the first playback the engine has no rate, and nothing to position.
    change.positioned = change.rate != 0;
    if (change.positioned) {
        change.position = quarnel.GetPosition();
        change.requested = quarnel.GetRequestedPosition();
        change.limitTime = SampleToTime(play.m_llLimitBound, change.rate);
    }
    return change;
}

/// Where a change finds the engine: with fast-forward or rewind in force, where the double-speed run has got to, which
/// also gets the rest of the range at double speed; otherwise the position itself, from which the clicks start anew.
int64_t SpeedAwarePosition(CBrevasco& kernel, CQuarnelWrapper& quarnel, const LiveChange& change) {
    // The engine's own count advances at normal speed, so the distance since the seek is doubled.
    // With a seek to 100 and the engine at 130, fast-forward has reached 160 and rewind 40.
    const PlaybackState& play = *kernel.m_play;
    int64_t position = change.position;
    if (play.m_bIsFastForward || play.m_bIsRewind) {
        // The engine played at double speed since the last seek.
        const int64_t moved = 2 * (change.position - change.requested);
        position = play.m_bIsFastForward ? change.requested + moved : change.requested - moved;
        // std::clamp needs an upper bound that is not below the lower one, hence the inner max.
        position = std::clamp<int64_t>(position, 0, std::max<int64_t>(change.limitTime, 0));
        // The remaining stretch takes half its length at double speed: from 160 to a limit of 360,
        // the stream ends at 260.
        quarnel.SetupStreams(position + (change.limitTime - position) / 2, false);
    } else {
        kernel.m_metronome->m_llMetronomeClickPos = -1;
        kernel.m_metronome->m_llMetronomePos = TimeToSample(position, change.rate);
    }
    return position;
}

/// Lets playback run to the project's new end, unless a selection is being played. With `restartRange` the repeat
/// range starts at the start in force, and a playing engine is paused meanwhile.
void ExtendPlayback(CBrevasco& kernel, CQuarnelWrapper& quarnel, int64_t lengthBefore, bool restartRange) {
    PlaybackState& play = *kernel.m_play;
    const uint32_t rate = quarnel.GetSampleRate();
    const int64_t length = kernel.GetProjectLength();
    // The lengths are compared in frames, so a change too small to move the end by a frame leaves
    // playback undisturbed. An engine without a rate has nothing to extend.
    if (rate == 0 || TimeToSample(length, rate) == TimeToSample(lengthBefore, rate))
        return;
    // A selection that is being played keeps its end.
    const bool selectionPlays = play.m_llSelStart == play.m_llStartBound && play.m_llSelEnd == play.m_llLimitBound &&
                                play.m_llSelEnd > play.m_llSelStart;
    if (selectionPlays)
        return;
    // Read before the stream is set up anew, so that the seek below can put playback back where it
    // was.
    const int64_t position = quarnel.GetPosition();
    const bool playing = quarnel.GetPlayState() == PlayState::Playing;
    if (restartRange && playing)
        quarnel.Pause();
    // The end can grow but not shrink below what the engine already has: a duration of 48,000
    // frames and a project of 60,000 give 60,000, while a project of 30,000 keeps 48,000. A
    // duration under one frame counts as none.
    const int64_t duration = TimeToSample(quarnel.GetTotalDuration(), rate);
    const int64_t frames = TimeToSample(length, rate);
    const int64_t end = duration < 1 ? frames : std::max(duration, frames);
    play.m_llLimitBound = end;
    play.m_llPlayRangeEnd = end;
    if (restartRange)
        play.m_llPlayRangeStart = play.m_llStartBound.load();
    quarnel.SetupStreams(SampleToTime(end, rate), false);
    quarnel.Seek(position);
    if (restartRange && playing)
        quarnel.Play();
}

}  // namespace

// The time-stretch effect changes the length of the stream, so for it only the request is set here
// and m_bIsPlayingEffect is left as it is. Any other effect takes the new value at once in both
// flags, and with apply set the engine is then sought afresh.
void CBrevasco::SetPlayingEffect(bool on, bool apply) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    const bool speedEffect = m_dsp->m_nCurDSPId == DSP_ID_TIMESTRETCH;
    if (!quarnel || quarnel->GetSampleRate() == 0) {
        // Nothing has played: the choice is kept for the next playback, and there is nothing to position.
        m_play->m_bPlayingEffectRequest = on;
        if (!speedEffect)
            m_play->m_bIsPlayingEffect = on;
        return;
    }
    const uint32_t rate = quarnel->GetSampleRate();
    const int64_t limitTime = SampleToTime(m_play->m_llLimitBound, rate);
    // Entered when the stretch is in force or is being turned on. Turning it off when it is not in
    // force leaves the length alone and takes the plain path below.
    if (speedEffect && (m_play->m_bIsPlayingEffect || on)) {
        // The speed effect changes how long the rest of the range lasts, so the stream is set up anew.
        const bool playing = quarnel->GetPlayState() == PlayState::Playing;
        if (playing)
            quarnel->Pause();
        // A ratio that cannot be read counts as 0, which the test further down keeps from becoming
        // a divisor.
        float ratio = 0;
        if (FAILED(GetParamValue(nullptr, dsp_param::kStretchRatio, &ratio)))
            ratio = 0;
        int64_t position = quarnel->GetPosition();
        // With the stretch in force the engine counts stretched time, and each second of it covers
        // ratio seconds of the waveform. After a seek to 10 s at a ratio of 0.5, an engine at 14 s
        // has reached 10 + 4 x 0.5 = 12 s.
        if (m_play->m_bIsPlayingEffect) {
            const int64_t requested = quarnel->GetRequestedPosition();
            const double elapsed = static_cast<double>(position - requested) * static_cast<double>(ratio);
            position = std::min(SaturatingCast<int64_t>(static_cast<double>(requested) + elapsed), limitTime);
        }
        m_play->m_bPlayingEffectRequest = on;
        // Turned off, the stream ends at the limit itself. Turned on, the rest of the range is
        // divided by the ratio: from 12 s to a limit of 20 s at 0.5, it ends at 12 + 8 / 0.5 = 28
        // s.
        int64_t length = limitTime;
        if (on && ratio != 0)
            length = position + SaturatingCast<int64_t>(static_cast<double>(limitTime - position) / ratio);
        quarnel->SetupStreams(length, false);
        // The clicks restart from the place in the waveform worked out above, not from the
        // engine's stretched count.
        m_metronome->m_llMetronomeClickPos = -1;
        m_metronome->m_llMetronomePos = TimeToSample(position, rate);
        quarnel->Seek(position);
        if (playing)
            quarnel->Play();
        return;
    }
    // Compared before the flags are overwritten. Without apply, or with no change, the flags are
    // all that is set and the engine runs on.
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
    // The seek also makes this the requested position, from which the next change measures the
    // distance played. Leaving it out would count the stretch before this change twice.
    quarnel->Seek(position);
    if (playing)
        quarnel->Play();
} catch (...) {
    LogException();
}

// The last frame that a preview's stream must reach so that the waveform's frame last is still
// heard with the stretch on. From 100 to 1,099 at a ratio of 0.5, 1,000 frames become 2,000 and
// the stream ends at 2,099.
int64_t CBrevasco::PreviewStreamLast(int64_t playStart, int64_t last) {
    if (!m_play->m_bPlayingEffectRequest || m_dsp->m_nCurDSPId != DSP_ID_TIMESTRETCH || last < playStart)
        return last;
    float ratio = 0;
    // Only a ratio between 0 and 1 lengthens the stream; 1 and above keep the given end. Written
    // as a negated test, it turns away a NaN too.
    if (FAILED(GetParamValue(nullptr, dsp_param::kStretchRatio, &ratio)) || !(ratio > 0 && ratio < 1))
        return last;
    const double frames = std::round(static_cast<double>(last - playStart + 1) / static_cast<double>(ratio));
    return std::max(last, playStart + SaturatingCast<int64_t>(frames) - 1);
}

// Sets the request only; m_bIsFastForward is read here but not written. The engine is paused
// around the change, and the stream's end is moved to match the new speed.
void CBrevasco::SetFastForward(bool on, bool force) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    PlaybackState& play = *m_play;
    // The end of a pass turns a mode off and on around its seek before the next pass puts the request in force, so
    // a request that differs counts as a change too.
    if (!quarnel || (play.m_bIsFastForward == on && play.m_bFastForwardRequest == on))
        return;
    const bool playing = quarnel->GetPlayState() == PlayState::Playing;
    // force prepares the stream for the mode while the engine is not playing, and then leaves it
    // not playing.
    if (playing || force) {
        if (playing)
            quarnel->Pause();
        const LiveChange change = BeginLiveChange(*quarnel, *m_play);
        int64_t position = change.position;
        // Leaving the mode, the engine's count since the seek is doubled to get the real place:
        // sought to 10 s and now at 13 s, playback has reached 16 s, or the limit if that comes
        // first.
        if (play.m_bIsFastForward && change.positioned)
            position = std::min(change.requested + 2 * (change.position - change.requested), change.limitTime);
        play.m_bFastForwardRequest = on;
        // At normal speed the stream runs to the limit. Turned on at 16 s with the limit at 30 s,
        // the remaining 14 s take 7 s and the stream ends at 23 s.
        int64_t length = change.limitTime;
        if (on) {
            length = position + (change.limitTime - position) / 2;
            // The clicks are silent during the fast run. Their setting is kept here and put back
            // when the mode is turned off.
            play.m_bMetronomeWasOn = m_metronome->m_bMetronomeOn.load();
            m_metronome->m_bMetronomeOn = false;
        } else {
            m_metronome->m_llMetronomeClickPos = -1;
            if (change.positioned)
                m_metronome->m_llMetronomePos = TimeToSample(position, change.rate);
            m_metronome->m_bMetronomeOn = play.m_bMetronomeWasOn.load();
        }
        // Without a rate there is no position to seek to, so only the request and the metronome's
        // state change.
        if (change.positioned) {
            quarnel->SetupStreams(length, false);
            quarnel->Seek(position);
        }
        if (playing)
            quarnel->Play();
    } else {
        // An engine that is not playing gets no fast-forward unless forced: the request is cleared
        // whatever on says.
        play.m_bFastForwardRequest = false;
    }
    // A preview that began after its range had its limit widened to the waveform's end. Once
    // reading is back before the range's end, the limit returns to it: for a range of 200 to 500,
    // reading at 400 brings the limit from 999 back to 500.
    if (play.m_bPreviewBeyondRange && play.m_llCurReadSample < play.m_llPlayRangeEnd)
        play.m_llLimitBound = play.m_llPlayRangeEnd.load();
} catch (...) {
    LogException();
}

// Works like SetFastForward, with the place moving back towards m_llStartBound instead of on
// towards the limit.
void CBrevasco::SetRewind(bool on, bool force) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    PlaybackState& play = *m_play;
    if (!quarnel || (play.m_bIsRewind == on && play.m_bRewindRequest == on))
        return;
    const bool playing = quarnel->GetPlayState() == PlayState::Playing;
    if (playing || force) {
        if (playing)
            quarnel->Pause();
        const LiveChange change = BeginLiveChange(*quarnel, *m_play);
        const int64_t startTime = SampleToTime(play.m_llStartBound, change.rate);
        int64_t position = change.position;
        // The engine's count goes up even while the sound runs backwards, so twice the distance is
        // taken off: sought to 20 s and now at 23 s, playback has reached 14 s, but no earlier
        // than the start bound.
        if (play.m_bIsRewind && change.positioned)
            position = std::max(change.requested - 2 * (change.position - change.requested), startTime);
        position = std::max<int64_t>(position, 0);
        play.m_bRewindRequest = on;
        int64_t length = change.limitTime;
        if (on) {
            // The stream's end lies after the position because the engine still counts upwards.
            // From 14 s back to a start at 4 s is 10 s, heard in 5 s, so the stream ends at 19 s.
            length = position + (position - startTime) / 2;
            play.m_bMetronomeWasOn = m_metronome->m_bMetronomeOn.load();
            m_metronome->m_bMetronomeOn = false;
        } else {
            m_metronome->m_llMetronomeClickPos = -1;
            m_metronome->m_llMetronomePos = play.m_llStartBound.load();
            m_metronome->m_bMetronomeOn = play.m_bMetronomeWasOn.load();
        }
        if (change.positioned) {
            quarnel->SetupStreams(length, false);
            quarnel->Seek(position);
        }
        if (playing)
            quarnel->Play();
    } else {
        play.m_bRewindRequest = false;
    }
    // The mirror of the case in SetFastForward: a preview that began before its range had its
    // start bound widened to 0, and once reading has passed the range's start, the bound returns
    // to it.
    if (play.m_bPreviewBeyondRange && play.m_llCurReadSample > play.m_llPlayRangeStart)
        play.m_llStartBound = play.m_llPlayRangeStart.load();
} catch (...) {
    LogException();
}

void CBrevasco::SetCompareUnprocessed(bool unprocessed) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    HeldState& held = *m_held;
    // The swap below is relative to what the waveform holds now, so a second call with the same
    // value must do nothing.
    if (!quarnel || held.m_bUnprocessedShown == unprocessed)
        return;
    const bool playing = quarnel->GetPlayState() == PlayState::Playing;
    if (playing)
        quarnel->Pause();
    const LiveChange change = BeginLiveChange(*quarnel, *m_play);
    // The place is carried over and sought before the data is swapped, while the engine is paused.
    if (change.positioned)
        quarnel->Seek(SpeedAwarePosition(*this, *quarnel, change));

    CWaveForm* wave = CurrentWaveForm();
    // Without a held record there is no data to swap; the shown state is still noted and playback
    // goes on.
    if (const WaveEditNode* record = held.m_pHeldRecord.get(); record && wave) {
        // The engine is paused, but a read may still be on its way.
        const MixLock lock = LockMix();
        // The two branches mirror each other, with the lengths exchanged and the other list used,
        // so that a call with the opposite value reverses this one.
        for (const EditNodeItem& item : record->pItems) {
            if (unprocessed)
                wave->RemoveData(item.llStart, item.llLength, item.llNewLength, item.vecNewLists, record->dwChannelMask,
                                 true, false);
            else
                wave->RemoveData(item.llStart, item.llNewLength, item.llLength, item.vecOldLists, record->dwChannelMask,
                                 false, false);
        }
        // Key frames, balance and effect units belong to all channels together, so they follow the
        // change of length only when all channels are selected.
        if (ChannelSelection() == kAllChannels) {
            // The old and new length of the edited range for this direction. With llLength 1,000
            // and llLength2 1,500, showing the unprocessed sound goes from 1,000 to 1,500, and
            // going back from 1,500 to 1,000.
            const int64_t from = unprocessed ? record->llLength : record->llLength2;
            const int64_t to = unprocessed ? record->llLength2 : record->llLength;
            wave->OffsetKeyFrame(kFollowStretch, record->llStart, from, nullptr, to);
            wave->OffsetBalanceFrame(kFollowStretch, record->llStart, from, nullptr, to);
            wave->UpdateEffectUnits(kFollowStretch, record->llStart, from, nullptr, nullptr, ChannelSelection(), to);
            if (from != to)
                wave->MoveLastKeyFramesToEnd();
        }
    }
    held.m_bUnprocessedShown = unprocessed;
    if (playing)
        quarnel->Play();
} catch (...) {
    LogException();
}

void CBrevasco::SetPlayHeldWaveForm(bool held) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    PlaybackState& play = *m_play;
    // The waveform playing before the change. It decides below which way positions are mapped, so
    // it is read before SetPlayWaveForm replaces it.
    CWaveForm* playWave = play.m_pPlayWaveForm;
    if (!quarnel || !playWave)
        return;
    const bool playing = quarnel->GetPlayState() == PlayState::Playing;
    if (playing)
        quarnel->Pause();
    const LiveChange change = BeginLiveChange(*quarnel, *m_play);
    CWaveForm* heldWave = m_held->m_pHeldWaveForm.get();
    if (change.positioned) {
        int64_t position = change.position;
        const uint32_t dspId = m_dsp->m_nCurDSPId;
        // Both pitch effects take the path that maps positions. It sets the stream's end at normal
        // speed, while the other effects go through SpeedAwarePosition.
        if (dspId == DSP_ID_PITCH_CORRECTION || dspId == DSP_ID_PITCH_BENDER) {
            // The pitch bender's result has a length of its own: positions and the end map through its curve.
            int64_t start = 0;
            int64_t length = 0;
            int64_t newLength = 0;
            GetHeldRange(&start, &length, &newLength);
            const auto time = [&](int64_t frames) { return SampleToTime(frames, change.rate); };
            // The direction follows from the waveform that plays now, not from the held argument.
            // If it is neither the current nor the held one, the position and the bounds are not
            // mapped.
            const bool toHeld = playWave == CurrentWaveForm();
            if (toHeld || playWave == heldWave) {
                // Each direction has its own lookup. mapped starts out as the frame itself, so a
                // lookup that does not set it leaves the frame unmoved.
                const auto map = [&](int64_t frame) {
                    int64_t mapped = frame;
                    float ratio = 1.0f;
                    if (toHeld)
                        ReadCurveFile(frame, &mapped, &ratio);
                    else
                        MapHeldPositionBack(frame, &mapped, &ratio);
                    return mapped;
                };
                // The end in force is a frame of the waveform being left and must become one of
                // the other waveform before any limit is worked out from it.
                const int64_t limit = map(play.m_llLimitBound);
                play.m_llLimitBound = limit;
                play.m_llPlayRangeEnd = limit;
                // The end of the held range as measured in the waveform being left: length in the
                // current one, newLength in the held one.
                const int64_t mappedEnd = time(start + (toHeld ? length : newLength));
                // Before the range nothing moves, inside it the curve decides, and after it the
                // place shifts by the difference in length. With a range at 10 s of length 4 s and
                // new length 6 s, 20 s becomes 22 s in the held waveform, and 22 s becomes 20 s on
                // the way back.
                if (position > time(start)) {
                    if (position < mappedEnd)
                        position = time(map(TimeToSample(position, change.rate)));
                    else
                        position += toHeld ? time(newLength) - time(length) : time(length) - time(newLength);
                }
            }
            // Worked out again, because change.limitTime was taken before the bound was mapped.
            const int64_t limitTime = time(play.m_llLimitBound);
            position = std::clamp<int64_t>(position, 0, std::max<int64_t>(limitTime, 0));
            quarnel->SetupStreams(limitTime, false);
            m_metronome->m_llMetronomeClickPos = -1;
            m_metronome->m_llMetronomePos = TimeToSample(position, change.rate);
        } else {
            position = SpeedAwarePosition(*this, *quarnel, change);
        }
        quarnel->Seek(position);
    }
    // The switch is made while the engine is paused and happens even without a rate. With no held
    // waveform, the current one plays whatever was asked for.
    SetPlayWaveForm(held && heldWave ? heldWave : CurrentWaveForm());
    if (playing)
        quarnel->Play();
} catch (...) {
    LogException();
}

void CBrevasco::SetClipApplyDSP(IWaveFormObj* clip, bool apply) try {
    if (!clip)
        return;
    auto* obj = static_cast<CWaveFormObj*>(clip);
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    // True only if the engine exists, so the pointer may be used below wherever this flag is set.
    const bool playing = quarnel && quarnel->GetPlayState() == PlayState::Playing;
    if (playing)
        quarnel->Pause();
    // Taken before the clip changes, so that ExtendPlayback can tell whether the project's length
    // is different afterwards.
    const int64_t before = GetProjectLength();
    obj->SetApplyDSP(apply);
    // Only for the remix effect are the master track's length and the playing range brought up to
    // date. The engine is already paused here, so ExtendPlayback neither pauses nor starts it.
    if (obj->GetCurrentDSPID() == DSP_ID_REMIX) {
        RefreshMasterLength(*this);
        if (playing)
            ExtendPlayback(*this, *quarnel, before, false);
    }
    if (playing)
        quarnel->Play();
} catch (...) {
    LogException();
}

void CBrevasco::UpdateClipRemixRegions(IWaveFormObj* clip, bool refetch, bool force) try {
    if (!clip)
        return;
    auto* obj = static_cast<CWaveFormObj*>(clip);
    // Clips in any other work mode have no regions to update, and the master track stays as it is.
    if (obj->GetWorkMode() != kRemixWorkMode)
        return;
    const int64_t before = GetProjectLength();
    obj->UpdateRemixRegions(refetch, force);
    RefreshMasterLength(*this);
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    // The engine is still running at this point, so ExtendPlayback is asked to restart the range
    // and does its own pausing, but only if the length has changed.
    if (quarnel && quarnel->GetPlayState() == PlayState::Playing)
        ExtendPlayback(*this, *quarnel, before, true);
} catch (...) {
    LogException();
}

void CBrevasco::SetClipEnableRemix(IWaveFormObj* clip, bool fit) try {
    if (!clip)
        return;
    auto* obj = static_cast<CWaveFormObj*>(clip);
    // The setting is stored in any work mode; the regions follow at once only for a clip that is
    // being remixed.
    obj->SetEnableRemix(fit);
    if (obj->GetWorkMode() == kRemixWorkMode)
        UpdateClipRemixRegions(clip, false, false);
} catch (...) {
    LogException();
}

void CBrevasco::RestoreClipTrim(IWaveFormObj* clip) try {
    if (!clip)
        return;
    // Giving the clip its trim back can change the project's length, so the master track is
    // refreshed afterwards. The engine's range is not touched.
    static_cast<CWaveFormObj*>(clip)->RestoreOriginalTrim();
    RefreshMasterLength(*this);
} catch (...) {
    LogException();
}

void CBrevasco::ResetClipDSP(IWaveFormObj* clip) try {
    if (!clip)
        return;
    static_cast<CWaveFormObj*>(clip)->CreateCurrentDSP(DSP_ID_NONE);
    // This must come before the stored key frames are cleared, because the refresh calls
    // RestoreKeyFrame on the master track.
    RefreshMasterLength(*this);
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    master.ClearStoredKeyFrame(true);
    master.ClearStoredKeyFrame(false);
    master.SetSavedLength(-1);
} catch (...) {
    LogException();
}

}  // namespace brevasco
