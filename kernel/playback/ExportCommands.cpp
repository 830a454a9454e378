// The output formats, and the audio exports that the media engine encodes from the stream.
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/SampleTime.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The last frame that an export of `setting` reads, at `rate`.
int64_t ExportEnd(const ExportSetting& setting, uint32_t rate) {
    return std::max(setting.leastEndSample, TimeToSample(setting.endTime, rate));
}

/// The frame at `endTime`, at `rate`, or the least end of `setting` when that is later.
int64_t ExportEnd(const ExportSetting& setting, int64_t endTime, uint32_t rate) {
    ExportSetting at = setting;
    at.endTime = endTime;
    return ExportEnd(at, rate);
}

/// How far past the end of its audio an export may run: hosts export a tail of silence, or a mix shorter than its
/// video, but no host asks for a day of it, and an end beyond every bound would write until the disk is full.
constexpr int64_t kLongestExportTail = int64_t{24} * 3'600 * kTimePerSecond;

/// True when the frame `last`, at `rate`, lies no more than the longest tail past `audioEnd` (100 ns units).
bool IsBoundedExport(int64_t last, int64_t audioEnd, uint32_t rate) {
    const int64_t limit = std::max<int64_t>(audioEnd, 0) > INT64_MAX - kLongestExportTail
                              ? INT64_MAX
                              : std::max<int64_t>(audioEnd, 0) + kLongestExportTail;
    return last <= TimeToSample(limit, rate);
}

/// A tenth of a second at `rate`, rounded up: the silence that pushes out what a converter holds back.
int64_t ConverterTail(uint32_t rate) {
    return (int64_t{rate} + 9) / 10;
}

}  // namespace

bool CBrevasco::BVProcessSetMixOutputFormat(const MixOutputFormat& format) try {
    // Only a format that the mix can render, at a rate that media may have, replaces the one it has.
    if (!IsUsableFormat(format.nChannels, format.nSampleRate) || !IsMediaRate(format.nSampleRate) ||
        !IsStreamBits(format.nBits))
        return false;
    {
        const MixLock lock = LockMix();
        MixOutputFormat& stored = m_tracks->m_MasterFormat;
        if (stored.nChannels != format.nChannels || stored.nSampleRate != format.nSampleRate ||
            stored.nSurroundMode != format.nSurroundMode || stored.bSpatial != format.bSpatial)
            m_tracks->m_bMixFormatChanged = true;
        stored = format;
    }
    m_tracks->m_pMasterTrack->Init(format);
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return false;
    if (quarnel->IsInCodecPreview())
        quarnel->SetWaveFormat(format.nChannels, format.nSampleRate, format.nBits, false);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessSetWaveOutputFormat(const WaveOutputFormat& format) try {
    if (!IsUsableFormat(format.nChannel, format.nSampleRate))
        return false;
    m_play->m_WaveOutputFormat = format;
    return Quarnel() && m_play->m_pPlayWaveForm;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::StartAudioExport(const ExportSetting& setting,
                                 bool (CBrevasco::*setUp)(const ExportSetting&, bool)) try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel || !(this->*setUp)(setting, false))
        return false;
    // The encoder makes the file's samples from the floats of the mix, so that a float file keeps what lies above
    // full scale and a file wider than the stream's format loses nothing to it.
    quarnel->SetFloatStream();
    quarnel->InitSource(this, setting.endTime, nullptr);
    m_media->BeginExport(false);
    if (!quarnel->PrepareCodecPreview(setting)) {
        m_media->AbandonExport();
        return false;
    }
    return true;
} catch (...) {
    m_media->AbandonExport();
    return AfterException(false);
}

bool CBrevasco::BVProcessExportWaveAudio(const ExportSetting& setting) {
    return StartAudioExport(setting, &CBrevasco::SetUpWaveExport);
}

bool CBrevasco::SetUpWaveExport(const ExportSetting& setting, bool video) {
    CQuarnelWrapper* quarnel = Quarnel();
    CWaveForm* wave = CurrentWaveForm();
    const WaveOutputFormat out = m_play->m_WaveOutputFormat;
    if (!quarnel || !wave || wave->GetTotalSample() <= 0 || !IsUsableFormat(out.nChannel, out.nSampleRate) ||
        !IsStreamBits(out.nBitPerSample))
        return false;

    // What can fail is made aside first, so that a refused export leaves playback and its set-up as they were.
    const auto channels = static_cast<uint32_t>(wave->GetChannelCount());
    const uint32_t rate = wave->GetSampleRate();
    const WAVEFORMATEXTENSIBLE source = *wave->GetWaveFormat();
    // A spatial waveform's channels are no speakers' feeds: the renderer makes a stereo pair of them, which a
    // converter takes to the output's rate, or keeps the four channels at the waveform's rate.
    const bool spatial = wave->GetMediaSpatialAudioFlag();
    const bool converting = !spatial && (out.nChannel != channels || out.nSampleRate != rate);
    // The surround effect adds the channels at the waveform's rate, and a converter follows for the rate.
    const bool upMixing = converting && out.nSurroundMode != kNoSurround && out.nChannel > channels;
    ConverterStage surround;
    ConverterStage converter;
    ConverterStage spatialConverter;
    if (spatial) {
        SpatialAudioWrapper probe;
        if ((out.nChannel != 2 && out.nChannel != 4) || (out.nChannel == 4 && out.nSampleRate != rate) ||
            !probe.Create(static_cast<int32_t>(channels), static_cast<int32_t>(out.nChannel), rate))
            return false;
        const WAVEFORMATEXTENSIBLE pair = MakeFloatFormat(2, rate, StreamChannelMask(2, 0), kExtensibleFromChannels);
        if (out.nSampleRate != rate && !InitWavePlaybackConverter(spatialConverter, 2, out.nSampleRate, &pair))
            return false;
    } else if (upMixing) {
        if (!BuildSurroundStage(surround, out.nChannel, out.nSurroundMode, source))
            return false;
        const WAVEFORMATEXTENSIBLE between = MakeFloatFormat(out.nChannel, rate);
        if (out.nSampleRate != rate && !InitWavePlaybackConverter(converter, out.nChannel, out.nSampleRate, &between))
            return false;
    } else if (converting && !InitWavePlaybackConverter(converter, out.nChannel, out.nSampleRate, &source)) {
        return false;
    }
    const int64_t requestedEnd =
        video ? ExportEnd(ExportSetting{}, setting.endTime, out.nSampleRate) : ExportEnd(setting, out.nSampleRate);
    if (!IsBoundedExport(requestedEnd, wave->GetDuration(), out.nSampleRate))
        return false;
    DSPBufferSizes sizes = m_render->m_MixSetup.wave;
    if (FAILED(GetDSPBufferSize(sizes, 0, true)))
        return false;

    // A video export always starts from a stopped player and a listener facing ahead.
    if (video || quarnel->GetPlayState() == PlayState::Playing)
        BVProcessStopPlayback();
    if (video) {
        const AutoLock guard(m_play->m_csPlayback);
        m_render->m_pSpatialAudio.SetPose(0, 0, 0);
    }
    SetPlayWaveForm(wave);
    wave->BeginProcess();
    if (video && FAILED(SetSpeedDSPInputTypeForWave()))
        return false;
    // The video's sound runs from the waveform's start to its end at least.
    const int64_t first = video ? 0 : setting.firstSample;
    int64_t last = video ? std::max(requestedEnd, wave->GetTotalSample() - 1) : requestedEnd;
    // The converter holds its last frames back until silence pushes them out; the media engine stops at the
    // export's end.
    if (converting || spatialConverter.instance)
        last = std::max(last, wave->GetTotalSample() - 1) + ConverterTail(rate);
    {
        const AutoLock guard(m_play->m_csPlayback);
        const std::lock_guard lock(m_render->m_csConverter);
        if (spatial &&
            !m_render->m_pSpatialAudio.Create(static_cast<int32_t>(channels), static_cast<int32_t>(out.nChannel), rate))
            return false;
        m_render->m_pSurround = std::move(surround);
        m_render->m_pWaveConverter = std::move(converter);
        m_render->m_pSpatialConverter = std::move(spatialConverter);
        m_render->m_MixConversion = {};
        m_render->m_MixSetup.wave = sizes;
        m_play->m_PlaybackFormat = converting ? WaveOutputFormat{out.nChannel, out.nSampleRate, out.nBitPerSample,
                                                                 upMixing ? out.nSurroundMode : kNoSurround}
                                              : WaveOutputFormat{channels, rate, wave->GetBPS(), kNoSurround};
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = first;
        m_play->m_llStartBound = m_play->m_llPlayRangeStart = first;
        m_play->m_llLimitBound = m_play->m_llPlayRangeEnd = last;
        m_play->m_bPlayRepeat = false;
        m_play->m_bPreviewPlugin = false;
    }
    quarnel->SetWaveFormat(out.nChannel, out.nSampleRate, out.nBitPerSample, spatial);
    quarnel->SetEndCallback(&CBrevasco::WaveStreamCallback, this);
    quarnel->SetMessageCallback(&CBrevasco::RelayEngineEvent, this);
    return true;
}

bool CBrevasco::BVProcessExportMixAudio(const ExportSetting& setting) {
    return StartAudioExport(setting, &CBrevasco::SetUpMixExport);
}

bool CBrevasco::SetUpMixExport(const ExportSetting& setting, bool video) {
    CQuarnelWrapper* quarnel = Quarnel();
    const MixOutputFormat format = m_tracks->m_MasterFormat;
    if (!quarnel || !IsUsableFormat(format.nChannels, format.nSampleRate) || !IsStreamBits(format.nBits))
        return false;
    const MixOutputFormat exportFormat = m_media->m_ExportFormat;
    const uint32_t exportBits = exportFormat.nBits & 0xFFFF;
    if (format.bSpatial &&
        (!IsUsableFormat(exportFormat.nChannels, exportFormat.nSampleRate) || !IsStreamBits(exportBits)))
        return false;
    int64_t audioEnd = m_tracks->m_pMasterTrack->GetLength();
    if (video && m_arrangement->m_pVideoTrack)
        audioEnd = std::max(audioEnd, m_arrangement->m_pVideoTrack->GetDuration());
    if (!IsBoundedExport(ExportEnd(setting, format.nSampleRate), audioEnd, format.nSampleRate) ||
        (format.bSpatial &&
         !IsBoundedExport(ExportEnd(setting, exportFormat.nSampleRate), audioEnd, exportFormat.nSampleRate)))
        return false;

    // What can fail is made aside first, so that a refused export leaves playback and its set-up as they were.
    // The tracks are mixed at a surround output count, and turned into the mix format at its end: by the surround
    // effect when it adds channels in the mix's surround mode, otherwise by the converter.
    MixOutputFormat processing = format;
    // A spatial mix that goes with a video is rendered, not mixed down.
    const int32_t count = video && format.bSpatial ? -1 : m_play->m_nOutputChannels.load();
    ConverterStage surround;
    ConverterStage converter;
    if (count > 0) {
        if (count > static_cast<int32_t>(kMaxChannels))
            return false;
        const auto channels = static_cast<uint32_t>(count);
        const WAVEFORMATEXTENSIBLE tracks =
            MakeFloatFormat(channels, format.nSampleRate, StreamChannelMask(channels, 0), kExtensibleFromChannels);
        processing.nChannels = static_cast<uint16_t>(channels);
        processing.nSurroundMode = m_play->m_nOutputChannelsAux;
        const bool upMixing = format.nSurroundMode != kNoSurround && channels >= 2 && format.nChannels > channels;
        if (upMixing ? !BuildSurroundStage(surround, format.nChannels, format.nSurroundMode, tracks)
                     : !InitWavePlaybackConverter(converter, format.nChannels, format.nSampleRate, &tracks))
            return false;
    }
    // The renderer gives a stereo pair at the mix rate, which a converter takes to the export's rate. A video's
    // renderer gives the export's channels, at the mix rate unless they are a stereo pair.
    ConverterStage spatialConverter;
    const uint32_t renderedChannels = video ? exportFormat.nChannels : 2;
    const uint32_t streamRate =
        format.bSpatial && renderedChannels == 2 ? exportFormat.nSampleRate : format.nSampleRate;
    if (format.bSpatial && streamRate != format.nSampleRate) {
        const WAVEFORMATEXTENSIBLE stereo =
            MakeFloatFormat(2, format.nSampleRate, StreamChannelMask(2, 0), kExtensibleFromChannels);
        if (!InitWavePlaybackConverter(spatialConverter, 2, streamRate, &stereo))
            return false;
    }

    if (quarnel->GetPlayState() == PlayState::Playing)
        BVProcessStopPlayback();
    if (FAILED(SetSpeedDSPInputType()))
        return false;
    if (video) {
        const AutoLock guard(m_play->m_csPlayback);
        m_render->m_pSpatialAudio.SetPose(0, 0, 0);
    }
    {
        const AutoLock guard(m_play->m_csPlayback);
        const std::lock_guard lock(m_render->m_csConverter);
        if (count > 0) {
            m_render->m_pSurround = std::move(surround);
            m_render->m_pWaveConverter = std::move(converter);
            m_render->m_MixConversion = {count, format.nChannels, format.nSampleRate};
        }
        m_render->m_pSpatialConverter = std::move(spatialConverter);
    }
    BeginProcessAllTracks(processing, 1);
    m_tracks->m_bMixFormatChanged = false;
    // Clips render spatial sources anew from the start of the export.
    bool spatialStream = false;
    if (format.bSpatial) {
        bool created = false;
        {
            const AutoLock guard(m_play->m_csPlayback);
            created = m_render->m_pSpatialAudio.Create(format.nChannels, static_cast<int32_t>(renderedChannels),
                                                       format.nSampleRate);
        }
        if (!created && !video)
            return false;
        spatialStream = created;
    }
    if (spatialStream && video) {
        ResetSpatialClips();
        quarnel->SetWaveFormat(renderedChannels, streamRate, exportBits, exportFormat.bSpatial);
    } else if (spatialStream) {
        const bool clipsReset = ResetSpatialClips();
        quarnel->SetWaveFormat(2, streamRate, exportBits, clipsReset);
    } else {
        ResetSpatialClips();
        quarnel->SetWaveFormat(format.nChannels, format.nSampleRate, format.nBits, false);
    }
    quarnel->SetEndCallback(&CBrevasco::MixStreamCallback, this);
    quarnel->SetMessageCallback(&CBrevasco::RelayEngineEvent, this);
    int64_t last = ExportEnd(setting, video && spatialStream ? streamRate : format.nSampleRate);
    // A converter holds its last frames back until silence pushes them out; the media engine stops at the export's
    // end.
    if (count > 0 || streamRate != format.nSampleRate)
        last += ConverterTail(format.nSampleRate);
    {
        const AutoLock guard(m_play->m_csPlayback);
        m_play->m_llCurPlaySample = m_play->m_llCurReadSample = setting.firstSample;
        m_play->m_llStartBound = m_play->m_llPlayRangeStart = setting.firstSample;
        m_play->m_llLimitBound = m_play->m_llPlayRangeEnd = last;
        m_play->m_bPlayRepeat = false;
    }
    return true;
}

bool CBrevasco::BVProcessHaltEngine() try {
    CQuarnelWrapper* quarnel = Quarnel();
    if (!quarnel)
        return false;
    quarnel->HaltEngine();
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
