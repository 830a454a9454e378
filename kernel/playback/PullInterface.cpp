// The stream that the media engine pulls during playback and export.
#include <algorithm>
#include <cstring>
#include <optional>

#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "editing/mix/TrackState.h"
#include "editing/repair/SpectralState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// The most frames that one read handles. ReadAudioData clamps to it before touching its planes, so
// raising it calls for planes that hold as many.
constexpr int32_t kStreamFrames = 36'000;

/// Copies `frames` frames of `planes`, each sample `width` bytes at the start of its slot, into `buffer`.
void Interleave(std::span<float* const> planes, size_t frames, size_t width, uint8_t* buffer) {
    const size_t channels = planes.size();
    for (size_t c = 0; c < channels; ++c) {
        const auto* from = reinterpret_cast<const uint8_t*>(planes[c]);
        // Channel c starts c samples into the frame and then steps by whole frames: in 16-bit
        // stereo the first channel goes to bytes 0, 4, 8 and the second to bytes 2, 6, 10.
        uint8_t* to = buffer + c * width;
        for (size_t i = 0; i < frames; ++i, to += channels * width)
            std::memcpy(to, from + i * width, width);
    }
}

void RecordFailure(std::atomic<int32_t>& failure, HRESULT hr) {
    // The exchange succeeds only while no failure is stored, so the first one is kept and later
    // ones are dropped, without a lock.
    int32_t none = kNoStreamFailure;
    failure.compare_exchange_strong(none, hr);
}

}  // namespace

int32_t CBrevasco::GetStreamConstant() {
    return kStreamFrames;
}

// Serves one pull of the stream. The callback renders planar floats into the source planes, their
// peaks are measured, then they are converted or rendered spatially, interleaved into the caller's
// buffer and given media and presentation times. On return the byte count holds what was written,
// not what was asked for. S_FALSE ends the stream, and the block that comes with it still counts.
HRESULT CBrevasco::ReadAudioData(uint8_t* buffer, int32_t* byteCount, int64_t* mediaStart, int64_t* mediaEnd,
                                 int64_t* presentationStart, int64_t* presentationEnd) try {
    const AutoLock guard(m_play->m_csPlayback);
    if (!buffer || !byteCount || !mediaStart || !mediaEnd || !presentationStart || !presentationEnd)
        return E_POINTER;
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    BV_STREAM_CALLBACK callback = quarnel ? quarnel->GetStreamCallback() : nullptr;
    if (!callback)
        return E_POINTER;
    WAVEFORMATEXTENSIBLE stream{};
    quarnel->GetWaveFormat(&stream);
    const size_t outChannels = stream.Format.nChannels;
    const size_t width = stream.Format.wBitsPerSample / 8;
    const uint32_t rate = stream.Format.nSamplesPerSec;
    // The planes are float planes, so a sample may take 4 bytes at most, and there are no more
    // than kMaxChannels of them. The rate is a divisor further down and must not be zero.
    if (outChannels < 1 || outChannels > kMaxChannels || width < 1 || width > 4 || rate == 0)
        return E_POINTER;

    // Taken before the callback runs. This method never writes the position itself, so the value
    // read again afterwards shows how far the callback moved.
    const int64_t firstSample = m_play->m_llCurPlaySample;
    // The installed callback tells the two kinds of run apart: a mix takes its channels and rate
    // from the master format, any other run from the stream or the playing waveform.
    const bool mix = callback == &CBrevasco::MixStreamCallback;
    const bool spatial = mix ? m_tracks->m_MasterFormat.bSpatial : quarnel->IsSpatialAudioMode();
    size_t sourceChannels = mix ? m_tracks->m_MasterFormat.nChannels : outChannels;
    if (spatial) {
        CWaveForm* wave = m_play->m_pPlayWaveForm;
        sourceChannels = mix ? m_tracks->m_MasterFormat.nChannels : wave ? wave->GetChannelCount() : 0;
    }
    if (sourceChannels < 1 || sourceChannels > kMaxChannels)
        return E_POINTER;

    // Whole frames of 32-bit floats in the stream's channels, which the caller counts in, no more than the source
    // planes hold, and no more than fit the caller's count once converted. A spatial source has more channels than
    // the stream; counting in its frames would leave the last few frames of a range unread for ever.
    const size_t asked = static_cast<size_t>(std::max(*byteCount, 0));
    // The request is counted as floats even if the output is narrower. Asked for 48,000 bytes of
    // stereo, this gives 48,000 / (2 * 4) = 6,000 frames, which fill only 24,000 bytes as 16-bit
    // samples.
    size_t limit = std::min(asked / (outChannels * sizeof(float)), static_cast<size_t>(kStreamFrames));
    limit = std::min(limit, asked / (outChannels * width));
    // A rendered stereo pair at another rate than the stream's is converted: the source gives as many frames as
    // fill the request once converted, less one that the converter's rounding may add.
    ConverterStage& resampler = m_render->m_pSpatialConverter;
    const bool resampling = spatial && outChannels == 2 && resampler.instance;
    // Stays the stream's rate unless the spatial pair is resampled. The media times at the end use
    // it too, because positions count source frames.
    uint32_t sourceRate = rate;
    if (resampling) {
        CWaveForm* wave = m_play->m_pPlayWaveForm;
        sourceRate = mix ? m_tracks->m_MasterFormat.nSampleRate : wave ? wave->GetSampleRate() : 0;
        if (sourceRate == 0)
            return E_POINTER;
    }
    // With a limit of 4,801 frames, a 44,100 Hz source and a 48,000 Hz stream, this is 4,800 *
    // 44,100 / 48,000 = 4,410 source frames. Raising the limit to at least 1 before the
    // subtraction keeps an empty request from wrapping the unsigned value.
    const size_t frames =
        resampling
            ? std::min(
                  static_cast<size_t>(MulDiv64(static_cast<int64_t>(std::max<size_t>(limit, 1) - 1), sourceRate, rate)),
                  static_cast<size_t>(kStreamFrames))
            : limit;
    // The callback counts bytes over all planes together: 6,000 frames in two channels are 48,000
    // bytes.
    const size_t sourceBytes = frames * sourceChannels * sizeof(float);

    const MixBuffers& buffers = m_render->m_MixBuffers;
    const std::span<float* const> source = buffers.Planes(MixBuffers::kSource).first(sourceChannels);
    // The planes are reused from read to read, so they are cleared first; a channel that the
    // callback leaves alone is then silent instead of repeating old audio.
    for (float* plane : source)
        std::fill_n(plane, frames, 0.0f);
    const std::span<float* const> output = buffers.Planes(MixBuffers::kSpeedOutput).first(outChannels);

    // Starts at zero so that a callback which fails before reporting a size yields an empty block.
    int32_t produced = 0;
    const HRESULT hr = callback(source, static_cast<int32_t>(sourceBytes), &produced, false, this);
    // Turns the reported bytes into whole frames: a negative count becomes 0, a trailing part of a
    // frame is dropped, and a count above the request is capped. In stereo, 20 bytes make 2
    // frames.
    const size_t made = std::min(static_cast<size_t>(std::max(produced, 0)) / (sourceChannels * sizeof(float)), frames);

    CDShowSampleInfo block;
    for (size_t c = 0; c < sourceChannels; ++c) {
        // For an empty block both iterators point at the end of the range, so they may be
        // dereferenced only when frames were made.
        const auto [low, high] = std::minmax_element(source[c], source[c] + made);
        if (made > 0) {
            // Peaks always take in the zero line: samples between 0.2 and 0.5 are stored as 0 to
            // 0.5.
            block.peaks.channel[c].minimum = std::min(0.0f, *low);
            block.peaks.channel[c].maximum = std::max(0.0f, *high);
        }
    }

    // Keeps the rendered length if no conversion takes place, so a block that falls back to
    // silence still lasts as long as the audio it replaces.
    size_t outFrames = made;
    ConverterStage& converter = m_render->m_pPlaybackConverter;
    if (!spatial) {
        // Clearing comes before the conversion because these planes still hold earlier output,
        // which would be heard if the converter were absent or failed.
        for (float* plane : output)
            std::fill_n(reinterpret_cast<uint8_t*>(plane), made * width, uint8_t{0});
        bool converted = false;
        if (converter.instance && made > 0) {
            // Goes in as the room available and comes back as the bytes written, from which the
            // frame count is then taken.
            uint32_t outBytes = static_cast<uint32_t>(frames * outChannels * width);
            const HRESULT converting = converter.instance->Process(
                std::span<const float* const>(source.data(), sourceChannels),
                static_cast<uint32_t>(made * sourceChannels * sizeof(float)), output, outBytes);
            if (SUCCEEDED(converting)) {
                outFrames = std::min<size_t>(outBytes / (outChannels * width), frames);
                converted = true;
            } else {
                DebugLogW(L" [ERROR] ProcessDataMono() failed, lSrcSize = %d, lDstSize = %d!!!", produced, outBytes);
            }
        }
        // Without a converter the block is silence, and the run remembers that it failed.
        if (!converted && made > 0)
            RecordFailure(m_play->m_hrStreamFailure, E_FAIL);
    } else {
        // Rendering goes to planes 4 to 7 of the same group whose first planes are the output, so
        // for a stream of up to four channels the later conversion reads and writes different
        // planes.
        std::span<float* const> rendered = buffers.Planes(MixBuffers::kSpeedOutput).subspan(4, 4);
        // The listener turns with the view into a 360-degree video.
        if (CQuarnelWrapper* quarnel = m_media->quarnel.Existing())
            quarnel->UpdateSpatialPose(&m_render->m_pSpatialAudio);
        const uint32_t renderedFrames =
            m_render->m_pSpatialAudio.Process(std::span<const float* const>(source.data(), sourceChannels),
                                              rendered.first(outChannels), static_cast<uint32_t>(made), false);
        outFrames = std::min<size_t>(renderedFrames, frames);
        if (resampling && outFrames > 0) {
            const std::span<float* const> resampled = buffers.Planes(MixBuffers::kSpare).first(2);
            // The room is counted from the limit, not from the source frames, because a rise in
            // rate makes more frames than went in.
            uint32_t resampledBytes = static_cast<uint32_t>(limit * 2 * sizeof(float));
            if (FAILED(resampler.instance->Process(std::span<const float* const>(rendered.data(), 2),
                                                   static_cast<uint32_t>(outFrames * 2 * sizeof(float)), resampled,
                                                   resampledBytes))) {
                RecordFailure(m_play->m_hrStreamFailure, E_FAIL);
                // A failed resampling delivers no frames for this block, and the recorded failure
                // lets the end of the run report it.
                resampledBytes = 0;
            }
            outFrames = std::min<size_t>(resampledBytes / (2 * sizeof(float)), limit);
            // From here on the steps read the resampled pair and need not know whether the rate
            // was changed.
            rendered = resampled;
        }
        // Four channels bypass the converter: the rendered floats are copied to the output planes
        // as they are.
        if (outChannels == 4) {
            for (size_t c = 0; c < 4; ++c)
                std::copy_n(rendered[c], outFrames, output[c]);
        } else if (converter.instance && outFrames > 0) {
            uint32_t outBytes = static_cast<uint32_t>(limit * outChannels * width);
            if (FAILED(converter.instance->Process(std::span<const float* const>(rendered.data(), outChannels),
                                                   static_cast<uint32_t>(outFrames * outChannels * sizeof(float)),
                                                   output, outBytes)))
                RecordFailure(m_play->m_hrStreamFailure, E_FAIL);
            outFrames = std::min<size_t>(outBytes / (outChannels * width), limit);
        }
    }
    Interleave(output, outFrames, width, buffer);
    const auto outBytes = static_cast<int32_t>(outFrames * outChannels * width);
    *byteCount = outBytes;

    const int64_t current = m_play->m_llCurPlaySample;
    DebugLogW(
        L"[AudioKernelImpl] Current Sample Range %I64d => %I64d (%I64d) [len=%d] hr 0x%08x (start bound %I64d, "
        L"limit bound %I64d) isRewind = %d",
        firstSample, current, current - firstSample, outBytes, hr, m_play->m_llStartBound.load(),
        m_play->m_llLimitBound.load(), m_play->m_bIsRewind.load());
    // With regions skipped, the frames of a block need not adjoin, so one first and end position
    // could not describe it. The history is emptied instead of extended.
    if (m_play->m_bSkipRegions) {
        m_play->m_PlayedSampleList.Clear();
    } else {
        block.llFirstSample = firstSample;
        block.llEndSample = current;
        m_play->m_PlayedSampleList.Append(block);
    }

    // The positions count the source's frames.
    const bool rewinding = m_play->m_bIsRewind;
    *mediaStart = SampleToTime(firstSample, sourceRate);
    // The callback may leave the position past the bound in its direction, so the end time is held
    // at that bound. Otherwise it is the time of the last frame delivered, one before the
    // position: at position 48,000 and 48,000 Hz that is frame 47,999, just short of one second.
    if (!rewinding && current > m_play->m_llLimitBound)
        *mediaEnd = SampleToTime(m_play->m_llLimitBound, sourceRate);
    else if (rewinding && current < m_play->m_llStartBound)
        *mediaEnd = SampleToTime(m_play->m_llStartBound, sourceRate);
    else
        *mediaEnd = MulDiv64(current * kTimePerSecond - kTimePerSecond, 1, sourceRate);
    *presentationStart = m_play->m_llPresentationTime;
    // Presentation time follows the bytes handed out, not the media position, so it moves forward
    // during rewind as well. 24,000 bytes at 192,000 bytes per second add 1,250,000 units, an
    // eighth of a second. The next block starts where this one ends.
    m_play->m_llPresentationTime += SampleToTime(outBytes, std::max<int64_t>(stream.Format.nAvgBytesPerSec, 1));
    *presentationEnd = m_play->m_llPresentationTime;
    DebugLogW(L"[AudioKernelImpl] PresentationTime %I64d => %I64d (diff = %I64d)", *presentationStart, *presentationEnd,
              *presentationEnd - *presentationStart);
    DebugLogW(L"[AudioKernelImpl] MediaSampleTime %I64d => %I64d (diff = %I64d)", *mediaStart, *mediaEnd,
              *mediaEnd - *mediaStart);

    // kEndOfRange is itself a failing HRESULT, so it has to be excluded by name; reaching the end
    // is not an error.
    if (FAILED(hr) && hr != kEndOfRange)
        RecordFailure(m_play->m_hrStreamFailure, hr);
    // The end of the range and a real failure look alike to the caller. Which of them it was can
    // be told from m_hrStreamFailure.
    if (FAILED(hr) || hr == S_FALSE) {
        DebugLogW(L"[AudioKernelImpl] Send S_FALSE signal");
        return S_FALSE;
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// No length is announced. The stream ends when ReadAudioData answers S_FALSE.
int64_t CBrevasco::GetDuration() {
    DebugLogW(L"CBrevasco::GetDuration");
    return INT64_MAX;
}

HRESULT CBrevasco::GetMediaFormat(WAVEFORMATEXTENSIBLE* format) try {
    const AutoLock guard(m_play->m_csPlayback);
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel || !format)
        return E_POINTER;
    quarnel->GetWaveFormat(format);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Prepares a new run from the given time: it clears what the last run left behind, puts the
// requested modes into force, and resets the effects and converters before the first read. The
// playback lock is held throughout, so no read sees a half-prepared state.
HRESULT CBrevasco::putStart(const int64_t* startTime) try {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel || !startTime)
        return E_POINTER;
    const AutoLock guard(m_play->m_csPlayback);
    DebugLogW(L"CBrevasco::putStart");
    m_render->m_nCarryOverBytes = 0;
    m_play->m_llPresentationTime = 0;
    m_dsp->m_llPreviewBytesIn = 0;
    m_dsp->m_llPreviewBytesOut = 0;
    m_dsp->m_llPreviewSilenceBytes = 0;
    // RecordFailure stores only over this value, so without the reset an old failure would be
    // reported again and hide a new one.
    m_play->m_hrStreamFailure = kNoStreamFailure;

    const bool mix = quarnel->GetStreamCallback() == &CBrevasco::MixStreamCallback;
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    // Positions count source frames, so a waveform that plays alone is measured at its own rate,
    // which may differ from the stream's.
    const uint32_t rate = mix || !wave ? quarnel->GetSampleRate() : wave->GetSampleRate();
    // A start of 5,000,000 units, half a second, becomes frame 22,050 at 44,100 Hz.
    const int64_t position = TimeToSample(*startTime, rate);
    m_play->m_llCurPlaySample = position;
    m_play->m_llCurReadSample = position;
    // The requests are copied once per start, so a request made during a run leaves these flags
    // alone until the next start.
    m_play->m_bIsFastForward = m_play->m_bFastForwardRequest.load();
    m_play->m_bIsRewind = m_play->m_bRewindRequest.load();
    m_play->m_bIsPlayingEffect = m_play->m_bPlayingEffectRequest.load();

    if (!mix && wave) {
        wave->BeginProcess();
        // A run jumps over the regions anew.
        wave->GetRegionCursor().next = 0;
        wave->GetRegionCursor().skippedSamples = 0;
    }
    if (mix) {
        // A copy, so the overrides below hold for this run and leave the master format as it is.
        MixOutputFormat format = m_tracks->m_MasterFormat;
        if (m_play->m_nOutputChannels > 0)
            format.nChannels = static_cast<uint16_t>(m_play->m_nOutputChannels);
        format.nSurroundMode = kNoSurround;
        BeginProcessAllTracks(format, m_tracks->m_bMixFormatChanged ? 1 : 0);
        // Cleared only after the tracks have been told of the change. If that call throws, the
        // flag stays set and the next start passes it on again.
        m_tracks->m_bMixFormatChanged = false;
    }
    // The renderer and the speed effect can hold audio from before the new position, which must
    // not sound at the start of this run.
    m_render->m_pSpatialAudio.Flush();
    if (m_dsp->m_pDSPInst_Speed)
        m_dsp->m_pDSPInst_Speed->Reset();
    {
        // Taken while the playback lock is held. Code that needs both must take them in this
        // order, or two threads can block each other.
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get()) {
            dsp->Reset();
            const uint8_t zero = 0;
            // An effect that has a last-block parameter gets it set back to zero, so a mark left
            // by the end of the last run does not apply to the first block of this one.
            if (const std::optional<uint32_t> last = dsp_param::LastBlockParamOf(m_dsp->m_nCurDSPId)) {
                dsp->SetParamValue(*last, &zero);
            } else if (m_dsp->m_nCurDSPId == DSP_ID_DEESSER) {
                // Without such a parameter, the de-esser is given its current output format as its
                // input format again; if the query fails, its input type is left alone.
                WAVEFORMATEXTENSIBLE own{};
                if (SUCCEEDED(dsp->GetOutputType(own)))
                    dsp->SetInputType(own.Format);
            }
            if (m_dsp->m_nCurDSPId == DSP_ID_DEESSER || m_dsp->m_nCurDSPId == DSP_ID_AUTO_DENOISE)
                m_dsp->m_bRenewDSPBuffer = true;
        }
    }
    // The setters raise this flag when a mode is switched on. A start raises it again for mode 1,
    // as the coming block is once more the first of a run.
    if (m_spectral->m_nSpectralModeA == 1 || m_spectral->m_nSpectralModeB == 1)
        m_spectral->m_bSpectralFirstBlock = true;
    {
        const std::lock_guard converter(m_render->m_csConverter);
        if (m_render->m_pWaveConverter.instance)
            m_render->m_pWaveConverter.instance->Reset();
    }

    WAVEFORMATEXTENSIBLE stream{};
    quarnel->GetWaveFormat(&stream);
    const uint32_t channels = stream.Format.nChannels;
    // Describes what the converter is fed: floats at the stream's own rate and channel count. The
    // masks carry one bit per channel, such as six bits in 0x3F, and other counts pass 0.
    WAVEFORMATEXTENSIBLE input = MakeFloatFormat(channels, stream.Format.nSamplesPerSec,
                                                 channels == 1   ? 0x4
                                                 : channels == 2 ? 0x3
                                                 : channels == 6 ? 0x3F
                                                 : channels == 8 ? 0xFF
                                                                 : 0);
    // One or two channels are described by the plain float tag, and a cbSize of 0 says that no
    // extension follows the header.
    if (channels < 3) {
        input.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        input.Format.cbSize = 0;
    }
    // The same channel and rate limits that ReadAudioData checks, so a format it would refuse sets
    // up no converter.
    if (channels >= 1 && channels <= kMaxChannels && stream.Format.nSamplesPerSec > 0)
        InitPlaybackConverter(input, stream);

    // Played blocks and track meters are tied to positions of the last run, so both are emptied
    // before the new one adds its own.
    m_play->m_PlayedSampleList.Clear();
    {
        const AutoLock tracks(m_tracks->m_csTrackMap);
        for (const auto& [id, track] : m_tracks->m_TrackMap)
            track->Meter().Clear();
    }
    DebugLogW(L"[AudioKernelImpl] putStart, m_llCurPlaySample = %I64d, m_llCurReadSample = %I64d, llPosition=%I64d",
              m_play->m_llCurPlaySample.load(), m_play->m_llCurReadSample.load(), *startTime);
    DebugLogW(
        L"[AudioKernelImpl] putStart, m_bPlayRepeat = %d, m_bIsFastForward = %d, m_bIsRewind = %d, "
        L"m_bIsPlayingEffect = %d",
        m_play->m_bPlayRepeat.load(), m_play->m_bIsFastForward.load(), m_play->m_bIsRewind.load(),
        m_play->m_bIsPlayingEffect.load());
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Changes no state: positions and the recorded failure stay readable after a stop, until the next
// putStart resets them.
HRESULT CBrevasco::putStop() {
    DebugLogW(L"CBrevasco::putStop");
    return S_OK;
}

}  // namespace brevasco
