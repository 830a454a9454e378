// The commands that start, pause, stop and position playback.
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "editing/mix/TrackState.h"
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The stream's sample width for a source of `bits`: one that a stream cannot carry plays as 16-bit.
uint32_t StreamBits(uint32_t bits) {
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 ? bits : 16;
}

// Compares the channel count and the rate only. The sample width is left out, so a paused stream
// that matches is resumed with the width it was set up with.
bool SameStream(const CQuarnelWrapper& quarnel, uint32_t channels, uint32_t rate) {
    WAVEFORMATEXTENSIBLE format{};
    quarnel.GetWaveFormat(&format);
    return format.Format.nChannels == channels && format.Format.nSamplesPerSec == rate;
}

}  // namespace

// A paused engine counts as streaming, as only Stopped is ruled out. While an export runs the
// answer is true even for a stopped engine, provided the waveform callback is the one installed.
bool CBrevasco::IsStreamingPlayWaveForm() const {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel || quarnel->GetStreamCallback() != &CBrevasco::WaveStreamCallback)
        return false;
    return quarnel->GetPlayState() != PlayState::Stopped || m_media->m_bMixExportRunning ||
           m_media->m_bVideoExportRunning;
}

bool CBrevasco::ResetSpatialClips() {
    const MixLock lock = LockMix();
    bool all = true;
    for (const auto& [id, track] : m_tracks->m_TrackMap) {
        for (CWaveFormObj* clip : track->Clips()) {
            // The call stands on the left of the &&, so the remaining clips are still cleared
            // after one has failed. With no spatial clip the result is true.
            if (clip->GetMediaSpatialAudioFlag())
                all = clip->ClearUpSpatialAudio() && all;
        }
    }
    return all;
}

bool CBrevasco::BVProcessPlayWave(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool repeat) try {
    // The range is in frames and its end is inclusive: a waveform of 1,000 samples takes a
    // rangeEnd of 999 at most. An empty waveform is refused by the same test, since no rangeEnd
    // from 0 up lies below 0.
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (!wave || rangeStart < 0 || rangeStart > playStart || playStart > rangeEnd || rangeEnd >= wave->GetTotalSample())
        return false;
    // A paused engine passes this test, but there is no resume here: the stream is set up anew and
    // starts from playStart.
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || quarnel->GetPlayState() == PlayState::Playing)
        return false;
    const auto channels = static_cast<uint32_t>(wave->GetChannelCount());
    const uint32_t rate = wave->GetSampleRate();
    // A spatial waveform is heard only through the renderer: its channels are no speakers' feeds, and a stereo
    // stream could not carry them, so without the renderer there is nothing to play.
    const bool spatial = wave->GetMediaSpatialAudioFlag();
    if (spatial) {
        const AutoLock guard(m_play->m_csPlayback);
        if (!m_render->m_pSpatialAudio.Create(static_cast<int32_t>(channels), 2, rate))
            return false;
        m_render->m_pSpatialConverter = {};  // the pair plays at the waveform's rate
    }
    // The block sizes are those of the play waveform, which the first record of the set-up describes.
    if (FAILED(SetSpeedDSPInputTypeForWave()) || FAILED(GetDSPBufferSize(m_render->m_MixSetup.wave, 0, false)))
        return false;

    wave->BeginProcess();
    // For a spatial waveform the stream gets 2 channels, while m_PlaybackFormat below keeps the
    // waveform's own count, which is what the renderer was created to take in.
    quarnel->SetWaveFormat(spatial ? 2 : channels, rate, StreamBits(wave->GetBPS()), spatial);
    quarnel->SetEndCallback(&CBrevasco::WaveStreamCallback, this);
    {
        // Format, bounds and position change under one lock, so that code holding m_csPlayback
        // sees either the old set or the new one. Here the bounds equal the repeat range; a
        // preview can set them apart.
        const AutoLock guard(m_play->m_csPlayback);
        m_play->m_PlaybackFormat = WaveOutputFormat{channels, rate, wave->GetBPS(), kNoSurround};
        m_play->m_llStartBound = m_play->m_llPlayRangeStart = rangeStart;
        m_play->m_llLimitBound = m_play->m_llPlayRangeEnd = rangeEnd;
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = playStart;
        m_play->m_bPlayRepeat = repeat;
        m_play->m_bPreviewPlugin = false;
        m_metronome->m_llMetronomeClickPos = -1;
        m_metronome->m_llMetronomePos = playStart;
    }
    // InitPlayback takes the last frame, but Seek takes a time in 100 ns units: frame 44,100 at
    // 44,100 Hz is 10,000,000. The seek has to follow the set-up and precede the start, or
    // playback would not begin at playStart.
    quarnel->InitPlayback(this, rangeEnd);
    quarnel->Seek(SampleToTime(playStart, rate));
    quarnel->PlayOrPreview();
    m_play->m_bIsFastForward = false;
    m_play->m_bIsRewind = false;
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessPlayMix(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool repeat, bool playNow,
                                 uint32_t engineMode, bool streamOption) try {
    // Only the order of the three frames is tested. The range is not held against the project's
    // length, unlike the waveform commands, which test against the sample count.
    if (rangeStart < 0 || rangeStart > playStart || playStart > rangeEnd)
        return false;
    CQuarnelWrapper* quarnel = Quarnel();
    // A refusal must leave the running playback alone, so the state is tested before anything is prepared.
    if (!quarnel || quarnel->GetPlayState() == PlayState::Playing)
        return false;
    // A copy, so that the resume test, the renderer and the stream all work from the same values.
    const MixOutputFormat format = m_tracks->m_MasterFormat;
    // A spatial mix is heard through the renderer as a stereo pair at the mix rate.
    const uint32_t streamChannels = format.bSpatial ? 2 : format.nChannels;
    // A paused engine is resumed only if it was left by a mix of the same engine mode, channel
    // count and rate. A paused waveform preview, for example, has the other callback and gets a
    // full set-up.
    const bool resume = quarnel->GetPlayState() == PlayState::Paused && quarnel->GetMode() == engineMode &&
                        quarnel->GetStreamCallback() == &CBrevasco::MixStreamCallback &&
                        SameStream(*quarnel, streamChannels, format.nSampleRate);
    // On a resume the renderer made for the paused mix is kept.
    if (!resume && format.bSpatial) {
        const AutoLock guard(m_play->m_csPlayback);
        if (!m_render->m_pSpatialAudio.Create(format.nChannels, 2, format.nSampleRate))
            return false;
    }
    if (FAILED(SetSpeedDSPInputType()))
        return false;
    // The tracks are prepared on a resume too, because BVProcessPausePlayback releases their
    // render DSPs. With the tracks now prepared for this format, the mark of a changed format can
    // be cleared.
    BeginProcessAllTracks(format, 1);
    m_tracks->m_bMixFormatChanged = false;
    {
        // The cached click fits one rate only. Emptied here, it is built again when a click is
        // next needed.
        const AutoLock guard(m_play->m_csPlayback);
        m_metronome->m_pMetronomeClickCache.clear();
    }
    if (!resume) {
        // If a single clip cannot be reset, the stream is set up without the spatial flag, still
        // with the two channels chosen above.
        const bool clipsReset = ResetSpatialClips();
        quarnel->SetWaveFormat(streamChannels, format.nSampleRate, StreamBits(format.nBits),
                               format.bSpatial && clipsReset);
        quarnel->SetEndCallback(&CBrevasco::MixStreamCallback, this);
    }
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_render->m_pSpatialConverter = {};  // the mix plays at its own rate
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = playStart;
        m_play->m_llStartBound = m_play->m_llPlayRangeStart = rangeStart;
        m_play->m_llLimitBound = m_play->m_llPlayRangeEnd = rangeEnd;
        m_play->m_bPlayRepeat = repeat;
        // m_llMetronomePos is left alone, as it serves the clicks over a waveform and not those of
        // a mix.
        m_metronome->m_llMetronomeClickPos = -1;
    }
    const int64_t rate = format.nSampleRate;
    if (resume) {
        // SetupStreams takes the end as a time and InitPlayback as a frame, hence the conversion
        // on this branch only.
        quarnel->SetupStreams(SampleToTime(rangeEnd, quarnel->GetSampleRate()), streamOption);
    } else {
        const PlaybackVideo video = m_media->MixPlaybackVideo();
        quarnel->InitPlayback(this, rangeEnd, video, engineMode);
    }
    quarnel->Seek(SampleToTime(playStart, rate));
    // Without playNow the engine is left set up and positioned at playStart, and the command still
    // succeeds.
    if (playNow)
        quarnel->PlayOrPreview();
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessPreview(int64_t rangeStart, int64_t playStart, int64_t rangeEnd, bool plugin, bool repeat,
                                 bool playNow, uint32_t engineMode) try {
    CQuarnelWrapper* quarnel = Quarnel();
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (!quarnel || !wave || quarnel->GetPlayState() == PlayState::Playing)
        return false;
    const int64_t total = wave->GetTotalSample();
    if (total <= 0)
        return false;
    // A preview that is only prepared covers the whole waveform, whatever range was passed: 0 to
    // 999 for 1,000 samples. In engine mode 0 it also starts at 0; the other modes keep playStart.
    if (!playNow) {
        rangeStart = 0;
        rangeEnd = total - 1;
        if (engineMode == 0)
            playStart = 0;
    }
    // first and last bound what may be read, while rangeStart and rangeEnd stay the repeat range.
    // With a range of 200 to 500 in 1,000 samples, a start at 700 gives the bounds 200 to 999, and
    // a start at 100 gives 0 to 500.
    int64_t first = rangeStart;
    int64_t last = rangeEnd;
    if (m_play->m_bPreviewBeyondRange) {
        if (rangeEnd < playStart)
            last = total - 1;
        if (playStart < rangeStart)
            first = 0;
    }
    // With m_bPreviewBeyondRange off, the bounds are the range itself, so a start outside it is
    // refused. The range's own order needs a test of its own, as a widened bound could hide a
    // reversed range.
    if (first < 0 || first > playStart || playStart > last || last >= total || rangeStart > rangeEnd)
        return false;
    const auto channels = static_cast<uint32_t>(wave->GetChannelCount());
    const uint32_t rate = wave->GetSampleRate();
    const bool resume = quarnel->GetPlayState() == PlayState::Paused && quarnel->GetMode() == engineMode &&
                        quarnel->GetStreamCallback() == &CBrevasco::WaveStreamCallback &&
                        SameStream(*quarnel, channels, rate);
    // A resumed stream keeps the input type it was set up with, but the block sizes are asked for
    // each time, since the plug-in choice can differ from the paused preview's.
    if (!resume && FAILED(SetSpeedDSPInputTypeForWave()))
        return false;
    if (FAILED(GetDSPBufferSize(m_render->m_MixSetup.wave, plugin ? 1 : 0, false)))
        return false;
    if (plugin && FAILED(InitProcessBuffers()))
        return false;
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_metronome->m_pMetronomeClickCache.clear();
    }
    if (!resume) {
        m_play->m_WaveOutputFormat.nChannel = channels;
        m_play->m_WaveOutputFormat.nSampleRate = rate;
        wave->BeginProcess();
        quarnel->SetWaveFormat(channels, rate, StreamBits(wave->GetBPS()), false);
        quarnel->SetEndCallback(&CBrevasco::WaveStreamCallback, this);
    }
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_play->m_PlaybackFormat = WaveOutputFormat{channels, rate, wave->GetBPS(), kNoSurround};
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = playStart;
        m_play->m_llStartBound = first;
        m_play->m_llLimitBound = last;
        m_play->m_llPlayRangeStart = rangeStart;
        m_play->m_llPlayRangeEnd = rangeEnd;
        m_play->m_bPreviewPlugin = plugin;
        m_play->m_bPlayRepeat = repeat;
        m_metronome->m_llMetronomeClickPos = -1;
        m_metronome->m_llMetronomePos = playStart;
    }
    // The limit stays a frame of the waveform, while the stream's end counts the frames that come
    // out. The two differ when the time-stretch preview slows playback down.
    const int64_t streamLast = PreviewStreamLast(playStart, last);
    if (resume)
        quarnel->SetupStreams(SampleToTime(streamLast, quarnel->GetSampleRate()), false);
    else
        quarnel->InitPlayback(this, streamLast, PlaybackVideo{}, engineMode);
    quarnel->Seek(SampleToTime(playStart, rate));
    if (playNow)
        quarnel->PlayOrPreview();
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessPlayMetronome(int64_t end) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return false;
    // The click must exist before its format is read below, where the waveform is dereferenced
    // without a test. A negative end is refused only after this step.
    if (!BuildMetronomeClick()) {
        DebugLogW(L"CBrevasco::BVProcessPlayMetronome, build metronome waveform failure.");
        return false;
    }
    if (end < 0)
        return false;
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_metronome->m_pMetronomeClickCache.clear();
    }
    if (quarnel->GetPlayState() == PlayState::Playing)
        return false;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 0;
    {
        // The click waveform is guarded by m_csPlayback, so its format is copied out under the
        // lock and the engine calls that follow run without it.
        const AutoLock guard(m_play->m_csPlayback);
        const CWaveForm& click = *m_metronome->m_pMetronomeWaveForm;
        channels = static_cast<uint32_t>(click.GetChannelCount());
        rate = click.GetSampleRate();
        bits = click.GetBPS();
    }
    m_play->m_WaveOutputFormat.nChannel = channels;
    m_play->m_WaveOutputFormat.nSampleRate = rate;
    quarnel->SetWaveFormat(channels, rate, StreamBits(bits), false);
    quarnel->SetEndCallback(&CBrevasco::MetronomeStreamCallback, this);
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_play->m_PlaybackFormat = WaveOutputFormat{channels, rate, bits, kNoSurround};
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = 0;
        m_play->m_llStartBound = m_play->m_llPlayRangeStart = 0;
        m_play->m_llLimitBound = m_play->m_llPlayRangeEnd = end;
        m_play->m_bPreviewPlugin = false;
        m_play->m_bPlayRepeat = false;
        m_metronome->m_llMetronomeClickPos = -1;
    }
    // The engine keeps the mode it is in. The range runs from frame 0 to end and does not repeat.
    quarnel->InitPlayback(this, end, PlaybackVideo{}, quarnel->GetMode());
    quarnel->Seek(0);
    quarnel->Play();
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessStopPlayback() try {
    CQuarnelWrapper* quarnel = Quarnel();
    // With no engine there is nothing to stop, which counts as success.
    if (!quarnel)
        return true;
    // The engine stops first, so that the effects are not reset while it is still asking for
    // sound.
    quarnel->Stop();
    if (m_play->m_bIsPlayingEffect) {
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get()) {
            dsp->Reset();
            WAVEFORMATEXTENSIBLE own{};
            // The de-esser gets its own output type back as its input type after the reset. If it
            // cannot name one, its input is left as the reset leaves it.
            if (m_dsp->m_nCurDSPId == DSP_ID_DEESSER && SUCCEEDED(dsp->GetOutputType(own)))
                dsp->SetInputType(own.Format);
        }
    }
    {
        const AutoLock guard(m_play->m_csPlayback);
        // The plug-in host is suspended only if the last playback set up was a plug-in preview,
        // which is what this flag records.
        if (m_play->m_bPreviewPlugin) {
            if (CVstPlugInHost* host = m_plugins->m_pVstHost)
                host->Suspend();
        }
        if (m_dsp->m_pDSPInst_Speed)
            m_dsp->m_pDSPInst_Speed->Reset();
    }
    // Only a mix uses the tracks' render DSPs. They are released after the playback lock has been
    // given up.
    if (quarnel->GetStreamCallback() == &CBrevasco::MixStreamCallback)
        ReleaseTrackRenderDSPs();
    return true;
} catch (...) {
    return AfterException(true);
}

bool CBrevasco::BVProcessPausePlayback() try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return true;
    quarnel->Pause();
    // The render DSPs are not kept for a paused mix; BVProcessPlayMix prepares the tracks again
    // even when it resumes.
    if (quarnel->GetStreamCallback() == &CBrevasco::MixStreamCallback)
        ReleaseTrackRenderDSPs();
    return true;
} catch (...) {
    return AfterException(true);
}

bool CBrevasco::BVProcessSetPlayPosition(int64_t time) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return false;
    // The sounding click is dropped and the click position set to the frame nearest the new time:
    // 5,000,000 units at 44,100 Hz give frame 22,050. The product is worked out as a double, so a
    // long time cannot overflow 64 bits.
    m_metronome->m_llMetronomeClickPos = -1;
    m_metronome->m_llMetronomePos =
        SaturatingCast<int64_t>(static_cast<double>(quarnel->GetSampleRate()) * time / kTimePerSecond + 0.5);
    quarnel->Seek(time);
    // What each track remembers of its stretch and adjustment belongs to the place just left, so
    // it is reset for the new one, under the mix lock that guards the track map's use here.
    const MixLock lock = LockMix();
    for (const auto& [id, track] : m_tracks->m_TrackMap) {
        track->ResetStretchPosition();
        track->ResetAdjustAudioPosition();
    }
    return true;
} catch (...) {
    return AfterException(false);
}

// Uses only the end time of info and does not seek. A playing engine is refused; a paused or
// stopped one is accepted.
bool CBrevasco::BVProcessSetEngineStreamRange(const PlayEngineRangeInfo& info) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || quarnel->GetPlayState() == PlayState::Playing)
        return false;
    // The wrapper answers true for a failure.
    return !quarnel->SetupStreams(info.llEndTime, false);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
